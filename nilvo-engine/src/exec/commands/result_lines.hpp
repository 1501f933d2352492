#pragma once

// The text lines of a value result, one per value.

#include "nilvo-base/src/value/value.hpp"

#include <string>
#include <vector>

namespace nilvo {

// Each value's text form, in order; the values are released as they convert.
std::vector<std::string> lines_of_values(std::vector<Value> values);

}  // namespace nilvo
