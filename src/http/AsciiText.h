#pragma once
// The text rules of the protocol words: header and attribute names, schemes,
// host and domain names, tokens such as "keep-alive" and "Basic". These are
// ASCII by definition, so letter case is folded for A-Z only, whatever the
// process locale says: the C library's case mapping under a Turkish locale
// turns "I" into a dotless i, and "LOCATION" would stop matching "Location".
// Parameter names typed by the user follow their own rule (SameName).

#include <string_view>

// The letter in lower case when it is one of A-Z; any other byte unchanged.
constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The bytes HTTP trims off header values, cookie parts and the form body:
// codes 0 to 32, the blank and every control character below it.
constexpr bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// True when `text` holds a CR, LF or NUL: any of them would end a header
// line, or cut it, on the wire.
bool HoldsHeaderLineBreak(std::string_view text);

// True when a and b are equal with the letter case of A-Z ignored.
bool SameAsciiLetters(std::string_view a, std::string_view b);

// The text without the characters of codes 0 to 32 at both ends. A view into
// `text`: nothing is copied.
std::string_view TrimControlsAndBlanks(std::string_view text);
