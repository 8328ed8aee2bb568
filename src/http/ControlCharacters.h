#pragma once
// Where outside text meets the wire: the checks that keep a URL's control
// characters, or a header value's line breaks, from being sent raw.
// Blanks and bytes above 127 are not control characters here: a URL is sent
// as typed, and those go out unchanged.

#include <string_view>

// A byte below 32 or the byte 127 (the C0 controls and DEL of RFC 3986
// section 2 and RFC 5234's CTL), which may never stand in a URL on the wire.
bool IsUrlControlCharacter(char c);

// Throws EIdControlCharacterInUrl naming `part` ("path", "host") when `text`
// holds such a byte.
void RefuseUrlControlCharacters(std::string_view text, const char* part);

// Throws EIdControlCharacterInHeader naming `header` when `value` holds a CR,
// LF or NUL: any of them would end the header line, or cut it, on the wire.
void RefuseHeaderLineBreaks(std::string_view value, const char* header);
