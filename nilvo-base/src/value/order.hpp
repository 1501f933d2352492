#pragma once

// The one total order of values, and structural equality.

#include "nilvo-base/src/value/value.hpp"

#include <compare>
#include <optional>
#include <string>
#include <utility>

namespace nilvo {

// Class 0 null, 1 boolean, 2 number, 3 period, 4 text, 5 list, 6 composite.
struct SortKey {
  std::uint8_t cls = 0;
  bool boolean = false;
  double approx = 0;       // class 2
  std::int64_t exact = 0;  // class 2: the integer the number denotes, else 0
  std::int64_t start = 0;  // class 3
  std::uint8_t grain = 0;  // class 3
  std::string text;        // classes 4..6
};

// Key a value once, then compare keys (sorts key each element once).
SortKey value_sort_key(const Value& v, const UnitResolver& resolver);
std::strong_ordering compare_sort_keys(const SortKey& a, const SortKey& b);
std::strong_ordering compare_values(const Value& a, const Value& b, const UnitResolver& resolver);
bool values_equal_key(const SortKey& a, const SortKey& b);

// Structural equality: same variant and payload (Integer 1 is not Float 1.0).
bool values_equal(const Value& a, const Value& b);

// Quantities compared with each other (same canonical unit) or with plain numbers.
std::optional<std::pair<double, double>> quantity_operands(const Value& a, const Value& b,
                                                           const UnitResolver& resolver);

// A quantity as it is, or a text written as a number with a unit; nothing else.
struct QuantityReading {
  std::string unit;
  double magnitude = 0;
};
std::optional<QuantityReading> read_quantity(const Value& v, const UnitResolver& resolver);

}  // namespace nilvo
