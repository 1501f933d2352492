#pragma once

// One element of the pipeline context. For now the node it stands at, its
// value when it holds one, and the marks set along its path; the rest of its
// record comes with the pipeline commands.

#include "nilvo/src/adapter/adapter.hpp"
#include "nilvo/src/value/value.hpp"

#include <optional>
#include <string>
#include <vector>

namespace nilvo {

// A named node, filed when a push stage meets a capsa without topic.
struct Mark {
  std::optional<std::string> name;  // unnamed marks count only by position
  NodeId node = 0;

  friend bool operator==(const Mark&, const Mark&) = default;
};

struct Capsa {
  NodeId anchor = 0;            // the node the capsa stands at, also when it holds a value
  std::optional<Value> topic;   // absent: the capsa stands for its node
  std::vector<Mark> marks;      // oldest first
};

}  // namespace nilvo
