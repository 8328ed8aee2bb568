#pragma once
// Reading the dates of cookie Expires attributes.
//
// Accepted, each with or without a leading day name (abbreviated or full,
// an optional comma after it):
//   RFC 1123  "Sun, 06 Nov 1994 08:49:37 GMT"
//   RFC 850   "Sunday, 06-Nov-94 08:49:37 GMT"
//   asctime   "Sun Nov  6 08:49:37 1994"
// Day, month and year may be separated by dashes or blanks, the year has two
// or four digits (two-digit years as in RFC 6265 section 5.1.1: 70-99 are
// 19xx, 00-69 are 20xx), and the zone is GMT, UTC, UT, Z or a numeric offset
// such as +0000 (applied); no zone means GMT. Anything else, trailing text
// included, is not a date.

#include <ctime>
#include <optional>
#include <string_view>

// The moment the text names, in seconds since 1970-01-01 00:00:00 GMT; none
// when the text is not a date this reader knows.
std::optional<std::time_t> ParseInternetDate(std::string_view text);
