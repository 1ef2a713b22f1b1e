// The files the benchmark measures and the samples taken of each: every
// figure is the median of its samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ostrovane::bench {

struct TCase {
  const char* Name;
  std::function<void(const std::string&)> Write;
  std::string File;
  std::map<std::string, std::vector<double>> Samples;
};

struct TOptions {
  int Runs = 5;
  std::string Dump;
  // One table alone: "scan" (the floor, core scan and window rows),
  // "repair", "long-work", "big-files", "problems".
  std::string Only;
};

inline double Median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The figure, or NaN where it was not measured.
inline double Value(const TCase& sample, const std::string& key) {
  const auto found = sample.Samples.find(key);
  return found == sample.Samples.end() ? NAN : Median(found->second);
}

}  // namespace ostrovane::bench
