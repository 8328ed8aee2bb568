#include "find/TShownTextNeedle.h"

#include "platform/textview/LineBreaks.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace {

// Case exists in the first two planes only (Latin to Adlam).
constexpr char32_t LastCasedCodePoint = 0x1FFFF;
constexpr unsigned char AsciiCaseBit = 0x20;

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char32_t FoldCase(char32_t c) {
  if (c < 0x80) return IsAsciiLetter(c) ? (c | AsciiCaseBit) : c;
  return QChar::toCaseFolded(c);
}

// For each folded code point, the other code points that fold to it: "k" has
// "K" and the Kelvin sign, "s" has "S" and the long s. Made once, on the
// first search that ignores case.
const std::unordered_map<char32_t, std::vector<char32_t>>& FoldClasses() {
  static const auto classes = [] {
    std::unordered_map<char32_t, std::vector<char32_t>> made;
    for (char32_t c = 0; c <= LastCasedCodePoint; ++c) {
      if (QChar::isSurrogate(c)) continue;
      const char32_t folded = FoldCase(c);
      if (folded != c) made[folded].push_back(c);
    }
    return made;
  }();
  return classes;
}

// The code points that compare equal to `c`.
std::vector<char32_t> CodePointsLike(char32_t c, bool matchCase) {
  if (matchCase) return {c};
  const char32_t folded = FoldCase(c);
  std::vector<char32_t> like{folded};
  const auto& classes = FoldClasses();
  if (const auto found = classes.find(folded); found != classes.end())
    like.insert(like.end(), found->second.begin(), found->second.end());
  return like;
}

// The bytes that show as `c` on their own, as Windows-1252 characters.
const std::unordered_map<char32_t, std::vector<unsigned char>>& Windows1252Bytes() {
  static const auto bytes = [] {
    std::unordered_map<char32_t, std::vector<unsigned char>> made;
    for (unsigned value = 0x80; value <= 0xFF; ++value) {
      const auto byte = static_cast<unsigned char>(value);
      made[DecodeShownCharacter(&byte, 1).CodePoint].push_back(byte);
    }
    return made;
  }();
  return bytes;
}

// The needle's characters, each line break as one LF, which matches any break shown.
std::vector<char32_t> NeedleCharacters(const QString& needle) {
  QString uniform;
  uniform.reserve(needle.size());
  for (qsizetype i = 0; i < needle.size(); ++i) {
    if (needle[i] == u'\r') {
      uniform += u'\n';
      if (i + 1 < needle.size() && needle[i + 1] == u'\n') ++i;
    } else {
      uniform += needle[i];
    }
  }
  std::vector<char32_t> characters;
  for (const uint c : uniform.toUcs4()) characters.push_back(static_cast<char32_t>(c));
  return characters;
}

}  // namespace

TShownTextNeedle::TShownTextNeedle(const QString& needle, bool matchCase) : FMatchCase(matchCase) {
  const std::vector<char32_t> characters = NeedleCharacters(needle);
  FCharacters.reserve(characters.size());
  for (char32_t c : characters) FCharacters.push_back({Compared(c)});
}

char32_t TShownTextNeedle::Compared(char32_t shown) const { return FMatchCase ? shown : FoldCase(shown); }

std::vector<std::string> TShownTextNeedle::CharacterForms(std::size_t index) const {
  std::vector<std::string> forms;
  const auto& single = Windows1252Bytes();
  for (char32_t like : CodePointsLike(FCharacters[index].Wanted, FMatchCase)) {
    if (QChar::isSurrogate(like)) continue;
    forms.push_back(QString::fromUcs4(&like, 1).toStdString());
    if (const auto found = single.find(like); found != single.end())
      for (unsigned char byte : found->second) forms.emplace_back(1, static_cast<char>(byte));
    if (like == U'\n') forms.insert(forms.end(), std::begin(LineBreakForms), std::end(LineBreakForms));
  }
  std::sort(forms.begin(), forms.end());
  forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
  return forms;
}

std::size_t TShownTextNeedle::MatchEnd(const char* data, std::size_t size, std::size_t start) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  std::size_t at = start;
  for (const TNeedleCharacter& wanted : FCharacters) {
    if (at >= size) return NoMatch;
    const TShownCharacter shown = DecodeShownCharacter(bytes + at, size - at);
    if (Compared(shown.CodePoint) != wanted.Wanted) return NoMatch;
    at += shown.Length;
  }
  return at;
}
