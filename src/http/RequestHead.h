#pragma once
// The head of a request as it goes on the wire: request line, header lines
// in their fixed order, long lines folded, and the empty line that ends it.
// The lines whose values never change (Connection, Content-Type, Accept,
// Accept-Encoding, User-Agent) are written here from HttpTexts.h.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct TRequestDescription {
  std::string Method;  // "POST", or "GET" after a 302 or 303
  std::string Target;
  std::optional<std::size_t> ContentLength;  // none when there is no body
  std::string Host;
  std::optional<std::string> Authorization;
  std::string Cookie;  // empty sends no Cookie line
};

// Breaks a header line longer than 1024 characters after a blank, tab or
// comma (never inside double quotes) so the pieces fit where such a break
// exists; trailing blanks of each piece are dropped and every piece after
// the first starts with one blank (RFC 1945 section 4.2 continuation lines).
std::vector<std::string> FoldHeaderLine(const std::string& line);

// Request line, header lines and the empty line, each ending with CR LF.
// Throws EIdControlCharacterInUrl when the target or the Host value holds a
// byte below 32 or 127, and EIdControlCharacterInHeader when the Cookie or
// Authorization value holds a CR, LF or NUL: nothing is written then.
std::string WriteRequestHead(const TRequestDescription& request);
