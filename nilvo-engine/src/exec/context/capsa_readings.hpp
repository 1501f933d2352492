#pragma once

// A capsa of the context read as a value, a number or a line, and the two
// argument values a paired measure ("kappa(::gold, ::guess)", "corr(::x, ::y)")
// reads of one capsa.
//
// A capsa reads as its topic when it holds one (a present Null stays Null),
// else as the label of the node it stands at. A number is what that value
// reads as: an Integer, a Float, a Quantity's magnitude, a Text that reads as
// a number; anything else reads as none. A paired measure evaluates both its
// expressions at the capsa's node in the capsa's own scope (its lists, its
// members, "$ord" = its position + 1), each on a fresh copy of that scope, and
// stops at the first Null. The lists answered hold one entry per capsa, in
// order.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

// A capsa as a value, a number or a line.

// A copy of the topic (a present Null stays Null); without one the anchor's
// label as Text, Null when the node has none.
Value capsa_value(const Capsa& capsa, const Adapter& source);

// One entry per capsa, in order: the number the capsa value reads as (numbers,
// numeric texts, a quantity's magnitude), none for everything else.
std::vector<std::optional<double>> capsa_numbers(std::span<const Capsa> capsae, const Adapter& source);

// One line per capsa, in order, as `value_line_text` writes the capsa value.
std::vector<std::string> capsa_lines(std::span<const Capsa> capsae, const Adapter& source);

// The arguments of a paired measure.

// Both expressions' first values at the capsa's node, in the capsa's scope
// (its lists, its members, "$ord" = position + 1). None when the first is
// Null, without evaluating the second, or when the second is Null.
std::optional<std::pair<Value, Value>> argument_pair_of_capsa(const Expr& first, const Expr& second,
                                                              const StageEnv& env, std::size_t position,
                                                              const Capsa& capsa);

// The same pair read as numbers: an Integer, a Float, a Quantity's magnitude,
// a Text that reads as a number. Any other value gives none.
std::optional<std::pair<double, double>> number_pair_of_capsa(const Expr& first, const Expr& second,
                                                              const StageEnv& env, std::size_t position,
                                                              const Capsa& capsa);

// ---------------------------------------------------------------- timeline records

// Drops every field named exactly "when" or "from" (byte for byte), keeping the
// others in order, so the ones a timeline stage appends are never doubled.
void remove_timeline_fields(Fields& fields);

}  // namespace nilvo
