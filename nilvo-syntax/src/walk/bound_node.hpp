#pragma once

// One position of a join's assignment. Kept apart from the capsa so that the
// query analyses can take a join tuple without the run headers.

#include <cstdint>

namespace nilvo {

// `$$N` reads entry N-1; an entry without a node is a joined expression that
// has none in this tuple.
struct BoundNode {
  bool present = false;
  std::uint64_t node = 0;  // a NodeId; meaningless when not present

  friend bool operator==(const BoundNode&, const BoundNode&) = default;
};

}  // namespace nilvo
