#include "nilvo-engine/src/exec/commands/topic_stages.hpp"

#include "nilvo-engine/src/exec/operand/eval_operand.hpp"
#include "nilvo-engine/src/exec/operand/eval_predicate.hpp"
#include "nilvo-engine/src/exec/operand/eval_subcontext.hpp"
#include "nilvo-engine/src/exec/operand/frame_guards.hpp"
#include "nilvo-engine/src/exec/operand/predicate_captures.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/join_search.hpp"
#include "nilvo-engine/src/stdlib/table_append.hpp"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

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

}  // namespace nilvo
