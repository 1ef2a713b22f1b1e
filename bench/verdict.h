// A target's verdict on the runs of a figure: the median decides, and the
// spread of the runs (lowest to highest) says whether the machine let it
// decide. A spread that crosses the target is unsteady; too few runs decide
// nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ostrovane::bench {

// Runs a verdict takes: fewer are reported, not judged.
inline constexpr std::size_t kLeastVerdictRuns = 5;

enum class TVerdictKind { Holds, Fails, Unsteady, NotEnoughRuns, NotMeasured };

struct TJudgement {
  TVerdictKind Kind = TVerdictKind::NotMeasured;
  double Median = 0;
  double Lowest = 0;
  double Highest = 0;
  std::size_t Runs = 0;
};

// The figure must stay at or below limit. NaN samples (a run that measured
// nothing) are left out.
TJudgement JudgeAtMost(const std::vector<double>& samples, double limit, std::size_t leastRuns = kLeastVerdictRuns);

// "holds", "DOES NOT HOLD", "unsteady", "not enough runs", "not measured".
const char* VerdictWord(TVerdictKind kind);

// "3.10x (2.90-3.40 over 5 runs), unsteady": each figure in format.
std::string DescribeJudgement(const TJudgement& judgement, const char* format);

}  // namespace ostrovane::bench
