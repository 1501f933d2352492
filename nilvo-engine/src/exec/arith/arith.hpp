#pragma once

// Value arithmetic: the seven operators of an `arith` operand over two values.
// Scalars combine by the scalar rules (numbers, instants and durations,
// quantities); a pairing without a rule is Null, never an error, and integer
// overflow turns into the Float result instead of wrapping. Lists, records and
// tables, and the matrix product "x", are not built yet: they are refused with
// a "not yet supported" message rather than answered differently.

#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <expected>
#include <string>

namespace nilvo {

// The operator's value, or the message the caller records (one Null in its
// place). `units` reads the unit words of quantity and duration texts.
std::expected<Value, std::string> apply_arithmetic(ArithOp op, const Value& left, const Value& right,
                                                   const UnitResolver& units);

// The scalar rules alone; never fails.
Value apply_scalar_arithmetic(ArithOp op, const Value& left, const Value& right, const UnitResolver& units);

}  // namespace nilvo
