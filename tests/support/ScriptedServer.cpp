/*
 * An acceptor thread pairs each connection with the script at the front of the queue and gives it
 * a thread of its own, which reads requests and sends the answers in turn. Tests queue scripts and
 * take copies of the records under one mutex, and a condition variable tells waiting tests that a
 * count rose. A script must be queued before its client connects, since a connection that finds
 * the queue empty gets no answer. Stop() wakes the polling threads through one descriptor, then
 * joins the acceptor before the connection threads.
 */
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

std::size_t ContentLengthOf(const std::string& head) {
  // Finds "content-length:" at a line start, letter case ignored.
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The leading newline keeps a header such as "X-Content-Length:" from matching.
  const std::string key = "\ncontent-length:";
  const std::size_t at = lower.find(key);
  if (at == std::string::npos) return 0;
  // strtoull skips the blank and stops at the carriage return, so " 3\r\n" gives 3; text without a
  // number gives 0.
  return static_cast<std::size_t>(std::strtoull(lower.c_str() + at + key.size(), nullptr, 10));
}

}  // namespace

TScriptedServer::TScriptedServer() {
  FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FListenFd < 0 || FWakeFd < 0) throw std::runtime_error("scripted server: no socket");
  int on = 1;
  ::setsockopt(FListenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(FListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(FListenFd, 16) != 0)
    throw std::runtime_error("scripted server: cannot listen");
  socklen_t length = sizeof address;
  ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&address), &length);
  FPort = ntohs(address.sin_port);
  FAcceptor = std::thread([this] { AcceptLoop(); });
}

TScriptedServer::~TScriptedServer() {
  Stop();
  ::close(FListenFd);
  ::close(FWakeFd);
}

std::string TScriptedServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

void TScriptedServer::Reply(std::string bytes) {
  TScriptedAnswer answer;
  answer.Bytes = std::move(bytes);
  AddConnection({answer});
}

void TScriptedServer::AddConnection(TConnectionScript script) {
  std::lock_guard lock(FMutex);
  FScripts.push_back(std::move(script));
}

std::vector<std::string> TScriptedServer::Requests() const {
  std::lock_guard lock(FMutex);
  return FRequests;
}

std::vector<std::vector<std::string>> TScriptedServer::Connections() const {
  std::lock_guard lock(FMutex);
  return FConnections;
}

std::vector<std::size_t> TScriptedServer::BytesSent() const {
  std::lock_guard lock(FMutex);
  return FBytesSent;
}

std::size_t TScriptedServer::ConnectionCount() const {
  std::lock_guard lock(FMutex);
  return FConnectionCount;
}

bool TScriptedServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(FMutex);
  // The condition is tested before sleeping, so requests that came before the call count too. A
  // request cut off by the client counts as well.
  return FChanged.wait_for(lock, timeout, [&] { return FRequestCount >= count; });
}

bool TScriptedServer::WaitForConnections(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, timeout, [&] { return FConnectionCount >= count; });
}

