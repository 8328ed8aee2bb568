#include "http/WakeSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "http/HttpErrors.h"
#include "http/SocketErrorText.h"

TWakeSignal::TWakeSignal() : FFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (FFd < 0) throw EIdSocketError(SocketErrorFromErrno(errno));
}

TWakeSignal::~TWakeSignal() { ::close(FFd); }

void TWakeSignal::Raise() {
  FRaised.store(true, std::memory_order_release);
  const std::uint64_t one = 1;
  // Fails only when the counter is full, in which case it is readable anyway.
  [[maybe_unused]] const ssize_t written = ::write(FFd, &one, sizeof one);
}
