#pragma once
// The one rule by which parameter names are compared, in the grid and in the
// parameter lines: letter case ignored, locale-aware for the letters beyond
// ASCII, nothing trimmed.

#include <string_view>

// True when the two names are the same name. Both are UTF-8 (the system's
// 8-bit encoding here); bytes that are not valid UTF-8 must match exactly.
bool SameName(std::string_view a, std::string_view b);
