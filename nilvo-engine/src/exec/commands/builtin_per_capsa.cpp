#include "nilvo-engine/src/exec/commands/builtin_per_capsa.hpp"

#include "nilvo-engine/src/exec/operand/node_operands.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

// The capsa's values for this call: its topic in, the built-in's answer out.
// The scope borrows the capsa and ends before the caller moves it.
std::vector<Value> call_for_capsa(const Call& call, bool per_capsa_call, const Capsa& capsa, const StageEnv& env) {
  const Value null_topic;
  const Value& topic = capsa.topic ? *capsa.topic : null_topic;
  if (!per_capsa_call) return call_builtin(call, topic, *env.source);

  OperandScope scope = capsa_scope(capsa, 0, env);
  // An argument reads no position: "$ord" in it is Null.
  scope.ordinal.reset();
  Call own{call.name, evaluate_operand_arguments(call.args, *env.source, capsa.anchor,
                                                 capsa_eval_env(capsa, scope, env))};
  return call_builtin(own, topic, *env.source);
}

}  // namespace

Context apply_builtin_per_capsa(const Call& call, Context context, const StageEnv& env) {
  Context out;
  if (context.empty()) return out;
  const bool per_capsa_call = call.has_expression_argument();
  out.reserve(context.size());

  for (Capsa& capsa : context) {
    std::vector<Value> values = call_for_capsa(call, per_capsa_call, capsa, env);
    if (values.empty()) continue;

    // The template: everything but the topic, the piped members and the parts.
    Capsa model;
    model.registers = std::move(capsa.registers);
    model.nodes.sample = std::move(capsa.nodes.sample);
    model.nodes.parts = std::make_shared<const std::vector<NodePart>>();
    model.captures = std::move(capsa.captures);
    model.named_captures = std::move(capsa.named_captures);
    model.marks = std::move(capsa.marks);
    model.bound = std::move(capsa.bound);
    model.edges = std::move(capsa.edges);
    model.anchor = capsa.anchor;
    capsa = Capsa();  // its topic, parts and members go now, not with the context

    const std::size_t last = values.size() - 1;
    for (std::size_t i = 0; i < last; ++i) {
      out.push_back(model);
      out.back().topic = std::move(values[i]);
    }
    model.topic = std::move(values[last]);
    out.push_back(std::move(model));
  }
  return out;
}

}  // namespace nilvo
