/*
 * Joins the find bar to the memo: it keeps the needle, the current match and its place among all
 * matches, and turns them into a selection, marks and a status. A new needle or a move goes
 * through SearchOffThreadIfLong, which either answers at once or leaves the rest to FSearcher,
 * whose answer comes back through Searched. Both ways end in FoundForNeedle or FoundForMove, then
 * Show. Counting runs apart from this, and Counted fits its result to the moves made meanwhile.
 * FSearchRequest and FCountRequest name the awaited answers, and results with another number are
 * dropped.
 */
#include "find/TMemoFinder.h"

#include "platform/textview/TMemo.h"
#include "find/TFindBar.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

#include <algorithm>
#include <chrono>

namespace {

// A text up to this size is counted at once, within this time; a count that
// takes longer goes on on the counter's thread.
constexpr std::size_t CountAtOnceBytes = std::size_t{8} << 20;
constexpr std::chrono::milliseconds CountAtOnceTime{30};
// A text up to this size is searched at once; in a larger one, this much
// from the start point (a few milliseconds at memory speed), and the rest,
// where that held no match, on the searcher's thread.
constexpr std::size_t SearchAtOnceBytes = std::size_t{32} << 20;
// Marks drawn for one screen at most; a text of matches ("aaaa" for "aa")
// has one for each character.
constexpr std::size_t MaxMarksInView = 8192;

}  // namespace

TMemoFinder::TMemoFinder(TMemo& memo, TFindBar& bar)
    : FMemo(memo),
      FBar(bar),
      FCounter([this](std::uint64_t request, const TMatchCount& count) { Counted(request, count); }),
      FSearcher([this](std::uint64_t request, const TMatchSearcher::TFound& found) { Searched(request, found); }) {
  FBar.hide();
  FBar.OnNeedleChanged = [this] { NeedleChanged(); };
  FBar.OnMove = [this](bool forward) { Move(forward); };
  FBar.OnClose = [this] { Close(); };
  FMemo.OnTextChanged = [this] { TextChanged(); };
  ReserveStatusRoom();
}

// The callbacks and the marks function hold this object, while the memo and the bar are held by
// reference and may be used after it goes.
TMemoFinder::~TMemoFinder() {
  FBar.OnNeedleChanged = nullptr;
  FBar.OnMove = nullptr;
  FBar.OnClose = nullptr;
  FMemo.OnTextChanged = nullptr;
  FMemo.SetMarks(nullptr);
}

const char* TMemoFinder::Data() const { return FMemo.Lines().Data(); }
std::size_t TMemoFinder::Size() const { return FMemo.Lines().Size(); }
bool TMemoFinder::IsOpen() const { return !FBar.isHidden(); }

void TMemoFinder::Open() {
  // Read before the bar is shown, as showing it changes the answer. Close keeps the needle's text
  // but drops the marks and the count, so a reopened bar has to search again.
  const bool wasOpen = IsOpen();
  FBar.show();
  FBar.FocusField();
  if (!wasOpen && !FBar.Needle().isEmpty()) NeedleChanged();
}

void TMemoFinder::Close() {
  CancelSearch();
  FCounter.Cancel();
  // Job numbers start at 1, so 0 matches no result; one already queued when the count is cancelled
  // is then ignored by Counted.
  FCountRequest = 0;
  FMemo.SetMarks(nullptr);
  FBar.hide();
  FMemo.setFocus(Qt::OtherFocusReason);
}

