/*
 * Decodes one text segment at a time and lets Qt's boundary finder walk it, turning byte offsets
 * into UTF-16 units on the way in and back on the way out. The two searches move on to the
 * neighbouring segment when one holds no edge; WordAround stays within one.
 */
#include "platform/textview/WordEdges.h"

#include "platform/textview/ShownCharacters.h"
#include "platform/textview/TextSegments.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A screen or a few of short lines, or 128 KiB of one line.
constexpr std::size_t WordSearchSegments = 64;

// The characters of one piece, with the byte each UTF-16 unit starts at.
struct TPieceCharacters {
  explicit TPieceCharacters(const TTextLines& text, const TTextSegment& segment) : Start(segment.Start) {
    AppendShownCharacters(text.Data() + segment.Start, segment.End - segment.Start, Characters, &ByteOfUnit);
  }
  // Gives the first unit that starts at or after `offset`, so an offset inside a character moves
  // on to the next. `offset` must not lie before Start, or the unsigned difference wraps.
  qsizetype UnitOf(std::size_t offset) const {
    const auto at = std::lower_bound(ByteOfUnit.begin(), ByteOfUnit.end(), offset - Start);
    return at - ByteOfUnit.begin();
  }
  std::size_t OffsetOf(qsizetype unit) const { return Start + ByteOfUnit[static_cast<std::size_t>(unit)]; }

  std::size_t Start;
  QString Characters;
  std::vector<std::uint32_t> ByteOfUnit;
};

}  // namespace

std::size_t WordStartBefore(const TTextLines& text, std::size_t offset) {
  std::size_t at = std::min(offset, text.Size());
  for (std::size_t passed = 0; at > 0 && passed < WordSearchSegments; ++passed) {
    // Asking for at - 1 makes the search move back: in "ab\n\ncd" from 4 it meets the empty line
    // at 3, then "ab", and returns 0.
    const TTextSegment segment = SegmentAt(text, at - 1);
    if (segment.Start < segment.End) {  // an empty line has no edge, and needs no decoding to say so
      const TPieceCharacters piece(text, segment);
      QTextBoundaryFinder words(QTextBoundaryFinder::Word, piece.Characters);
      words.setPosition(piece.UnitOf(at));
      while (words.toPreviousBoundary() >= 0)
        if (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem) return piece.OffsetOf(words.position());
    }
    at = segment.Start;
  }
  return at;
}

std::size_t WordEndAfter(const TTextLines& text, std::size_t offset) {
  std::size_t at = std::min(offset, text.Size());
  for (std::size_t passed = 0; at < text.Size() && passed < WordSearchSegments; ++passed) {
    const TTextSegment segment = SegmentAt(text, at);
    // Only a line's end gets here, since a piece start belongs to the piece it starts. Without
    // this step `at` would stay put.
    if (at == segment.End) {
      at += text.LineBreakLengthAt(at);  // over the line break
      continue;
    }
    const TPieceCharacters piece(text, segment);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, piece.Characters);
    words.setPosition(piece.UnitOf(at));
    while (words.toNextBoundary() >= 0)
      if (words.boundaryReasons() & QTextBoundaryFinder::EndOfItem) return piece.OffsetOf(words.position());
    at = segment.End;
  }
  return at;
}

TByteRange WordAround(const TTextLines& text, std::size_t offset) {
  offset = std::min(offset, text.Size());
  const TPieceCharacters piece(text, SegmentAt(text, offset));
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, piece.Characters);
  const qsizetype unit = piece.UnitOf(offset);
  words.setPosition(unit);
  // A word's own start is kept, as stepping back would take in the gap before it: in "ab cd",
  // offsets 3 and 4 both give {3, 5}.
  qsizetype start = words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                        ? unit
                        : words.toPreviousBoundary();
  words.setPosition(unit);
  qsizetype end = words.toNextBoundary();
  // -1 means no boundary that way, so the piece's edge is used; an empty line gives an empty
  // range.
  if (start < 0) start = 0;
  if (end < 0) end = piece.Characters.size();
  return {piece.OffsetOf(start), piece.OffsetOf(end)};
}
