#include "nilvo-engine/src/exec/commands/stages.hpp"

#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/register/register.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- register stages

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
  SampledValue result;
  {
    const Capsa gathered = gather_context(context, *env.source);
    OperandScope scope = capsa_scope(gathered, 0, env);
    scope.ordinal.reset();  // the whole context has no position
    result = eval_value_collecting(*env.source, gathered.anchor, stage.expr, capsa_eval_env(gathered, scope, env));
  }
  const std::uint32_t command = current_stage_ordinal();
  for (Capsa& capsa : context)
    capsa.registers.push_back(Register{result.nodes, stage.name, result.value, capsa.anchor, command});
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

// ---------------------------------------------------------------- record stages

namespace {

std::optional<std::size_t> field_position(const Fields& fields, std::string_view name) noexcept {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name.size() == name.size() && fields[i].name == name) return i;
  return std::nullopt;
}

// The named view of the registers, then the fields merged in, a field taking
// the place of an entry of its name.
RecordAssembly enriched_record(const std::vector<Register>& registers, std::vector<RecordField> items) {
  Fields fields = named_register_fields(registers);
  std::vector<NodePart> parts = named_register_nodes(registers);
  for (RecordField& item : items) {
    if (std::optional<std::size_t> at = field_position(fields, item.name)) {
      fields[*at].value = std::move(item.value.value);
      parts[*at].nodes = std::move(item.value.nodes);
    } else {
      fields.push_back(Field{item.name, std::move(item.value.value)});
      parts.emplace_back(std::move(item.name), std::move(item.value.nodes));
    }
  }
  return RecordAssembly{std::move(fields), node_set_from_parts(std::move(parts))};
}

// Evaluates the items for the capsa; on failure records the message, drops the
// topic to Null and answers nothing.
std::optional<RecordAssembly> capsa_record(Capsa& capsa, std::span<const CommandArg> items, bool enriched,
                                           const EvalEnv& eval, const StageEnv& env) {
  auto fields = eval_record_fields(items, *env.source, capsa.anchor, eval);
  if (!fields) {
    record_source_error(std::move(fields.error()));
    capsa.topic = Value();
    return std::nullopt;
  }
  if (enriched) return enriched_record(capsa.registers, std::move(*fields));
  return command_value_stage(std::move(*fields));
}

}  // namespace

Context record_push_stage(Context context, const RecordPushStage& stage, const StageEnv& env) {
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    std::optional<RecordAssembly> record = capsa_record(capsa, stage.args, stage.enriched, eval, env);
    if (!record) return true;
    Value value = Value::record(std::move(record->fields));
    // The register's nodes share the part list with the capsa's new nodes.
    capsa.registers.push_back(Register{record->nodes, stage.name, value, capsa.anchor, current_stage_ordinal()});
    capsa.nodes = std::move(record->nodes);
    capsa.topic = std::move(value);
    return true;
  });
  return context;
}

namespace {

// Each topic becomes the record of the items (with `enriched`, the register
// view with the items merged in); nothing is filed.
Context record_topic_stage(Context context, std::span<const CommandArg> items, bool enriched, const StageEnv& env) {
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    std::optional<RecordAssembly> record = capsa_record(capsa, items, enriched, eval, env);
    if (!record) return true;
    capsa.nodes = std::move(record->nodes);
    capsa.topic = Value::record(std::move(record->fields));
    return true;
  });
  return context;
}

}  // namespace

Context record_command_stage(Context context, std::span<const CommandArg> items, const StageEnv& env) {
  return record_topic_stage(std::move(context), items, false, env);
}

Context record_with_stage(Context context, const RecordWithStage& stage, const StageEnv& env) {
  return record_topic_stage(std::move(context), stage.args, true, env);
}

Context aggregate_record_stage(Context context, const AggRecordStage& stage, const StageEnv& env) {
  Context gathered;
  gathered.push_back(gather_context(context, *env.source));
  context.clear();
  Capsa& capsa = gathered.front();
  std::optional<RecordAssembly> record;
  {
    OperandScope scope = capsa_scope(capsa, 0, env);
    scope.ordinal.reset();  // the whole context has no position
    record = capsa_record(capsa, stage.args, stage.enriched, capsa_eval_env(capsa, scope, env), env);
  }
  if (record) {
    capsa.nodes = std::move(record->nodes);
    capsa.topic = Value::record(std::move(record->fields));
  }
  return gathered;
}

// ---------------------------------------------------------------- records and the gathered context

RecordAssembly command_value_stage(std::vector<RecordField> items) {
  RecordAssembly assembly;
  std::vector<NodePart> parts;
  assembly.fields.reserve(items.size());
  parts.reserve(items.size());
  for (RecordField& item : items) {
    assembly.fields.push_back(Field{item.name, std::move(item.value.value)});
    parts.emplace_back(std::move(item.name), std::move(item.value.nodes));
  }
  assembly.nodes = node_set_from_parts(std::move(parts));
  return assembly;
}

TopicAndNodes context_as_list(std::span<const Capsa> context, const Adapter& source) {
  List items;
  items.reserve(context.size());
  // The parts "0", "1", ... made in place: a group lists every member, and a
  // list of node sets between would be as large again.
  std::vector<NodePart> parts;
  parts.reserve(context.size());
  for (std::size_t i = 0; i < context.size(); ++i) {
    items.push_back(capsa_value(context[i], source));
    parts.emplace_back(std::to_string(i), context_entry_of_capsa(context[i]));
  }
  return TopicAndNodes{list_value(std::move(items)), node_set_from_parts(std::move(parts))};
}

TopicAndNodes members_as_list(const MemberList& members, const Adapter& source) {
  const std::span<const NodeId> nodes = members.nodes();
  if (nodes.empty()) return context_as_list(members.capsae(), source);
  // What `context_as_list` reads of the capsae they stand for: the value, or
  // the node's name; the node at the walk's command, or at this stage's.
  const std::span<const Value> topics = members.topics();
  const std::uint32_t command = topics.empty() ? current_stage_ordinal() : members.command();
  List items;
  items.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i)
    items.push_back(topics.empty() ? node_label_value(source, nodes[i]) : topics[i]);
  return TopicAndNodes{list_value(std::move(items)),
                       node_set_of_node_positions(std::vector<NodeId>(nodes.begin(), nodes.end()), command)};
}

Capsa gather_context(const Context& context, const Adapter& source) {
  TopicAndNodes list = context_as_list(context, source);
  Capsa gathered = new_capsa(context.empty() ? source.root() : context.front().anchor, std::move(list.topic));
  gathered.nodes = std::move(list.nodes);
  gathered.registers = shared_registers(context);
  return gathered;
}

}  // namespace nilvo
