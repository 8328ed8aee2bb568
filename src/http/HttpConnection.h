#pragma once
// The seam between the client's driver and the wire: a connector opens a
// connection to a host and port, and the driver only sends through it, reads
// from its byte source and asks whether the peer still holds it open. The
// program's connector makes socket connections (SocketConnection.h); tests
// and fuzz targets hand the same driver a scripted connection from memory
// (tests/doubles/MemoryConnection.h), so its own loop runs without a server.

#include <cstddef>
#include <memory>
#include <string>

#include "http/ByteSource.h"

class TWakeSignal;

// What a connection has seen of its peer's end, the facts the exchange
// decides a resend on.
enum class TPeerEnd {
  None,      // still open as far as it knows
  Closed,    // the peer closed it: a receive gave no byte
  Reset,     // the peer reset it (or a send met its close)
  TimedOut,  // a wait with a limit ran out
};

// Where a connection leads, as connected to.
struct TPeer {
  std::string Address;  // numeric: "127.0.0.1", "::1"
  int Port = 0;
};

class THttpConnection {
public:
  virtual ~THttpConnection() = default;
  // Sends all of the bytes, or throws.
  virtual void Send(const char* data, std::size_t size) = 0;
  // Where the reply's bytes come from.
  virtual TByteSource& Source() = 0;
  // False when the peer has closed (or reset) the connection, judged without
  // waiting and without consuming data.
  virtual bool StillOpen() const = 0;
  // See TPeerEnd; None until a send or receive met the peer's end.
  virtual TPeerEnd PeerEnd() const = 0;
  virtual TPeer Peer() const = 0;
};

class THttpConnector {
public:
  virtual ~THttpConnector() = default;
  // Connects to `host` and `port`; every wait inside watches `wake`, and
  // a raised one ends it with EIdPostAborted.
  virtual std::unique_ptr<THttpConnection> Open(const std::string& host, int port, TWakeSignal& wake) = 0;
};
