#include "platform/NameComparison.h"

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>

namespace {

// Case folding must not depend on which locale the process happens to have
// set, so it uses a C.UTF-8 locale object of its own; where that is missing
// only ASCII letters fold.
locale_t FoldingLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

// Decodes one UTF-8 sequence at text[pos]. A byte that does not start a valid
// sequence is returned as itself with its top bit marked, so that it can only
// equal the same invalid byte.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const auto invalid = [&] {
    ++pos;
    return static_cast<char32_t>(0x80000000u | lead);
  };
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return invalid();
  }
  if (pos + length > text.size()) return invalid();
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return invalid();
    code = (code << 6) | (next & 0x3F);
  }
  pos += length;
  return code;
}

char32_t Fold(char32_t code) {
  if (code & 0x80000000u) return code;
  if (const locale_t locale = FoldingLocale()) {
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), locale));
  }
  return (code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (Fold(NextCodePoint(a, i)) != Fold(NextCodePoint(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}
