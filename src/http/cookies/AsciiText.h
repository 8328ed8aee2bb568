#pragma once
// Small text helpers for protocol tokens: header and attribute names, domain
// names and scheme words. These are ASCII by definition, so letter case is
// folded for A-Z only; parameter names use SameName instead.

#include <string_view>

// True when a and b are equal with the letter case of A-Z ignored.
bool SameAsciiLetters(std::string_view a, std::string_view b);

// The text without the characters of codes 0 to 32 at both ends: the trim
// HTTP uses for header values and cookie parts.
std::string_view TrimControlsAndBlanks(std::string_view text);
