#pragma once

// What an item derived from capsae inherits from them.

#include "nilvo-engine/src/exec/capsa/capsa.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace nilvo {

// The nodes a derived item remembers: for a node capsa the one reference
// (anchor, the running stage's ordinal) with no parts; for a value capsa a
// copy of its own sample, its part list shared.
NodeSet context_entry_of_capsa(const Capsa& capsa);

// Copies of the registers of the first `count` capsae (all of them when
// fewer), capsa by capsa, each capsa's registers in order.
std::vector<Register> collect_captures(std::span<const Capsa> capsae, std::size_t count);

}  // namespace nilvo
