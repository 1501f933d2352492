#include "nilvo-engine/src/exec/commands/register_stages.hpp"

#include "nilvo-engine/src/exec/commands/capsa_model.hpp"
#include "nilvo-engine/src/exec/commands/gather_context.hpp"
#include "nilvo-engine/src/exec/operand/eval_operand.hpp"
#include "nilvo-engine/src/exec/operand/frame_guards.hpp"
#include "nilvo-engine/src/exec/register/register.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nilvo {

namespace {

std::string_view fields_push_word(const std::optional<Value>& topic) noexcept {
  if (!topic) return "a node with no topic";
  switch (topic->tag()) {
    case ValueTag::Null: return "a node with no topic";
    case ValueTag::Boolean: return "a boolean";
    case ValueTag::Integer:
    case ValueTag::Float: return "a number";
    case ValueTag::Text: return "text";
    case ValueTag::List: return "a list";
    default: return "a value";
  }
}

}  // namespace

Context push_stage(Context context, const PushStage& stage) {
  const std::uint32_t command = current_stage_ordinal();
  for (Capsa& capsa : context) {
    if (!capsa.topic) {
      capsa.marks.push_back(Mark{stage.name, capsa.anchor});
      continue;
    }
    // A copy of the topic: a shared list or table is copied by whoever changes it later.
    capsa.registers.push_back(Register{capsa.nodes, stage.name, *capsa.topic, capsa.anchor, command});
  }
  return context;
}

Context fields_push_stage(Context context) {
  const std::uint32_t command = current_stage_ordinal();
  for (Capsa& capsa : context) {
    if (!capsa.topic || !capsa.topic->is(ValueTag::Record)) {
      record_source_error("the fields push '| .%' takes a record topic, not " +
                          std::string(fields_push_word(capsa.topic)) +
                          "; a plain '| .' files any topic as one regula");
      continue;
    }
    const Fields& fields = capsa.topic->as_record();
    capsa.registers.reserve(capsa.registers.size() + fields.size());
    for (const Field& field : fields) {
      capsa.registers.push_back(
          Register{part_named(capsa.nodes, field.name), field.name, field.value, capsa.anchor, command});
    }
  }
  return context;
}

Context recall_stage(Context context, const RecallStage& stage) {
  for (Capsa& capsa : context) {
    NodeSet nodes = recall_register_nodes(capsa.registers, stage.ref);
    Value value = recall_register_value(capsa.registers, stage.ref);
    capsa.nodes = std::move(nodes);
    capsa.topic = std::move(value);
  }
  return context;
}

Context agg_push_stage(Context context, const AggPushStage& stage, const StageEnv& env) {
  if (context.empty()) return context;
  Value value;
  NodeSet nodes;
  {
    const Capsa gathered = gather_context(context, *env.source);
    OperandScope scope = capsa_scope(gathered, 0, env);
    scope.ordinal.reset();  // the whole context has no position
    ScratchHold collector;
    value = eval_operand_to_value(*env.source, gathered.anchor, stage.expr, capsa_eval_env(gathered, scope, env));
    nodes.sample = collector.take();
  }
  const std::uint32_t command = current_stage_ordinal();
  for (Capsa& capsa : context) capsa.registers.push_back(Register{nodes, stage.name, value, capsa.anchor, command});
  return context;
}

Context aggregate_recall_stage(Context context, const AggRecallStage& stage, const StageEnv& env) {
  Context gathered;
  gathered.push_back(gather_context(context, *env.source));
  context.clear();
  Capsa& capsa = gathered.front();
  capsa.topic = recall_register_value(capsa.registers, stage.ref);
  capsa.nodes = recall_register_nodes(capsa.registers, stage.ref);
  return gathered;
}

}  // namespace nilvo
