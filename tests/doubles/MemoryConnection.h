#pragma once
// A server scripted in memory, for tests and fuzz targets: the client's own
// driver runs over it as over sockets. Each request that goes out, on
// whichever connection, is answered by the next reply of the script; after
// that reply's bytes the "server" either keeps the connection open for the
// next request or closes it (or resets it). Every request is recorded as it
// went out, "new <host>:<port>" for the first on a connection and "same" for
// a later one, then a line end and its bytes, in the manner of curl's test
// data files.
//
// Where a real server would leave the client waiting for bytes that never
// come (a kept-open connection with nothing more to say), a wait with a limit
// runs out at once (EIdReadTimeout) and one without fails with
// EMemoryServerSilent, so a table shows the hang instead of having one.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "http/HttpConnection.h"
#include "platform/Exception.h"

struct TMemoryReply {
  std::string Bytes;
  // After the bytes: keep the connection for the next request; otherwise
  // close it, or with Reset, reset it.
  bool KeepOpen = false;
  bool Reset = false;
};

// A wait without a limit that no byte and no close would ever end.
class EMemoryServerSilent : public Exception {
public:
  EMemoryServerSilent() : Exception("The server says nothing more: the post would wait here for ever.") {}
};

class TMemoryConnector : public THttpConnector {
public:
  TMemoryConnector() = default;
  explicit TMemoryConnector(std::vector<TMemoryReply> replies) : FReplies(replies.begin(), replies.end()) {}

  void Add(TMemoryReply reply) { FReplies.push_back(std::move(reply)); }
  // Hand out reply bytes in pieces of at most this many (0: as many as asked).
  std::size_t PieceSize = 0;

  // Every request so far, as described above.
  const std::vector<std::string>& Requests() const { return FRequests; }
  std::size_t ConnectionCount() const { return FConnections; }
  // The replies not yet taken.
  std::size_t RepliesLeft() const { return FReplies.size(); }

  std::unique_ptr<THttpConnection> Open(const std::string& host, int port, TWakeSignal& wake) override;

private:
  friend class TMemoryConnection;
  std::deque<TMemoryReply> FReplies;
  std::vector<std::string> FRequests;
  std::size_t FConnections = 0;
};
