#pragma once

// The text built-ins: case, trimming, character classes, counts, segmentation,
// padding, normalisation, stemming and substitution, one capsa at a time.

#include "nilvo-engine/src/stdlib/builtin_call.hpp"

namespace nilvo {

// Answers none for a name that is not a text built-in.
BuiltinResult text_builtin(const BuiltinCall& call);

}  // namespace nilvo
