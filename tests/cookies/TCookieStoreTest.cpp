#include "http/cookies/TCookieStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CookieTestSupport.h"

namespace {

// One reply header block and the host of the request it answered.
struct TReply {
  std::string host;
  THeaderFields header;
};

THeaderFields SetCookies(std::initializer_list<const char*> values) {
  THeaderFields header;
  for (const char* v : values) header.push_back({"Set-Cookie", v});
  return header;
}

struct TChoiceCase {
  std::vector<TReply> replies;  // stored at FixedNow, in order
  const char* host;
  const char* directory;
  std::time_t now;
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
  std::vector<std::string> NamesIn(std::size_t group) const {
    std::vector<std::string> names;
    for (const TCookie& c : FStore.Groups().at(group).Cookies) names.push_back(c.Name);
    return names;
  }
  TCookieStore FStore;
};

TEST_F(CookieStoreContents, ReplacementTakesOverEveryAttribute) {
  Set({"a=1; path=/x", "b=2"});
  Set({"A=3; secure; max-age=10"});
  ASSERT_EQ(FStore.Groups().size(), 1u);
  const TCookie& replaced = FStore.Groups()[0].Cookies.at(0);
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
  FStore.RemoveExpired(FixedNow);
  ASSERT_EQ(FStore.Groups().size(), 2u);
  EXPECT_TRUE(FStore.Groups()[0].Cookies.empty());
  Set({"new=3; domain=first"}, "first");
  // "first" was created before "second", so it still comes last.
  EXPECT_EQ(FStore.Groups()[0].Domain, "first");
  EXPECT_EQ(NamesIn(0), std::vector<std::string>{"new"});
}

TEST(CookieChoice, IsPureAndSkipsExpiredCookiesItself) {
  const TCookieGroups groups = {
      {"srv", {TCookie{"old", "1", "/", "srv", true, FixedNow - 1, false}, TCookie{"now", "2", "/", "srv", true, FixedNow, false}}}};
  EXPECT_EQ(ChooseCookies(groups, "srv", "/", FixedNow), "now=2");
  EXPECT_EQ(groups[0].Cookies.size(), 2u);
}

}  // namespace
