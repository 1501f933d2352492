#include "nilvo-engine/src/exec/commands/shell_default_stages.hpp"

#include "nilvo-engine/src/exec/commands/capsa_model.hpp"
#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-engine/src/exec/operand/frame_guards.hpp"
#include "nilvo-engine/src/exec/operand/operand_first.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace nilvo {

namespace {

// The first argument's value: a literal as written, an expression's first
// value (Null for none); none for any other kind or without an argument.
std::optional<Value> first_argument(const Call& call, const Capsa& capsa, const EvalEnv& eval,
                                    const StageEnv& env) {
  if (call.args.empty()) return std::nullopt;
  const CommandArg& first = call.args.front();
  if (const auto* literal = std::get_if<LiteralArg>(&first.node)) return literal->value;
  if (const auto* expression = std::get_if<ExpressionArg>(&first.node)) {
    return eval_operand_first(*env.source, capsa.anchor, expression->expr, eval);
  }
  return std::nullopt;
}

}  // namespace

Context shell_stage(const Call& call, Context context, const StageEnv& env) {
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    std::optional<std::string> command;
    NodeSample read;
    {
      ScratchHold collector;
      if (!call.args.empty()) {
        command.emplace();
        if (std::optional<Value> value = first_argument(call, capsa, eval, env)) display_value(*value, *command);
      }
      read = collector.take();
    }
    std::optional<Value> output;
    if (command && !command->empty()) {
      output = run_sh_builtin(*command, capsa.topic ? &*capsa.topic : nullptr);
    }
    NodeSet nodes = copy_node_list(capsa.nodes);
    nodes.sample.merge(read);
    capsa.nodes = std::move(nodes);
    capsa.topic = output ? std::move(*output) : Value();
    return true;
  });
  return context;
}

Context default_stage(const Call& call, Context context, const StageEnv& env) {
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    if (capsa.topic && !capsa.topic->is_null()) {
      capsa.nodes = copy_node_list(capsa.nodes);
      return true;
    }
    Value value;
    NodeSample read;
    {
      ScratchHold collector;
      if (std::optional<Value> given = first_argument(call, capsa, eval, env)) value = std::move(*given);
      read = collector.take();
    }
    capsa.nodes = node_set_of_sample(std::move(read));
    capsa.topic = std::move(value);
    return true;
  });
  return context;
}

}  // namespace nilvo
