#include "verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ostrovane::bench {

TJudgement JudgeAtMost(const std::vector<double>& samples, double limit, std::size_t leastRuns) {
  std::vector<double> values;
  for (const double value : samples)
    if (!std::isnan(value)) values.push_back(value);
  TJudgement judgement;
  judgement.Runs = values.size();
  if (values.empty()) return judgement;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  judgement.Median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  judgement.Lowest = values.front();
  judgement.Highest = values.back();
  if (values.size() < leastRuns)
    judgement.Kind = TVerdictKind::NotEnoughRuns;
  else if (judgement.Highest <= limit)
    judgement.Kind = TVerdictKind::Holds;
  else if (judgement.Lowest > limit)
    judgement.Kind = TVerdictKind::Fails;
  else
    judgement.Kind = TVerdictKind::Unsteady;
  return judgement;
}

const char* VerdictWord(TVerdictKind kind) {
  switch (kind) {
    case TVerdictKind::Holds: return "holds";
    case TVerdictKind::Fails: return "DOES NOT HOLD";
    case TVerdictKind::Unsteady: return "unsteady";
    case TVerdictKind::NotEnoughRuns: return "not enough runs";
    case TVerdictKind::NotMeasured: break;
  }
  return "not measured";
}

std::string DescribeJudgement(const TJudgement& judgement, const char* format) {
  if (judgement.Kind == TVerdictKind::NotMeasured) return VerdictWord(judgement.Kind);
  const auto figure = [format](double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return std::string(text);
  };
  return figure(judgement.Median) + " (" + figure(judgement.Lowest) + " to " + figure(judgement.Highest) + " over " +
         std::to_string(judgement.Runs) + (judgement.Runs == 1 ? " run), " : " runs), ") + VerdictWord(judgement.Kind);
}

}  // namespace ostrovane::bench
