#include "nilvo-engine/src/plan/budget_check.hpp"

#include <cstdint>

namespace nilvo {

namespace {

std::string count(std::uint64_t n) { return std::to_string(n); }

std::optional<std::string> check_range(const std::string& unit, std::optional<std::uint64_t> cap,
                                       const CountRange& range, bool strict) {
  if (!cap) return std::nullopt;
  const std::string allows = "; the budget allows " + count(*cap);
  if (*cap < range.low) {
    if (range.low == range.high) return "the plan estimates " + count(range.low) + " " + unit + allows;
    return "the plan reaches at least " + count(range.low) + " " + unit + allows;
  }
  if (range.high == unbounded_count) {
    // Without strictness an open upper end passes: the estimator could not count
    // that far, which is no evidence the cap is passed.
    if (strict) return "the plan's " + unit + " are unbounded (at least " + count(range.low) + ") and the budget is strict";
    return std::nullopt;
  }
  if (*cap < range.high) return "the plan estimates up to " + count(range.high) + " " + unit + allows;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_budget_total(const Budget& budget, const std::optional<CostEstimate>& total) {
  if (!total) {
    if (budget.strict) return std::string("the plan's cost is unknown (no estimator answers) and the budget is strict");
    return std::nullopt;
  }
  if (auto refusal = check_range("nodes", budget.nodes, total->nodes, budget.strict)) return refusal;
  if (total->bytes) {
    if (auto refusal = check_range("bytes", budget.bytes, *total->bytes, budget.strict)) return refusal;
  }
  if (budget.requests && total->requests && *total->requests > *budget.requests)
    return "the plan makes " + count(*total->requests) + " requests; the budget allows " + count(*budget.requests);
  return std::nullopt;
}

std::optional<std::string> check_budget(const Budget& budget, const PricedPlan& plan) {
  return check_budget_total(budget, total_estimate(plan));
}

}  // namespace nilvo
