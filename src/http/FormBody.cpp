#include "http/FormBody.h"

#include <cstring>
#include <string_view>

#include "http/AsciiText.h"

namespace {

bool NeedsEncoding(unsigned char c) {
  // strchr() also matches the terminating NUL; c < 33 covers it first.
  return c < 33 || c > 128 || std::strchr("*#%<> []", c) != nullptr;
}

}  // namespace

std::string EncodeFormValue(const std::string& value) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (NeedsEncoding(byte)) {
      encoded += '%';
      encoded += Hex[byte >> 4];
      encoded += Hex[byte & 0x0F];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

std::string BuildFormBody(const TStringList& lines) {
  std::string text;
  for (const std::string& line : lines.Lines()) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      text += line;
    } else {
      text.append(line, 0, equals + 1);
      text += EncodeFormValue(line.substr(equals + 1));
    }
    text += "\r\n";
  }

  const std::string_view trimmed = TrimControlsAndBlanks(text);
  if (lines.Count() < 2) return std::string(trimmed);

  // CR LF pairs inside a line (a value with a CR LF typed into it) turn into
  // "&" as well: the rule works on the joined text, not on line boundaries.
  std::string body;
  body.reserve(trimmed.size());
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (trimmed[i] == '\r' && i + 1 < trimmed.size() && trimmed[i + 1] == '\n') {
      body += '&';
      ++i;
    } else {
      body += trimmed[i];
    }
  }
  return body;
}
