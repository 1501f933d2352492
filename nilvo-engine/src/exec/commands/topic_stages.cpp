#include "nilvo-engine/src/exec/commands/stages.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- topic stages

namespace {

// A register filed by a push: its nodes share the part list of the capsa's new nodes.
Register pushed_register(const Capsa& capsa, const std::optional<std::string>& name, const NodeSet& nodes,
                         const Value& value) {
  return Register{nodes, name, value, capsa.anchor, current_stage_ordinal()};
}

}  // namespace

Context filter_stage(Context context, const FilterStage& stage, const StageEnv& env) {
  const Predicate& condition = stage.predicate;
  const Predicate* const conditions[] = {&condition};
  std::vector<BoundNode> assignment;
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    // The capsa's bound nodes decide how the condition is tried, not its topic.
    bool holds = false;
    if (!capsa.bound.empty()) {
      holds = eval_predicate(*env.source, capsa.anchor, condition, eval);
    } else {
      EvalEnv unbound = eval;
      unbound.bound = {};
      assignment.clear();
      holds = filter_step_candidates(*env.source, capsa.anchor, std::span<const Predicate* const>(conditions),
                                     unbound, assignment);
    }
    if (!holds) return false;
    if (std::optional<RegexCaptures> groups = predicate_captures(*env.source, capsa.anchor, condition, eval)) {
      capsa.captures = std::move(groups->numbered);
      capsa.named_captures = std::move(groups->named);
    }
    return true;
  });
  return context;
}

Context expression_push_stage(Context context, const ExprPushStage& stage, const StageEnv& env) {
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    Value value;
    NodeSet touched;
    {
      ScratchHold collector;
      value = eval_operand_to_value(*env.source, capsa.anchor, stage.expr, eval);
      touched.sample = collector.take();
    }
    // Only what the expression touched: the earlier nodes are replaced, not merged.
    capsa.registers.push_back(pushed_register(capsa, stage.name, touched, value));
    capsa.nodes = std::move(touched);
    capsa.topic = std::move(value);
    return true;
  });
  return context;
}

Context subcontext_stage(Context context, const SubcontextStage& stage, const StageEnv& env) {
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    SampledValue result;
    if (stage.query) result = eval_subcontext(*env.source, capsa.anchor, *stage.query, eval);
    capsa.registers.push_back(pushed_register(capsa, stage.name, result.nodes, result.value));
    capsa.nodes = std::move(result.nodes);
    capsa.topic = std::move(result.value);
    return true;
  });
  return context;
}

Context list_append_stage(Context context, const AppendFieldsStage& stage, const StageEnv& env) {
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    std::vector<AppendItem> items;
    items.reserve(stage.fields.size());
    for (const NamedExpr& field : stage.fields) {
      items.push_back(AppendItem{field.name, eval_operand_to_value(*env.source, capsa.anchor, field.value, eval)});
    }
    // Taken out only now: the items read the topic through the scope.
    Value left = capsa.topic ? std::move(*capsa.topic) : Value();
    capsa.topic.reset();
    AppendResult appended = table_append(std::move(left), std::move(items), stage.overwrite);
    if (appended) {
      capsa.topic = std::move(*appended);
    } else {
      record_source_error("+|: " + appended.error());
      capsa.topic = Value();
    }
    return true;
  });
  return context;
}

// ---------------------------------------------------------------- expression streams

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
    capsa.topic = fold_operand_values(std::move(result.values));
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
