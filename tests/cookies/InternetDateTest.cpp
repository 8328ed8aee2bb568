#include "http/cookies/InternetDate.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

namespace {

struct TCivilTime {
  int Year, Month, Day, Hour, Minute, Second;
};

// The C library's own conversion is the independent oracle.
std::time_t GmtOf(const TCivilTime& t) {
  std::tm tm{};
  tm.tm_year = t.Year - 1900;
  tm.tm_mon = t.Month - 1;
  tm.tm_mday = t.Day;
  tm.tm_hour = t.Hour;
  tm.tm_min = t.Minute;
  tm.tm_sec = t.Second;
  return timegm(&tm);
}

std::string Show(const std::optional<std::time_t>& t) { return t ? std::to_string(*t) : std::string("none"); }

struct TDateCase {
  const char* text;
  std::optional<TCivilTime> wanted;  // none: not a date
  const char* why;
};

const TCivilTime Nov6 = {1994, 11, 6, 8, 49, 37};

const TDateCase DateCases[] = {
    {"Sun, 06 Nov 1994 08:49:37 GMT", Nov6, "RFC 1123"},
    {"Sunday, 06-Nov-94 08:49:37 GMT", Nov6, "RFC 850 with a full day name and a two-digit year"},
    {"Sun Nov  6 08:49:37 1994", Nov6, "asctime, two blanks before a one-digit day"},
    {"06 Nov 1994 08:49:37 GMT", Nov6, "RFC 1123 without the day name"},
    {"Nov 6 08:49:37 1994", Nov6, "asctime without the day name"},
    {"Sun, 06-Nov-1994 08:49:37 GMT", Nov6, "Netscape form: dashes with a four-digit year"},
    {"Sun, 06 Nov 94 08:49:37 GMT", Nov6, "blanks with a two-digit year"},
    {"sun, 06 NOV 1994 08:49:37 gmt", Nov6, "names in any letter case"},
    {"Sun, 06 Nov 1994 08:49:37 UTC", Nov6, "UTC is GMT"},
    {"Sun, 06 Nov 1994 08:49:37 +0000", Nov6, "+0000 is GMT"},
    {"Sun, 06 Nov 1994 09:49:37 +0100", Nov6, "a numeric offset is applied"},
    {"Sun, 06 Nov 1994 08:49:37", Nov6, "no zone means GMT"},
    {"Sun 06 Nov 1994 08:49:37 GMT", Nov6, "day name without comma"},
    {"Thu, 01-Jan-70 00:00:00 GMT", TCivilTime{1970, 1, 1, 0, 0, 0}, "two-digit 70 is 1970"},
    {"Wed, 09-Jun-21 10:18:14 GMT", TCivilTime{2021, 6, 9, 10, 18, 14}, "two-digit 21 is 2021"},
    {"Fri, 31 Dec 1999 23:59:59 GMT", TCivilTime{1999, 12, 31, 23, 59, 59}, "last second of a year"},
    {"29 Feb 2000 12:00:00 GMT", TCivilTime{2000, 2, 29, 12, 0, 0}, "2000 is a leap year"},
    {"Fri, 31 Dec 9999 23:59:59 GMT", TCivilTime{9999, 12, 31, 23, 59, 59}, "far future does not overflow"},
    {"", std::nullopt, "empty"},
    {"tomorrow", std::nullopt, "a word"},
    {"0", std::nullopt, "a number (a Max-Age misplaced in Expires)"},
    {"Sun, 06 Nov 1994", std::nullopt, "no time of day"},
    {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt, "unknown month"},
    {"Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt, "day beyond the month"},
    {"29 Feb 1900 12:00:00 GMT", std::nullopt, "1900 is not a leap year"},
    {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt, "hour out of range"},
    {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt, "minute out of range"},
    {"Sun, 06 Nov 994 08:49:37 GMT", std::nullopt, "three-digit year"},
    {"Sun, 06 Nov 1600 08:49:37 GMT", std::nullopt, "before 1601 (RFC 6265)"},
    {"Sun, 06 Nov 1994 08:49:37 EST", std::nullopt, "a zone name other than GMT/UTC"},
    {"Sun, 06 Nov 1994 08:49:37 GMT junk", std::nullopt, "trailing text"},
    {"Sun, 06 Nov 1994 08:49:37GMT", std::nullopt, "zone glued to the time"},
};

TEST(InternetDate, ReadsTheDateForms) {
  for (const TDateCase& c : DateCases) {
    const std::optional<std::time_t> wanted =
        c.wanted ? std::optional<std::time_t>(GmtOf(*c.wanted)) : std::nullopt;
    const std::optional<std::time_t> got = ParseInternetDate(c.text);
    EXPECT_EQ(got, wanted) << c.why << "\n  in:     '" << c.text << "'\n  wanted: " << Show(wanted)
                           << "\n  got:    " << Show(got);
  }
}

TEST(InternetDate, KnowsTheRfcExampleMoment) {
  // The oracle itself checked once against the well-known value.
  EXPECT_EQ(ParseInternetDate("Sun, 06 Nov 1994 08:49:37 GMT"), std::optional<std::time_t>(784111777));
}

}  // namespace
