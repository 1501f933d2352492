#pragma once

// One element of the pipeline context. For now only the node it stands at
// and, when it holds one, its value; the rest of its record comes with the
// pipeline commands.

#include "nilvo/src/adapter/adapter.hpp"
#include "nilvo/src/value/value.hpp"

#include <optional>

namespace nilvo {

struct Capsa {
  NodeId anchor = 0;            // the node the capsa stands at, also when it holds a value
  std::optional<Value> topic;   // absent: the capsa stands for its node
};

}  // namespace nilvo
