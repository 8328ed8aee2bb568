#pragma once
// The one table of the points where a post can stall: each row arranges a
// loopback server (or a listener that never accepts) so that a post to it
// stops at that point. The abort test stops the client there from another
// thread; the close test and the close benchmark (tests/app, bench/app)
// close the program's own window there. A new stall point is one row here.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedServer.h"
#include "UnansweredListener.h"

struct TStallPoint {
  const char* Why;
  // Sets up the server (or listener) and returns the port to post to.
  std::function<int(TScriptedServer&, std::unique_ptr<TUnansweredListener>&)> Arrange;
  // Requests that reach the server before the post stalls, and no more after
  // the stop.
  std::size_t RequestsFirst;
  // The stall is a delivery that waits for the interface thread: only the
  // window has one; the post itself has ended.
  bool AtDelivery = false;
};

const std::vector<TStallPoint>& StallPoints();

// How long the post is left at its stall before it is stopped.
inline constexpr int StallSettleMs = 400;
