#include "http/WakeSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "http/HttpErrors.h"
#include "http/SocketErrorText.h"

namespace {

void MakeReadable(int fd) {
  const std::uint64_t one = 1;
  // Fails only when the counter is full, in which case it is readable anyway.
  [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

}  // namespace

TWakeSignal::TWakeSignal() : FFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (FFd < 0) throw EIdSocketError(SocketErrorFromErrno(errno));
}

TWakeSignal::~TWakeSignal() { ::close(FFd); }

void TWakeSignal::Raise() {
  std::lock_guard lock(FLock);
  FForGood.store(true, std::memory_order_release);
  FRaised.store(true, std::memory_order_release);
  MakeReadable(FFd);
}

void TWakeSignal::RaiseForPost() {
  std::lock_guard lock(FLock);
  FRaised.store(true, std::memory_order_release);
  MakeReadable(FFd);
}

void TWakeSignal::Rearm() {
  std::lock_guard lock(FLock);
  if (FForGood.load(std::memory_order_acquire)) return;
  FRaised.store(false, std::memory_order_release);
  // Reading an eventfd sets its counter back to 0: no longer readable.
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(FFd, &count, sizeof count);
}
