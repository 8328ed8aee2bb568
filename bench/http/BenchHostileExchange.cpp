// The hostile-server rows of the HTTP tests, measured: for each, the bytes
// that reached the server, the client's peak resident set growth and the
// time the post took. The server runs in this process; each post runs in a
// forked child, so the growth (VmHWM minus the VmRSS the child started with)
// is the client's alone.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "HostileExchangeRows.h"
#include "ProcessFigures.h"

namespace {

struct TChildRun {
  double Milliseconds = 0;
  long PeakGrowthKiB = 0;
  char Outcome[160] = {};
};

TChildRun PostInAChild(const std::string& url) {
  TChildRun run;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return run;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    const long before = ProcessFigures::StatusKiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const std::string outcome = PostForOutcome(url);
    run.Milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.PeakGrowthKiB = ProcessFigures::StatusKiB("VmHWM:") - before;
    std::snprintf(run.Outcome, sizeof run.Outcome, "%s", outcome.c_str());
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &run, sizeof run);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  if (::read(pipeFds[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) run = {};
  ::close(pipeFds[0]);
  ::waitpid(child, nullptr, 0);
  return run;
}

}  // namespace

int main() {
  int failures = 0;
  std::printf("%-90s %12s %14s %10s  %s\n", "row", "to server B", "peak RSS KiB", "time ms", "outcome");
  for (const THostileRow& row : HostileRows()) {
    TScriptedServer server;
    row.Arrange(server);
    const TChildRun run = PostInAChild(server.Url("/"));
    server.WaitForConnections(row.Connections, std::chrono::seconds(5));
    std::size_t toServer = 0;
    for (const std::string& request : server.Requests()) toServer += request.size();
    const bool asNamed = row.Outcome == run.Outcome;
    if (!asNamed) ++failures;
    std::printf("%-90s %12zu %14ld %10.0f  %s%s\n", row.Why, toServer, run.PeakGrowthKiB, run.Milliseconds,
                run.Outcome, asNamed ? "" : "  (NOT AS NAMED)");
  }
  return failures == 0 ? 0 : 1;
}
