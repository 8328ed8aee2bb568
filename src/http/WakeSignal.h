#pragma once
// A one-way alarm for the client's blocking waits: once raised, it stays
// raised, and every poll() that watches its descriptor wakes at once. Raise()
// may be called from any thread at any moment.

#include <atomic>

class TWakeSignal {
public:
  TWakeSignal();
  ~TWakeSignal();
  TWakeSignal(const TWakeSignal&) = delete;
  TWakeSignal& operator=(const TWakeSignal&) = delete;

  void Raise();
  bool Raised() const { return FRaised.load(std::memory_order_acquire); }
  // Readable once raised; never drained, so it stays readable.
  int Fd() const { return FFd; }

private:
  int FFd;
  std::atomic<bool> FRaised{false};
};
