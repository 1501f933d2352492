#pragma once

// What a run hands back: the nodes it reached, or the values it computed.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <variant>
#include <vector>

namespace nilvo {

struct NodeRows {
  std::vector<NodeId> nodes;
  friend bool operator==(const NodeRows&, const NodeRows&) = default;
};
struct ValueRows {
  std::vector<Value> values;
};

using ResultRows = std::variant<NodeRows, ValueRows>;

// Nodes when the flag is clear and no capsa holds a value (so an empty result
// is nodes unless the flag says values); else each capsa's value, Null for
// one that holds none.
ResultRows rows_from_results(std::vector<Capsa> capsae, bool value_result_flag);

}  // namespace nilvo
