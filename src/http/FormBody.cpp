#include "http/FormBody.h"

#include <cstring>

namespace {

bool NeedsEncoding(unsigned char c) {
  // strchr() also matches the terminating NUL; c < 33 covers it first.
  return c < 33 || c > 128 || std::strchr("*#%<> []", c) != nullptr;
}

bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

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

std::string BuildFormBody(TStringList& lines) {
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    lines.Put(i, line.substr(0, equals + 1) + EncodeFormValue(line.substr(equals + 1)));
  }

  std::size_t total = 0;
  for (const std::string& line : lines.Lines()) total += line.size() + 2;
  std::string text;
  text.reserve(total);
  for (const std::string& line : lines.Lines()) {
    text += line;
    text += "\r\n";
  }

  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsControlOrBlank(text[begin])) ++begin;
  while (end > begin && IsControlOrBlank(text[end - 1])) --end;
  if (lines.Count() < 2) return text.substr(begin, end - begin);

  // CR LF pairs inside a line (a value with a CR LF typed into it) turn into
  // "&" as well: the rule works on the joined text, not on line boundaries.
  std::string body;
  body.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] == '\r' && i + 1 < end && text[i + 1] == '\n') {
      body += '&';
      ++i;
    } else {
      body += text[i];
    }
  }
  return body;
}
