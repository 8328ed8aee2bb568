#pragma once
// The median and the extremes of repeated runs: the machine is shared, so a
// benchmark prints a figure with its spread, never one run alone.
#include <algorithm>
#include <vector>

struct TSpread {
  double Median = 0, Low = 0, High = 0;
};

inline TSpread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}
