#pragma once
// Scheme, host and port of a URL: where credentials and the Authorization
// value belong. Scheme and host compare with letter case ignored, the port
// text exactly (so "80" and "" are two origins, as the merged URL always
// carries a port text).

#include <string>

#include "http/AsciiText.h"

struct TUrlOrigin {
  std::string Scheme;
  std::string Host;
  std::string Port;
};

inline bool SameOrigin(const TUrlOrigin& a, const TUrlOrigin& b) {
  return SameAsciiLetters(a.Scheme, b.Scheme) && SameAsciiLetters(a.Host, b.Host) && a.Port == b.Port;
}
