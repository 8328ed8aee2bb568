#pragma once
// A byte source with an optional deadline for all of its waits together: each
// wait gets what is left of the time, and once the deadline has passed a
// receive fails with EIdReadTimeout at once. Without a deadline it passes
// everything through unchanged.

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "http/ByteSource.h"

class TDeadlineByteSource : public TByteSource {
public:
  using TClock = std::chrono::steady_clock;
  // Where the time comes from: the steady clock, or a test's own hand.
  using TNow = std::function<TClock::time_point()>;

  explicit TDeadlineByteSource(TByteSource& inner, TNow now = &TClock::now)
      : FInner(inner), FNow(std::move(now)) {}

  // The time of this source's clock, to set a deadline from.
  TClock::time_point Now() const { return FNow(); }
  void SetDeadline(std::optional<TClock::time_point> deadline) { FDeadline = deadline; }
  std::size_t Receive(char* target, std::size_t capacity, int waitMilliseconds) override;

private:
  TByteSource& FInner;
  TNow FNow;
  std::optional<TClock::time_point> FDeadline;
};
