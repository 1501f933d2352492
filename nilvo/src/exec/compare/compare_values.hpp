#pragma once

// The loose comparison of two values under one comparison operator: what a
// predicate's "=" and "!=" ask of each pair of operand values. Texts read as
// numbers where the other side is a number; lists compare item by item or by
// membership.

#include "nilvo/src/parser/ast.hpp"
#include "nilvo/src/quantity/quantity.hpp"
#include "nilvo/src/value/value.hpp"

namespace nilvo {

// Lists on either side first (pairwise, by membership, or existentially over
// their items, nested lists included), then the loose equality of two single
// values. Operators other than "=" and "!=", and single values that are
// periods, instants, durations or quantities, are not compared yet: they
// record "not yet supported: …" as the run's source error and count as unequal.
// `units` reads the unit words of texts.
bool compare_values_op(const Value& left, CompareOp op, const Value& right, const UnitResolver& units);

// Two library values are equal when they are the same object; a library value
// against anything else records the run's source error and is unequal. Two
// numbers (texts that read as numbers included) compare as integers when both
// are integers, else as floats (NaN equals nothing). Otherwise Null equals Null,
// Booleans and texts by their content, and nothing else is equal: two lists,
// records or tables never are.
bool loose_values_equal(const Value& a, const Value& b, const UnitResolver& units);

}  // namespace nilvo
