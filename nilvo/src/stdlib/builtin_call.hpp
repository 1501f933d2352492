#pragma once

// What a per-capsa built-in gets, and the three readers of its operands. A
// family of built-ins answers none for a name that is not its own, so the
// dispatcher can ask the families in turn.

#include "nilvo/src/adapter/adapter.hpp"
#include "nilvo/src/parser/ast.hpp"
#include "nilvo/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct BuiltinCall {
  const Call& call;
  const Value& topic;
  const std::string& topic_text;  // the topic's display text, "" for Null
  const Adapter& source;          // the run's literal and unit reader
};

using BuiltinResult = std::optional<std::vector<Value>>;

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
