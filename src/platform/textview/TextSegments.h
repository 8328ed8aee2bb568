#pragma once
// Fixed pieces of a text's lines, for work that goes a piece at a time
// without a layout (finding word edges): each line, and a line longer than
// PieceBytes cut into pieces at character starts: each piece starts at most
// three bytes before a multiple of PieceBytes from the line's start, so it is
// at most three bytes longer than that. Piece starts depend on the line alone,
// so the same offset always falls in the same piece. The rows on screen are
// laid out in segments of about a piece too, but those flow with the
// wrapping (TRowSegments).

#include "platform/textview/TTextLines.h"

#include <cstddef>
#include <optional>

// Small enough that laying out a piece with no break opportunity in it, which
// costs Qt time by the square of its length, stays well under a frame.
constexpr std::size_t PieceBytes = 2048;

struct TTextSegment {
  std::size_t Start = 0, End = 0;  // End is a line break, a piece start or the text's end
  bool operator==(const TTextSegment&) const = default;
};

// The segment holding `offset`; an offset at a piece start belongs to the
// piece it starts, the end of a line to the line's last segment.
TTextSegment SegmentAt(const TTextLines& text, std::size_t offset);
std::optional<TTextSegment> NextSegment(const TTextLines& text, const TTextSegment& segment);
std::optional<TTextSegment> PreviousSegment(const TTextLines& text, const TTextSegment& segment);
