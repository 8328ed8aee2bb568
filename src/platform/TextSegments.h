#pragma once
// The pieces a text view lays out one at a time: each line, and a line
// longer than PieceBytes cut into pieces of at most that many bytes at
// character starts. Piece starts depend on the line alone, so the same
// offset always falls in the same piece.

#include "platform/TextLines.h"

#include <cstddef>
#include <optional>

constexpr std::size_t PieceBytes = 4096;

struct TTextSegment {
  std::size_t Start = 0, End = 0;  // End is a line break, a piece start or the text's end
  bool operator==(const TTextSegment&) const = default;
};

// The segment holding `offset`; an offset at a piece start belongs to the
// piece it starts, the end of a line to the line's last segment.
TTextSegment SegmentAt(const TextLines& text, std::size_t offset);
std::optional<TTextSegment> NextSegment(const TextLines& text, const TTextSegment& segment);
std::optional<TTextSegment> PreviousSegment(const TextLines& text, const TTextSegment& segment);
