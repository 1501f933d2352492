#pragma once

// The check of a priced plan against a budget, before anything is read.

#include "nilvo-engine/src/plan/budget.hpp"
#include "nilvo-engine/src/plan/pricing.hpp"

#include <optional>
#include <string>

namespace nilvo {

// None when the plan passes, else the refusal sentence: the unknown total
// (only when strict), then nodes, then bytes, then requests.
std::optional<std::string> check_budget(const Budget& budget, const PricedPlan& plan);

// The same over a total already folded (none: unknown).
std::optional<std::string> check_budget_total(const Budget& budget, const std::optional<CostEstimate>& total);

}  // namespace nilvo