void TMemoFinder::NeedleChanged() {
  // A needle that only grew at its end matches nowhere the shorter one did not.
  const bool grew = FNeedle && FBar.MatchCase() == FNeedle->MatchCase() && FBar.Needle().startsWith(FNeedleText);
  if (!grew) FNoMatch = {};
  FNeedleText = FBar.Needle();
  FNeedle = std::make_shared<const TShownTextNeedle>(FBar.Needle(), FBar.MatchCase());
  FTotal.reset();
  FIndex.reset();
  FCounter.Cancel();
  FCountRequest = 0;
  CancelSearch();
  if (FNeedle->Empty()) {
    FCurrent.reset();
    FWrapped = 0;
    FMemo.SetMarks(nullptr);
    FBar.SetStatus(QString(), false);
    return;
  }
  // Lasts until this method returns, so a count that FoundForNeedle starts on the counter's thread
  // waits as well.
  const TMatchCounter::THold hold(FCounter);
  // The marks function keeps its own share of this needle, so it does not depend on FNeedle, which
  // is replaced at the next edit.
  const auto needle = FNeedle;
  FMemo.SetMarks([this, needle](std::size_t from, std::size_t to) {
    std::vector<std::pair<std::size_t, std::size_t>> marks;
    for (const TTextMatch& m : MatchesOverlapping(Data(), Size(), *needle, from, to, MaxMarksInView))
      marks.emplace_back(m.Start, m.End);
    return marks;
  });
  // From the current match, so that a longer needle stays on it; else from the caret.
  const std::size_t origin = FCurrent ? FCurrent->Start : FMemo.SelectionStart();
  std::optional<TTextMatch> found;
  int wrapped = 0;
  if (SearchOffThreadIfLong(true, origin, Size(), 0, origin, found, wrapped)) {
    // Kept for Searched, which needs to know what kind of search it was to finish it as this
    // method would have.
    FSearchFor = {false, true, false, origin};
    ShowStatus();
    return;
  }
  FoundForNeedle(found, wrapped, origin);
}

// Sets the index to 1 where that can be known without a count, so the status has a number while
// the count runs. StartCount then sets the exact one.
void TMemoFinder::FoundForNeedle(std::optional<TTextMatch> found, int wrapped, std::size_t origin) {
  // The first match is known as such where nothing before it needs a long look.
  if (found && !wrapped && origin <= CountAtOnceBytes &&
      FirstIn(0, std::min(found->Start, origin)) == std::nullopt)
    FIndex = 1;
  // The search from the origin to the end held none, so the first match from the top is the first
  // of the whole text.
  if (found && wrapped) FIndex = 1;
  Show(found, wrapped);
  StartCount();
}

// Returns false when the answer is in `found` and `wrapped`, and true when the searcher has been
// started and the answer will come through Searched. `wrapped` is 1 for past the end to the start,
// -1 for the other way round, and 0 for no wrap.
bool TMemoFinder::SearchOffThreadIfLong(bool forward, std::size_t from, std::size_t to, std::size_t wrapFrom,
                                        std::size_t wrapTo, std::optional<TTextMatch>& found, int& wrapped) {
  const auto search = [&](std::size_t low, std::size_t high) { return forward ? FirstIn(low, high) : LastIn(low, high); };
  wrapped = 0;
  if (Size() <= SearchAtOnceBytes) {
    found = search(from, to);
    if (!found && wrapFrom < wrapTo) {
      found = search(wrapFrom, wrapTo);
      wrapped = found ? (forward ? 1 : -1) : 0;
    }
    return false;
  }
  // The part next to the start point: forward from `from`, backward from `to`.
  const bool nearAll = to - from <= SearchAtOnceBytes;
  // In a text of 100 MiB, a forward search from 10 MiB looks at 10 to 42 MiB here and leaves 42 to
  // 100 MiB to the searcher; a backward one ending at 90 MiB looks at 58 to 90 MiB.
  const std::size_t nearFrom = forward || nearAll ? from : to - SearchAtOnceBytes;
  const std::size_t nearTo = !forward || nearAll ? to : from + SearchAtOnceBytes;
  found = search(nearFrom, nearTo);
  if (found || (nearAll && wrapFrom >= wrapTo)) return false;
  TMatchSearcher::TRequest request;
  request.Data = FMemo.Lines().SharedData();
  request.Size = Size();
  request.Needle = FNeedle;
  request.Forward = forward;
  // Where the near part was the whole range, From and To are made equal, and this empty range
  // sends the searcher on to the wrap's range.
  request.From = nearAll ? from : (forward ? nearTo : from);
  request.To = nearAll ? from : (forward ? to : nearFrom);
  request.WrapFrom = wrapFrom;
  request.WrapTo = wrapTo;
  FSearchRequest = FSearcher.Start(std::move(request));
  return true;
}

