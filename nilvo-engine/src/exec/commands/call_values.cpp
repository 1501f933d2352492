/*
 * Turns a call's arguments into values according to their form: literals are copied, while
 * expressions go to the operand evaluator with the context's node and environment. Collecting runs
 * two passes over the same argument list and returns both results with the nodes noted meanwhile.
 */
#include "nilvo-engine/src/exec/commands/call_values.hpp"

#include "nilvo-engine/src/exec/operand/frame_guards.hpp"
#include "nilvo-engine/src/exec/operand/eval_operand.hpp"

#include <utility>

namespace nilvo {

namespace {

Value evaluate(const Expr& operand, const CallContext& context) {
  return eval_operand_to_value(context.source, context.current, operand, context.env);
}

Value bound_value(const std::optional<std::int64_t>& bound) {
  return bound ? Value::integer(*bound) : Value();
}

}  // namespace

// An absent result means the form carries no value; an expression that yields nothing is a present
// Null and keeps its place among the arguments.
std::optional<Value> command_argument_value(const CommandArg& argument, const CallContext& context) {
  if (const auto* literal = std::get_if<LiteralArg>(&argument.node)) return literal->value;
  if (const auto* expression = std::get_if<ExpressionArg>(&argument.node)) return evaluate(expression->expr, context);
  if (const auto* span = std::get_if<SpanArg>(&argument.node)) {
    // Both places are kept even for an open range: from 2 without an end gives [2, Null].
    return list_value(List{bound_value(span->from), bound_value(span->to)});
  }
  return std::nullopt;
}

std::optional<GivenOption> command_option_entry(const CommandArg& argument, const CallContext& context) {
  const auto* option = std::get_if<SegmentOptionArg>(&argument.node);
  if (option == nullptr) return std::nullopt;
  // The value starts absent, which stays distinct from an operand that evaluates to Null.
  GivenOption entry{option->name, std::nullopt};
  if (option->value) {
    if (const auto* literal = std::get_if<ExprLiteral>(&option->value->node)) {
      entry.value = literal->value;
    } else {
      entry.value = evaluate(*option->value, context);
    }
  }
  return entry;
}

CallValues collect_call_values(const Call& call, const CallContext& context) {
  CallValues out;
  // Set up before the first evaluation and taken after the last, so the sample covers both passes.
  ScratchHold collector;
  for (const CommandArg& argument : call.args) {
    if (std::optional<Value> value = command_argument_value(argument, context)) out.arguments.push_back(std::move(*value));
  }
  // No argument is evaluated twice: the option form is none of the three the first pass accepts.
  for (const CommandArg& argument : call.args) {
    if (std::optional<GivenOption> entry = command_option_entry(argument, context)) out.options.push_back(std::move(*entry));
  }
  out.sample = collector.take();
  return out;
}

}  // namespace nilvo
