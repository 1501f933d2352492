#pragma once

// The comparison of two values under one comparison operator: what a
// predicate asks of each pair of operand values.

#include "nilvo-engine/src/exec/compare/loose_values.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-base/src/value/value.hpp"

namespace nilvo {

// Lists on either side first: two lists under "=" and "!=" pairwise, a text
// against a list of 64 or more texts through the per-thread set, "!=" against
// a list when no item is loosely equal, every other operator when some item
// satisfies it (nested lists entered in place). Then two single values: "="
// and "!=" by the loose equality, "<" to ">=" by the loose order (Incomparable
// satisfies none), "==" and "!==" by an unanchored search of the right display
// text compiled as a regular expression in the left one (a pattern that does
// not compile makes both false; a Null makes "==" false and "!==" true), "*="
// by containment of the display texts (false with a Null). `units` reads the
// unit words of texts. Records only the library-value error of the loose rules.
bool compare_values_op(const Value& left, CompareOp op, const Value& right, const UnitResolver& units);

}  // namespace nilvo
