#pragma once
// A close of the program's own window made while the worker is stuck at one
// of the points where a post can stall (the one table of them is
// tests/support/StallPoints.h). The close helper
// (close_helper) runs the real window and loop in a child process; the close
// is timed from the helper's stamp, taken just before the window goes, to the
// end of the process. The close test checks each point ends cleanly and does
// not hang; the close benchmark (bench/app) measures the times.

#include "StallPoints.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TCloseOutcome {
  // False: the helper had to be killed after `helperLimitMs`.
  bool Ended = false;
  bool NormalExit = false;
  int ExitCode = -1;
  // From the helper's stamp to the end of the process; none without a stamp.
  std::optional<std::chrono::milliseconds> Took;
  // Requests the server received, and whether the point used no server.
  std::size_t Requests = 0;
  bool ListenerOnly = false;
  std::string Output;  // the helper's standard output
};

// Runs the helper against a fresh server arranged for `point`; at a
// delivery the helper runs no loop, so the worker's delivery stays queued
// when the window goes.
TCloseOutcome CloseAtStall(const TStallPoint& point, const std::string& helperPath, int helperLimitMs);

// Runs any helper that prints the same stamp and times its close; the
// request fields stay empty.
TCloseOutcome TimeHelperClose(const std::string& helperPath, const std::vector<std::string>& arguments,
                              int helperLimitMs);
