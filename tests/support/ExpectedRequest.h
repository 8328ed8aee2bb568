#pragma once
// The request the client must send, byte for byte. The lines every request
// carries are written here and nowhere else, so a table row names only what
// differs: the request line, the Host value, the body (none after a switch to
// GET, which also drops Content-Length) and the lines after User-Agent
// (Authorization, Cookie).

#include <optional>
#include <string>

inline const std::optional<std::string> NoBody;

// `requestLine` without its version, as "POST /a".
inline std::string ExpectedRequest(const std::string& requestLine, const std::string& host,
                                   const std::optional<std::string>& body, const std::string& lastLines = "") {
  const std::string length = body ? "Content-Length: " + std::to_string(body->size()) + "\r\n" : "";
  return requestLine + " HTTP/1.0\r\n" +
         "Connection: keep-alive\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n" +
         length + "Host: " + host + "\r\n" +
         "Accept: text/html, */*\r\n"
         "Accept-Encoding: identity\r\n"
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n" +
         lastLines + "\r\n" + body.value_or("");
}
