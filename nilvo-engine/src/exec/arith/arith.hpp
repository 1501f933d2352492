#pragma once

// Value arithmetic: the seven operators of an `arith` operand over two values.
// Scalars combine by the scalar rules (numbers, instants and durations,
// quantities); a pairing without a rule is Null, never an error, and integer
// overflow turns into the Float result instead of wrapping. Lists, records and
// tables combine coordinate by coordinate or against a scalar; a shape that
// does not fit is an error text. "x" multiplies numeric matrices and vectors.

#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nilvo {

// Containers nested deeper than this are refused rather than recursed into.
inline constexpr std::size_t arith_depth_limit = 256;

// The operator's value, or the message the caller records (one Null in its
// place). `units` reads the unit words of quantity and duration texts.
std::expected<Value, std::string> apply_arithmetic(ArithOp op, const Value& left, const Value& right,
                                                   const UnitResolver& units);

// The scalar rules alone; never fails.
Value apply_scalar_arithmetic(ArithOp op, const Value& left, const Value& right, const UnitResolver& units);

// The instant and duration rules; none when the pair has no temporal rule.
std::optional<Value> apply_temporal_arithmetic(ArithOp op, const Value& left, const Value& right,
                                               const UnitResolver& units);

// An Instant or Duration as it is; a text read as an instant, an ISO duration
// or a number with a time unit, in that order; none otherwise.
std::optional<Value> to_time_value(const Value& value, const UnitResolver& units);

// "a, b, c": the field names in order.
std::string record_field_list(const Fields& fields);

// Advances `it` over one record's fields while each has a namesake in `other`;
// false at the first that has none (the iterator left just past it).
bool field_names_all_present(Fields::const_iterator& it, Fields::const_iterator end, const Fields& other);

// The matrix an operand of "x" stands for: an array table of r rows of
// exactly c numeric cells each.
struct MatrixView {
  const std::vector<std::vector<Value>>* rows = nullptr;
  std::size_t row_count = 0;
  std::size_t column_count = 0;
};
std::optional<MatrixView> numeric_matrix_view(const Value& value);

// Sum of products under the scalar "+" and "*" rules, from Integer 0: an
// integer sum stays Integer until it overflows.
Value dot_product(std::span<const Value> left, std::span<const Value> right, const UnitResolver& units);

// Element results in order; the first error ends it. Two lists pair by
// position as far as the shorter reaches; a list and a value apply the value
// to each element, on the left when `value_first`.
std::expected<List, std::string> elementwise_arithmetic(ArithOp op, const List& left, const List& right,
                                                        const UnitResolver& units);
std::expected<List, std::string> elementwise_arithmetic(ArithOp op, const List& items, const Value& value,
                                                        bool value_first, const UnitResolver& units);

// Row i, column j: the dot product of left row i and right column j.
std::vector<std::vector<Value>> matrix_product_rows(const MatrixView& left, const MatrixView& right,
                                                    const UnitResolver& units);

// Every numeric cell (Integer, Float, Instant, Duration, Quantity) combined
// with the scalar, on the left when `scalar_first`; other cells copied.
std::vector<std::vector<Value>> broadcast_rows(const std::vector<std::vector<Value>>& rows, const Value& scalar,
                                               ArithOp op, bool scalar_first, const UnitResolver& units);

}  // namespace nilvo
