#pragma once
// Finds the next or previous match of a large text off the interface
// thread, where the part near the caret held none and the rest would keep
// the window from drawing. One thread, started with the searcher and joined
// when it goes; a request replaces the one before it, which gives up within
// a step of the search (about a megabyte per searching thread), and the
// result comes back on the interface thread as a queued delivery tagged with
// its request's number, as TMatchCounter's count does.
//
// The search holds the text's bytes while it reads them, so the text may
// change under it.

#include "find/ShownTextSearch.h"
#include "find/TLatestJobThread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TMatchSearcher {
public:
  struct TRequest {
    std::shared_ptr<const char[]> Data;
    std::size_t Size = 0;
    std::shared_ptr<const TShownTextNeedle> Needle;
    bool Forward = true;  // the first match of a range, or the last
    // Searched first; then, where it held none, the wrap's range.
    std::size_t From = 0, To = 0;
    std::size_t WrapFrom = 0, WrapTo = 0;
  };
  struct TFound {
    std::optional<TTextMatch> Match;
    bool Wrapped = false;  // found in the wrap's range
  };
  using TOnFound = std::function<void(std::uint64_t request, const TFound& found)>;

  // `onFound` runs on the interface thread; a result not yet run when the
  // searcher goes is dropped.
  explicit TMatchSearcher(TOnFound onFound);
  ~TMatchSearcher();
  TMatchSearcher(const TMatchSearcher&) = delete;
  TMatchSearcher& operator=(const TMatchSearcher&) = delete;

  // Starts searching; returns the request's number.
  std::uint64_t Start(TRequest request);
  // Gives up the search under way, if any, without waiting for it.
  void Cancel() { FJobs.Cancel(); }

private:
  const TOnFound FOnFound;
  TLatestJobThread FJobs;  // last: its thread reads the field above
};
