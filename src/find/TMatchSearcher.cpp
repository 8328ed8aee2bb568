#include "find/TMatchSearcher.h"

#include "platform/Delivery.h"

TMatchSearcher::TMatchSearcher(TOnFound onFound) : FOnFound(std::move(onFound)), FThread([this] { Run(); }) {}

TMatchSearcher::~TMatchSearcher() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQuit = true;
    ++FWanted;
  }
  FChanged.notify_all();
  FThread.join();
  RemoveQueuedCalls(this);
}

std::uint64_t TMatchSearcher::Start(TRequest request) {
  std::uint64_t number = 0;
  {
    std::lock_guard<std::mutex> lock(FLock);
    number = ++FWanted;
    FRequest = std::move(request);
    FPending = number;
  }
  FChanged.notify_all();
  return number;
}

void TMatchSearcher::Cancel() {
  std::lock_guard<std::mutex> lock(FLock);
  ++FWanted;
  FPending = 0;
  FRequest = {};
}

void TMatchSearcher::Run() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FChanged.wait(lock, [this] { return FQuit || FPending != 0; });
    if (FQuit) return;
    // Taken under the lock, searched without it.
    const std::uint64_t number = FPending;
    FPending = 0;
    const TRequest request = std::move(FRequest);
    FRequest = {};
    lock.unlock();
    const auto stop = [this, number] { return FWanted.load() != number; };
    const auto search = [&](std::size_t from, std::size_t to) {
      return request.Forward ? FindFirstMatch(request.Data.get(), request.Size, *request.Needle, from, to, stop)
                             : FindLastMatch(request.Data.get(), request.Size, *request.Needle, from, to, stop);
    };
    TFound found{search(request.From, request.To), false};
    if (!found.Match && !stop() && request.WrapFrom < request.WrapTo) {
      found.Match = search(request.WrapFrom, request.WrapTo);
      found.Wrapped = found.Match.has_value();
    }
    if (!stop()) QueueOnInterfaceThread([onFound = FOnFound, number, found] { onFound(number, found); }, this);
    lock.lock();
  }
}
