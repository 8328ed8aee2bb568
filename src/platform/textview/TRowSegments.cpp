#include "platform/textview/TRowSegments.h"

#include "platform/textview/ShownCharacters.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdint>

namespace {

// How far a run's start looks on for the end of the cluster it falls in; a
// longer cluster (a letter under dozens of marks) is cut at a character start.
constexpr std::size_t ClusterSearchBytes = 64;
// How far before a run's nominal start the rows that place it are wrapped from.
constexpr std::size_t RunStartLookBack = 4 * PieceBytes;
// Chains kept; walking past more forgets them all, to be found again.
constexpr std::size_t MaxChains = 4096;
// Lines whose walks wait; asking for more forgets the oldest (a screen
// shows rows of a few long lines at most).
constexpr std::size_t MaxWalking = 4;
// How far one step of the walk sums plain rows before it lets Refine look
// at the clock: some tens of microseconds.
constexpr std::size_t PlainStepBytes = 64 << 10;

// The first grapheme cluster start at or after the character start `at`,
// with floor < at < ceiling and the line between them.
std::size_t ClusterStartAtOrAfter(const char* data, std::size_t floor, std::size_t at, std::size_t ceiling) {
  // No character runs over the line's end, so the line is text enough to tell where one starts.
  const std::size_t from = CharacterStartAtOrBefore(data, ceiling, at - std::min(at - floor, ClusterSearchBytes));
  const bool toCeiling = ceiling - at <= ClusterSearchBytes;
  const std::size_t to = toCeiling ? ceiling : CharacterStartAtOrBefore(data, ceiling, at + ClusterSearchBytes);
  QString characters;
  std::vector<std::uint32_t> byteOfUnit;
  AppendShownCharacters(data + from, to - from, characters, &byteOfUnit);
  const auto unit = std::lower_bound(byteOfUnit.begin(), byteOfUnit.end(), at - from) - byteOfUnit.begin();
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, characters);
  clusters.setPosition(unit);
  if (clusters.isAtBoundary()) return at;
  const qsizetype next = clusters.toNextBoundary();
  if (next > 0 && next < characters.size()) return from + byteOfUnit[static_cast<std::size_t>(next)];
  return next == characters.size() && toCeiling ? ceiling : at;
}

}  // namespace

void TRowSegments::Reset(const QFont& font, qreal width) {
  FLayouts.Reset(FText, font, width);
  FAdvances.Reset(font);
  FWidth = width;
  FChains.clear();
  FRunStarts.clear();
  FExact.clear();
  FWalking.clear();
}

bool TRowSegments::EndsLine(const TRowSegment& segment) const {
  return segment.End >= FText->Size() || FText->LineBreakLengthAt(segment.End) != 0;
}

// A line longer than a run has regular run starts every RunBytes, those that
// leave EndRunBytes at least before the last run's start, then that one,
// EndRunBytes before the line's end.
std::size_t TRowSegments::LastRun(std::size_t lineStart, std::size_t lineEnd) {
  const std::size_t length = lineEnd - lineStart;
  if (length <= RunBytes) return 0;
  return (length - 2 * EndRunBytes - 1) / RunBytes + 1;
}

std::size_t TRowSegments::NominalRunStart(std::size_t lineStart, std::size_t lineEnd, std::size_t run) {
  return run == LastRun(lineStart, lineEnd) && run > 0 ? lineEnd - EndRunBytes : lineStart + run * RunBytes;
}

std::size_t TRowSegments::RunStart(std::size_t lineStart, std::size_t lineEnd, std::size_t run) {
  if (run == 0) return lineStart;
  if (const auto exact = FExact.find(lineStart); exact != FExact.end() && run < exact->second.Starts.size())
    return exact->second.Starts[run];
  const std::size_t nominal = NominalRunStart(lineStart, lineEnd, run);
  if (const auto found = FRunStarts.find(nominal); found != FRunStarts.end()) return found->second;
  // Rows wrapped from a few pieces before the nominal start have, by the time
  // they reach it, often met the rows wrapped from further back, as word
  // wrapping does: a row start there is then one the run before has too, and
  // no row ends short at the run's edge. Where they have not met (text
  // without word edges, words all of one width, or bad luck) one row does.
  // They are wrapped a piece at a time, as a run's chain is, since one layout of
  // several pieces without a break opportunity would cost Qt their square.
  const char* data = FText->Data();
  std::size_t start = 0;
  std::size_t from = CharacterStartAtOrBefore(data, lineEnd, nominal - RunStartLookBack);
  // Rows of plain characters are summed, as the walk sums them, so that a
  // scroll into a new run lays out only the segments it shows.
  while (const auto rowEnd = FAdvances.RowEnd(data, from, lineEnd, FWidth)) {
    from = *rowEnd;
    if (from >= nominal) {
      start = from;
      break;
    }
  }
  while (start == 0) {
    const std::size_t laidEnd =
        lineEnd - from <= PieceBytes ? lineEnd : CharacterStartAtOrBefore(data, lineEnd, from + PieceBytes);
    const auto layout = FLayouts.Get(from, laidEnd, laidEnd == lineEnd);
    for (int line = 1; line < layout->LineCount() && start == 0; ++line) {
      const std::size_t at = layout->OffsetOf(layout->Layout.lineAt(line).textStart());
      if (at >= nominal) start = at;
    }
    if (start != 0 || layout->Segment.End == laidEnd) break;  // found, or no row start to go on from
    from = layout->Segment.End;
    if (from >= nominal) start = from;
  }
  if (start == 0)
    start = ClusterStartAtOrAfter(data, lineStart, CharacterStartAtOrBefore(data, lineEnd, nominal), lineEnd);
  FRunStarts.emplace(nominal, start);
  return start;
}

