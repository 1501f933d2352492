#pragma once

// The loose equality and order of two single values: texts are read as the
// kind the other side asks for (a period, an instant, a duration, a quantity
// or a number) before they are compared.

#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>

namespace nilvo {

enum class LooseOrder : std::uint8_t { Less = 0, Equal = 1, Greater = 2, Incomparable = 3 };

// The first rule that applies decides: library values (equal only to the same
// object; against anything else the run's source error is recorded), periods
// (equal when they overlap), instants, durations, quantities (same base units,
// or a quantity against a number), numbers (integers exactly, else as floats,
// NaN equal to nothing), then Null, Booleans and texts by content. Lists,
// records and tables are never loosely equal. `units` reads the unit words of
// texts.
bool loose_values_equal(const Value& a, const Value& b, const UnitResolver& units);

// The same rules as an order. Texts order by their bytes; Null, Booleans and
// every pair the rules cannot read are Incomparable.
LooseOrder loose_values_order(const Value& a, const Value& b, const UnitResolver& units);

}  // namespace nilvo
