/*
 * Waits on a condition variable whose flag, set under the mutex and never cleared, makes the
 * current wait and every later one return false.
 */
#include "pictures/gif/TGifClock.h"

TGifClock::TTimePoint TSteadyGifClock::Now() { return std::chrono::steady_clock::now(); }

bool TSteadyGifClock::WaitUntil(TTimePoint deadline) {
  std::unique_lock<std::mutex> lock(FMutex);
  FWake.wait_until(lock, deadline, [this] { return FInterrupted; });
  return !FInterrupted;
}

void TSteadyGifClock::Interrupt() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FInterrupted = true;
  }
  FWake.notify_all();
}
