#pragma once
// Where a row of plain letters and digits ends, summed from kept advance
// widths instead of laid out. A row without a break chance in it ends, as
// QTextLayout wraps it anywhere, before the first cluster that would take
// it past the pane's width; with text of such characters alone that is a
// sum of their advances, and the walk that makes a long line's rows exact
// (TRowSegments) needs no layout for it.
//
// A character counts as plain for a font only when the font proves it:
// laid out after and before every other plain character, each time its own
// glyph, the one the font's character map gives (no contextual form; a pair
// the font joins into a ligature, such as fi, is kept as one never summed),
// with no line break chance between them (UAX #14: letters and
// digits are AL and NU, which hold together). Its advance beside each of
// them is kept per pair, so the font's pair kerning is summed as the shaper
// applies it. Everything else (marks, tabs, soft hyphens, zero-width and
// format characters, CJK, right-to-left text, surrogate pairs, characters
// the font does not have) is laid out.
//
// The sum gives the rows a layout from the row's start gives, which is how
// the pane lays a long line out (a piece at a time from a row's start).
// One QTextLayout of a whole line differs from both in one way: it shapes a
// long run of one script in chunks of 4096 UTF-16 units, and does not kern
// the pair that straddles two chunks.
//
// Characters are measured the first time a row meets them, a short layout
// each, a few a row, and kept until the font changes: a width change keeps
// them.

#include <QFont>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class TPlainAdvances {
public:
  // Forgets what was measured when the font is not the one measured.
  void Reset(const QFont& font);

  // Where the row that starts at the character start `from` of a line
  // ending at `lineEnd` ends when wrapped at `width`: the next row's start.
  // Nothing when a character that decides it, up to the one after the row,
  // is not plain, or when the row is the line's last.
  std::optional<std::size_t> RowEnd(const char* data, std::size_t from, std::size_t lineEnd, qreal width);

private:
  // ASCII letters and digits, and Latin-1's letters.
  static constexpr std::size_t MaxPlain = 128;
  static constexpr std::int16_t Unmeasured = -1, NotPlain = -2;
  // A pair's advance where the font joins it into one glyph.
  static constexpr std::int32_t Joined = 0;
  // Pairs one character may be joined in (ff, fi, fl) before it is not plain.
  static constexpr std::size_t MaxJoinedPartners = 8;
  // How much one RowEnd may lay out to measure characters it meets: some
  // 1,000 characters, half a millisecond. A measure lays a character out
  // beside every one measured before, so the first 26 letters fit in one
  // row, and a row that meets more is left to a layout this time (a line
  // of a hundred letters never met would otherwise hold up one event some
  // 10 ms).
  static constexpr std::size_t MaxProbeUnitsPerRow = 1024;

  static std::size_t PairOf(std::int16_t first, std::int16_t second) {
    return static_cast<std::size_t>(first) * MaxPlain + static_cast<std::size_t>(second);
  }

  // The slot of code point `code`, measuring it the first time; Unmeasured
  // when this row may measure no more.
  std::int16_t SlotOf(char32_t code);
  std::int16_t Measure(char32_t code);

  QFont FFont;
  bool FMeasuring = false;  // FFont set
  std::size_t FProbeUnitsLeft = 0;  // in this RowEnd
  std::array<std::int16_t, 256> FSlot{};  // by code point below 256; NotPlain for all but candidates
  std::vector<char16_t> FPlain;           // the plain characters by slot
  // In QTextLayout's fixed point (1/64 pixel): FAdvance[PairOf(a, b)] is
  // a's advance before b; FAlone[a] its advance at the text's end;
  // FOverhang[a] how far a's ink passes its advance, which QTextLayout also
  // keeps inside the width.
  std::vector<std::int32_t> FAdvance = std::vector<std::int32_t>(MaxPlain * MaxPlain);
  std::array<std::int32_t, MaxPlain> FAlone{};
  std::array<std::int32_t, MaxPlain> FOverhang{};
  // The font's least right bearing, as an overhang: QTextLayout looks at a
  // glyph's own overhang only where the row with this much more would not
  // fit, so a glyph whose ink passes its advance further than the font
  // tells (script faces) may end a row past the width.
  std::int32_t FLeastOverhang = 0;
};
