#include "nilvo-engine/src/exec/commands/stages.hpp"

#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/serialize/serialize.hpp"
#include "nilvo-engine/src/exec/tabula/tabula.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- built-ins per capsa

namespace {

// The call with its expression arguments evaluated in the capsa's own scope.
// The scope borrows the capsa and ends before the caller moves it.
Call call_at_capsa(const Call& call, const Capsa& capsa, const StageEnv& env) {
  OperandScope scope = capsa_scope(capsa, 0, env);
  // An argument reads no position: "$ord" in it is Null.
  scope.ordinal.reset();
  return Call{call.name, evaluate_operand_arguments(call.args, *env.source, capsa.anchor,
                                                    capsa_eval_env(capsa, scope, env))};
}

// The capsa's values for this call: its topic in, the built-in's answer out.
std::vector<Value> call_for_capsa(const Call& call, bool per_capsa_call, const Capsa& capsa, const StageEnv& env) {
  const Value null_topic;
  const Value& topic = capsa.topic ? *capsa.topic : null_topic;
  if (!per_capsa_call) return call_builtin(call, topic, *env.source);
  return call_builtin(call_at_capsa(call, capsa, env), topic, *env.source);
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

    spawn_capsae_from_values(capsa, std::move(values), out);
  }
  return out;
}

// ---------------------------------------------------------------- table reading

namespace {

Value read_node_table(const Adapter& source, NodeId node) {
  std::expected<TableData, std::string> table = read_tabula(source, node);
  if (table) return table_value(std::move(*table));
  record_source_error("#: " + table.error());
  return Value();
}

// The built-in's first answer for the topic. Expression arguments are read in
// the capsa's own scope, before its topic is taken out.
Value read_topic_table(const Call& call, bool per_capsa_call, Capsa& capsa, const StageEnv& env) {
  std::optional<Call> own;
  if (per_capsa_call) own = call_at_capsa(call, capsa, env);
  const Value topic = std::move(*capsa.topic);
  capsa.topic.reset();
  std::vector<Value> answers = call_builtin(own ? *own : call, topic, *env.source);
  return answers.empty() ? Value() : std::move(answers.front());
}

}  // namespace

Context table_reading_stage(const Call& call, Context context, const StageEnv& env) {
  const bool per_capsa_call = call.has_expression_argument();
  for (Capsa& capsa : context) {
    Value answer = capsa.topic ? read_topic_table(call, per_capsa_call, capsa, env)
                               : read_node_table(*env.source, capsa.anchor);
    capsa.nodes = node_set_of_node(capsa.anchor, current_stage_ordinal());
    capsa.topic = std::move(answer);
  }
  return context;
}

// ---------------------------------------------------------------- renderers

namespace {

// The one transform of the text renderers: each capsa's topic becomes the text
// written for it (from its topic, else from its node) and its nodes what it
// came from, as it was before (a node capsa: its node alone; a value capsa: its
// own sample and parts). Every text counts against the run's output.
template <class TextOf>
Context render_each(std::string_view name, Context context, TextOf text_of) {
  for (Capsa& capsa : context) {
    std::string text = text_of(capsa);
    if (!claim_run_output(text.size())) {
      record_source_error(run_output_refusal(name));
      return {};
    }
    capsa.nodes = context_entry_of_capsa(capsa);
    capsa.topic = Value::text(std::move(text));
  }
  return context;
}

}  // namespace

Context document_render_stage(const Call& call, Context context, const StageEnv& env) {
  const std::optional<RenderKind> kind = parse_render_kind(call.name);
  // Only the four document names are routed here.
  if (!kind) throw std::logic_error("command names are valid render names");
  const Adapter& source = *env.source;
  return render_each(call.name, std::move(context),
                     [&](const Capsa& capsa) { return render_capsa_text(source, capsa, *kind); });
}

Context json_stage(const Call& call, Context context, const StageEnv& env) {
  const Adapter& source = *env.source;
  return render_each(call.name, std::move(context), [&](const Capsa& capsa) {
    return capsa.topic ? value_to_json(*capsa.topic) : serialize_node_json(source, capsa.anchor);
  });
}

