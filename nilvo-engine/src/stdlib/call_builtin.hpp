#pragma once

// The one way into the built-in functions of a call: the per-capsa stream and
// every other caller go through `call_builtin`, so the library behind it can be
// swapped in one place. The call is routed by its catalogue row's handler to
// the one body bound to that handler; the families of bodies (text, numbers,
// table readings) each bind their handlers in a table of their own, and what
// a body gets and how it reads its operands is declared here too.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-syntax/src/catalog/builtins.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// Runs the built-in the call names on the topic; the source serves as the
// literal and unit reader. Expression arguments arrive already replaced by
// literals. Never fails: a refusal is recorded with `record_source_error` and
// the answer is then Null, or the topic unchanged for a name without a
// handler, so the other capsae of the stage still run.
std::vector<Value> call_builtin(const Call& call, const Value& topic, const Adapter& source);

using BuiltinCaller = std::vector<Value> (*)(const Call& call, const Value& topic, const Adapter& source);

// Installs the function behind `call_builtin` and answers the one it replaced.
// For tests: process-wide and not guarded.
BuiltinCaller replace_builtin_caller(BuiltinCaller caller) noexcept;

// ---------------------------------------------------------------- what a body gets

struct BuiltinCall {
  const Call& call;
  const Value& topic;
  const std::string& topic_text;  // the topic's display text, "" for Null and for a body of any topic
  const Adapter& source;          // the run's literal and unit reader
};

using BuiltinResult = std::optional<std::vector<Value>>;
using BuiltinBody = std::vector<Value> (*)(const BuiltinCall& call);

// A handler's body. A body of plain values (`any_topic` false) runs only
// after the dispatcher has refused a table or a library value topic.
struct BuiltinBinding {
  BuiltinHandler handler;
  bool any_topic;
  BuiltinBody body;
};

// The binding of the handler, from whichever family binds it; null for none.
const BuiltinBinding* builtin_binding(BuiltinHandler handler) noexcept;

// The body of the call's row when one of `family` binds its handler; none
// otherwise, so a family answers only for its own rows.
BuiltinResult run_family_body(std::span<const BuiltinBinding> family, const BuiltinCall& call);

// "not yet supported: built-in '{name}'" recorded; the topic passes unchanged.
std::vector<Value> not_yet_supported(const BuiltinCall& call);

// The result of a built-in that answers one value.
inline std::vector<Value> one(Value value) {
  std::vector<Value> out;
  out.push_back(std::move(value));
  return out;
}

// ---------------------------------------------------------------- operand readers

// The word with which refusals name an operand: "a boolean", "a number",
// "text", "a value", "an expression", "a range", "an option", "a pairwise field".
std::string_view operand_kind_word(const CommandArg& argument) noexcept;

// The operand at `position` (from 0) as an integer literal; none when absent or
// a null literal. Any other operand records "{name}: argument {n} must be an
// integer, not {kind}" and gives none.
std::optional<std::int64_t> integer_argument(const Call& call, std::size_t position);

// The text of a text literal; the default when absent or a null literal. Any
// other operand records "{name}: argument {n} must be text, not {kind}".
std::string text_argument(const Call& call, std::size_t position, std::string_view default_text);

// The first operand as an integer literal; none without operands. Anything
// else, a null literal too, records "{name}: the digits must be an integer,
// not {kind}".
std::optional<std::int64_t> digits_argument(const Call& call);

}  // namespace nilvo
