/*
 * Runs CountMatches as a replaceable job and queues the finished result for the interface thread.
 * The stop poll doubles as the brake: while FHolds is above zero it sleeps, yet still leaves once
 * the job is replaced.
 */
#include "find/TMatchCounter.h"

#include "platform/Delivery.h"

#include <chrono>
#include <thread>

namespace {

// How often a held count looks whether it may go on.
constexpr std::chrono::milliseconds HoldPoll{1};

}  // namespace

TMatchCounter::TMatchCounter(TCounted onCounted) : FOnCounted(std::move(onCounted)) {}

TMatchCounter::~TMatchCounter() {
  // The thread is joined first; otherwise a job could queue one more call after the queue was
  // cleared.
  FJobs.Quit();
  RemoveQueuedCalls(this);
}

std::uint64_t TMatchCounter::Start(std::shared_ptr<const char[]> data, std::size_t size, std::shared_ptr<const TShownTextNeedle> needle,
                                   std::size_t split) {
  return FJobs.Start([this, data = std::move(data), size, needle = std::move(needle), split](
                         std::uint64_t request, const std::function<bool()>& replaced) {
    const TMatchCount count = CountMatches(data.get(), size, *needle, split, [this, &replaced] {
      while (FHolds.load() > 0 && !replaced()) std::this_thread::sleep_for(HoldPoll);
      return replaced();
    });
    if (count.Complete && !replaced())
      QueueOnInterfaceThread([onCounted = FOnCounted, request, count] { onCounted(request, count); }, this);
  });
}