TRowSegment TRowSegments::At(std::size_t offset) {
  const std::size_t lineStart = FText->LineStartOf(offset), lineEnd = FText->LineEndOf(offset);
  // The LF of a CR LF belongs to the line's end, as the CR does.
  offset = std::min(offset, lineEnd);
  if (lineEnd - lineStart <= PieceBytes) return {lineStart, lineEnd, lineEnd};
  // Run starts move on past their nominal starts (to a row's or a cluster's
  // start), so the offset may lie in the run before its nominal one.
  const std::size_t lastRun = LastRun(lineStart, lineEnd);
  std::size_t run = std::min((offset - lineStart) / RunBytes, lastRun);
  if (lastRun > 0 && offset >= NominalRunStart(lineStart, lineEnd, lastRun)) run = lastRun;
  std::size_t start = RunStart(lineStart, lineEnd, run);
  while (run > 0 && (offset < start || start == lineEnd)) start = RunStart(lineStart, lineEnd, --run);

  if (FChains.size() >= MaxChains && !FChains.contains(start)) {
    FChains.clear();
    FRunStarts.clear();
  }
  auto [found, made] = FChains.try_emplace(start);
  TChain& chain = found->second;
  if (made) chain.RunEnd = run < lastRun ? RunStart(lineStart, lineEnd, run + 1) : lineEnd;
  for (;;) {
    const auto& segments = chain.Segments;
    const auto after = std::upper_bound(segments.begin(), segments.end(), offset,
                                        [](std::size_t at, const TRowSegment& s) { return at < s.Start; });
    if (after != segments.begin()) {
      const TRowSegment& holder = *(after - 1);
      if (offset < holder.End || (offset == holder.End && holder.End == lineEnd)) return holder;
    }
    if (chain.Complete) return segments.back();
    Extend(chain, start);
  }
}

void TRowSegments::Extend(TChain& chain, std::size_t runStart) {
  const std::size_t start = chain.Segments.empty() ? runStart : chain.Segments.back().End;
  const auto pieceEnd = [&](std::size_t bytes) {
    return chain.RunEnd - start <= bytes ? chain.RunEnd : CharacterStartAtOrBefore(FText->Data(), FText->Size(), start + bytes);
  };
  // A row wider than a piece (a wide pane, small letters) needs more than a
  // piece to show where it ends: take twice as much until it does.
  for (std::size_t bytes = PieceBytes;; bytes *= 2) {
    const std::size_t laidEnd = pieceEnd(bytes);
    const bool last = laidEnd == chain.RunEnd;
    const auto layout = FLayouts.Get(start, laidEnd, last);
    if (last || layout->Segment.End < laidEnd) {
      chain.Segments.push_back(layout->Segment);
      chain.Complete = last;
      return;
    }
  }
}

std::optional<TRowSegment> TRowSegments::Next(const TRowSegment& segment) {
  if (!EndsLine(segment)) return At(segment.End);
  if (segment.End >= FText->Size()) return std::nullopt;
  return At(segment.End + FText->LineBreakLengthAt(segment.End));
}

std::optional<TRowSegment> TRowSegments::Previous(const TRowSegment& segment) {
  if (segment.Start == 0) return std::nullopt;
  // Either the break before this line, which ends the line before (its
  // last byte will do), or the last byte of the segment before.
  return At(segment.Start - 1);
}

void TRowSegments::Want(std::size_t offset) {
  offset = std::min(offset, FText->Size());
  const std::size_t lineStart = FText->LineStartOf(offset), lineEnd = FText->LineEndOf(offset);
  const std::size_t lastRun = LastRun(lineStart, lineEnd);
  if (lastRun == 0) return;
  // The row that ends short at a guessed start begins up to a row, some
  // piece, before it: the run starting after that must be exact as well.
  const std::size_t reach = std::min(offset + PieceBytes, lineEnd);
  std::size_t run = std::min((reach - lineStart) / RunBytes, lastRun);
  if (reach >= NominalRunStart(lineStart, lineEnd, lastRun)) run = lastRun;
  while (run > 0 && NominalRunStart(lineStart, lineEnd, run) > reach) --run;
  if (run == 0) return;
  auto [found, made] = FExact.try_emplace(lineStart);
  TExactStarts& exact = found->second;
  if (made) {
    exact.Starts = {lineStart};
    exact.Walked = lineStart;
  }
  exact.Wanted = std::max(exact.Wanted, run);
  if (exact.Starts.size() > exact.Wanted || std::find(FWalking.begin(), FWalking.end(), lineStart) != FWalking.end())
    return;
  if (FWalking.size() >= MaxWalking) FWalking.erase(FWalking.begin());
  FWalking.push_back(lineStart);
}

