/*
 * Hands jobs from callers to one worker through a single pending slot. Start, Cancel and Quit each
 * raise FWanted, which turns the running job's poll true without a lock; the slot and the flags
 * change under FLock, and FChanged wakes both the worker and CancelAndWait.
 */
#include "find/TLatestJobThread.h"

TLatestJobThread::TLatestJobThread() : FThread([this] { Run(); }) {}

TLatestJobThread::~TLatestJobThread() { Quit(); }

std::uint64_t TLatestJobThread::Start(TJob job) {
  std::uint64_t number = 0;
  {
    std::lock_guard<std::mutex> lock(FLock);
    number = ++FWanted;
    if (FQuit) return number;
    FPending = std::move(job);
    FPendingNumber = number;
  }
  FChanged.notify_all();
  return number;
}

void TLatestJobThread::Cancel() {
  TJob dropped;  // let go of outside the lock: it may hold the last reference to large bytes
  std::lock_guard<std::mutex> lock(FLock);
  ++FWanted;
  dropped = std::move(FPending);
  FPending = nullptr;
}

void TLatestJobThread::CancelAndWait() {
  Cancel();
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, [this] { return !FRunning; });
}

void TLatestJobThread::Quit() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQuit = true;
    ++FWanted;
    FPending = nullptr;
  }
  FChanged.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TLatestJobThread::Run() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FChanged.wait(lock, [this] { return FQuit || FPending; });
    if (FQuit) return;
    // Taken under the lock, run without it.
    TJob job = std::move(FPending);
    FPending = nullptr;
    const std::uint64_t number = FPendingNumber;
    FRunning = true;
    lock.unlock();
    job(number, [this, number] { return FWanted.load() != number; });
    // Lets go of the captures before FRunning is cleared, so CancelAndWait cannot return while
    // they are held, and outside the lock, so freeing large bytes blocks no caller.
    job = nullptr;
    lock.lock();
    FRunning = false;
    FChanged.notify_all();
  }
}
