#include "http/DeadlineByteSource.h"

#include <algorithm>
#include <limits>

#include "http/HttpErrors.h"

std::size_t TDeadlineByteSource::Receive(char* target, std::size_t capacity, int waitMilliseconds) {
  if (!FDeadline) return FInner.Receive(target, capacity, waitMilliseconds);
  // Rounded up, so the last fraction of a millisecond still waits instead of
  // turning into a wait without limit (< 0) or a busy poll (0).
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*FDeadline - FNow()).count();
  if (left <= 0) throw EIdReadTimeout();
  const int limit = static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max()));
  return FInner.Receive(target, capacity, waitMilliseconds < 0 ? limit : std::min(waitMilliseconds, limit));
}
