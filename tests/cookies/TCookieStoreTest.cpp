/*
 * Checks which stored cookies a request gets, what the store keeps, and what it throws out at its
 * limits. StoreFromHeader files cookies into groups by domain text; Groups() lists these in order
 * of creation, while CookieValue sends the newest group first and keeps first-stored order inside
 * a group. Time is an argument of the calls, so tests expire cookies without waiting. The limit
 * tests fill a store exactly to a bound and then add more, to see which cookie or group goes.
 */
#include "http/cookies/TCookieStore.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "CookieTestSupport.h"

namespace {

// One reply header block and the host of the request it answered.
struct TReply {
  std::string host;
  THeaderFields header;
};

// Gives each value a header field of its own, in the order of the list, as a server sending
// several cookies would.
THeaderFields SetCookies(std::initializer_list<const char*> values) {
  THeaderFields header;
  for (const char* v : values) header.push_back({"Set-Cookie", v});
  return header;
}

struct TChoiceCase {
  std::vector<TReply> replies;  // stored at FixedNow, in order
  const char* host;
  // The path has to be a prefix of this text, so "/app" fits "/app/" but not "/".
  const char* directory;
  // The time of the request, apart from the storing time, so that a row can let a cookie age:
  // stored with max-age=60, it is sent at FixedNow + 60 and gone at FixedNow + 61.
  std::time_t now;
  // An empty text means that no cookie goes out.
  const char* wanted;
  const char* why;
};

const TChoiceCase ChoiceCases[] = {
    {{{"srv", SetCookies({"id=42; path=/app"})}}, "srv", "/app/", FixedNow, "id=42", "path fits the directory"},
    {{{"srv", SetCookies({"id=42; path=/app"})}}, "srv", "/", FixedNow, "", "path longer than the directory"},
    {{{"srv", SetCookies({"id=42; path=/app/"})}}, "srv", "/app/x/", FixedNow, "id=42", "a deeper directory"},
    {{{"srv", SetCookies({"id=42; path=/App"})}}, "srv", "/app/", FixedNow, "", "path letters compare exactly"},
    {{{"srv", SetCookies({"id=42; path=/app"})}}, "srv", "/apple/", FixedNow, "id=42",
     "the path is a plain text prefix (kept as designed)"},
    {{{"srv", SetCookies({"id=42"})}}, "other", "/", FixedNow, "", "no Domain: never to another host"},
    {{{"srv", SetCookies({"id=42"})}}, "SRV", "/", FixedNow, "id=42", "host-only compares with case ignored"},
    {{{"srv", SetCookies({"id=42"})}}, "a.srv", "/", FixedNow, "", "host-only: not to names below the host"},
    {{{"www.example.com", SetCookies({"id=42; domain=example.com"})}}, "mail.example.com", "/", FixedNow, "id=42",
     "a Domain reaches the names below it"},
    {{{"www.example.com", SetCookies({"id=42; domain=.example.com"})}}, "example.com", "/", FixedNow, "id=42",
     "a leading dot of the Domain is ignored"},
    {{{"www.other.org", SetCookies({"id=42; domain=example.com"})}}, "example.com", "/", FixedNow, "",
     "a Domain the setting host does not match is dropped"},
    {{{"example.com", SetCookies({"id=42; domain=www.example.com"})}}, "www.example.com", "/", FixedNow, "",
     "a Domain below the setting host is dropped"},
    {{{"127.0.0.1", SetCookies({"id=42; domain=0.0.1"})}}, "127.0.0.1", "/", FixedNow, "",
     "an IP host matches no suffix"},
    {{{"srv", SetCookies({"a=1", "b=2"})}}, "srv", "/", FixedNow, "a=1; b=2", "first-stored order in a group"},
    {{{"srv", SetCookies({"a=1", "b=2"})}, {"srv", SetCookies({"a=3"})}}, "srv", "/", FixedNow, "a=3; b=2",
     "a replaced cookie keeps its place"},
    {{{"srv", SetCookies({"A=1", "b=2", "a=3"})}}, "srv", "/", FixedNow, "a=3; b=2",
     "the same name with case ignored replaces, taking the new name"},
    {{{"x.example.com", SetCookies({"x=1", "d=2; domain=example.com"})}}, "x.example.com", "/", FixedNow,
     "d=2; x=1", "groups go out newest first"},
    {{{"www.example.com", SetCookies({"a=1; domain=Example.com", "z=9", "b=2; domain=example.com"})}},
     "www.example.com", "/", FixedNow, "z=9; a=1; b=2", "domain texts of any case share one group"},
    {{{"srv", SetCookies({"s=1; secure", "p=2"})}}, "srv", "/", FixedNow, "p=2", "Secure is never sent"},
    {{{"srv", SetCookies({"e=", "p=2"})}}, "srv", "/", FixedNow, "p=2", "an empty value is never sent"},
    {{{"srv", SetCookies({"old=1; expires=Sun, 06 Nov 1994 08:49:37 GMT", "new=2"})}}, "srv", "/", FixedNow, "new=2",
     "an expiry in the past"},
    {{{"srv", SetCookies({"bad=1; expires=never", "new=2"})}}, "srv", "/", FixedNow, "new=2",
     "an unreadable Expires is long past"},
    {{{"srv", SetCookies({"gone=1; max-age=0", "new=2"})}}, "srv", "/", FixedNow, "new=2",
     "Max-Age=0 is not sent even within the same second"},
    {{{"srv", SetCookies({"a=1"})}, {"srv", SetCookies({"a=1; max-age=0"})}}, "srv", "/", FixedNow, "",
     "a server deletes a cookie by expiring it"},
    {{{"srv", SetCookies({"m=1; max-age=60"})}}, "srv", "/", FixedNow + 60, "m=1",
     "alive at the very second of its expiry"},
    {{{"srv", SetCookies({"m=1; max-age=60"})}}, "srv", "/", FixedNow + 61, "", "gone one second later"},
    {{{"srv", {{"Set-Cookie2", "a=2"}, {"Set-Cookie", "a=1"}}}}, "srv", "/", FixedNow, "a=2",
     "Set-Cookie2 values are stored after all Set-Cookie values"},
    {{{"srv", {{"set-COOKIE", "a=1"}, {"SET-COOKIE2", "b=2"}}}}, "srv", "/", FixedNow, "a=1; b=2",
     "header names in any case"},
    {{{"srv", {{"Cookie", "a=1"}, {"X-Set-Cookie", "b=2"}}}}, "srv", "/", FixedNow, "", "other headers set nothing"},
    {{{"srv", SetCookies({"a=x\rInjected: y", "b=2"})}}, "srv", "/", FixedNow, "b=2",
     "a CR in a value would split the request header: dropped"},
};

TEST(CookieStore, ChoosesTheCookiesOfARequest) {
  for (const TChoiceCase& c : ChoiceCases) {
    TCookieStore store;
    // Replies go in one after another, since a later one may replace or delete what an earlier one
    // set.
    for (const TReply& reply : c.replies) store.StoreFromHeader(reply.header, reply.host, FixedNow);
    const std::string got = store.CookieValue(c.host, c.directory, c.now);
    EXPECT_EQ(got, c.wanted) << c.why << "\n  request: " << c.host << " " << c.directory << "\n  wanted:  '"
                             << c.wanted << "'\n  got:     '" << got << "'";
  }
}

class CookieStoreContents : public ::testing::Test {
protected:
  void Set(std::initializer_list<const char*> values, const std::string& host = "srv") {
    FStore.StoreFromHeader(SetCookies(values), host, FixedNow);
  }
  // Lists names in stored order, expired and empty cookies included, which CookieValue would not
  // show. at() throws for a group that does not exist, so a wrong index fails the test.
  std::vector<std::string> NamesIn(std::size_t group) const {
    std::vector<std::string> names;
    for (const TCookie& c : FStore.Groups().at(group).Cookies) names.push_back(c.Name);
    return names;
  }
  TCookieStore FStore;
};

TEST_F(CookieStoreContents, ReplacementTakesOverEveryAttribute) {
  Set({"a=1; path=/x", "b=2"});
  // "A" finds "a" with case ignored. It names no path, so the path must go back to "/" and not
  // stay "/x".
  Set({"A=3; secure; max-age=10"});
  // Stops here on a wrong count, because the next line indexes the groups without a check.
  ASSERT_EQ(FStore.Groups().size(), 1u);
  const TCookie& replaced = FStore.Groups()[0].Cookies.at(0);
  // The extra parentheses keep the macro from taking the commas inside the braces as separators of
  // its arguments.
  EXPECT_EQ(replaced, (TCookie{"A", "3", "/", "srv", true, FixedNow + 10, true})) << Describe(replaced);
  EXPECT_EQ(NamesIn(0), (std::vector<std::string>{"A", "b"}));
}

TEST_F(CookieStoreContents, KeepsEmptyValuesWithoutSendingThem) {
  Set({"e="});
  EXPECT_EQ(NamesIn(0), std::vector<std::string>{"e"});
  EXPECT_EQ(FStore.CookieValue("srv", "/", FixedNow), "");
}

TEST_F(CookieStoreContents, RemovesExpiredCookiesButKeepsTheGroupsPlace) {
  Set({"old=1; max-age=0"}, "first");
  Set({"b=2"}, "second");
  // Empties the group "first" without taking it out of the list, so index 0 still belongs to it
  // below.
  FStore.RemoveExpired(FixedNow);
  ASSERT_EQ(FStore.Groups().size(), 2u);
  EXPECT_TRUE(FStore.Groups()[0].Cookies.empty());
  // The Domain equals the setting host, so this cookie joins the group that the host-only cookie
  // had opened. Had the group been removed, "first" would come back behind "second" and its
  // cookies would go out earlier.
  Set({"new=3; domain=first"}, "first");
  // "first" was created before "second", so it still comes last.
  EXPECT_EQ(FStore.Groups()[0].Domain, "first");
  EXPECT_EQ(NamesIn(0), std::vector<std::string>{"new"});
}

TEST(CookieChoice, IsPureAndSkipsExpiredCookiesItself) {
  const TCookieGroups groups = {
      {"srv", {TCookie{"old", "1", "/", "srv", true, FixedNow - 1, false}, TCookie{"now", "2", "/", "srv", true, FixedNow, false}}}};
  // An expiry of FixedNow - 1 is over, while one equal to FixedNow still counts as alive.
  EXPECT_EQ(ChooseCookies(groups, "srv", "/", FixedNow), "now=2");
  // Both cookies are still there: the choice skips the expired one and leaves removal to the
  // store.
  EXPECT_EQ(groups[0].Cookies.size(), 2u);
}

}  // namespace

