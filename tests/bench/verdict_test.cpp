// The benchmark's verdicts: the median decides, a spread across the target
// is unsteady, and too few runs decide nothing.
#include "verdict.h"

#include <cmath>

#include <gtest/gtest.h>

namespace ostrovane::bench {
namespace {

struct TVerdictCase {
  const char* Name;
  std::vector<double> Samples;
  TVerdictKind Kind;
  double Median;
};

TEST(BenchVerdict, TheSpreadAndTheRunsDecideTheWord) {
  const TVerdictCase cases[] = {
      {"all below", {2.9, 2.1, 2.5, 2.0, 2.2}, TVerdictKind::Holds, 2.2},
      {"highest on the target", {3.0, 2.1, 2.5, 2.0, 2.2}, TVerdictKind::Holds, 2.2},
      {"all above", {3.1, 4.0, 3.5, 3.2, 9.0}, TVerdictKind::Fails, 3.5},
      {"median holds, one run above", {2.0, 2.1, 2.2, 2.3, 10.6}, TVerdictKind::Unsteady, 2.2},
      {"median fails, one run below", {2.9, 3.2, 3.3, 3.4, 3.5}, TVerdictKind::Unsteady, 3.3},
      {"even count: mean of the middle two", {4, 5, 6, 7, 8, 9}, TVerdictKind::Fails, 6.5},
      {"four runs", {1, 1, 1, 1}, TVerdictKind::NotEnoughRuns, 1},
      {"a run that measured nothing", {1, 1, 1, 1, NAN}, TVerdictKind::NotEnoughRuns, 1},
      {"no runs", {}, TVerdictKind::NotMeasured, 0},
  };
  for (const TVerdictCase& each : cases) {
    const TJudgement judgement = JudgeAtMost(each.Samples, 3);
    EXPECT_EQ(judgement.Kind, each.Kind) << each.Name;
    EXPECT_DOUBLE_EQ(judgement.Median, each.Median) << each.Name;
  }
}

TEST(BenchVerdict, DescriptionGivesMedianSpreadAndWord) {
  EXPECT_EQ(DescribeJudgement(JudgeAtMost({2.0, 2.1, 2.2, 2.3, 10.6}, 3), "%.2fx"),
            "2.20x (2.00x to 10.60x over 5 runs), unsteady");
  EXPECT_EQ(DescribeJudgement(JudgeAtMost({2.0}, 3), "%.1f ms"),
            "2.0 ms (2.0 ms to 2.0 ms over 1 run), not enough runs");
  EXPECT_EQ(DescribeJudgement(JudgeAtMost({}, 3), "%.1f"), "not measured");
}

}  // namespace
}  // namespace ostrovane::bench
