/*
 * Feeds Set-Cookie header values to ParseSetCookie and compares the whole cookie that comes back
 * with the one wanted. The wanted side starts from Plain and passes through small helpers, so a
 * row spells out just what differs from a cookie without attributes. One table covers splitting,
 * trimming and the attributes, and a second test covers the expiry sum at the end of the time
 * range. The table's fixed request host and clock make host-only domains and Max-Age results
 * exact.
 */
#include "http/cookies/SetCookieParser.h"

#include <gtest/gtest.h>

#include "CookieTestSupport.h"

namespace {

// Input and expectation at once: it goes into the parser as the request host and must come back as
// the domain of a cookie that names none.
constexpr const char* Host = "srv";

// A cookie as the parser gives it for the request host "srv" when the value
// names nothing more: path "/", host-only, no expiry, not secure.
TCookie Plain(std::string name, std::string value) {
  // The braces fill TCookie in the order name, value, path, domain, host-only, expiry, secure, so
  // they depend on the order of its fields.
  return TCookie{std::move(name), std::move(value), "/", Host, true, std::nullopt, false};
}
TCookie WithPath(TCookie c, std::string path) {
  c.Path = std::move(path);
  return c;
}
// A Domain changes two fields together: its text replaces the request host, and the cookie stops
// being host-only.
TCookie WithDomain(TCookie c, std::string domain) {
  c.Domain = std::move(domain);
  c.HostOnly = false;
  return c;
}
TCookie WithExpiry(TCookie c, std::time_t expiry) {
  c.Expiry = expiry;
  return c;
}
TCookie MadeSecure(TCookie c) {
  c.Secure = true;
  return c;
}

constexpr std::time_t Nov6_1994 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
constexpr std::time_t Far = std::numeric_limits<std::time_t>::max();

struct TParseCase {
  const char* value;
  // The full cookie, so an attribute set by mistake fails a row that is about something else.
  TCookie wanted;
  const char* why;
};

// Where two rules meet, the row fixes which one wins. "id=a=b" splits at the first '=', giving
// name "id" and value "a=b". With max-age=60 before a readable Expires, the date gives 784111777
// and the 60 seconds are dropped.
const TParseCase ParseCases[] = {
    {"id=42", Plain("id", "42"), "name and value, nothing else"},
    {"id=42; path=/app", WithPath(Plain("id", "42"), "/app"), "a path"},
    {"id=a=b", Plain("id", "a=b"), "the value keeps further '='"},
    {"flag", Plain("", ""), "no '=': empty name and value"},
    {"=v", Plain("", "v"), "empty name"},
    {"id=", Plain("id", ""), "empty value"},
    {" id=42 ", Plain(" id", "42 "), "without ';' the one part is not trimmed"},
    {" id=42 ; path=/x", WithPath(Plain("id", "42"), "/x"), "with ';' every part is trimmed"},
    {"\tid=42\t;\x01path=/x\x1f", WithPath(Plain("id", "42"), "/x"), "trimming takes all codes 0 to 32"},
    {"id=42; PATH=/x", WithPath(Plain("id", "42"), "/x"), "attribute names in any case"},
    {"id=42; path=/x; path=/y", WithPath(Plain("id", "42"), "/x"), "the first occurrence counts"},
    {"id=42; path=", Plain("id", "42"), "empty path: '/'"},
    {"id=42; path", Plain("id", "42"), "path as a flag: '/'"},
    {"id=42; path=\"/q\"", WithPath(Plain("id", "42"), "/q"), "one pair of double quotes removed"},
    {"id=42; path=\"\"/q\"\"", WithPath(Plain("id", "42"), "\"/q\""), "only one quote at each end"},
    {"id=42; path=\"/q", WithPath(Plain("id", "42"), "/q"), "a leading quote alone"},
    {"id=42; path =/x", Plain("id", "42"), "'path ' is not Path: names are not trimmed inside"},
    {"id=42; domain=example.com", WithDomain(Plain("id", "42"), "example.com"), "a domain"},
    {"id=42; Domain=.Example.com", WithDomain(Plain("id", "42"), ".Example.com"), "domain kept as given"},
    {"id=42; domain=", Plain("id", "42"), "empty domain: host-only"},
    {"id=42; domain", Plain("id", "42"), "domain as a flag: host-only"},
    {"id=42; expires=Sun, 06 Nov 1994 08:49:37 GMT", WithExpiry(Plain("id", "42"), Nov6_1994),
     "an Expires date (its comma is no separator)"},
    {"id=42; expires=soon", WithExpiry(Plain("id", "42"), LongPast), "an unreadable Expires is long past"},
    {"id=42; expires", WithExpiry(Plain("id", "42"), LongPast), "Expires as a flag is unreadable"},
    {"id=42; max-age=60", WithExpiry(Plain("id", "42"), FixedNow + 60), "Max-Age counts from now"},
    {"id=42; Max-Age=0", WithExpiry(Plain("id", "42"), LongPast), "Max-Age=0 goes at once"},
    {"id=42; max-age=-1", Plain("id", "42"), "a negative Max-Age is not a whole number: no expiry"},
    {"id=42; max-age=1e3", Plain("id", "42"), "not a whole number: no expiry"},
    {"id=42; max-age=", Plain("id", "42"), "empty Max-Age: no expiry"},
    {"id=42; max-age=99999999999999999999999", WithExpiry(Plain("id", "42"), Far), "a huge Max-Age saturates"},
    {"id=42; max-age=60; expires=Sun, 06 Nov 1994 08:49:37 GMT", WithExpiry(Plain("id", "42"), Nov6_1994),
     "Expires wins over Max-Age whatever the order"},
    {"id=42; expires=soon; max-age=60", WithExpiry(Plain("id", "42"), LongPast),
     "an unreadable Expires still shuts Max-Age out"},
    {"id=42; secure", MadeSecure(Plain("id", "42")), "the Secure flag"},
    {"id=42; SECURE", MadeSecure(Plain("id", "42")), "Secure in any case"},
    {"id=42; secure=no", MadeSecure(Plain("id", "42")), "a value after Secure is ignored (RFC 6265 5.2.5)"},
    {"id=42; securely", Plain("id", "42"), "a longer word is not Secure"},
    {"id=42;;; path=/x", WithPath(Plain("id", "42"), "/x"), "empty parts are ignored"},
    {"", Plain("", ""), "an empty value"},
    {";", Plain("", ""), "only a separator"},
};

TEST(SetCookieParser, FollowsTheTable) {
  for (const TParseCase& c : ParseCases) {
    const TCookie got = ParseSetCookie(c.value, Host, FixedNow);
    // EXPECT lets the loop go on after a mismatch, so one run reports each failing row with its
    // reason.
    EXPECT_EQ(got, c.wanted) << c.why << "\n  in:     '" << c.value << "'\n  wanted: " << Describe(c.wanted)
                             << "\n  got:    " << Describe(got);
  }
}

TEST(SetCookieParser, SaturatesMaxAgeNearTheEndOfTime) {
  // now + Max-Age must not overflow even when now itself is late.
  const TCookie got = ParseSetCookie("id=1; max-age=100", Host, Far - 10);
  EXPECT_EQ(got.Expiry, std::optional<std::time_t>(Far));
}

}  // namespace