void TMemoFinder::Searched(std::uint64_t request, const TMatchSearcher::TFound& found) {
  if (request != FSearchRequest) return;
  // Cleared before the result is used: while it is set, ShowStatus shows the searching text and
  // Move only puts the move off.
  FSearchRequest = 0;
  const int wrapped = found.Wrapped ? (FSearchFor.Forward ? 1 : -1) : 0;
  if (FSearchFor.Move)
    FoundForMove(found.Match, wrapped, FSearchFor.Forward, FSearchFor.HadCurrent);
  else
    FoundForNeedle(found.Match, wrapped, FSearchFor.Origin);
  // One move is remembered, the latest asked for, so several presses during a search lead to a
  // single step.
  if (FMoveAsked) {
    const bool forward = *FMoveAsked;
    FMoveAsked.reset();
    Move(forward);
  }
}

void TMemoFinder::CancelSearch() {
  FSearcher.Cancel();
  FSearchRequest = 0;
  FMoveAsked.reset();
}

// Remembers one range where no match starts. A range that touches or overlaps it is joined to it,
// and a separate one replaces it only if longer: with 10 to 20 known, 20 to 30 makes it 10 to 30,
// and 40 to 45 is then ignored.
void TMemoFinder::NoMatchIn(std::size_t from, std::size_t to) {
  if (from >= to) return;
  if (FNoMatch.From < FNoMatch.To && from <= FNoMatch.To && to >= FNoMatch.From) {
    FNoMatch = {std::min(from, FNoMatch.From), std::max(to, FNoMatch.To)};
  } else if (to - from > FNoMatch.To - FNoMatch.From) {
    FNoMatch = {from, to};
  }
}

// Searches around the range known to be empty. With 100 to 200 known, a search of 50 to 300 reads
// 50 to 100 and then, if that held none, 200 to 300; each part is added to what is known as it
// ends.
std::optional<TTextMatch> TMemoFinder::FirstIn(std::size_t from, std::size_t to) {
  // A copy, because NoMatchIn changes FNoMatch between the two steps.
  const TKnownEmpty skip = FNoMatch;
  std::optional<TTextMatch> found;
  if (from < skip.From || from >= skip.To) {
    found = FindFirstMatch(Data(), Size(), *FNeedle, from, skip.From > from ? std::min(to, skip.From) : to);
    NoMatchIn(from, found ? found->Start : (skip.From > from ? std::min(to, skip.From) : to));
  }
  if (!found && skip.From < skip.To && skip.To < to && std::max(from, skip.From) < skip.To) {
    found = FindFirstMatch(Data(), Size(), *FNeedle, skip.To, to);
    NoMatchIn(skip.To, found ? found->Start : to);
  }
  return found;
}

// The mirror of FirstIn, from the top end down: with 100 to 200 known, a search of 0 to 300 looks
// at 200 to 300 first, then at 0 to 100.
std::optional<TTextMatch> TMemoFinder::LastIn(std::size_t from, std::size_t to) {
  const TKnownEmpty skip = FNoMatch;
  std::optional<TTextMatch> found;
  if (to > skip.To || to <= skip.From) {
    const std::size_t low = skip.To < to && skip.To > from ? skip.To : from;
    found = FindLastMatch(Data(), Size(), *FNeedle, low, to);
    // The last match found rules out the starts after its own, hence one past its start.
    NoMatchIn(found ? found->Start + 1 : low, to);
  }
  if (!found && skip.From < skip.To && skip.From > from && std::min(to, skip.To) > skip.From) {
    found = FindLastMatch(Data(), Size(), *FNeedle, from, skip.From);
    NoMatchIn(found ? found->Start + 1 : from, skip.From);
  }
  return found;
}

