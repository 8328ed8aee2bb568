/*
 * Builds the list of stalled posts: three rows made here, then the rows of StallPoints() whose
 * post itself stalls. Each row joins a step that sets the stall up and returns the URL, a check
 * that the post has got there, and the lines to post. The look-up row hangs only while a
 * THangingLookups lives; its flags are file-wide, so two must not overlap.
 */
#include "StopStallPoints.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "StallPoints.h"
#include "http/HostLookup.h"

namespace {

std::atomic<bool> LookupsReleased{true};
std::atomic<bool> LookupEntered{false};

// Longer than any bound of a test or benchmark: to them, it never answers.
constexpr auto LookupHangsFor = std::chrono::seconds(30);
constexpr auto LookupLooksEvery = std::chrono::milliseconds(10);

THostLookupResult HangingLookup(const std::string&) {
  LookupEntered = true;
  // Once released, the loop ends at its next look, about 10 ms later at most.
  const auto until = std::chrono::steady_clock::now() + LookupHangsFor;
  while (!LookupsReleased && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(LookupLooksEvery);
  return {};
}

// More than a loopback connection's send window and the peer's receive
// buffer take together, so the send waits.
constexpr std::size_t FullWindowBody = std::size_t{16} << 20;

}  // namespace

THangingLookups::THangingLookups() {
  // Both flags are set before the function is installed, so an early look-up neither slips through
  // nor has its mark erased.
  LookupsReleased = false;
  LookupEntered = false;
  SetHostLookupFunction(&HangingLookup);
}

THangingLookups::~THangingLookups() {
  // Frees a look-up still waiting on another thread, which would otherwise sit out its 30 seconds.
  LookupsReleased = true;
  SetHostLookupFunction(nullptr);
}

bool THangingLookups::Entered() { return LookupEntered; }

std::vector<TStopStall> StopStalls() {
  std::vector<TStopStall> stalls = {
      {"a name look-up that hangs",
       [](TScriptedServer&, std::unique_ptr<TUnansweredListener>&) { return std::string("http://stalled.test/"); },
       [](const TScriptedServer&) { return THangingLookups::Entered(); }, {"a=1"}},
      {"a send into a full window: the server reads nothing",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         TScriptedAnswer silent;
         silent.WithoutReading = true;
         silent.Hold = true;
         server.AddConnection({silent});
         return server.Url("/");
       },
       [](const TScriptedServer& server) { return server.ConnectionCount() == 1; },
       {"big=" + std::string(FullWindowBody, 'v')}},
      {"a server that trickles one byte a second",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         TScriptedAnswer trickle;
         const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n";
         trickle.Bytes = head + std::string(100, 't');
         trickle.MillisecondsPerByte = 1000;
         // The header goes out at once; the 100 body bytes then take about 100 seconds.
         trickle.TrickleAfter = head.size();
         server.AddConnection({trickle});
         return server.Url("/");
       },
       [](const TScriptedServer& server) { return server.Requests().size() == 1; }, {"a=1"}},
  };
  for (const TStallPoint& point : StallPoints()) {
    if (point.AtDelivery) continue;
    const std::size_t requestsFirst = point.RequestsFirst;
    // `point` is captured by reference, so the table behind StallPoints() must outlive the
    // returned rows.
    stalls.push_back({point.Why,
                      [&point](TScriptedServer& server, std::unique_ptr<TUnansweredListener>& listener) {
                        return "http://127.0.0.1:" + std::to_string(point.Arrange(server, listener)) + "/";
                      },
                      [requestsFirst](const TScriptedServer& server) {
                        return server.Requests().size() == requestsFirst;
                      },
                      {"a=1"}});
  }
  return stalls;
}
