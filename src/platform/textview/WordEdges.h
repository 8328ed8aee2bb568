#pragma once
// Where words start and end in the text a view holds, for Ctrl+Left,
// Ctrl+Right and a double click. Words are as QTextBoundaryFinder finds them
// in the characters shown, looked for one piece of a line at a time
// (TextSegments), so a piece's edge within a long word counts as one. Needs
// the characters only, never a layout.

#include "platform/textview/TTextLines.h"

#include <cstddef>

struct TByteRange {
  std::size_t Start = 0, End = 0;
};

// A reply may hold megabytes without a word edge (empty lines, a run of
// dots), so one search looks through WordSearchSegments pieces at most and
// stops where it got to, as an editor does inside an enormous word; a search
// from there goes on.
// The start of the word before `offset`; going back from a line's start
// continues at the end of the line before.
std::size_t WordStartBefore(const TTextLines& text, std::size_t offset);
// The end of the word after `offset`, over line breaks.
std::size_t WordEndAfter(const TTextLines& text, std::size_t offset);
// The word (or run between words) that holds `offset`, within its piece.
TByteRange WordAround(const TTextLines& text, std::size_t offset);
