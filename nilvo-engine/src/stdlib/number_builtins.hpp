#pragma once

// The number and quantity built-ins: reading numbers under a locale, rounding,
// magnitudes, logarithms and powers, great-circle distances and quantities,
// one capsa at a time.

#include "nilvo-engine/src/stdlib/builtin_call.hpp"

namespace nilvo {

// Answers none for a name that is not a number or quantity built-in.
BuiltinResult number_builtin(const BuiltinCall& call);

}  // namespace nilvo
