#pragma once
// One TCP connection of the client. The socket is non-blocking and every
// wait (connect, send, receive) is a poll() that also watches the client's
// wake signal, so raising it from another thread ends any of them at once.

#include <cstddef>
#include <memory>
#include <string>

#include "http/ByteSource.h"
#include "http/HttpConnection.h"

class TWakeSignal;

class TSocketConnection : public THttpConnection, public TByteSource {
public:
  // Resolves and connects: "LOCALHOST" (any letter case) is 127.0.0.1
  // without a lookup, a dotted IPv4 address is used as it is, a host with a
  // ":" (it came in brackets) goes over IPv6, any other name is looked up
  // for IPv4 and its first address used (HostLookup.h: a raised wake signal
  // leaves the look-up behind). A host holding a control character fails before any
  // look-up with EIdControlCharacterInUrl.
  static std::unique_ptr<TSocketConnection> Open(const std::string& host, int port, TWakeSignal& wake);
  ~TSocketConnection() override;
  TSocketConnection(const TSocketConnection&) = delete;
  TSocketConnection& operator=(const TSocketConnection&) = delete;

  void Send(const char* data, std::size_t size) override;
  TByteSource& Source() override { return *this; }
  std::size_t Receive(char* target, std::size_t capacity, int waitMilliseconds) override;
  bool StillOpen() const override;
  TPeerEnd PeerEnd() const override { return FPeerEnd; }
  TPeer Peer() const override { return FPeer; }

private:
  TSocketConnection(int fd, TWakeSignal& wake, TPeer peer) : FFd(fd), FWake(wake), FPeer(std::move(peer)) {}
  // Waits for `events` on the socket; throws when the wake signal is raised
  // or the wait runs out.
  void Wait(short events, int waitMilliseconds);
  // Notes what `error` says of the peer's end, then throws it.
  [[noreturn]] void Fail(int error);

  int FFd;
  TWakeSignal& FWake;
  TPeer FPeer;
  TPeerEnd FPeerEnd = TPeerEnd::None;
};

// The program's connector: every connection a socket.
class TSocketConnector : public THttpConnector {
public:
  std::unique_ptr<THttpConnection> Open(const std::string& host, int port, TWakeSignal& wake) override {
    return TSocketConnection::Open(host, port, wake);
  }
};
