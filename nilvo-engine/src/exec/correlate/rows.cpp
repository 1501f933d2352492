/*
 * Turns the final capsae into one of two row shapes, choosing once for the whole list and emptying
 * each capsa as its row is taken.
 */
#include "nilvo-engine/src/exec/correlate/rows.hpp"

#include <algorithm>
#include <utility>

namespace nilvo {

ResultRows rows_from_results(std::vector<Capsa> capsae, bool value_result_flag) {
  // With the flag clear, topics of none and 5 give the values Null and 5, and neither anchor is
  // reported.
  const bool any_value = std::any_of(capsae.begin(), capsae.end(), [](const Capsa& c) { return c.topic.has_value(); });
  if (!value_result_flag && !any_value) {
    NodeRows rows;
    rows.nodes.reserve(capsae.size());
    for (Capsa& capsa : capsae) {
      rows.nodes.push_back(capsa.anchor);
      capsa = Capsa();  // released as it is converted, not when the whole context goes
    }
    return rows;
  }
  ValueRows rows;
  rows.values.reserve(capsae.size());
  for (Capsa& capsa : capsae) {
    rows.values.push_back(capsa.topic ? std::move(*capsa.topic) : Value());
    capsa = Capsa();
  }
  return rows;
}

}  // namespace nilvo
