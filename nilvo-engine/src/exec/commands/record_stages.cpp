#include "nilvo-engine/src/exec/commands/record_stages.hpp"

#include "nilvo-engine/src/exec/commands/capsa_model.hpp"
#include "nilvo-engine/src/exec/commands/gather_context.hpp"
#include "nilvo-engine/src/exec/commands/record_assembly.hpp"
#include "nilvo-engine/src/exec/operand/record_fields.hpp"
#include "nilvo-engine/src/exec/register/register.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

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

Context record_command_stage(Context context, std::span<const CommandArg> items, const StageEnv& env) {
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    std::optional<RecordAssembly> record = capsa_record(capsa, items, false, eval, env);
    if (!record) return true;
    capsa.nodes = std::move(record->nodes);
    capsa.topic = Value::record(std::move(record->fields));
    return true;
  });
  return context;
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

}  // namespace nilvo
