#include "doubles/MemoryConnection.h"

#include <algorithm>
#include <cstring>

#include "http/HttpErrors.h"
#include "http/SocketErrorText.h"
#include "http/WakeSignal.h"

class TMemoryConnection : public THttpConnection, public TByteSource {
public:
  TMemoryConnection(TMemoryConnector& connector, TPeer peer, TWakeSignal& wake)
      : FConnector(connector), FPeer(std::move(peer)), FWake(wake) {}

  void Send(const char* data, std::size_t size) override {
    if (FWake.Raised()) throw EIdPostAborted();
    if (!FInRequest) BeginRequest();
    FConnector.FRequests.back().append(data, size);
  }

  TByteSource& Source() override { return *this; }

  std::size_t Receive(char* target, std::size_t capacity, int waitMilliseconds) override {
    if (FWake.Raised()) throw EIdPostAborted();
    FInRequest = false;  // the next Send begins the next request
    const std::size_t left = FPending.size() - FOffset;
    if (left > 0) {
      std::size_t count = std::min(capacity, left);
      if (FConnector.PieceSize > 0) count = std::min(count, FConnector.PieceSize);
      std::memcpy(target, FPending.data() + FOffset, count);
      FOffset += count;
      return count;
    }
    if (FPeerClosed) {
      if (FReset) {
        FPeerEnd = TPeerEnd::Reset;
        throw EIdSocketError(SocketErrors::ConnectionReset);
      }
      FPeerEnd = TPeerEnd::Closed;
      return 0;
    }
    if (waitMilliseconds >= 0) {
      FPeerEnd = TPeerEnd::TimedOut;
      throw EIdReadTimeout();
    }
    throw EMemoryServerSilent();
  }

  // As a socket's peek: bytes still unread count as open, even when the
  // close follows them.
  bool StillOpen() const override { return !FPeerClosed || FOffset < FPending.size(); }
  TPeerEnd PeerEnd() const override { return FPeerEnd; }
  TPeer Peer() const override { return FPeer; }

private:
  void BeginRequest() {
    FInRequest = true;
    FConnector.FRequests.push_back(
        (FRequestsSent++ == 0 ? "new " + FPeer.Address + ":" + std::to_string(FPeer.Port) : std::string("same")) + "\n");
    // A server that has closed answers nothing more; the request is lost.
    if (FPeerClosed) return;
    if (FConnector.FReplies.empty()) {
      FPeerClosed = true;  // no script left: read the request, close
      return;
    }
    const TMemoryReply reply = std::move(FConnector.FReplies.front());
    FConnector.FReplies.pop_front();
    // Unread bytes of an earlier reply stay ahead of this one, as on a wire.
    FPending.erase(0, FOffset);
    FOffset = 0;
    FPending += reply.Bytes;
    FPeerClosed = !reply.KeepOpen;
    FReset = reply.Reset;
  }

  TMemoryConnector& FConnector;
  TPeer FPeer;  // the host as asked for stands in for its address
  TWakeSignal& FWake;
  std::string FPending;
  std::size_t FOffset = 0;
  std::size_t FRequestsSent = 0;
  bool FInRequest = false;
  bool FPeerClosed = false;
  bool FReset = false;
  TPeerEnd FPeerEnd = TPeerEnd::None;
};

std::unique_ptr<THttpConnection> TMemoryConnector::Open(const std::string& host, int port, TWakeSignal& wake) {
  if (wake.Raised()) throw EIdPostAborted();
  ++FConnections;
  return std::make_unique<TMemoryConnection>(*this, TPeer{host, port}, wake);
}
