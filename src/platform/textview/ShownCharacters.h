#pragma once
// How the text view turns its bytes into characters: a valid UTF-8 sequence
// is its character; any other byte is its Windows-1252 character, the five
// bytes that code page leaves undefined showing as U+FFFD. So Latin-1 and
// Windows text ("Gr\xfc\xdf" reads "Grüß") shows as written, and UTF-8 as today.
// A byte that is not a UTF-8 continuation byte always starts a character, so
// text cut before such a byte decodes the same in pieces as in one.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// The character at `bytes` (at least one byte available): its code point and its length.
struct TShownCharacter {
  char32_t CodePoint;
  std::size_t Length;
};
TShownCharacter DecodeShownCharacter(const unsigned char* bytes, std::size_t available);

bool IsContinuationByte(unsigned char byte);
// The nearest character start at or before `offset` within [floor, ...);
// `offset` must be a byte of the text, not its end.
std::size_t CharacterStartAtOrBefore(const char* data, std::size_t floor, std::size_t offset);

// Appends the characters of bytes [0, count) to `out`. With `byteOfUnit`,
// also appends for each UTF-16 unit the byte offset its character starts
// at, and finally `count`.
void AppendShownCharacters(const char* bytes, std::size_t count, QString& out,
                           std::vector<std::uint32_t>* byteOfUnit = nullptr);
// The same with each LF as CR LF, the breaks the text is copied with.
void AppendShownLines(const char* bytes, std::size_t count, QString& out);
// UTF-16 units the characters of [0, count) take.
std::size_t ShownUnitCount(const char* bytes, std::size_t count);
