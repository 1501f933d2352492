#pragma once

// What `+|` does to a topic: the shape of the left side decides what may be
// appended to it.

#include "nilvo-base/src/value/value.hpp"

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

// The new value, or the refusal message (without the stage's "+|: ").
using AppendResult = std::expected<Value, std::string>;

// The refusal of an append, with its message.
inline std::unexpected<std::string> append_refusal(std::string message) { return std::unexpected(std::move(message)); }

// `+|` (`overwrite` false) or `+|!` with the values the right-hand side
// yielded. A list takes each right value as an item, a list's items one level
// deep; a record takes the fields of right records, a name already there only
// under `overwrite` (it keeps its place); anything else is refused. The left
// side is taken by value: a list or table held once is changed in its own
// storage, a shared one is copied first. A refusal discards the whole append.
AppendResult append_shape_rules(Value left, std::vector<Value> right, bool overwrite);

}  // namespace nilvo
