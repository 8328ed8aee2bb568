#pragma once
// A painter clock that the test moves by hand: WaitUntil blocks until the
// test has advanced time to the deadline (or the stop interrupts it), so a
// test decides exactly when each frame is due, without sleeping. Every wait
// is bounded by a real-time guard, so a broken test ends instead of hanging.

#include "pictures/gif/TGifClock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

class TGatedGifClock : public TGifClock {
public:
  static constexpr std::chrono::seconds Guard{10};

  TTimePoint Now() override {
    std::lock_guard lock(FMutex);
    return FNow;
  }
  bool WaitUntil(TTimePoint deadline) override {
    std::unique_lock lock(FMutex);
    FDeadline = deadline;
    ++FWaits;
    FChanged.notify_all();
    FChanged.wait_for(lock, Guard, [&] { return FInterrupted || FNow >= deadline; });
    FDeadline.reset();
    FChanged.notify_all();
    return !FInterrupted && FNow >= deadline;
  }
  void Interrupt() override {
    std::lock_guard lock(FMutex);
    FInterrupted = true;
    FChanged.notify_all();
  }

  void Advance(std::chrono::milliseconds by) {
    std::lock_guard lock(FMutex);
    FNow += by;
    FChanged.notify_all();
  }
  // How many times the painter has started to wait.
  int Waits() {
    std::lock_guard lock(FMutex);
    return FWaits;
  }
  // How long until the deadline the painter waits for, if it waits.
  std::optional<std::chrono::milliseconds> Remaining() {
    std::lock_guard lock(FMutex);
    if (!FDeadline) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(*FDeadline - FNow);
  }
  // Blocks until the painter is not waiting (it woke up), bounded.
  bool WaitUntilAwake() {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, Guard, [&] { return !FDeadline.has_value(); });
  }

private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  TTimePoint FNow{};
  std::optional<TTimePoint> FDeadline;  // all guarded by FMutex
  int FWaits = 0;
  bool FInterrupted = false;
};
