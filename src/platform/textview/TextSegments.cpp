#include "platform/textview/TextSegments.h"

#include "platform/textview/ShownCharacters.h"

namespace {

std::size_t PieceStart(const TTextLines& text, std::size_t lineStart, std::size_t piece) {
  return piece == 0 ? lineStart : CharacterStartAtOrBefore(text.Data(), text.Size(), lineStart + piece * PieceBytes);
}

}  // namespace

TTextSegment SegmentAt(const TTextLines& text, std::size_t offset) {
  const std::size_t lineStart = text.LineStartOf(offset);
  const std::size_t lineEnd = text.LineEndOf(offset);
  if (lineEnd - lineStart <= PieceBytes) return {lineStart, lineEnd};
  // The LF of a CR LF belongs to the line's end, as the CR does.
  offset = std::min(offset, lineEnd);
  std::size_t piece = (offset - lineStart) / PieceBytes;
  if (piece > 0 && lineStart + piece * PieceBytes >= lineEnd) --piece;
  // Starts move back to a character start by up to three bytes, so the
  // offset may lie in the piece before or after its nominal one.
  if (offset < PieceStart(text, lineStart, piece)) --piece;
  else if (lineStart + (piece + 1) * PieceBytes < lineEnd && offset >= PieceStart(text, lineStart, piece + 1)) ++piece;
  const std::size_t nextNominal = lineStart + (piece + 1) * PieceBytes;
  const std::size_t end = nextNominal >= lineEnd ? lineEnd : PieceStart(text, lineStart, piece + 1);
  return {PieceStart(text, lineStart, piece), end};
}

std::optional<TTextSegment> NextSegment(const TTextLines& text, const TTextSegment& segment) {
  if (segment.End >= text.Size()) return std::nullopt;
  return SegmentAt(text, segment.End + text.LineBreakLengthAt(segment.End));
}

std::optional<TTextSegment> PreviousSegment(const TTextLines& text, const TTextSegment& segment) {
  if (segment.Start == 0) return std::nullopt;
  // Either the break before this line, which ends the line before (its
  // last byte will do), or the last byte of the piece before.
  return SegmentAt(text, segment.Start - 1);
}
