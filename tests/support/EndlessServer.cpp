/*
 * One background thread takes connections one at a time: it reads a request head, sends the fixed
 * reply head and generated filler up to the cap, then closes. The waits for a connection, for
 * input and for room to send all go through WaitFor(), which polls the wake descriptor beside the
 * socket, so the destructor's single write ends whichever is under way. The port is listening
 * before the thread starts, so Url() works as soon as the constructor returns.
 */
#include "EndlessServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr int MaxWaitMs = 10000;
constexpr std::size_t Piece = 64 * 1024;

}  // namespace

bool TEndlessServer::SendAll(int fd, const char* data, std::size_t size) const {
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the test process. MSG_DONTWAIT keeps a full socket buffer from blocking here, where the wake
    // descriptor could not interrupt it.
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT)) return false;
      continue;
    }
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

TEndlessServer::TEndlessServer(TEndlessReply reply) : FReply(std::move(reply)) {
  FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FListenFd < 0 || FWakeFd < 0) throw std::runtime_error("endless server: no socket");
  const int on = 1;
  ::setsockopt(FListenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(FListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(FListenFd, 4) != 0)
    throw std::runtime_error("endless server: cannot listen");
  socklen_t length = sizeof address;
  ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&address), &length);
  FPort = ntohs(address.sin_port);
  FThread = std::thread([this] { Serve(); });
}

TEndlessServer::~TEndlessServer() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(FWakeFd, &one, sizeof one);
  // The wake count is never read back, so each later WaitFor() fails too and the thread runs out.
  // It must be joined before the descriptors it polls are closed.
  FThread.join();
  ::close(FListenFd);
  ::close(FWakeFd);
}

std::string TEndlessServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

bool TEndlessServer::WaitFor(int fd, short events) const {
  pollfd fds[2] = {{fd, events, 0}, {FWakeFd, POLLIN, 0}};
  if (::poll(fds, 2, MaxWaitMs) <= 0) return false;
  // A stop wins over a ready socket. A hang-up or error also counts as ready, and the next recv or
  // send then reports it.
  return fds[1].revents == 0 && fds[0].revents != 0;
}

void TEndlessServer::Serve() {
  while (WaitFor(FListenFd, POLLIN)) {
    const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Answer(fd);
    ::close(fd);
  }
}

void TEndlessServer::Answer(int fd) {
  // The request head first, so the client is reading when the body comes.
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (!WaitFor(fd, POLLIN)) return;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
    // Body bytes that arrive together with the head are counted too; those drained after the reply
    // are not.
    FReceived += static_cast<std::size_t>(got);
  }
  if (!SendAll(fd, FReply.Head.data(), FReply.Head.size())) return;
  const std::string data(Piece, 'x');
  char sizeLine[32];
  const int sizeLineLength = std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", Piece);
  std::size_t sent = 0;
  while (sent < FReply.Cap) {
    // With a cap of 150000 the pieces are 65536, 65536 and 18928 bytes, chunk sizes "10000",
    // "10000" and "49f0". Just the last piece can be short, so overwriting sizeLine for it is
    // harmless.
    const std::size_t n = std::min(Piece, FReply.Cap - sent);
    if (FReply.Chunked && n == Piece && !SendAll(fd, sizeLine, static_cast<std::size_t>(sizeLineLength))) return;
    if (FReply.Chunked && n != Piece) {
      const int partial = std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", n);
      if (!SendAll(fd, sizeLine, static_cast<std::size_t>(partial))) return;
    }
    if (!SendAll(fd, data.data(), n)) return;
    if (FReply.Chunked && !SendAll(fd, "\r\n", 2)) return;
    sent += n;
  }
  if (FReply.Chunked && !SendAll(fd, "0\r\n\r\n", 5)) return;
  // The request's body may still be unread here; closing over unread bytes
  // sends a reset, which makes the client drop what it has not read yet.
  // So end the sending side and read until the client closes.
  ::shutdown(fd, SHUT_WR);
  while (WaitFor(fd, POLLIN) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
}
