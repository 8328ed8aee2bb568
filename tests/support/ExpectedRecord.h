#pragma once
// The text that an exchange record (src/http/record) must show for a request
// and a reply head, built from the request bytes of ExpectedRequest.h, so a
// table row names only the connection, the request line, the Host value, the
// body and the reply's lines. The marks are the record's: "* " a note, "> "
// what went out, "< " what came.

#include <optional>
#include <string>
#include <vector>

#include "ExpectedRequest.h"

// `connection` is the note before the request, as "0 ms: new connection to
// srv port 80"; then each head line, the empty line that ends the head, and
// the body on a line of its own (a body of one line, as a form body is).
inline std::string ExpectedRecordOfRequest(const std::string& connection, const std::string& requestLine,
                                           const std::string& host, const std::optional<std::string>& body,
                                           const std::string& lastLines = "") {
  const std::string wire = ExpectedRequest(requestLine, host, body, lastLines);
  std::string shown = "* " + connection + "\n";
  std::size_t start = 0;
  for (std::size_t end = wire.find("\r\n"); end != std::string::npos; end = wire.find("\r\n", start)) {
    const std::string line = wire.substr(start, end - start);
    shown += line.empty() ? ">\n" : "> " + line + "\n";
    start = end + 2;
    if (line.empty()) break;
  }
  if (body && !body->empty()) shown += "> " + *body + "\n";
  return shown;
}

// `at` is the time as the record writes it ("0 ms"); then the status line
// and header lines.
inline std::string ExpectedRecordOfHead(const std::string& at, const std::vector<std::string>& lines) {
  std::string shown = "* " + at + ": reply head\n";
  for (const std::string& line : lines) shown += "< " + line + "\n";
  return shown;
}
