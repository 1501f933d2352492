#pragma once

// The engine's unit resolvers in the form the time readers take.

#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"

namespace nilvo {

// Answers exactly as `resolver` does; `resolver` must outlive the converter.
UnitConverter unit_converter_from(const UnitResolver& resolver);

}  // namespace nilvo
