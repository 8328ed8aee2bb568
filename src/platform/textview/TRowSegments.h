#pragma once
// The segments a text view's rows are laid out in. A line up to PieceBytes
// long is one segment. A longer one is cut into runs, each starting at a
// grapheme cluster's start, and each run into a chain of segments: a segment
// lays out about PieceBytes from its start and gives up its last line, which
// the cut made short; the next segment starts where that line did. So within
// a run rows flow across the segments, and a row ends only at the pane's
// width or at the line's end, as one layout of the whole run would wrap it; a
// cluster is never split.
//
// Runs start near every RunBytes from the line's start, so a line of up to
// RunBytes wraps whole. A longer line has its last run start near
// EndRunBytes before its end: the last screen, which the view finds first for
// its scroll bar, then costs a few segments, not a whole run.
//
// Where a run starts decides whether the row before it ends short. Its exact
// start is the first row start at or after its nominal start of the rows
// wrapped from the line's start, and finding that takes a layout of the whole
// line before it, which a line of a gigabyte cannot wait for. So a run starts
// at a guess at once, and at its exact start once a walk over the line's rows
// (Refine, a slice of work at a time, asked for by Want; rows of plain
// letters and digits it sums, TPlainAdvances, the rest it lays out) has
// reached it: the
// guess is where rows wrapped from a few pieces before the nominal start
// start one, which is often the exact start already (word wrapping meets the
// same rows from different starts); where it is not (text without break
// chances, words all of one width) the row before the guess ends short until
// the walk gets there. A run whose start and whose end are both exact has
// exactly the rows of one layout of the whole line.
//
// The chain of a run is found once per width and font, as far as it has been
// walked, and kept as the bounds of its segments; the exact run starts are
// kept per line until the width or font changes.

#include "platform/textview/TPlainAdvances.h"
#include "platform/textview/TSegmentLayouts.h"
#include "platform/textview/TTextLines.h"
#include "platform/textview/TextSegments.h"

#include <chrono>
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

  // Asks for the rows up to `offset` to be exact: the starts of every run
  // that begins before it, found by Refine. A few lines at a time are walked,
  // the first asked for first.
  void Want(std::size_t offset);
  // Whether Refine has work left.
  bool Refining() const { return !FWalking.empty(); }
  // Walks the wanted line's rows on from where the walk stopped, until
  // `until` (at least one step) or until the wanted run starts are known.
  // True when a run start moved, so that rows named before may now be named
  // differently.
  bool Refine(std::chrono::steady_clock::time_point until);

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

  // The exact run starts of a line, as far as its walk has gone.
  struct TExactStarts {
    std::vector<std::size_t> Starts;  // Starts[run] for each run known
    std::size_t Walked = 0;           // a row start of the line's rows that the walk has reached
    std::size_t Wanted = 0;           // the last run whose start is wanted
  };
  // One step of the walk: sums the rows of plain characters from
  // `exact.Walked`, or lays out a piece of the line from there where they
  // end; false when there is nothing left to do.
  bool WalkStep(std::size_t lineStart, TExactStarts& exact, bool& moved);
  // Sums rows from `exact.Walked` for up to PlainStepBytes; false when not one row's end could be summed.
  bool SumPlainRows(std::size_t lineStart, std::size_t lineEnd, TExactStarts& exact, bool& moved);
  // A row start the walk met: the start of the run it falls in or after, if that is wanted.
  void Met(std::size_t lineStart, std::size_t lineEnd, TExactStarts& exact, std::size_t rowStart, bool& moved);
  // Run `run`'s start is now known to be `start`: the chains that used a
  // guess for it are forgotten. True when the guess was wrong.
  bool Learn(std::size_t lineStart, std::size_t lineEnd, TExactStarts& exact, std::size_t start);

  const TTextLines* FText;
  TSegmentLayouts FLayouts;
  TPlainAdvances FAdvances;
  qreal FWidth = 0;
  std::unordered_map<std::size_t, TChain> FChains;         // by run start
  std::unordered_map<std::size_t, std::size_t> FRunStarts;  // guesses, by nominal start
  std::unordered_map<std::size_t, TExactStarts> FExact;     // by line start
  std::vector<std::size_t> FWalking;  // the starts of the lines to walk, the next first
};
