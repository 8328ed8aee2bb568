#pragma once
// The timing the app benchmarks share: the best of a few runs, in
// milliseconds, so a run slowed by the machine's other work does not count.
#include <algorithm>
#include <chrono>
#include <functional>

namespace best_of {

using Clock = std::chrono::steady_clock;
constexpr int Repeats = 3;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double Best(const std::function<void()>& run) {
  double best = 1e300;
  for (int i = 0; i < Repeats; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, Ms(Clock::now() - start));
  }
  return best;
}

}  // namespace best_of
