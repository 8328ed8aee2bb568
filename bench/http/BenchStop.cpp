// How long Stop takes at each point where a post can stall: the time from
// raising the client's wake signal for the post (what the worker's StopPost
// does) to the post's return, over several runs, through the real client
// against loopback servers. Prints the median and the longest run of each
// point; the aim is 100 ms at the longest.
// Usage: bench_stop [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "StallPoints.h"
#include "StopStallPoints.h"
#include "TestClient.h"
#include "http/HttpErrors.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto StallWaitLimit = std::chrono::seconds(5);
constexpr auto EndWaitLimit = std::chrono::seconds(10);
constexpr long long AimMs = 100;

// One stop at `stall`: its time in microseconds, or -1 when the post did
// not reach its stall or did not end as stopped.
long long TimeOneStop(const TStopStall& stall) {
  TScriptedServer server;
  std::unique_ptr<TUnansweredListener> listener;
  const std::string url = stall.Arrange(server, listener);
  TTestClient client;
  client.HandleRedirects = true;
  auto post = std::async(std::launch::async, [&] {
    TStringList params;
    for (const std::string& line : stall.Lines) params.Add(line);
    TMemoryStream reply;
    try {
      client.Post(url, params, reply);
    } catch (const EIdPostAborted&) {
      return true;
    } catch (const Exception&) {
    }
    return false;
  });
  const auto giveUp = Clock::now() + StallWaitLimit;
  while (!stall.AtStall(server) && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(StallSettleMs));
  const auto stopped = Clock::now();
  client.StopPost();
  if (post.wait_for(EndWaitLimit) != std::future_status::ready) return -1;
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - stopped).count();
  return post.get() ? took : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::stoi(argv[1])) : 10;
  THangingLookups lookups;
  const std::vector<TStopStall> stalls = StopStalls();
  std::printf("%-70s %5s %10s %10s\n", "Stop while the post waits", "runs", "median", "longest");
  int failures = 0;
  bool withinAim = true;
  for (const TStopStall& stall : stalls) {
    std::vector<long long> took;
    for (int run = 0; run < runs; ++run) {
      const long long micros = TimeOneStop(stall);
      if (micros < 0) {
        std::fprintf(stderr, "%s, run %d: the post did not end as stopped\n", stall.Why.c_str(), run + 1);
        ++failures;
        continue;
      }
      took.push_back(micros);
    }
    if (took.empty()) continue;
    std::sort(took.begin(), took.end());
    withinAim = withinAim && took.back() <= AimMs * 1000;
    std::printf("%-70s %5zu %7.2f ms %7.2f ms\n", stall.Why.c_str(), took.size(),
                static_cast<double>(took[took.size() / 2]) / 1000.0, static_cast<double>(took.back()) / 1000.0);
  }
  std::printf("every stop within %lld ms: %s\n", AimMs, withinAim ? "yes" : "no");
  return failures == 0 ? 0 : 1;
}
