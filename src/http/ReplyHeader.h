#pragma once
// The status line and header block of one reply, and how their texts are
// read: the status code, the fields with their continuation lines, and the
// whole numbers header values carry. No I/O: the reader (ReplyReader.h)
// fills one, the exchange decides on it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/HeaderField.h"

struct TReplyHeader {
  std::string StatusLine;  // exactly as received, line end removed
  int StatusCode = -1;
  THeaderFields Fields;
  // The header lines as received (line ends removed), for the record.
  std::vector<std::string> Lines;

  // The value of the first field named `name` (letter case ignored), if any.
  std::optional<std::string> Value(std::string_view name) const;
  // The values of every field named `name`, in order.
  std::vector<std::string> Values(std::string_view name) const;
};

// The status code: the text after the first blank, trimmed, up to the next
// blank, as a decimal number; -1 when that is not a number.
int ParseStatusCode(const std::string& statusLine);
// Header lines into fields: name before the first ":", value trimmed, lines
// that begin with a blank or tab continue the previous value.
THeaderFields ParseHeaderLines(const std::vector<std::string>& lines);
// A whole decimal number within the signed 32-bit range, sign allowed
// (a status code, a Content-Length); nullopt for anything else.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text);
