#pragma once
// One header line of a reply: the name as received, the value trimmed and
// with its continuation lines joined. A header block keeps its lines in the
// order they came; names repeat (Set-Cookie, WWW-Authenticate).

#include <string>
#include <vector>

struct THeaderField {
  std::string Name;
  std::string Value;
};
using THeaderFields = std::vector<THeaderField>;
