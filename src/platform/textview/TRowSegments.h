#pragma once
// The segments a text view's rows are laid out in. A line up to PieceBytes
// long is one segment. A longer one is cut into runs of RunBytes, each
// starting at a grapheme cluster's start, and each run into a chain of
// segments: a segment lays out about PieceBytes from its start and gives up
// its last line, which the cut made short; the next segment starts where that
// line did. So within a run rows flow across the segments, and a row ends
// only at the pane's width or at the line's end, as one layout of the whole
// run would wrap it; a cluster is never split. Only a run's edge can end a
// row short: there the chain starts afresh, so that reaching any offset lays
// out at most one run (a reply of one line of a gigabyte still shows at once).
//
// The chain of a run is found once per width and font, as far as it has been
// walked, and kept as the starts of its segments.

#include "platform/textview/TSegmentLayouts.h"
#include "platform/textview/TTextLines.h"
#include "platform/textview/TextSegments.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

constexpr std::size_t RunBytes = 128 * PieceBytes;

class TRowSegments {
public:
  explicit TRowSegments(const TTextLines& text) : FText(&text) {}

  // Forgets every layout and chain.
  void Reset(const QFont& font, qreal width);

  // The segment whose rows hold `offset`; the end of a line belongs to the
  // line's last segment.
  TRowSegment At(std::size_t offset);
  std::optional<TRowSegment> Next(const TRowSegment& segment);
  std::optional<TRowSegment> Previous(const TRowSegment& segment);
  std::shared_ptr<const TSegmentLayout> LayoutOf(const TRowSegment& segment) { return FLayouts.Get(segment); }
  // Whether the segment's rows end its line.
  bool EndsLine(const TRowSegment& segment) const;

private:
  struct TChain {
    std::size_t RunEnd = 0;
    std::vector<TRowSegment> Segments;  // in order from the run's start
    bool Complete = false;
  };

  // The start of run `run` (from 0) of the line [lineStart, lineEnd).
  std::size_t RunStart(std::size_t lineStart, std::size_t lineEnd, std::size_t run) const;
  // Lays out the chain's next segment.
  void Extend(TChain& chain, std::size_t runStart);

  const TTextLines* FText;
  TSegmentLayouts FLayouts;
  std::unordered_map<std::size_t, TChain> FChains;  // by run start
};
