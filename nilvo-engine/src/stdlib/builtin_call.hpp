#pragma once

// What a per-capsa built-in gets, and the three readers of its operands. A
// family of built-ins answers none for a name that is not its own, so the
// dispatcher can ask the families in turn.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <cstring>
#include <string_view>
#include <utility>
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

// The result of a built-in that answers one value.
inline std::vector<Value> one(Value value) {
  std::vector<Value> out;
  out.push_back(std::move(value));
  return out;
}

// A built-in's name against a word of the same length (the caller checked
// it), so the compare is a few word loads against a constant.
template <std::size_t N>
bool is_name(std::string_view name, const char (&word)[N]) noexcept {
  return std::memcmp(name.data(), word, N - 1) == 0;
}

}  // namespace nilvo
