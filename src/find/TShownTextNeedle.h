#pragma once
// What the find field looks for, made ready for a search over a text view's
// bytes. The view shows each byte run as characters (a valid UTF-8 sequence
// as its character, any other byte as its Windows-1252 character), so one
// character of the needle may stand for several byte forms: "ü" is C3 BC or
// FC, "€" is E2 82 AC or 80. A match is a run of shown characters starting at
// a character start whose characters equal the needle's, letter case ignored
// unless asked for (Unicode simple case folding: every script with case, one
// code point for one). A line break in the needle (CR LF, CR, LF) is one
// break, which in the view may be any of the three too.
//
// The search does not decode the whole text: it looks for a pair of the
// needle's rarest bytes first, at memory speed, from the character forms
// below (TPairAnchor.h), and decodes only where the pair is.

#include "platform/textview/ShownCharacters.h"

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

struct TTextMatch {
  std::size_t Start = 0, End = 0;  // byte offsets into the text; End is past the match
  bool operator==(const TTextMatch&) const = default;
};

class TShownTextNeedle {
public:
  static constexpr std::size_t NoMatch = static_cast<std::size_t>(-1);
  static constexpr std::size_t MaxBytesPerCharacter = MaxBytesPerShownCharacter;

  TShownTextNeedle(const QString& needle, bool matchCase);

  bool Empty() const { return FCharacters.empty(); }
  bool MatchCase() const { return FMatchCase; }
  std::size_t CharacterCount() const { return FCharacters.size(); }
  // The fewest and most bytes a match can take.
  std::size_t MinBytes() const { return FCharacters.size(); }
  std::size_t MaxBytes() const { return FCharacters.size() * MaxBytesPerCharacter; }

  // The end of the match starting at `start`, which must be a character
  // start, or NoMatch.
  std::size_t MatchEnd(const char* data, std::size_t size, std::size_t start) const;

  // Every byte string that shows as the needle's character `index`: the
  // UTF-8 form of each code point that compares equal to it, and the single
  // bytes that show as one of them. Sorted, no repeats.
  std::vector<std::string> CharacterForms(std::size_t index) const;

private:
  struct TNeedleCharacter {
    char32_t Wanted;  // case folded unless case matters
  };

  char32_t Compared(char32_t shown) const;

  bool FMatchCase;
  std::vector<TNeedleCharacter> FCharacters;
};
