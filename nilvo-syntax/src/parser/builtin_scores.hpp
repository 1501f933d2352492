#pragma once

// Two steps of the built-in library: the `mi` collocation score and the text
// fallback of `duration`.

#include <cstdint>
#include <optional>

#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-base/src/value/value.hpp"

namespace nilvo {

// With `selector` 1: log2(N * f(xy) / (f(x) * f(y))) as a Float, Null for counts
// that are not positive, a joint count above either count, or a non-finite score.
// Any other selector gives `fallback` unchanged.
Value mutual_information_score(std::int64_t selector, Value fallback, double fxy, double fx, double fy, double n);

// The first reading when it gave one; else a Text argument read as a number and
// a time unit through `duration_unit_reader(units)`, `units` being the run's unit
// reader; else none.
std::optional<Duration> duration_fallback(const std::optional<Duration>& first, const Value& argument,
                                          const UnitResolver& units);

}  // namespace nilvo