Context tulm_stage(const Call& call, Context context, const StageEnv& env) {
  const Adapter& source = *env.source;
  return render_each(call.name, std::move(context), [&](const Capsa& capsa) {
    // The topic is read in place: a deep record is never copied.
    std::optional<Value> node_value;
    const Value& value = capsa.topic ? *capsa.topic : node_value.emplace(serialize_node_value(source, capsa.anchor));
    // A value the writer refuses renders as the refusal; the run goes on.
    std::expected<std::string, std::string> text = values_to_tulm_text(std::span<const Value>(&value, 1));
    return text ? std::move(*text) : std::move(text.error());
  });
}

Context xml_stage(const Call& call, Context context, const StageEnv& env) {
  const Adapter& source = *env.source;
  return render_each(call.name, std::move(context), [&](const Capsa& capsa) {
    return capsa.topic ? render_value_as_xml(*capsa.topic, "item") : render_node_xml(source, capsa.anchor);
  });
}

Context link_stage(const Call&, Context context, const StageEnv& env) {
  const std::uint32_t command = current_stage_ordinal();
  for (Capsa& capsa : context) {
    // Read from the node whatever the topic: the old topic and nodes go.
    std::optional<Value> link = env.source->property(capsa.anchor, "link");
    capsa.nodes = node_set_of_node(capsa.anchor, command);
    capsa.topic = link ? std::move(*link) : Value();
  }
  return context;
}

// ---------------------------------------------------------------- keyed and aggregate operands

std::size_t key_argument_count(std::span<const CommandArg> args) {
  std::size_t key_count = 0;
  for (const CommandArg& arg : args) {
    if (std::holds_alternative<ExpressionArg>(arg.node)) ++key_count;
  }
  return key_count;
}

std::vector<Value> capsa_keys(const Adapter& source, std::span<const CommandArg> args, const StageEnv& env,
                              const Capsa& capsa, std::size_t position, std::size_t key_count) {
  std::vector<Value> keys;
  keys.reserve(key_count);
  // The scope borrows the capsa's lists; it ends before the capsa moves.
  const OperandScope scope = capsa_scope(capsa, static_cast<std::int64_t>(position) + 1, env);
  const EvalEnv eval = capsa_eval_env(capsa, scope, env);
  for (const CommandArg& arg : args) {
    if (const auto* expression = std::get_if<ExpressionArg>(&arg.node)) {
      keys.push_back(eval_operand_first(source, capsa.anchor, expression->expr, eval));
    }
  }
  return keys;
}

std::vector<KeyRow> capsa_key_values(const Adapter& source, std::span<const CommandArg> args, const StageEnv& env,
                                     Context context) {
  const std::size_t key_count = key_argument_count(args);
  std::vector<KeyRow> rows;
  rows.reserve(context.size());
  for (std::size_t i = 0; i < context.size(); ++i) {
    std::vector<Value> keys = capsa_keys(source, args, env, context[i], i, key_count);
    rows.push_back(KeyRow{std::move(context[i]), std::move(keys)});
  }
  return rows;
}

Call jaccard_operands(const Call& call, const std::vector<Capsa>& context, const StageEnv& env) {
  if (context.empty()) return call.clone();
  Call rewritten;
  rewritten.name = call.name;
  rewritten.args.reserve(call.args.size());
  const Capsa& first = context.front();
  const OperandScope scope = capsa_scope(first, 1, env);
  const EvalEnv eval = capsa_eval_env(first, scope, env);
  for (const CommandArg& arg : call.args) {
    const auto* expression = std::get_if<ExpressionArg>(&arg.node);
    if (expression == nullptr) {
      rewritten.args.push_back(arg.clone());
      continue;
    }
    std::vector<Value> values = eval_operand(*env.source, first.anchor, expression->expr, eval);
    // One value stands for itself; none or several make the set as a List.
    Value value = values.size() == 1 ? std::move(values.front()) : list_value(std::move(values));
    rewritten.args.push_back(CommandArg{LiteralArg{std::move(value)}});
  }
  return rewritten;
}

}  // namespace nilvo
