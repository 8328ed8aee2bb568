#pragma once
// The painter's clock: the time now, and a wait for a deadline that a stop
// request cuts short. The real one runs on std::chrono::steady_clock; tests
// put in a manual one that moves time forward without sleeping.

#include <chrono>
#include <condition_variable>
#include <mutex>

class TGifClock {
public:
  using TTimePoint = std::chrono::steady_clock::time_point;

  virtual ~TGifClock() = default;
  virtual TTimePoint Now() = 0;
  // Waits until `deadline`; returns false at once, or as soon as it comes,
  // once Interrupt() has been called. Interrupt() is final.
  virtual bool WaitUntil(TTimePoint deadline) = 0;
  virtual void Interrupt() = 0;
};

class TSteadyGifClock : public TGifClock {
public:
  TTimePoint Now() override;
  bool WaitUntil(TTimePoint deadline) override;
  void Interrupt() override;

private:
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FInterrupted = false;  // guarded by FMutex
};
