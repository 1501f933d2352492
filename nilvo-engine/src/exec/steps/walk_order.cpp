#include "nilvo-engine/src/exec/steps/walk_order.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/node_test.hpp"

#include <string>
#include <unordered_set>
#include <utility>

namespace nilvo {

namespace {

std::string cycle_message(NodeId node, NodeId parent) {
  const std::string id = std::to_string(node);
  if (node == parent) {
    return "node " + id + " is listed among its own children; the walk does not descend into it again";
  }
  return "node " + id + " is listed among the children of its own descendant " + std::to_string(parent) +
         "; the walk does not descend into it again";
}

}  // namespace

void push_children_reversed(std::vector<NodeId>& stack, std::vector<NodeId> children) {
  stack.insert(stack.end(), children.rbegin(), children.rend());
}

void push_children_with_depth(std::vector<DepthPair>& stack, std::vector<NodeId> children, std::uint64_t depth) {
  // A depth this large cannot be reached by a walk held in memory; saturate anyway.
  const std::uint64_t child_depth = depth == UINT64_MAX ? depth : depth + 1;
  stack.reserve(stack.size() + children.size());
  for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, child_depth});
}

void collect_descendants_with_depth(const Adapter& source, NodeId start, const PlainStep& step,
                                    std::vector<DepthPair>& out) {
  // `chain[d]` is the ancestor at depth d of the node being taken (the start at
  // 0); `on_chain` holds the same nodes for the cycle test. An entry taken at
  // depth d was pushed by the node then at chain[d - 1], and every node taken
  // since lay below that one, so trimming the chain to d leaves its ancestors.
  std::vector<NodeId> chain{start};
  std::unordered_set<NodeId, KeyedWordHash> on_chain{start};
  bool cycle_reported = false;

  std::vector<DepthPair> stack;
  push_children_with_depth(stack, source.children(start), 0);
  while (!stack.empty()) {
    const DepthPair entry = stack.back();
    stack.pop_back();
    while (chain.size() > entry.depth) {
      on_chain.erase(chain.back());
      chain.pop_back();
    }
    if (on_chain.contains(entry.node)) {
      if (!cycle_reported) {
        cycle_reported = true;
        record_source_error(cycle_message(entry.node, chain.back()));
      }
      continue;
    }
    std::vector<NodeId> children = source.children(entry.node);
    if (node_passes_step_test(source, entry.node, step, children)) out.push_back(entry);
    chain.push_back(entry.node);
    on_chain.insert(entry.node);
    push_children_with_depth(stack, std::move(children), entry.depth);
  }
}

std::vector<NodeId> descendant_walk(const Adapter& source, NodeId start, const PlainStep& step) {
  std::vector<DepthPair> pairs;
  collect_descendants_with_depth(source, start, step, pairs);
  std::vector<NodeId> nodes;
  nodes.reserve(pairs.size());
  for (const DepthPair& pair : pairs) nodes.push_back(pair.node);
  return nodes;
}

}  // namespace nilvo
