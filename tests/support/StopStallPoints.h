#pragma once
// Every point where Stop must end a post under way: the shared stall points
// (StallPoints.h) but the window's delivery, which comes after the post, and
// three that only a stop in the middle of a post meets: a name look-up that
// hangs, a send into a full window, and a server that trickles one byte a
// second. The worker's Stop test checks each one's record; the stop
// benchmark (bench/http) times each one.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedServer.h"
#include "UnansweredListener.h"

struct TStopStall {
  std::string Why;
  // Sets up the server (or listener) and returns the URL to post to.
  std::function<std::string(TScriptedServer&, std::unique_ptr<TUnansweredListener>&)> Arrange;
  // The post has come to its stall (it is left there StallSettleMs more).
  std::function<bool(const TScriptedServer&)> AtStall;
  std::vector<std::string> Lines;  // the parameter lines to post
};

// Needs a THangingLookups alive for its look-up row.
std::vector<TStopStall> StopStalls();

// While one exists, every name look-up of the process hangs, without
// touching the machine's resolver; once it is gone they answer "not found".
class THangingLookups {
public:
  THangingLookups();
  ~THangingLookups();
  THangingLookups(const THangingLookups&) = delete;
  THangingLookups& operator=(const THangingLookups&) = delete;
  // A look-up has begun since this one was made.
  static bool Entered();
};
