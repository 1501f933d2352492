/*
 * Reads the literal operands of a call for built-in bodies and words the refusals. The three
 * readers find the operand by bounds-checked position, accept a literal of the wanted kind, and
 * otherwise record a source error. A refusal does not stop the caller: it still gets an empty
 * optional or the default text, so it cannot tell a refused operand from an absent one by the
 * result alone.
 */
#include "nilvo-engine/src/stdlib/builtin_call.hpp"

#include "nilvo-engine/src/exec/run/context.hpp"

#include <string>
#include <variant>

namespace nilvo {

namespace {

const CommandArg* argument_at(const Call& call, std::size_t position) noexcept {
  return position < call.args.size() ? &call.args[position] : nullptr;
}

void refuse(const Call& call, std::string what, const CommandArg& argument) {
  // A text literal at position 0 of a call named f, read by integer_argument, records "f: argument
  // 1 must be an integer, not text".
  record_source_error(call.name + ": " + std::move(what) + ", not " + std::string(operand_kind_word(argument)));
}

}  // namespace

std::string_view operand_kind_word(const CommandArg& argument) noexcept {
  switch (argument.kind()) {
    case CommandArgKind::Literal: {
      const Value& value = std::get<LiteralArg>(argument.node).value;
      switch (value.tag()) {
        case ValueTag::Boolean: return "a boolean";
        case ValueTag::Integer:
        case ValueTag::Float: return "a number";
        case ValueTag::Text: return "text";
        default: return "a value";
      }
    }
    case CommandArgKind::Expression: return "an expression";
    case CommandArgKind::Span: return "a range";
    case CommandArgKind::Option:
    case CommandArgKind::SegmentOption: return "an option";
    case CommandArgKind::Pairs: return "a pairwise field";
  }
  return "a value";
}

std::optional<std::int64_t> integer_argument(const Call& call, std::size_t position) {
  const CommandArg* argument = argument_at(call, position);
  if (argument == nullptr) return std::nullopt;
  if (const Value* value = literal_of(*argument)) {
    if (value->is_null()) return std::nullopt;
    // Only the Integer tag passes. A literal tagged Float is refused whatever its value, and the
    // message then ends "not a number".
    if (value->tag() == ValueTag::Integer) return value->as_int();
  }
  refuse(call, "argument " + std::to_string(position + 1) + " must be an integer", *argument);
  return std::nullopt;
}

std::string text_argument(const Call& call, std::size_t position, std::string_view default_text) {
  const CommandArg* argument = argument_at(call, position);
  if (argument == nullptr) return std::string(default_text);
  if (const Value* value = literal_of(*argument)) {
    if (value->is_null()) return std::string(default_text);
    if (value->tag() == ValueTag::Text) return value->as_text();
  }
  refuse(call, "argument " + std::to_string(position + 1) + " must be text", *argument);
  return std::string(default_text);
}

std::optional<std::int64_t> digits_argument(const Call& call) {
  const CommandArg* argument = argument_at(call, 0);
  if (argument == nullptr) return std::nullopt;
  // The pointer is tested before the tag because an operand that is no literal yields null here.
  if (const Value* value = literal_of(*argument); value != nullptr && value->tag() == ValueTag::Integer)
    return value->as_int();
  refuse(call, "the digits must be an integer", *argument);
  return std::nullopt;
}

}  // namespace nilvo
