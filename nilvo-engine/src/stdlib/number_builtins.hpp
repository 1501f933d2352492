#pragma once

// The number and quantity built-ins: reading numbers under a locale, rounding,
// magnitudes, logarithms and powers, great-circle distances and quantities,
// one capsa at a time.

#include "nilvo-engine/src/stdlib/call_builtin.hpp"

#include <span>

namespace nilvo {

// The number handlers' bodies, all of plain values.
std::span<const BuiltinBinding> number_bindings() noexcept;

// Answers none for a name whose row is not a number or quantity built-in's.
BuiltinResult number_builtin(const BuiltinCall& call);

}  // namespace nilvo