bool TRowSegments::Refine(std::chrono::steady_clock::time_point until) {
  bool moved = false;
  while (!FWalking.empty()) {
    const auto found = FExact.find(FWalking.front());
    if (found == FExact.end() || !WalkStep(FWalking.front(), found->second, moved)) FWalking.erase(FWalking.begin());
    if (std::chrono::steady_clock::now() >= until) break;
  }
  return moved;
}

// The walk lays out the line a piece at a time from a row start, as a run's
// chain does, without keeping the layouts; each row start it meets is one
// of the rows wrapped from the line's start, and the first at or after a
// run's nominal start is that run's start.
bool TRowSegments::WalkStep(std::size_t lineStart, TExactStarts& exact, bool& moved) {
  if (exact.Starts.size() > exact.Wanted) return false;
  const std::size_t lineEnd = FText->LineEndOf(lineStart);
  if (SumPlainRows(lineStart, lineEnd, exact, moved)) return exact.Starts.size() <= exact.Wanted;
  const char* data = FText->Data();
  const std::size_t from = exact.Walked;
  std::shared_ptr<TSegmentLayout> layout;
  bool last = false;
  for (std::size_t bytes = PieceBytes;; bytes *= 2) {
    if (bytes > RunBytes) {
      // One row longer than a run (blanks hang at a row's end without end):
      // it is cut where the run starts, at a cluster's start, as the chain
      // of the run before then ends there too.
      const std::size_t nominal = NominalRunStart(lineStart, lineEnd, exact.Starts.size());
      moved |= Learn(lineStart, lineEnd, exact,
                     ClusterStartAtOrAfter(data, lineStart, CharacterStartAtOrBefore(data, lineEnd, nominal), lineEnd));
      exact.Walked = exact.Starts.back();
      return exact.Starts.size() <= exact.Wanted;
    }
    const std::size_t laidEnd = lineEnd - from <= bytes ? lineEnd : CharacterStartAtOrBefore(data, lineEnd, from + bytes);
    last = laidEnd == lineEnd;
    layout = FLayouts.Make(from, laidEnd, last);
    if (last || layout->Segment.End < laidEnd) break;
  }
  for (int line = 1; line < layout->Layout.lineCount() && exact.Starts.size() <= exact.Wanted; ++line)
    Met(lineStart, lineEnd, exact, layout->OffsetOf(layout->Layout.lineAt(line).textStart()), moved);
  // The line's last row holds the nominal starts still wanted.
  while (last && exact.Starts.size() <= exact.Wanted) moved |= Learn(lineStart, lineEnd, exact, lineEnd);
  exact.Walked = layout->Segment.End;
  return exact.Starts.size() <= exact.Wanted;
}

// Rows of plain characters end where their advances pass the width
// (TPlainAdvances): the same row starts as a layout finds, without one.
bool TRowSegments::SumPlainRows(std::size_t lineStart, std::size_t lineEnd, TExactStarts& exact, bool& moved) {
  const std::size_t from = exact.Walked;
  std::size_t rowStart = from;
  while (rowStart - from < PlainStepBytes && exact.Starts.size() <= exact.Wanted) {
    const auto rowEnd = FAdvances.RowEnd(FText->Data(), rowStart, lineEnd, FWidth);
    if (!rowEnd) break;
    rowStart = *rowEnd;
    Met(lineStart, lineEnd, exact, rowStart, moved);
  }
  exact.Walked = rowStart;
  return rowStart != from;
}

void TRowSegments::Met(std::size_t lineStart, std::size_t lineEnd, TExactStarts& exact, std::size_t rowStart,
                       bool& moved) {
  if (exact.Starts.size() <= exact.Wanted && rowStart >= NominalRunStart(lineStart, lineEnd, exact.Starts.size()))
    moved |= Learn(lineStart, lineEnd, exact, rowStart);
}

bool TRowSegments::Learn(std::size_t lineStart, std::size_t lineEnd, TExactStarts& exact, std::size_t start) {
  const std::size_t run = exact.Starts.size();
  exact.Starts.push_back(start);
  const auto guessed = FRunStarts.find(NominalRunStart(lineStart, lineEnd, run));
  if (guessed == FRunStarts.end()) return false;
  const bool wrong = guessed->second != start;
  if (wrong) {
    // The chain from the guess, and the one before, which ended there.
    FChains.erase(guessed->second);
    FChains.erase(exact.Starts[run - 1]);
  }
  FRunStarts.erase(guessed);
  return wrong;
}
