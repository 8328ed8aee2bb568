#pragma once
// Find in a text pane: ties a find bar to a memo. Typing searches from the
// caret (from the current match while one is shown, so a longer needle stays
// on it); a move goes to the next or previous match and wraps at the text's
// ends, saying so. The current match is the memo's selection, so closing the
// bar leaves it selected for Ctrl+C; every match in view is drawn marked.
//
// A search that could keep the window from drawing goes off its thread: the
// part of a large text near the caret is searched at once, and where it
// holds no match the rest is searched by the searcher's thread, showing
// "Searching…" until it is found; the next key cancels it, and a move asked
// for meanwhile is made once it is found.
//
// The count: a small text is counted at once; a large one on the counter's
// thread, showing "of many…" until it is known. A new needle cancels it.
// What the count is known for stays known over moves: each move adds or
// takes one, a wrap starts again from the first or last.

#include "find/ShownTextSearch.h"
#include "find/TMatchCounter.h"
#include "find/TMatchSearcher.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QMenu;
class TFindBar;
class TMemo;

class TMemoFinder {
public:
  static constexpr char CountText[] = "%1 of %2";
  static constexpr char CountingText[] = "%1 of many\u2026";
  static constexpr char UnknownIndex[] = "?";
  static constexpr char NoMatchText[] = "No match";
  static constexpr char SearchingText[] = "Searching\u2026";
  static constexpr char WrappedToStartText[] = "%1, wrapped to the start";
  static constexpr char WrappedToEndText[] = "%1, wrapped to the end";
  static constexpr char FindCaption[] = "&Find\u2026";

  TMemoFinder(TMemo& memo, TFindBar& bar);
  ~TMemoFinder();

  bool IsOpen() const;
  void Open();
  void Close();
  void Move(bool forward);
  // Adds "Find…" with its shortcut to the text pane's context menu.
  void AddMenuEntries(QMenu& menu);

  std::optional<TTextMatch> Current() const { return FCurrent; }
  // For tests: whether the count under way has reported.
  bool Counting() const { return FCountRequest != 0; }
  // For tests: whether a search is under way off the interface thread.
  bool Searching() const { return FSearchRequest != 0; }

private:
  // Where the known index counts from while a count runs.
  enum class TIndexBase { Split, Start, End };

  // Where no match of the needle starts, as far as searches have shown:
  // searches pass over it, and it stays while the needle only grows, so a
  // word typed a key at a time, and a move that wraps, scan each byte once.
  struct TKnownEmpty {
    std::size_t From = 0, To = 0;
  };
  std::optional<TTextMatch> FirstIn(std::size_t from, std::size_t to);
  std::optional<TTextMatch> LastIn(std::size_t from, std::size_t to);
  void NoMatchIn(std::size_t from, std::size_t to);

  void NeedleChanged();
  // After the needle's first search; after a move's search.
  void FoundForNeedle(std::optional<TTextMatch> found, int wrapped, std::size_t origin);
  void FoundForMove(std::optional<TTextMatch> found, int wrapped, bool forward, bool hadCurrent);
  // Searches [from, to), then where that holds none the wrap's range, for
  // the first match (forward) or the last. Returns true where the rest went
  // to the searcher's thread, the part near the start point holding none.
  bool SearchOffThreadIfLong(bool forward, std::size_t from, std::size_t to, std::size_t wrapFrom,
                             std::size_t wrapTo, std::optional<TTextMatch>& found, int& wrapped);
  void Searched(std::uint64_t request, const TMatchSearcher::TFound& found);
  void CancelSearch();
  void Show(std::optional<TTextMatch> match, int wrapped);
  void ShowStatus();
  // "n of N", or "n of many…" without a total, and how it wrapped.
  static QString CountStatus(const QString& index, const std::optional<QString>& total, int wrapped);
  // Gives the count a width that fits every status this text can have.
  void ReserveStatusRoom();
  void StartCount();
  void Counted(std::uint64_t request, const TMatchCount& count);
  void TextChanged();
  std::size_t Size() const;
  const char* Data() const;

  TMemo& FMemo;
  TFindBar& FBar;
  std::shared_ptr<const TShownTextNeedle> FNeedle;
  QString FNeedleText;
  TKnownEmpty FNoMatch;
  std::optional<TTextMatch> FCurrent;
  // 0 none; 1 wrapped to the start; -1 to the end.
  int FWrapped = 0;
  std::optional<std::uint64_t> FTotal, FIndex;
  std::uint64_t FCountRequest = 0;
  TIndexBase FIndexBase = TIndexBase::Split;
  long long FMovesSinceCount = 0;
  // The search under way off the thread, and what it was for.
  std::uint64_t FSearchRequest = 0;
  struct TSearchFor {
    bool Move = false;  // else the needle's first search
    bool Forward = true, HadCurrent = false;
    std::size_t Origin = 0;
  } FSearchFor;
  std::optional<bool> FMoveAsked;  // a move asked for meanwhile: forward or not
  TMatchCounter FCounter;
  TMatchSearcher FSearcher;  // last: goes first, with any result it has queued
};
