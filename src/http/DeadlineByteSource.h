#pragma once
// A byte source with an optional deadline for all of its waits together: each
// wait gets what is left of the time, and once the deadline has passed a
// receive fails with EIdReadTimeout at once. Without a deadline it passes
// everything through unchanged.

#include <chrono>
#include <optional>

#include "http/ByteSource.h"

class TDeadlineByteSource : public TByteSource {
public:
  using TClock = std::chrono::steady_clock;

  explicit TDeadlineByteSource(TByteSource& inner) : FInner(inner) {}

  void SetDeadline(std::optional<TClock::time_point> deadline) { FDeadline = deadline; }
  std::size_t Receive(char* target, std::size_t capacity, int waitMilliseconds) override;

private:
  TByteSource& FInner;
  std::optional<TClock::time_point> FDeadline;
};
