#pragma once

// What a round of "repeat" compares to see whether the context still changes:
// per capsa its topic, its node and the latest value of each named register.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <vector>

namespace nilvo {

struct SignatureEntry {
  std::optional<Value> topic;
  NodeId node = 0;
  Fields named_registers;  // first-filed order, latest value of each name
};

using ContextSignature = std::vector<SignatureEntry>;

ContextSignature context_signature(const Context& context);

// Same length; per entry the same node, both topics absent or equal values,
// and the same names in the same order with equal values.
bool signatures_equal(const ContextSignature& a, const ContextSignature& b);

}  // namespace nilvo
