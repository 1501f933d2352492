#pragma once

// The two argument values of a paired measure ("kappa(::gold, ::guess)",
// "corr(::x, ::y)") for one capsa of the context.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <optional>
#include <utility>

namespace nilvo {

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

}  // namespace nilvo
