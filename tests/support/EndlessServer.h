#pragma once
// A loopback server that answers every connection with a header and then a
// body that does not end: the same bytes again and again, raw or as chunks,
// until the client closes, the test's own cap is reached or the server
// stops. Lets a test send a client more than it may hold without holding
// it in the test process. Every wait is bounded.

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

struct TEndlessReply {
  std::string Head;  // status line and header lines, the empty line included
  bool Chunked = false;
  // The body bytes sent at most, per connection; then the server closes.
  std::size_t Cap = 0;
};

class TEndlessServer {
public:
  explicit TEndlessServer(TEndlessReply reply);
  ~TEndlessServer();
  TEndlessServer(const TEndlessServer&) = delete;
  TEndlessServer& operator=(const TEndlessServer&) = delete;

  std::string Url(const std::string& path = "/") const;
  // Bytes of requests received so far, over all connections.
  std::size_t RequestBytes() const { return FReceived.load(); }

private:
  void Serve();
  bool WaitFor(int fd, short events) const;
  bool SendAll(int fd, const char* data, std::size_t size) const;
  void Answer(int fd);

  TEndlessReply FReply;
  int FListenFd = -1;
  int FWakeFd = -1;
  int FPort = 0;
  std::atomic<std::size_t> FReceived{0};
  std::thread FThread;
};
