#pragma once
// How the text view turns its bytes into characters, and where each shown
// character starts: the one rule that the view, its rows, the selection,
// copy, find, the match count, save and the accessible text all go by.
//
// A well-formed UTF-8 sequence (RFC 3629 section 4) is its character; any
// other byte is its Windows-1252 character, the five bytes that code page
// leaves undefined showing as U+FFFD. So Latin-1 and Windows text
// ("Gr\xfc\xdf" reads "Grüß") shows as written, and UTF-8 as today.
//
// A line break is one character, U+000A, whatever its bytes (CR LF, CR or
// LF, LineBreaks.h): a screen reader, a copy and find see one break, and no
// caret rests between a CR and its LF, which starts no character.
//
// The trap: bytes 80 to BF continue a character only inside a well-formed
// sequence. After a space, an ASCII letter or a cut sequence they stand
// alone ("\xab" is «, "\xb0" is °) and start a character of their own, so
// whether a byte starts a character depends on the bytes before it and,
// for a sequence that may be cut, after it. A byte that is not 80 to BF,
// nor the LF of a CR LF, always starts a character, so text cut before such
// a byte, or at any character start, decodes the same in pieces as in one.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

constexpr std::size_t MaxBytesPerShownCharacter = 4;

// The character at `bytes` (at least one byte available): its code point and its length.
struct TShownCharacter {
  char32_t CodePoint;
  std::size_t Length;
};
TShownCharacter DecodeNonAsciiCharacter(const unsigned char* bytes, std::size_t available);
inline TShownCharacter DecodeShownCharacter(const unsigned char* bytes, std::size_t available) {
  if (bytes[0] == '\r') return {U'\n', available > 1 && bytes[1] == '\n' ? 2u : 1u};
  if (bytes[0] < 0x80) return {bytes[0], 1};
  return DecodeNonAsciiCharacter(bytes, available);
}

bool IsContinuationByte(unsigned char byte);

// Whether `offset` starts a shown character of the text [0, size): a byte
// inside a well-formed sequence does not; any other byte does, and so does
// the text's end.
bool IsShownCharacterStart(const char* data, std::size_t size, std::size_t offset);
// The nearest character start at or before `offset` (<= size).
std::size_t CharacterStartAtOrBefore(const char* data, std::size_t size, std::size_t offset);
// The start of the shown character that ends at `offset`, a character start > 0.
std::size_t PreviousShownCharacterStart(const char* data, std::size_t size, std::size_t offset);

// Appends the characters of bytes [0, count) to `out`. With `byteOfUnit`,
// also appends for each UTF-16 unit the byte offset its character starts
// at, and finally `count`.
void AppendShownCharacters(const char* bytes, std::size_t count, QString& out,
                           std::vector<std::uint32_t>* byteOfUnit = nullptr);
// The same for held text given out with each break as `lineBreak` (HeldText.h).
void AppendShownText(const char* bytes, std::size_t count, std::string_view lineBreak, QString& out);
// UTF-16 units the characters of [0, count) take.
std::size_t ShownUnitCount(const char* bytes, std::size_t count);