namespace {

// A cookie of exactly `bytes` bytes counted as name, value, path and domain
// (host-only, so the domain is the host "srv").
std::string CookieOfSize(const std::string& name, std::size_t bytes) {
  // The '=' is not counted. For "big" the fixed part is 3 + 1 + 3 = 7, so 4096 bytes need a value
  // of 4089 letters. `bytes` must not be smaller than the fixed part, or the unsigned subtraction
  // in the next line wraps.
  const std::size_t fixed = name.size() + std::string("/").size() + std::string("srv").size();
  return name + "=" + std::string(bytes - fixed, 'v');
}

// Goes group by group, so the first name is the oldest cookie only while the store has a single
// group.
std::vector<std::string> AllNames(const TCookieStore& store) {
  std::vector<std::string> names;
  for (const TCookieGroup& group : store.Groups())
    for (const TCookie& c : group.Cookies) names.push_back(c.Name);
  return names;
}

TEST(CookieStoreLimits, IgnoresACookieOverFourKilobytes) {
  struct Row {
    std::size_t Bytes;
    bool Kept;
    const char* Why;
  };
  const Row rows[] = {
      {4096, true, "the least RFC 6265 section 6.1 asks a client to keep"},
      {4097, false, "one byte more is ignored"},
      {16000, false, "near the longest header line a reply may have"},
  };
  for (const Row& r : rows) {
    TCookieStore store;
    // The temporary string lives until the end of the whole statement, so the pointer from c_str()
    // stays valid while the header is built and stored.
    store.StoreFromHeader(SetCookies({CookieOfSize("big", r.Bytes).c_str()}), "srv", FixedNow);
    EXPECT_EQ(store.CookieCount(), r.Kept ? 1u : 0u) << r.Why;
  }
}

TEST(CookieStoreLimits, AnOversizedReplacementLeavesTheOldCookie) {
  TCookieStore store;
  store.StoreFromHeader(SetCookies({"id=small"}), "srv", FixedNow);
  // Same name, but over the size limit: the new cookie is refused before it can replace or remove
  // the old one.
  store.StoreFromHeader(SetCookies({CookieOfSize("id", 5000).c_str()}), "srv", FixedNow);
  EXPECT_EQ(store.CookieValue("srv", "/", FixedNow), "id=small");
}

TEST(CookieStoreLimits, DropsTheOldestOfAGroupPastFifty) {
  TCookieStore store;
  // Two more than a group holds: storing c50 pushes out c0, and storing c51 pushes out c1.
  for (int i = 0; i < 52; ++i) {
    const std::string value = "c" + std::to_string(i) + "=1";
    store.StoreFromHeader(SetCookies({value.c_str()}), "srv", FixedNow);
  }
  const std::vector<std::string> names = AllNames(store);
  ASSERT_EQ(names.size(), 50u);
  EXPECT_EQ(names.front(), "c2") << "c0 and c1, the oldest, went first";
  EXPECT_EQ(names.back(), "c51");
}

TEST(CookieStoreLimits, AReplacedCookieKeepsItsAgeAndGoesFirst) {
  TCookieStore store;
  store.StoreFromHeader(SetCookies({"first=1"}), "srv", FixedNow);
  // With "first" these 49 cookies fill the group to exactly 50, so nothing has been dropped yet.
  for (int i = 1; i < 50; ++i) {
    const std::string value = "c" + std::to_string(i) + "=1";
    store.StoreFromHeader(SetCookies({value.c_str()}), "srv", FixedNow);
  }
  store.StoreFromHeader(SetCookies({"first=2"}), "srv", FixedNow);  // replaced, not renewed
  // The 51st cookie forces one out. "first" has the newest value but still the oldest age, so it
  // goes and c1 becomes the front.
  store.StoreFromHeader(SetCookies({"late=1"}), "srv", FixedNow);
  const std::vector<std::string> names = AllNames(store);
  EXPECT_EQ(std::count(names.begin(), names.end(), "first"), 0);
  EXPECT_EQ(names.front(), "c1");
}

TEST(CookieStoreLimits, ExpiredCookiesGoBeforeTheOldestLiveOne) {
  TCookieStore store;
  store.StoreFromHeader(SetCookies({"oldest=1"}), "srv", FixedNow);
  store.StoreFromHeader(SetCookies({"brief=1; max-age=10"}), "srv", FixedNow);
  // "oldest", "brief" and the 48 cookies c2 to c49 make 50, so the next one needs room.
  for (int i = 2; i < 50; ++i) {
    const std::string value = "c" + std::to_string(i) + "=1";
    store.StoreFromHeader(SetCookies({value.c_str()}), "srv", FixedNow);
  }
  // "brief" has expired by now: it makes room, not "oldest".
  store.StoreFromHeader(SetCookies({"late=1"}), "srv", FixedNow + 20);
  const std::vector<std::string> names = AllNames(store);
  ASSERT_EQ(names.size(), 50u);
  EXPECT_EQ(names.front(), "oldest");
  // Its expiry was FixedNow + 10 and the last store ran at FixedNow + 20. Going by age alone would
  // have removed "oldest" instead.
  EXPECT_EQ(std::count(names.begin(), names.end(), "brief"), 0);
}

TEST(CookieStoreLimits, DropsTheOldestOfTheStorePastThreeThousand) {
  TCookieStore store;
  // 61 hosts of 50 cookies each: 3050 stored, so the first 50 stored go,
  // whichever group they are in.
  for (int host = 0; host < 61; ++host) {
    // Fifty is just what one group may hold, so the limit per group removes nothing here and the
    // effect seen is that of the whole store.
    for (int i = 0; i < 50; ++i) {
      const std::string value = "h" + std::to_string(host) + "c" + std::to_string(i) + "=1";
      store.StoreFromHeader(SetCookies({value.c_str()}), "h" + std::to_string(host), FixedNow);
    }
  }
  EXPECT_EQ(store.CookieCount(), 3000u);
  EXPECT_EQ(store.CookieValue("h0", "/", FixedNow), "") << "the whole first group was the oldest";
  // The first twelve characters show that the second host lost nothing from its start: eviction
  // stopped exactly after the 50 cookies of h0.
  EXPECT_EQ(store.CookieValue("h1", "/", FixedNow).substr(0, 12), "h1c0=1; h1c1");
  // The count reported by the store must agree with the cookies really present in its groups.
  EXPECT_EQ(AllNames(store).size(), 3000u);
}

TEST(CookieStoreLimits, ChoosesFromEveryDomainNameOfTheHostAndNoOther) {
  // The store finds groups through an index of the host's own domain names;
  // each row is a domain text that must (or must not) be found that way.
  struct Row {
    const char* SetBy;
    // Empty for a host-only cookie; otherwise appended to the value after "; ".
    const char* Attribute;
    const char* Host;
    bool Sent;
    const char* Why;
  };
  const Row rows[] = {
      {"a.b.example.com", "domain=example.com", "a.b.example.com", true, "a parent two labels up"},
      {"a.b.example.com", "domain=.B.Example.COM", "a.b.example.com", true, "with a dot and in other letters"},
      {"a.b.example.com", "domain=a.b.example.com", "A.B.EXAMPLE.COM", true, "the host itself as Domain"},
      {"a.b.example.com", "", "a.b.example.com", true, "host-only"},
      {"b.example.com", "domain=b.example.com", "xb.example.com", false, "a suffix not after a dot"},
      {"a..example.com", "domain=..example.com", "a..example.com", true, "a doubled dot is text like any"},
  };
  for (const Row& r : rows) {
    TCookieStore store;
    // Gives "k=1; domain=example.com" for the first row and plain "k=1" for the host-only one.
    const std::string value = std::string("k=1") + (*r.Attribute ? "; " : "") + r.Attribute;
    store.StoreFromHeader(SetCookies({value.c_str()}), r.SetBy, FixedNow);
    // An empty result covers both ways of not sending: the cookie was refused when stored, or its
    // group does not match the request host.
    EXPECT_EQ(store.CookieValue(r.Host, "/", FixedNow), r.Sent ? "k=1" : "") << r.Why;
    // The pure choice over every group must agree with the indexed one.
    EXPECT_EQ(ChooseCookies(store.Groups(), r.Host, "/", FixedNow), r.Sent ? "k=1" : "") << r.Why;
  }
}

}  // namespace

