#pragma once
// The segments a text view's rows are laid out in. A line up to PieceBytes
// long is one segment. A longer one is cut into runs, each starting at a
// grapheme cluster's start, and each run into a chain of segments: a segment
// lays out about PieceBytes from its start and gives up its last line, which
// the cut made short; the next segment starts where that line did. So within
// a run rows flow across the segments, and a row ends only at the pane's
// width or at the line's end, as one layout of the whole run would wrap it; a
// cluster is never split. Only a run's edge can end a row short: there the
// chain starts afresh, so that reaching any offset lays out at most one run
// (a reply of one line of a gigabyte still shows at once). A run starts where
// rows wrapped from a few pieces before it start one, which is often where
// the run before has a row start as well (RunStart).
//
// Runs start every RunBytes from the line's start, so a line of up to
// RunBytes wraps whole. A longer line has its last run start EndRunBytes
// before its end: the last screen, which the view finds first for its scroll
// bar, then costs a few segments, not a whole run.
//
// The chain of a run is found once per width and font, as far as it has been
// walked, and kept as the bounds of its segments.

#include "platform/textview/TSegmentLayouts.h"
#include "platform/textview/TTextLines.h"
#include "platform/textview/TextSegments.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// A run is laid out whole to reach its end (a jump of the scroll bar, a
// word move, the last screen): 16 pieces cost a few frames at most.
constexpr std::size_t RunBytes = 16 * PieceBytes;
constexpr std::size_t EndRunBytes = 4 * PieceBytes;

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

  // Where run `run` (from 0) of the line [lineStart, lineEnd) would start
  // were it not moved to a cluster's start, and where it starts.
  static std::size_t NominalRunStart(std::size_t lineStart, std::size_t lineEnd, std::size_t run);
  std::size_t RunStart(std::size_t lineStart, std::size_t lineEnd, std::size_t run);
  // The index of the last run of a line.
  static std::size_t LastRun(std::size_t lineStart, std::size_t lineEnd);
  // Lays out the chain's next segment.
  void Extend(TChain& chain, std::size_t runStart);

  const TTextLines* FText;
  TSegmentLayouts FLayouts;
  std::unordered_map<std::size_t, TChain> FChains;         // by run start
  std::unordered_map<std::size_t, std::size_t> FRunStarts;  // by nominal start
};
