/*
 * Turns the raw lines of a reply into a status code, fields and numbers. Malformed text raises no
 * error of its own: a bad number becomes nullopt or -1, and a line without a colon still becomes a
 * field.
 */
#include "http/ReplyHeader.h"

#include <limits>

#include "http/AsciiText.h"

std::optional<std::int64_t> ParseWholeNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked at each digit, so the 64-bit value cannot overflow. One past the maximum passes here
    // because -2147483648 needs it; an unsigned 2147483648 fails the range check below.
    if (value > std::numeric_limits<std::int32_t>::max() + std::int64_t{1}) return std::nullopt;
  }
  value = negative ? -value : value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return value;
}

int ParseStatusCode(const std::string& statusLine) {
  const std::size_t blank = statusLine.find(' ');
  if (blank == std::string::npos) return -1;
  // Trimming first lets a second blank before the code pass; otherwise the code would come out
  // empty.
  const std::string_view rest = TrimControlsAndBlanks(std::string_view(statusLine).substr(blank + 1));
  const std::string_view code = rest.substr(0, rest.find(' '));
  const auto value = ParseWholeNumber(code);
  return value ? static_cast<int>(*value) : -1;
}

THeaderFields ParseHeaderLines(const std::vector<std::string>& lines) {
  THeaderFields fields;
  for (const std::string& line : lines) {
    const bool continuation = !line.empty() && (line.front() == ' ' || line.front() == '\t');
    // With no field yet to extend, an indented first line is parsed as a field itself.
    if (continuation && !fields.empty()) {
      fields.back().Value += ' ';
      fields.back().Value += TrimControlsAndBlanks(line);
      continue;
    }
    const std::size_t colon = line.find(':');
    THeaderField field;
    // Without a colon, npos makes the whole line the name and the value stays empty.
    field.Name = line.substr(0, colon);
    if (colon != std::string::npos) field.Value = TrimControlsAndBlanks(std::string_view(line).substr(colon + 1));
    fields.push_back(std::move(field));
  }
  return fields;
}

std::optional<std::string> TReplyHeader::Value(std::string_view name) const {
  for (const THeaderField& field : Fields) {
    if (SameAsciiLetters(field.Name, name)) return field.Value;
  }
  return std::nullopt;
}

std::vector<std::string> TReplyHeader::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (const THeaderField& field : Fields) {
    if (SameAsciiLetters(field.Name, name)) values.push_back(field.Value);
  }
  return values;
}