void TScriptedServer::Stop() {
  std::vector<TServing> servers;
  {
    std::lock_guard lock(FMutex);
    // A second call, such as the destructor's after an explicit Stop(), has nothing left to do.
    if (FStopped) return;
    FStopped = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(FWakeFd, &one, sizeof one);
  // The acceptor is what adds to FServers, so once it has ended the list can no longer grow.
  if (FAcceptor.joinable()) FAcceptor.join();
  {
    std::lock_guard lock(FMutex);
    servers.swap(FServers);
  }
  // Joined without the lock, because a thread on its way out may still need FMutex in Record() or
  // CountSent().
  for (TServing& server : servers) server.Thread.join();
}

bool TScriptedServer::WaitFor(int fd, short events, std::chrono::milliseconds limit) {
  pollfd fds[2] = {{fd, events, 0}, {FWakeFd, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(fds, 2, static_cast<int>(limit.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (fds[1].revents) return false;
    return true;
  }
}

void TScriptedServer::AcceptLoop() {
  for (;;) {
    if (!WaitFor(FListenFd, POLLIN, std::chrono::hours(1))) return;
    const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(FMutex);
    std::erase_if(FServers, [](TServing& server) {
      if (!server.Done->load()) return false;
      // Joining under the lock cannot deadlock here: Done is set as the thread's last step, after
      // its last use of FMutex.
      server.Thread.join();
      return true;
    });
    TConnectionScript script;
    if (!FScripts.empty()) {
      script = std::move(FScripts.front());
      FScripts.pop_front();
    }
    // The index is taken under the same lock as the script, so it is the connection's place in
    // FConnections while recording is on.
    const std::size_t index = FConnectionCount++;
    if (FRecording) {
      FConnections.emplace_back();
      FBytesSent.push_back(0);
    }
    FChanged.notify_all();
    // The flag is shared, so it stays valid for the thread while FServers moves its entries about.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, fd, index, done, script = std::move(script)] {
      Serve(fd, index, script);
      ::close(fd);
      done->store(true);
    });
    FServers.push_back({std::move(thread), std::move(done)});
  }
}

void TScriptedServer::CountOnly() {
  std::lock_guard lock(FMutex);
  FRecording = false;
}

void TScriptedServer::Record(std::size_t index, std::string request) {
  std::lock_guard lock(FMutex);
  ++FRequestCount;
  // Waiters cannot look before the lock is released, so they find the request already stored
  // below.
  FChanged.notify_all();
  if (!FRecording || index >= FConnections.size()) return;
  FConnections[index].push_back(request);
  FRequests.push_back(std::move(request));
}

void TScriptedServer::CountSent(std::size_t index, std::size_t count) {
  std::lock_guard lock(FMutex);
  // A connection accepted after CountOnly() has no entry: if two were recorded, the third has
  // index 2 and is skipped.
  if (index < FBytesSent.size()) FBytesSent[index] += count;
}

bool TScriptedServer::ReadRequest(int fd, std::string& pending, std::string& request) {
  // Reads the head up to its empty line, then the body its Content-Length
  // announces. What arrived is recorded even when the client gives up early.
  const auto deadline = Clock::now() + MaxWait;
  std::size_t wanted = std::string::npos;
  for (;;) {
    if (wanted == std::string::npos) {
      const std::size_t end = pending.find("\r\n\r\n");
      // With the empty line found at 40 and a Content-Length of 3, wanted is 40 + 4 + 3 = 47. The
      // two extra bytes in the substring keep the last header line's ending.
      if (end != std::string::npos) wanted = end + 4 + ContentLengthOf(pending.substr(0, end + 2));
    }
    if (wanted != std::string::npos && pending.size() >= wanted) {
      request = pending.substr(0, wanted);
      // Bytes beyond this request stay in pending for the next one on the connection.
      pending.erase(0, wanted);
      return true;
    }
    // One deadline covers the whole request, so a client that sends in small bits does not extend
    // it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    char buffer[65536];
    const ssize_t got = left.count() > 0 && WaitFor(fd, POLLIN, left) ? ::recv(fd, buffer, sizeof buffer, 0) : -1;
    if (got <= 0) {
      request = pending;
      pending.clear();
      return false;
    }
    pending.append(buffer, static_cast<std::size_t>(got));
  }
}

bool TScriptedServer::SendAnswer(int fd, std::size_t index, const TScriptedAnswer& answer) {
  const std::size_t count = std::min(answer.CloseAfter, answer.Bytes.size());
  // For 100 bytes with CloseAfter 60, TrickleAfter 40 and a pause of 2 ms, 40 bytes go at once and
  // 20 follow singly.
  const std::size_t atOnce = answer.MillisecondsPerByte > 0 ? std::min(answer.TrickleAfter, count) : count;
  std::size_t sent = 0;
  while (sent < count) {
    const bool trickling = sent >= atOnce;
    if (trickling && WaitFor(FWakeFd, POLLIN, std::chrono::milliseconds(answer.MillisecondsPerByte)))
      return false;  // stopped
    std::size_t piece = trickling ? 1 : atOnce - sent;
    while (piece > 0) {
      if (!WaitFor(fd, POLLOUT, MaxWait)) return false;
      const ssize_t n = ::send(fd, answer.Bytes.data() + sent, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
      piece -= static_cast<std::size_t>(n);
      CountSent(index, static_cast<std::size_t>(n));
    }
  }
  // An answer cut short by CloseAfter gives false, so Serve() closes the connection whatever Hold
  // or KeepOpen say.
  return count == answer.Bytes.size();
}

void TScriptedServer::Serve(int fd, std::size_t index, TConnectionScript script) {
  std::string pending;
  // The default answer has no bytes, so the request is still read and recorded before the close.
  if (script.empty()) script.push_back(TScriptedAnswer{});
  for (const TScriptedAnswer& answer : script) {
    if (!answer.WithoutReading) {
      std::string request;
      const bool whole = ReadRequest(fd, pending, request);
      if (!request.empty()) Record(index, std::move(request));
      if (!whole) return;
    }
    if (!SendAnswer(fd, index, answer)) return;
    if (answer.Hold) {
      // The result does not matter: after a stop or a full minute the connection is closed.
      WaitFor(FWakeFd, POLLIN, std::chrono::minutes(1));
      return;
    }
    if (!answer.KeepOpen) return;
  }
}
