// Drives the URL code the way the client does: every line of the input is a
// URL as typed or as a redirect's Location; each is split and merged into the
// current URL, which then gives the request target, the Host header and the
// port, and the request head is written from them. Failures the client
// itself raises (the HTTP errors) are expected.
//
// Since lines end at LF, each line is also run a second time with C-style
// escapes decoded (\r \n \t \0 \xNN), so a readable seed can hold the CR,
// LF, TAB, NUL and DEL that a pasted URL or a hostile Location may carry;
// the head written must then never carry them raw (RequestHeadInvariant.h).

#include "RequestHeadInvariant.h"
#include "http/HttpErrors.h"
#include "http/Url.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string DecodeEscapes(std::string_view line) {
  std::string decoded;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 >= line.size()) {
      decoded += line[i];
      continue;
    }
    const char kind = line[++i];
    if (kind == 'r') decoded += '\r';
    else if (kind == 'n') decoded += '\n';
    else if (kind == 't') decoded += '\t';
    else if (kind == '0') decoded += '\0';
    else if (kind == 'x' && i + 2 < line.size() && HexDigit(line[i + 1]) >= 0 && HexDigit(line[i + 2]) >= 0) {
      decoded += static_cast<char>(HexDigit(line[i + 1]) * 16 + HexDigit(line[i + 2]));
      i += 2;
    } else {
      decoded += '\\';
      decoded += kind;
    }
  }
  return decoded;
}

void MergeAndWrite(TUrlParts& current, const std::string& line) {
  const TUrlParts next = SplitUrl(line);
  try {
    TUrlParts merged = MergeUrl(current, next);
    merged.User.clear();
    merged.Password.clear();
    current = merged;
  } catch (const Exception&) {
    return;  // the post would fail here; the current URL stays
  }
  (void)ConnectPort(current);
  (void)OriginOf(current);
  (void)JoinDirectories(current.Directory, next.Directory);
  TRequestDescription request;
  request.Method = "POST";
  request.Target = RequestTarget(current);
  request.Host = HostHeaderValue(current);
  request.ContentLength = 3;
  CheckRequestHead(request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  TUrlParts current;
  TUrlParts currentDecoded;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    MergeAndWrite(current, std::string(line));
    MergeAndWrite(currentDecoded, DecodeEscapes(line));
  }
  return 0;
}
