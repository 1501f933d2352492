/*
 * Runs a nested query and reduces its capsae to one value that still carries its source nodes. The
 * fold owns the result it is given, so it moves topics and node sets out of the capsae.
 */
#include "nilvo-engine/src/exec/operand/eval_subcontext.hpp"

#include "nilvo-engine/src/exec/correlate/evaluate_in_scope.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// The topic moved out; a capsa without one (a node) folds to Null.
Value take_topic(Capsa& capsa) { return capsa.topic ? std::move(*capsa.topic) : Value(); }

}  // namespace

SampledValue fold_query_result(EvalResult result) {
  std::vector<Capsa>& capsae = result.capsae;
  SampledValue out;
  // An empty node result gives Integer 0 here, while an empty value result gives Null below.
  if (!result.value_result_flag) {
    const std::uint32_t ordinal = current_stage_ordinal();
    for (const Capsa& capsa : capsae) out.nodes.sample.note(NodeRef{capsa.anchor, ordinal});
    out.value = Value::integer(static_cast<std::int64_t>(capsae.size()));
    return out;
  }
  if (capsae.empty()) return out;
  if (capsae.size() == 1) {
    // Handed over whole: the sample and the parts list stay the item's own.
    out.value = take_topic(capsae.front());
    out.nodes = std::move(capsae.front().nodes);
    return out;
  }
  // Topics 5, none and 7 give the List 5, Null, 7 with parts "0", "1" and "2", so names and
  // positions stay in step.
  std::vector<Value> values;
  values.reserve(capsae.size());
  auto parts = std::make_shared<std::vector<NodePart>>();
  parts->reserve(capsae.size());
  for (std::size_t i = 0; i < capsae.size(); ++i) {
    Capsa& capsa = capsae[i];
    values.push_back(take_topic(capsa));
    // Must come before the node set is moved into its part.
    out.nodes.sample.merge(capsa.nodes.sample);
    parts->push_back(NodePart{std::to_string(i), std::move(capsa.nodes)});
  }
  out.value = list_value(std::move(values));
  out.nodes.parts = std::move(parts);
  return out;
}

SampledValue eval_subcontext(const Adapter& source, NodeId node, const Query& query, EvalEnv env) {
  // Outlives the query run, which may use it through the reference below.
  JoinState fresh;
  JoinState& state = env.join != nullptr ? *env.join : fresh;
  return fold_query_result(evaluate_query_in_scope(query, source, node, state, env.scope));
}

}  // namespace nilvo
