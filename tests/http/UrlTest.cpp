#include "http/Url.h"

#include <gtest/gtest.h>

#include "http/HttpErrors.h"

namespace {

struct TSplitCase {
  const char* Why;
  std::string Url;
  TUrlParts Parts;  // Scheme, Host, Port, Directory, Document, Query, User, Password
};

std::string Show(const TUrlParts& p) {
  return "scheme=" + p.Scheme + " host=" + p.Host + " port=" + p.Port + " dir=" + p.Directory +
         " doc=" + p.Document + " query=" + p.Query + " user=" + p.User + " pw=" + p.Password;
}

TEST(SplitUrl, Table) {
  const TSplitCase cases[] = {
      {"no path at all", "http://srv", {"http", "srv", "", "/", "", "", "", ""}},
      {"port, query and fragment after the query", "http://srv:8080/app/form.cgi?id=7#top",
       {"http", "srv", "8080", "/app/", "form.cgi", "?id=7", "", ""}},
      {"a # in the document ends it and leaves the query whole", "HTTP://srv/a/b.php#x?y",
       {"HTTP", "srv", "", "/a/", "b.php", "?y", "", ""}},
      {"backslashes become slashes", "http:\\\\srv\\a\\b", {"http", "srv", "", "/a/", "b", "", "", ""}},
      {"without ? an = starts the query, and a / after it belongs to the query", "http://srv/a/b=c/d",
       {"http", "srv", "", "/a/", "b", "=c/d", "", ""}},
      {"a / after the ? does not count for the directory", "http://srv/a?x=/y", {"http", "srv", "", "/", "a", "?x=/y", "", ""}},
      {"user information is split off at the first @ and first :", "http://u:p:w@srv:81/x",
       {"http", "srv", "81", "/", "x", "", "u", "p:w"}},
      {"user without password", "http://u@srv/", {"http", "srv", "", "/", "", "", "u", ""}},
      {"bracketed IPv6 host and its port", "http://[::1]:8080/a", {"http", "::1", "8080", "/", "a", "", "", ""}},
      {"bracketed IPv6 host without port", "http://[fe80::2]/", {"http", "fe80::2", "", "/", "", "", "", ""}},
      {"relative: no / put in front, no scheme", "../up.cgi", {"", "", "", "../", "up.cgi", "", "", ""}},
      {"relative with a query", "next.cgi?z=1", {"", "", "", "", "next.cgi", "?z=1", "", ""}},
      {"relative: a # in the document stays", "x.cgi#f", {"", "", "", "", "x.cgi#f", "", "", ""}},
      {"relative: a # in the query ends it", "x.cgi?a#f", {"", "", "", "", "x.cgi", "?a", "", ""}},
      {"a leading blank is part of the scheme", " http://srv/", {" http", "srv", "", "/", "", "", "", ""}},
      {"empty text", "", {"", "", "", "", "", "", "", ""}},
  };
  for (const TSplitCase& c : cases) {
    const TUrlParts got = SplitUrl(c.Url);
    EXPECT_EQ(got, c.Parts) << c.Why << "\n in:     " << c.Url << "\n wanted: " << Show(c.Parts) << "\n got:    " << Show(got);
  }
}

struct TMergeCase {
  const char* Why;
  std::string Current;  // empty: the first post of a run
  std::string Url;
  std::string Target;   // empty when the merge fails
  std::string Host;
  int Port;
};

TEST(MergeUrl, Table) {
  const TMergeCase cases[] = {
      {"first post without a path", "", "http://srv", "/", "srv", 80},
      {"port in the Host header, query kept, fragment dropped", "", "http://srv:8080/app/form.cgi?id=7#top",
       "/app/form.cgi?id=7", "srv:8080", 8080},
      {"scheme letter case ignored", "", "HTTP://srv/a/b.php#x?y", "/a/b.php?y", "srv", 80},
      {"dot-dot against the current directory", "http://srv/app/form.cgi", "../up.cgi", "/up.cgi", "srv", 80},
      {"relative document keeps the current directory", "http://srv/app/form.cgi", "next.cgi?z=1",
       "/app/next.cgi?z=1", "srv", 80},
      {"dot-dot never climbs above the first /", "http://srv/a/", "../../../x", "/x", "srv", 80},
      {"runs of / collapse in a joined directory; a single dot stays", "http://srv/a/", "b//./c/d", "/a/b/./c/d",
       "srv", 80},
      {"an absolute directory is taken unchanged, dots and all", "http://srv/a/", "http://srv//x/../y", "//x/../y",
       "srv", 80},
      {"explicit :80 gives a bare host", "", "http://srv:80/", "/", "srv", 80},
      {"another scheme without a port keeps the current port", "http://srv:8080/a", "ftp://srv/b", "/b",
       "srv:8080", 8080},
      {"a port that is not a number connects to 80 but shows as typed", "", "http://srv:x/", "/", "srv:x", 80},
      {"an empty reference resolves to the current directory", "http://srv:81/a/b?q", "", "/a/", "srv:81", 81},
      {"user information never reaches target or Host", "", "http://user:secret@srv:81/p", "/p", "srv:81", 81},
      {"IPv6 host keeps its brackets in the Host header", "", "http://[::1]:81/", "/", "[::1]:81", 81},
      {"relative first post: no port can be settled", "", "srv/form.cgi", "", "", 0},
      {"leading blank: not http, no port", "", " http://srv/", "", "", 0},
      {"unknown scheme without port on the first post", "", "gopher://srv/", "", "", 0},
  };
  for (const TMergeCase& c : cases) {
    TUrlParts current;
    if (!c.Current.empty()) current = MergeUrl(TUrlParts{}, SplitUrl(c.Current));
    if (c.Target.empty()) {
      EXPECT_THROW(MergeUrl(current, SplitUrl(c.Url)), EIdUnknownProtocol) << c.Why;
      continue;
    }
    const TUrlParts merged = MergeUrl(current, SplitUrl(c.Url));
    EXPECT_EQ(RequestTarget(merged), c.Target) << c.Why << " (in: " << c.Url << ")";
    EXPECT_EQ(HostHeaderValue(merged), c.Host) << c.Why << " (in: " << c.Url << ")";
    EXPECT_EQ(ConnectPort(merged), c.Port) << c.Why << " (in: " << c.Url << ")";
  }
}

TEST(MergeUrl, SchemeFollowsTheCurrentHttpsWhenTheNewUrlHasNone) {
  const TUrlParts current = MergeUrl(TUrlParts{}, SplitUrl("HTTPS://srv/a/"));
  EXPECT_EQ(current.Port, "443");
  EXPECT_EQ(MergeUrl(current, SplitUrl("b")).Scheme, "https");
  const TUrlParts plain = MergeUrl(TUrlParts{}, SplitUrl("http://srv/a/"));
  EXPECT_EQ(MergeUrl(plain, SplitUrl("b")).Scheme, "http");
}

}  // namespace