void TMemoFinder::Move(bool forward) {
  if (!FNeedle || FNeedle->Empty()) return;
  // Made once the search under way has found where to move from.
  if (FSearchRequest != 0) {
    FMoveAsked = forward;
    return;
  }
  // A selection the user made elsewhere since is where the search goes on from.
  if (FCurrent && (FMemo.SelectionStart() != FCurrent->Start || FMemo.SelectionEnd() != FCurrent->End)) {
    FCurrent.reset();
    FIndex.reset();
    FIndexBase = TIndexBase::Split;
    FMovesSinceCount = 0;
  }
  const std::size_t size = Size();
  std::optional<TTextMatch> found;
  int wrapped = 0;
  const TMatchCounter::THold hold(FCounter);
  bool offThread = false;
  if (forward) {
    // One past the current start, not its end, so that overlapping matches are visited: "aa" in
    // "aaaa" is found at 0, 1 and 2. The wrap's range ends here too and so includes the current
    // match, which lets a lone match wrap round to itself.
    const std::size_t from = FCurrent ? FCurrent->Start + 1 : FMemo.SelectionStart();
    offThread = SearchOffThreadIfLong(true, from, size, 0, from, found, wrapped);
  } else {
    const std::size_t before = FCurrent ? FCurrent->Start : FMemo.SelectionStart();
    offThread = SearchOffThreadIfLong(false, 0, before, before, size, found, wrapped);
  }
  const bool hadCurrent = FCurrent.has_value();
  if (offThread) {
    FSearchFor = {true, forward, hadCurrent, 0};
    ShowStatus();
    return;
  }
  FoundForMove(found, wrapped, forward, hadCurrent);
}

// Keeps the index right without counting again. A wrap gives a new fixed point, the first match or
// the last, and a plain step adds or takes one; FMovesSinceCount records the steps from that point
// for a count still to come.
void TMemoFinder::FoundForMove(std::optional<TTextMatch> found, int wrapped, bool forward, bool hadCurrent) {
  if (found && hadCurrent) {
    if (wrapped == 1) {
      FIndex = 1;
      FIndexBase = TIndexBase::Start;
      FMovesSinceCount = 0;
    } else if (wrapped == -1) {
      // Empty while the total is not known yet; Counted then works the index out from the end.
      FIndex = FTotal;
      FIndexBase = TIndexBase::End;
      FMovesSinceCount = 0;
    } else {
      if (FIndex) FIndex = *FIndex + (forward ? 1 : 0) - (forward ? 0 : 1);
      FMovesSinceCount += forward ? 1 : -1;
    }
  } else if (found && wrapped == 1) {
    FIndex = 1;
  }
  Show(found, wrapped);
  // Found from the caret: where it stands among the matches is counted again.
  if (found && !hadCurrent) StartCount();
}

// With no match the selection stays where it was, so the next search still starts from the caret's
// place.
void TMemoFinder::Show(std::optional<TTextMatch> match, int wrapped) {
  FCurrent = match;
  FWrapped = wrapped;
  if (match) FMemo.Select(match->Start, match->End);
  FMemo.viewport()->update();
  ShowStatus();
}

void TMemoFinder::ShowStatus() {
  if (!FNeedle || FNeedle->Empty()) {
    FBar.SetStatus(QString(), false);
    return;
  }
  // Asked before FCurrent, which may be empty just because the search has not ended; otherwise the
  // bar would report no match too early.
  if (FSearchRequest != 0) {
    FBar.SetStatus(QString::fromUtf8(SearchingText), false);
    return;
  }
  if (!FCurrent) {
    FBar.SetStatus(QString::fromLatin1(NoMatchText), true);
    return;
  }
  const QString index = FIndex ? QString::number(*FIndex) : QString::fromLatin1(UnknownIndex);
  FBar.SetStatus(CountStatus(index, FTotal ? std::optional<QString>(QString::number(*FTotal)) : std::nullopt, FWrapped),
                 false);
}

QString TMemoFinder::CountStatus(const QString& index, const std::optional<QString>& total, int wrapped) {
  QString text = total ? QString::fromLatin1(CountText).arg(index, *total) : QString::fromUtf8(CountingText).arg(index);
  if (wrapped == 1) text = QString::fromLatin1(WrappedToStartText).arg(text);
  if (wrapped == -1) text = QString::fromLatin1(WrappedToEndText).arg(text);
  return text;
}

