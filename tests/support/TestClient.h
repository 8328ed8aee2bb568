#pragma once
// A client as the worker makes one: its own session state (cookies and
// credentials on the system clock, unless a test hands in another) and a
// wake signal of its own, which Abort() raises from any thread. Connections
// are sockets unless the test gives a connector, such as a
// TMemoryConnector (which must outlive the client).

#include <memory>
#include <utility>

#include "http/TIdHTTP.h"
#include "http/WakeSignal.h"
#include "http/cookies/TClientSessionState.h"

namespace TestClientParts {
// Made before the client it is handed to, and gone after it.
struct TOwnWake {
  TWakeSignal Wake;
};
}  // namespace TestClientParts

class TTestClient : private TestClientParts::TOwnWake, public TIdHTTP {
public:
  explicit TTestClient(std::unique_ptr<THttpSessionHooks> session = nullptr,
                       THttpConnector& connector = TIdHTTP::SocketConnector())
      : TIdHTTP(session ? std::move(session) : std::make_unique<TClientSessionState>(), Wake, connector) {}
  explicit TTestClient(THttpConnector& connector) : TTestClient(nullptr, connector) {}

  // Ends the post under way, and every later one, with EIdPostAborted.
  void Abort() { Wake.Raise(); }
  // Ends the post under way only, as the worker's Stop does; the next post
  // must be preceded by Rearm().
  void StopPost() { Wake.RaiseForPost(); }
  void Rearm() { Wake.Rearm(); }
};
