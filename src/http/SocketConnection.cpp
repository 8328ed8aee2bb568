/*
 * Opens a non-blocking TCP connection to a host and port and moves bytes over it, with each poll
 * wait open to interruption by the wake signal. Opening settles the address first, then creates
 * the socket and waits for the connect to finish. Sending and receiving try the system call first
 * and wait in poll only when it would block, then try again. Failures leave as exceptions, while
 * FPeerEnd keeps how the other side ended.
 */
#include "http/SocketConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "http/ControlCharacters.h"
#include "http/HostLookup.h"
#include "http/HttpErrors.h"
#include "http/SocketErrorText.h"
#include "http/Url.h"
#include "http/WakeSignal.h"

namespace {

[[noreturn]] void ThrowSocketError(int error) { throw EIdSocketError(SocketErrorFromErrno(error)); }

// The address to connect to, IPv4 or IPv6.
struct TPeerAddress {
  // Large and aligned enough for either address family; Length tells connect how much of it is in
  // use.
  sockaddr_storage Storage{};
  socklen_t Length = 0;
};

// The address in numbers, for the record of the exchange.
std::string NumericAddress(const TPeerAddress& peer) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* address = peer.Storage.ss_family == AF_INET6
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&peer.Storage)->sin6_addr)
                            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&peer.Storage)->sin_addr);
  return ::inet_ntop(peer.Storage.ss_family, address, text, sizeof text) ? text : "";
}

// What a failed send or receive says of the peer's end.
TPeerEnd PeerEndOf(int error) {
  switch (error) {
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:  // a send after the peer's close
      return TPeerEnd::Reset;
    case ETIMEDOUT:
      return TPeerEnd::TimedOut;
    default:
      // The error tells nothing about the peer, so Fail leaves FPeerEnd at None.
      return TPeerEnd::None;
  }
}

TPeerAddress ResolvePeer(const std::string& host, int port, TWakeSignal& wake) {
  // Before any look-up: a control character would otherwise reach the name
  // servers, and through them the wire.
  RefuseUrlControlCharacters(host, "host");
  TPeerAddress peer;
  // Neither a host name nor a dotted IPv4 address can hold a colon, so one marks an IPv6 literal
  // such as "::1", which is parsed and never looked up.
  if (host.find(':') != std::string::npos) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&peer.Storage);
    v6->sin6_family = AF_INET6;
    // The port must lie within 0 to 65535, since the cast keeps only its low 16 bits.
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) != 1) throw EIdSocketError(SocketErrors::HostNotFound);
    peer.Length = sizeof(sockaddr_in6);
    return peer;
  }
  auto* v4 = reinterpret_cast<sockaddr_in*>(&peer.Storage);
  v4->sin_family = AF_INET;
  v4->sin_port = htons(static_cast<std::uint16_t>(port));
  peer.Length = sizeof(sockaddr_in);
  if (SameAsciiLetters(host, "LOCALHOST")) {
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return peer;
  }
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) return peer;
  v4->sin_addr = LookUpHost(host, wake);
  return peer;
}

}  // namespace

std::unique_ptr<TSocketConnection> TSocketConnection::Open(const std::string& host, int port, TWakeSignal& wake) {
  const TPeerAddress peer = ResolvePeer(host, port, wake);
  if (wake.Raised()) throw EIdPostAborted();
  const int fd = ::socket(peer.Storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) ThrowSocketError(errno);
  // From here the object owns the descriptor, so a throw further down closes it through the
  // destructor.
  std::unique_ptr<TSocketConnection> connection(new TSocketConnection(fd, wake, TPeer{NumericAddress(peer), port}));
  // Head and body go out in two writes; without this, Nagle's algorithm
  // holds the body back until the server's delayed ACK (RFC 896, RFC 1122).
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer.Storage), peer.Length) != 0) {
    // Both codes leave the connect running in the background, so neither is a failure yet.
    if (errno != EINPROGRESS && errno != EINTR) ThrowSocketError(errno);
    connection->Wait(POLLOUT, -1);
    // The socket turns writable when the connect fails too; only SO_ERROR tells the two apart,
    // with 0 for success.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) ThrowSocketError(errno);
    if (error != 0) ThrowSocketError(error);
  }
  return connection;
}

TSocketConnection::~TSocketConnection() { ::close(FFd); }

void TSocketConnection::Fail(int error) {
  if (FPeerEnd == TPeerEnd::None) FPeerEnd = PeerEndOf(error);
  ThrowSocketError(error);
}

void TSocketConnection::Wait(short events, int waitMilliseconds) {
  pollfd fds[2] = {{FFd, events, 0}, {FWake.Fd(), POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(fds, 2, waitMilliseconds);
    if (ready < 0) {
      if (errno == EINTR) continue;
      ThrowSocketError(errno);
    }
    // Tested before the socket's own result, so an abort wins even when data is ready at the same
    // moment.
    if (fds[1].revents != 0) throw EIdPostAborted();
    if (ready == 0) {
      FPeerEnd = TPeerEnd::TimedOut;
      throw EIdReadTimeout();
    }
    return;  // ready, or an error/hang-up the next call reports
  }
}

void TSocketConnection::Send(const char* data, std::size_t size) {
  while (size > 0) {
    if (FWake.Raised()) throw EIdPostAborted();
    // A send may take only part: of 100 bytes with 60 sent, the loop goes on with the last 40.
    // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which by default ends
    // the process, instead of returning EPIPE.
    const ssize_t sent = ::send(FFd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        Wait(POLLOUT, -1);
        continue;
      }
      Fail(errno);
    }
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
}

// Returns as soon as some bytes are there, not when the target is full. As 0 means the peer
// closed, capacity must be above 0.
std::size_t TSocketConnection::Receive(char* target, std::size_t capacity, int waitMilliseconds) {
  for (;;) {
    // Checked on every call: a fast sender never lets poll() run.
    if (FWake.Raised()) throw EIdPostAborted();
    const ssize_t got = ::recv(FFd, target, capacity, 0);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got == 0) {
      FPeerEnd = TPeerEnd::Closed;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      Wait(POLLIN, waitMilliseconds);
      continue;
    }
    Fail(errno);
  }
}

bool TSocketConnection::StillOpen() const {
  pollfd fd{FFd, POLLIN, 0};
  // With a zero timeout this never blocks; nothing pending means an idle connection, which counts
  // as open.
  if (::poll(&fd, 1, 0) <= 0) return true;
  if (fd.revents & (POLLERR | POLLNVAL)) return false;
  char byte;
  // Readable means either data or the peer's close. Peeking tells them apart and leaves the byte
  // for the next Receive.
  const ssize_t got = ::recv(FFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return got > 0;
}
