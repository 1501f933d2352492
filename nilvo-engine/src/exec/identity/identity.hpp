#pragma once

// Node identity: where a reference that leaves the document lands. A target
// text (an absolute address, or a path taken from the node's own position) is
// resolved against the sources the run knows by name, and answers a node, no
// node, or a notice that says why the reference cannot be followed.
//
// Not built yet: every target is refused with the run's source error
// "not yet supported: references that leave the document (node identity)" and
// answers no node.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace nilvo {

struct TargetOutcome {
  enum class Kind : std::uint8_t { none = 0, node = 1, notice = 2 };
  Kind kind = Kind::none;
  NodeId node = 0;     // with `node`
  std::string notice;  // with `notice`: for the run's notices
};

TargetOutcome resolve_external_target(const Adapter& source, std::string_view target, NodeId node);

}  // namespace nilvo
