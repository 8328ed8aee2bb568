#include "find/TMatchCounter.h"

#include "platform/Delivery.h"

#include <chrono>

namespace {

// How often a held count looks whether it may go on.
constexpr std::chrono::milliseconds HoldPoll{1};

}  // namespace

TMatchCounter::TMatchCounter(TCounted onCounted) : FOnCounted(std::move(onCounted)), FThread([this] { Run(); }) {}

TMatchCounter::~TMatchCounter() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQuit = true;
    ++FWanted;
  }
  FChanged.notify_all();
  FThread.join();
  RemoveQueuedCalls(this);
}

std::uint64_t TMatchCounter::Start(std::shared_ptr<const char[]> data, std::size_t size, std::shared_ptr<const TShownTextNeedle> needle,
                                   std::size_t split) {
  std::uint64_t request = 0;
  {
    std::lock_guard<std::mutex> lock(FLock);
    request = ++FWanted;
    FData = std::move(data);
    FSize = size;
    FSplit = split;
    FNeedle = std::move(needle);
    FPending = request;
  }
  FChanged.notify_all();
  return request;
}

void TMatchCounter::Cancel() {
  std::lock_guard<std::mutex> lock(FLock);
  ++FWanted;
  FPending = 0;
}

void TMatchCounter::CancelAndWait() {
  std::unique_lock<std::mutex> lock(FLock);
  ++FWanted;
  FPending = 0;
  FNeedle.reset();
  FData.reset();
  FChanged.wait(lock, [this] { return !FCounting; });
}

void TMatchCounter::Run() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FChanged.wait(lock, [this] { return FQuit || FPending != 0; });
    if (FQuit) return;
    // Copied under the lock, counted without it.
    const std::uint64_t request = FPending;
    FPending = 0;
    std::shared_ptr<const char[]> data = std::move(FData);
    const std::size_t size = FSize, split = FSplit;
    const std::shared_ptr<const TShownTextNeedle> needle = FNeedle;
    FCounting = true;
    lock.unlock();
    const TMatchCount count =
        CountMatches(data.get(), size, *needle, split, [this, request] {
          while (FHolds.load() > 0 && FWanted.load() == request) std::this_thread::sleep_for(HoldPoll);
          return FWanted.load() != request;
        });
    if (count.Complete && FWanted.load() == request)
      QueueOnInterfaceThread([onCounted = FOnCounted, request, count] { onCounted(request, count); }, this);
    lock.lock();
    FCounting = false;
    FChanged.notify_all();
  }
}
