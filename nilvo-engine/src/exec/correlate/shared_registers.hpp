#pragma once

// The registers a whole context agrees on.

#include "nilvo-engine/src/exec/capsa/capsa.hpp"

#include <vector>

namespace nilvo {

// The first capsa's registers that every other capsa also holds under the
// same name (or none) with an equal value, in the first capsa's order, copied.
// Empty for an empty context.
std::vector<Register> shared_registers(const Context& context);

}  // namespace nilvo