namespace {

TEST(CookieStoreLimits, LetsEmptyGroupsGoPastSixThousandKeepingTheOrder) {
  TCookieStore store;
  // "keep" first, then 6000 groups whose one cookie expires at once.
  store.StoreFromHeader(SetCookies({"k=1"}), "keep", FixedNow);
  // With "keep" this makes exactly 6000 groups, the largest number that leaves empty groups alone.
  for (int host = 0; host < 5999; ++host)
    store.StoreFromHeader(SetCookies({"gone=1; max-age=0"}), "h" + std::to_string(host), FixedNow);
  store.RemoveExpired(FixedNow);
  EXPECT_EQ(store.Groups().size(), 6000u) << "below the bound, empty groups keep their place";
  // The 6001st group passes the bound, so the 5999 empty ones go. The two groups with a live
  // cookie remain in their old order.
  store.StoreFromHeader(SetCookies({"n=2"}), "new", FixedNow);
  ASSERT_EQ(store.Groups().size(), 2u);
  EXPECT_EQ(store.Groups()[0].Domain, "keep");
  EXPECT_EQ(store.Groups()[1].Domain, "new");
  EXPECT_EQ(store.CookieValue("keep", "/", FixedNow), "k=1");
  EXPECT_EQ(store.CookieValue("new", "/", FixedNow), "n=2");
  // The age index follows the renumbering: evicting the oldest still works.
  for (int i = 0; i < 50; ++i) {
    // These 50 join k=1 in one group, which makes 51, so the last of them forces out the oldest
    // cookie of the group.
    const std::string value = "k" + std::to_string(i) + "=1";
    store.StoreFromHeader(SetCookies({value.c_str()}), "keep", FixedNow);
  }
  // "k0=1;" at the very start shows that k=1 was removed and that k0, the next in age, was not.
  EXPECT_EQ(store.CookieValue("keep", "/", FixedNow).substr(0, 5), "k0=1;") << "k=1, the oldest, went";
}

}  // namespace
