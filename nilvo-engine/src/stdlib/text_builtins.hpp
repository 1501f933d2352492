#pragma once

// The text built-ins: case, trimming, character classes, counts, segmentation,
// padding, normalisation, stemming and substitution, one capsa at a time.

#include "nilvo-engine/src/stdlib/call_builtin.hpp"

#include <span>

namespace nilvo {

// The text handlers' bodies, all of plain values.
std::span<const BuiltinBinding> text_bindings() noexcept;

// Answers none for a name whose row is not a text built-in's.
BuiltinResult text_builtin(const BuiltinCall& call);

}  // namespace nilvo
