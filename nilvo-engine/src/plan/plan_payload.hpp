#pragma once

// A priced plan written as a tulm payload under the contract "nilvo/plan1":
// one record per step, then the plan's total. Written as text directly.

#include "nilvo-engine/src/plan/pricing.hpp"

#include <string>
#include <string_view>

namespace nilvo {

// TAB, LF, CR and NUL each become one space, so a value stays on its line.
std::string sanitize_payload_value(std::string_view text);

std::string write_plan_payload(const PricedPlan& plan, std::string_view query_text);

}  // namespace nilvo
