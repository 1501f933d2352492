/*
 * Works on a clone, so the caller's query keeps its filters while join conditions are moved out of
 * the copy's final plain steps.
 */
#include "nilvo-engine/src/exec/correlate/split_join.hpp"

#include "nilvo-syntax/src/walk/walk.hpp"

#include <utility>
#include <variant>

namespace nilvo {

SplitJoin split_joined_expression(const Query& joined) {
  SplitJoin split{joined.clone(), {}};
  for (Branch& branch : split.query.branches) {
    if (branch.steps.empty()) continue;
    auto* last = std::get_if<PlainStep>(&branch.steps.back().node);
    if (last == nullptr) continue;
    std::vector<StepFilter> kept;
    kept.reserve(last->predicates.size());
    for (StepFilter& filter : last->predicates) {
      if (is_join_condition(filter)) {
        // std::get throws on another alternative, so is_join_condition may accept only filters
        // that hold a StepFilterExpr.
        split.conditions.push_back(std::move(std::get<StepFilterExpr>(filter.node).predicate));
      } else {
        kept.push_back(std::move(filter));
      }
    }
    last->predicates = std::move(kept);
  }
  return split;
}

}  // namespace nilvo
