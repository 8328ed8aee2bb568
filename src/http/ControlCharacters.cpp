/*
 * URL text is searched with the byte predicate, header values with HoldsHeaderLineBreak; a hit
 * throws.
 */
#include "http/ControlCharacters.h"

#include <algorithm>

#include "http/AsciiText.h"
#include "http/HttpErrors.h"

bool IsUrlControlCharacter(char c) {
  // Where char is signed, bytes above 127 are negative and would count as below 32 without the
  // cast.
  const auto code = static_cast<unsigned char>(c);
  return code < 32 || code == 127;
}

void RefuseUrlControlCharacters(std::string_view text, const char* part) {
  const auto found = std::find_if(text.begin(), text.end(), IsUrlControlCharacter);
  if (found != text.end()) throw EIdControlCharacterInUrl(part, static_cast<unsigned char>(*found));
}

void RefuseHeaderLineBreaks(std::string_view value, const char* header) {
  if (HoldsHeaderLineBreak(value)) throw EIdControlCharacterInHeader(header);
}
