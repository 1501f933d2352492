/*
 * Turns the results of a step walk into a plain node list: the walk runs once, its end nodes are
 * copied out in order and repeats are then removed.
 */
#include "nilvo-engine/src/exec/steps/node_lists.hpp"

#include "nilvo-engine/src/exec/capsa/capsa.hpp"

#include <cstddef>
#include <utility>

namespace nilvo {

void retain_unseen_node_ids(std::vector<NodeId>& nodes, NodeIdSet& seen) {
  std::size_t write = 0;
  for (std::size_t read = 0; read < nodes.size(); ++read) {
    // `write` never passes `read`, so no unread entry is overwritten; 4, 7, 4 with an empty set
    // becomes 4, 7.
    if (seen.insert(nodes[read]).second) nodes[write++] = nodes[read];
  }
  nodes.resize(write);
}

std::vector<NodeId> step_results_to_nodes(std::span<const StepPath> results) {
  std::vector<NodeId> nodes;
  nodes.reserve(results.size());
  for (const StepPath& result : results) nodes.push_back(result.node);
  return nodes;
}

std::vector<NodeId> walk_step_to_nodes(const StepWalk& walk) {
  std::vector<NodeId> nodes = step_results_to_nodes(walk());
  return distinct_nodes(std::move(nodes));
}

}  // namespace nilvo
