/*
 * Decides whether a node satisfies a step by combining the name test, the trait groups and the
 * childless flag, stopping at the first that fails.
 */
#include "nilvo-engine/src/exec/steps/node_test.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/steps/name_tests.hpp"

namespace nilvo {

bool node_passes_step_filters(const Adapter& source, NodeId node, const PlainStep& step) {
  if (!node_traits_match(source, node, step.traits)) return false;
  return !step.leaf || source.children(node).empty();
}

bool node_passes_step_test(const Adapter& source, NodeId node, const PlainStep& step) {
  return node_name_matches(source, node, step.test) && node_passes_step_filters(source, node, step);
}

// `children` must be this node's own child list; it is taken as given and only its emptiness is
// read, and only for a childless step.
bool node_passes_step_test(const Adapter& source, NodeId node, const PlainStep& step,
                           std::span<const NodeId> children) {
  if (!node_name_matches(source, node, step.test)) return false;
  if (!node_traits_match(source, node, step.traits)) return false;
  return !step.leaf || children.empty();
}

}  // namespace nilvo
