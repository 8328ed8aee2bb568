// Start-up: wall time from exec to the window's first paint, and to the
// process's end (start, paint and exit), for the program and for a minimal
// Qt window, alternated in the same run. Prints medians, spreads and their
// ratios. Usage: startup_bench <project2_probe> <minimal_probe> [runs]
#include "../Spread.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

struct TStartup {
  double Painted = -1;  // ms from exec to the first paint
  double Ended = -1;    // ms from exec to the process's end
};

TStartup MillisecondsToFirstPaint(const char* program) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid;
  const auto start = std::chrono::steady_clock::now();
  if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) return {};
  close(out[1]);
  char buffer[64];
  const ssize_t got = read(out[0], buffer, sizeof buffer);  // "painted"
  const auto painted = std::chrono::steady_clock::now();
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const auto ended = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (got <= 0) return {};
  return {std::chrono::duration<double, std::milli>(painted - start).count(),
          std::chrono::duration<double, std::milli>(ended - start).count()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <project2_probe> <minimal_probe> [runs]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::stoi(argv[3]) : 15;
  std::vector<double> programPaint, minimalPaint, programWhole, minimalWhole;
  MillisecondsToFirstPaint(argv[1]);  // warm the caches for both
  MillisecondsToFirstPaint(argv[2]);
  for (int i = 0; i < runs; ++i) {
    const TStartup p = MillisecondsToFirstPaint(argv[1]), m = MillisecondsToFirstPaint(argv[2]);
    programPaint.push_back(p.Painted);
    programWhole.push_back(p.Ended);
    minimalPaint.push_back(m.Painted);
    minimalWhole.push_back(m.Ended);
  }
  for (const auto& [name, program, minimal] :
       {std::tuple{"first paint", programPaint, minimalPaint}, std::tuple{"start, paint and exit", programWhole, minimalWhole}}) {
    const TSpread p = SpreadOf(program), m = SpreadOf(minimal);
    std::printf("%s, median of %d [lowest, highest]: Project2 %.1f ms [%.1f, %.1f], minimal Qt window %.1f ms [%.1f, %.1f], ratio %.3f\n",
                name, runs, p.Median, p.Low, p.High, m.Median, m.Low, m.High, p.Median / m.Median);
  }
  return 0;
}
