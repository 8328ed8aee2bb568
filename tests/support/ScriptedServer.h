#pragma once
// A scripted HTTP server for tests: it listens on 127.0.0.1 on an ephemeral
// port, records the exact bytes of every request it receives, and answers
// each accepted connection from the next script in line. Every wait it makes
// is bounded, and the destructor stops it cleanly (held connections too).
//
//   TScriptedServer server;
//   server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
//   ... post to server.Url("/form.cgi") ...
//   server.WaitForRequests(1, std::chrono::seconds(5));
//   EXPECT_EQ(server.Requests()[0], "POST /form.cgi HTTP/1.0\r\n...");

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the server does with one request on a connection: it first reads the
// request (head, then as many body bytes as its Content-Length says), then
// sends `Bytes`.
struct TScriptedAnswer {
  std::string Bytes;
  // Send only this many bytes of `Bytes`, then close (npos: send them all).
  std::size_t CloseAfter = std::string::npos;
  // Pause this long before each byte (0: send in one go).
  int MillisecondsPerByte = 0;
  // With MillisecondsPerByte: send this many bytes first in one go (a header,
  // say), and pause only before each byte after them.
  std::size_t TrickleAfter = 0;
  // After sending, stay silent with the connection open until the server stops.
  bool Hold = false;
  // After sending, keep the connection open and answer the next request with
  // the next answer of the script.
  bool KeepOpen = false;
  // Do not wait for the request first: answer (or hold) right after accepting.
  bool WithoutReading = false;
};

// The answers for one accepted connection, request by request.
using TConnectionScript = std::vector<TScriptedAnswer>;

class TScriptedServer {
public:
  TScriptedServer();
  ~TScriptedServer();
  TScriptedServer(const TScriptedServer&) = delete;
  TScriptedServer& operator=(const TScriptedServer&) = delete;

  int Port() const { return FPort; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path = "/") const;

  // The next accepted connection reads one request, sends `bytes` and closes.
  void Reply(std::string bytes);
  // The next accepted connection follows `script`. Connections beyond the
  // scripts given read their request and close without answering.
  void AddConnection(TConnectionScript script);

  // Every request received so far, in the order they were completed.
  std::vector<std::string> Requests() const;
  // The requests of each connection, connections in the order accepted.
  std::vector<std::vector<std::string>> Connections() const;
  std::size_t ConnectionCount() const;
  // The answer bytes that went out on each connection, connections in the
  // order accepted: a client that gives up on a trickled answer leaves its
  // connection short of the script's bytes.
  std::vector<std::size_t> BytesSent() const;
  // True when at least `count` requests have arrived within `timeout`.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  // True when at least `count` connections were accepted within `timeout`.
  bool WaitForConnections(std::size_t count, std::chrono::milliseconds timeout) const;

  // From now on requests and connections are only counted, no longer
  // recorded, so a long run's memory does not grow with them: Requests()
  // and Connections() stop growing; the counts and waits go on.
  void CountOnly();

  // Ends held connections and stops accepting; the destructor calls it.
  void Stop();

  // The longest any single wait of the server lasts.
  static constexpr std::chrono::milliseconds MaxWait{10000};

private:
  void AcceptLoop();
  void Serve(int fd, std::size_t index, TConnectionScript script);
  bool ReadRequest(int fd, std::string& pending, std::string& request);
  bool SendAnswer(int fd, std::size_t index, const TScriptedAnswer& answer);
  // Waits until `fd` has `events` or the server stops; false on stop/time-out.
  bool WaitFor(int fd, short events, std::chrono::milliseconds limit);
  void Record(std::size_t index, std::string request);
  void CountSent(std::size_t index, std::size_t count);

  int FListenFd = -1;
  int FWakeFd = -1;  // eventfd: readable once Stop() was called
  int FPort = 0;
  std::thread FAcceptor;

  // All below are protected by FMutex.
  mutable std::mutex FMutex;
  mutable std::condition_variable FChanged;
  std::deque<TConnectionScript> FScripts;
  std::vector<std::string> FRequests;
  std::vector<std::vector<std::string>> FConnections;
  std::vector<std::size_t> FBytesSent;  // one per connection in FConnections
  // One thread per connection; a finished one is joined when the next
  // connection comes, so a long run holds no dead threads' stacks.
  struct TServing {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };
  std::vector<TServing> FServers;
  bool FStopped = false;
  bool FRecording = true;
  std::size_t FRequestCount = 0;
  std::size_t FConnectionCount = 0;
};