void TMemoFinder::ReserveStatusRoom() {
  // A text has at most one match per byte, so no count of it has more
  // digits than its size; the count's room fits the longest status of such
  // counts and stays as it is while this text is searched.
  const QString most(static_cast<qsizetype>(QString::number(std::max<std::size_t>(Size(), 1)).size()), u'0');
  QStringList widest{QString::fromLatin1(NoMatchText)};
  // Each wrap text is measured with and without a total. A text of 1500 bytes has a four-digit
  // size, so "0000" stands in for the index and the total.
  for (const int wrapped : {0, 1, -1}) {
    widest << CountStatus(most, most, wrapped);
    widest << CountStatus(most, std::nullopt, wrapped);
  }
  FBar.ReserveStatusRoom(widest);
}

void TMemoFinder::AddMenuEntries(QMenu& menu) {
  QAction* find = menu.addAction(QString::fromUtf8(FindCaption), &FBar, [this] { Open(); });
  find->setShortcut(QKeySequence::Find);
  find->setShortcutVisibleInContextMenu(true);
}

// Counts with the current match's start as the split, so the index is the matches before it plus
// one: with matches at 5, 20 and 40 and the current one at 20, Before is 1 and the index 2. A
// count that runs out of time here is dropped and begun again on the counter's thread.
void TMemoFinder::StartCount() {
  FCounter.Cancel();
  FCountRequest = 0;
  FIndexBase = TIndexBase::Split;
  FMovesSinceCount = 0;
  if (!FCurrent) return;
  const std::size_t split = FCurrent->Start;
  if (Size() <= CountAtOnceBytes) {
    const auto deadline = std::chrono::steady_clock::now() + CountAtOnceTime;
    const TMatchCount count = CountMatches(Data(), Size(), *FNeedle, split,
                                           [deadline] { return std::chrono::steady_clock::now() > deadline; });
    if (count.Complete) {
      FTotal = count.Total;
      FIndex = count.Before + 1;
      ShowStatus();
      return;
    }
  }
  FCountRequest = FCounter.Start(FMemo.Lines().SharedData(), Size(), FNeedle, split);
  ShowStatus();
}

// Adds the moves made since the count began to the point they were made from. With 7 matches
// before the split and two moves forward the index is 10; after a wrap to the end and two moves
// back, a total of 50 gives 48. The sums are signed because the moves may be negative.
void TMemoFinder::Counted(std::uint64_t request, const TMatchCount& count) {
  if (request != FCountRequest) return;
  FCountRequest = 0;
  FTotal = count.Total;
  switch (FIndexBase) {
    case TIndexBase::Split:
      FIndex = static_cast<std::uint64_t>(static_cast<long long>(count.Before + 1) + FMovesSinceCount);
      break;
    case TIndexBase::Start: FIndex = static_cast<std::uint64_t>(1 + FMovesSinceCount); break;
    case TIndexBase::End:
      FIndex = static_cast<std::uint64_t>(static_cast<long long>(count.Total) + FMovesSinceCount);
      break;
  }
  // A move may have dropped the current match while the count ran; the total still holds, but
  // there is nothing for an index to describe.
  if (!FCurrent) FIndex.reset();
  ShowStatus();
}

void TMemoFinder::TextChanged() {
  ReserveStatusRoom();
  // Its offsets belong to the old bytes. NeedleChanged would keep it, since an unchanged needle
  // passes its test for one that grew.
  FNoMatch = {};
  CancelSearch();
  // The count holds the old bytes until it notices.
  FCounter.Cancel();
  FCountRequest = 0;
  // Cleared so that the new search starts from the caret, not from an offset in the old text.
  FCurrent.reset();
  FTotal.reset();
  FIndex.reset();
  if (IsOpen())
    NeedleChanged();
  else
    FMemo.SetMarks(nullptr);
}
