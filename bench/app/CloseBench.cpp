// Closing the window while the worker is stuck at each point where a post can
// stall: wall time from the close to the end of the process, per stall point,
// over several runs, and the same during a host name look-up that does not
// answer. Prints the median and the longest run of each point.
// Usage: close_bench [runs]   (a run is one close at every point)
#include "CloseStallPoints.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int HelperLimitMs = 20000;
constexpr char LookupStallPoint[] = "in a host name look-up that does not answer";
constexpr char LookupCloseAfterMs[] = "400";

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::stoi(argv[1])) : 10;
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QCoreApplication application(qtArgc, qtArgv);

  const std::vector<TStallPoint>& points = StallPoints();
  std::vector<const char*> names;
  for (const TStallPoint& point : points) names.push_back(point.Why);
  names.push_back(LookupStallPoint);
  std::vector<std::vector<long long>> took(names.size());
  int failures = 0;
  for (int run = 0; run < runs; ++run) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const TCloseOutcome outcome =
          i < points.size() ? CloseAtStall(points[i], CLOSE_HELPER_PATH, HelperLimitMs)
                            : TimeHelperClose(LOOKUP_STALL_HELPER_PATH, {LookupCloseAfterMs}, HelperLimitMs);
      if (!outcome.Ended || !outcome.NormalExit || outcome.ExitCode != 0 || !outcome.Took) {
        std::fprintf(stderr, "run %d, %s: the close did not end cleanly\n", run + 1, names[i]);
        ++failures;
        continue;
      }
      took[i].push_back(outcome.Took->count());
    }
  }
  std::printf("%-70s %5s %8s %8s\n", "close while the worker is stuck", "runs", "median", "longest");
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::vector<long long>& times = took[i];
    if (times.empty()) continue;
    std::sort(times.begin(), times.end());
    std::printf("%-70s %5zu %5lld ms %5lld ms\n", names[i], times.size(), times[times.size() / 2], times.back());
  }
  return failures == 0 ? 0 : 1;
}
