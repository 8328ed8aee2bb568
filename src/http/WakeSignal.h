#pragma once
// The alarm of the client's blocking waits: once raised, every poll() that
// watches its descriptor wakes at once. It is raised in two ways: for good
// (Raise: the client is being shut down) or for the post under way
// (RaiseForPost: the user stopped it), which Rearm() lowers again before the
// next post. Both may be called from any thread at any moment; a Rearm()
// never lowers a Raise().

#include <atomic>
#include <mutex>

class TWakeSignal {
public:
  TWakeSignal();
  ~TWakeSignal();
  TWakeSignal(const TWakeSignal&) = delete;
  TWakeSignal& operator=(const TWakeSignal&) = delete;

  void Raise();
  void RaiseForPost();
  void Rearm();
  // Raised either way.
  bool Raised() const { return FRaised.load(std::memory_order_acquire); }
  // Readable while raised; drained only by Rearm().
  int Fd() const { return FFd; }

private:
  int FFd;
  std::mutex FLock;  // orders the raises against Rearm()'s drain of FFd
  std::atomic<bool> FRaised{false};
  std::atomic<bool> FForGood{false};
};
