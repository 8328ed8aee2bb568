#pragma once
// Counts the matches of a large text off the interface thread. One thread,
// started with the counter and joined when it goes: a request replaces the
// one before it, which stops within a step of the count (about a megabyte
// per searching thread), and the result comes back on the interface thread
// as a queued delivery (Delivery.h, whose lock makes the hand-over plain to
// ThreadSanitizer), tagged with its request's number, so a result that a
// later request overtook can be told apart.
//
// The count holds the text's bytes while it reads them, so the text may
// change under it; CancelAndWait() returns once no count reads them.

#include "find/ShownTextSearch.h"
#include "find/TLatestJobThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TMatchCounter {
public:
  using TCounted = std::function<void(std::uint64_t request, const TMatchCount& count)>;

  // `onCounted` runs on the interface thread; a result not yet run when the
  // counter goes is dropped.
  explicit TMatchCounter(TCounted onCounted);
  ~TMatchCounter();
  TMatchCounter(const TMatchCounter&) = delete;
  TMatchCounter& operator=(const TMatchCounter&) = delete;

  // Starts counting; returns the request's number.
  std::uint64_t Start(std::shared_ptr<const char[]> data, std::size_t size, std::shared_ptr<const TShownTextNeedle> needle,
                      std::size_t split);
  // Holds the count back while the interface thread searches the same
  // bytes, so the two do not share the memory's bandwidth: the count's
  // threads wait at their next step until the hold ends.
  class THold {
  public:
    explicit THold(TMatchCounter& counter) : FCounter(counter) { ++FCounter.FHolds; }
    ~THold() { --FCounter.FHolds; }
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

  private:
    TMatchCounter& FCounter;
  };

  // Gives up the count under way, if any, without waiting for it.
  void Cancel() { FJobs.Cancel(); }
  // The same, and returns once no count reads the text.
  void CancelAndWait() { FJobs.CancelAndWait(); }

private:
  const TCounted FOnCounted;
  std::atomic<int> FHolds{0};
  TLatestJobThread FJobs;  // last: its thread reads the fields above
};
