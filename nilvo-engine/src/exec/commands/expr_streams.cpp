#include "nilvo-engine/src/exec/commands/expr_streams.hpp"

#include "nilvo-engine/src/exec/commands/capsa_model.hpp"
#include "nilvo-engine/src/exec/operand/eval_operand.hpp"
#include "nilvo-engine/src/exec/operand/frame_guards.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// What one evaluation gave: its values in order and the nodes it touched.
struct Evaluated {
  std::vector<Value> values;
  NodeSample touched;
};

Evaluated evaluate_for(const Capsa& capsa, std::int64_t ordinal, const Expr& expr, const StageEnv& env) {
  OperandScope scope = capsa_scope(capsa, ordinal, env);
  // A group's expression sees its members: relative paths start at them.
  if (!capsa.piped.empty()) {
    scope.stage_capsae = capsa.piped.data();
    scope.stage_capsa_count = capsa.piped.size();
  }
  Evaluated out;
  ScratchHold collector;
  out.values = eval_operand(*env.source, capsa.anchor, expr, capsa_eval_env(capsa, scope, env));
  out.touched = collector.take();
  return out;
}

// One output of a fanning-out capsa: its lists and anchor copied, never its old
// topic, nodes or members.
Capsa fanned_copy(const Capsa& from, Value topic, const NodeSample& touched) {
  Capsa copy;
  copy.registers = from.registers;
  copy.nodes = node_set_of_sample(touched);
  copy.captures = from.captures;
  copy.named_captures = from.named_captures;
  copy.marks = from.marks;
  copy.bound = from.bound;
  copy.edges = from.edges;
  copy.topic = std::move(topic);
  copy.anchor = from.anchor;
  return copy;
}

// Null for none, the value for one, a List in order for several.
Value folded(std::vector<Value> values) {
  if (values.empty()) return Value::null();
  if (values.size() == 1) return std::move(values.front());
  return list_value(std::move(values));
}

}  // namespace

Context expr_stage_stream(Context context, const Expr& expr, const StageEnv& env) {
  // A separate output: no scope ever views a capsa that has moved.
  Context out;
  out.reserve(context.size());
  for (std::size_t i = 0; i < context.size(); ++i) {
    Capsa& capsa = context[i];
    Evaluated result = evaluate_for(capsa, static_cast<std::int64_t>(i) + 1, expr, env);
    if (capsa.piped.empty() && result.values.size() > 1) {
      for (Value& value : result.values) out.push_back(fanned_copy(capsa, std::move(value), result.touched));
      continue;
    }
    // One capsa out, moved: a group folds all its values, any other capsa has
    // at most one by now.
    capsa.topic = folded(std::move(result.values));
    capsa.nodes = node_set_of_sample(result.touched);
    out.push_back(std::move(capsa));
  }
  return out;
}

Context ungroup_stream(Context context) {
  Context out;
  out.reserve(context.size());
  for (Capsa& capsa : context) {
    if (capsa.piped.empty()) {
      out.push_back(std::move(capsa));
      continue;
    }
    const std::vector<Register>& inherited = capsa.registers;
    for (Capsa& member : capsa.piped) {
      member.registers.reserve(member.registers.size() + inherited.size());
      member.registers.insert(member.registers.end(), inherited.begin(), inherited.end());
      out.push_back(std::move(member));
    }
  }
  return out;
}

}  // namespace nilvo
