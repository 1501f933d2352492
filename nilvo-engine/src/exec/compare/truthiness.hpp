#pragma once

// The truth of a value where a condition reads it.

#include "nilvo-base/src/value/value.hpp"

namespace nilvo {

// Null, false, zero, empty texts and collections are false. A library value
// has no truth: it records a source error and counts as false.
bool value_truthy(const Value& v);

}  // namespace nilvo
