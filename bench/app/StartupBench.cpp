// Start-up: wall time from exec to the window's first paint, for the program
// and for a minimal Qt window, alternated in the same run. Prints medians and
// their ratio. Usage: startup_bench <project2_probe> <minimal_probe> [runs]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

double MillisecondsToFirstPaint(const char* program) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid;
  const auto start = std::chrono::steady_clock::now();
  if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) return -1;
  close(out[1]);
  char buffer[64];
  const ssize_t got = read(out[0], buffer, sizeof buffer);  // "painted"
  const auto painted = std::chrono::steady_clock::now();
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  if (got <= 0) return -1;
  return std::chrono::duration<double, std::milli>(painted - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <project2_probe> <minimal_probe> [runs]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::stoi(argv[3]) : 15;
  std::vector<double> program, minimal;
  MillisecondsToFirstPaint(argv[1]);  // warm the caches for both
  MillisecondsToFirstPaint(argv[2]);
  for (int i = 0; i < runs; ++i) {
    program.push_back(MillisecondsToFirstPaint(argv[1]));
    minimal.push_back(MillisecondsToFirstPaint(argv[2]));
  }
  const double p = Median(program), m = Median(minimal);
  std::printf("first paint, median of %d: Project2 %.1f ms, minimal Qt window %.1f ms, ratio %.2f\n", runs, p, m, p / m);
  return 0;
}
