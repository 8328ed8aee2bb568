#include "http/HostLookup.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "http/HttpErrors.h"
#include "http/SocketErrorText.h"
#include "http/WakeSignal.h"

namespace {

std::atomic<THostLookupFunction> CurrentLookup{&SystemHostLookup};

// Shared by the waiting post and the look-up thread; whichever lets go last
// frees it, so an abandoned look-up writes into state that still exists.
class TPendingLookup {
public:
  TPendingLookup() : FDoneFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (FDoneFd < 0) throw EIdSocketError(SocketErrorFromErrno(errno));
  }
  ~TPendingLookup() { ::close(FDoneFd); }
  TPendingLookup(const TPendingLookup&) = delete;
  TPendingLookup& operator=(const TPendingLookup&) = delete;

  int DoneFd() const { return FDoneFd; }

  void Finish(const THostLookupResult& result) {
    {
      std::lock_guard lock(FLock);
      FResult = result;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(FDoneFd, &one, sizeof one);
  }
  THostLookupResult Result() {
    std::lock_guard lock(FLock);
    return FResult;
  }

private:
  const int FDoneFd;  // readable once Finish() ran
  std::mutex FLock;   // guards FResult
  THostLookupResult FResult;
};

}  // namespace

THostLookupResult SystemHostLookup(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  const int savedErrno = errno;
  THostLookupResult result;
  if (status != 0 || !found) {
    result.Error = SocketErrorFromResolver(status, savedErrno);
    if (found) ::freeaddrinfo(found);
    return result;
  }
  result.Found = true;
  result.Address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return result;
}

void SetHostLookupFunction(THostLookupFunction lookup) { CurrentLookup.store(lookup ? lookup : &SystemHostLookup); }

in_addr LookUpHost(const std::string& host, TWakeSignal& wake) {
  auto pending = std::make_shared<TPendingLookup>();
  const THostLookupFunction lookup = CurrentLookup.load();
  // Detached: a stop must not wait for it. The process may end while it
  // still runs; it holds nothing but its own copy of the state.
  std::thread([pending, lookup, host] { pending->Finish(lookup(host)); }).detach();

  pollfd fds[2] = {{pending->DoneFd(), POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) >= 0) break;
    if (errno != EINTR) throw EIdSocketError(SocketErrorFromErrno(errno));
  }
  if (fds[1].revents != 0) throw EIdPostAborted();
  const THostLookupResult result = pending->Result();
  if (!result.Found) throw EIdSocketError(result.Error);
  return result.Address;
}
