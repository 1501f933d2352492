/*
 * Follows the path to one start node, counts the children or descendants that pass the step's name
 * test, and turns that count into a range. Descent and count share the `kids` buffer, which is
 * cleared before each `walk_children` because that call appends. How the count ended then decides
 * the range and its exactness.
 */
#include "nilvo-engine/src/adapter/count_walk.hpp"

namespace nilvo {

CountWalkTree::~CountWalkTree() = default;

std::optional<StepEstimate> estimate_tree_step(const CountWalkTree& tree, std::span<const std::string> path,
                                               const ChildStep& step) {
  NodeId at = tree.walk_root();
  std::vector<NodeId> kids;
  for (const std::string& segment : path) {
    kids.clear();
    tree.walk_children(at, kids);
    std::optional<NodeId> only;
    for (NodeId kid : kids) {
      if (!tree.walk_name_is(kid, segment)) continue;
      if (only) return std::nullopt;
      only = kid;
    }
    if (!only) return std::nullopt;
    at = *only;
  }

  auto matches = [&](NodeId node) { return !step.name || tree.walk_name_is(node, *step.name); };
  // Strictly greater: with a cap of 3 the count stops at the fourth match, giving 4 to unbounded.
  auto over_cap = [&](std::uint64_t count) { return step.node_cap && count > *step.node_cap; };

  std::uint64_t count = 0;
  bool stopped = false;
  kids.clear();
  tree.walk_children(at, kids);
  if (!step.descendant) {
    for (NodeId kid : kids) {
      if (!matches(kid)) continue;
      ++count;
      if (over_cap(count)) {
        stopped = true;
        break;
      }
    }
  } else {
    // Depth first from the children; the stack holds what is left to visit.
    std::vector<NodeId> stack(kids.rbegin(), kids.rend());
    std::uint64_t visits = 0;
    while (!stack.empty()) {
      // Tested only while nodes remain, so a tree that uses up the budget exactly still counts as
      // finished.
      if (visits == count_walk_visit_budget) {
        stopped = true;
        break;
      }
      NodeId node = stack.back();
      stack.pop_back();
      ++visits;
      if (matches(node)) {
        ++count;
        if (over_cap(count)) {
          stopped = true;
          break;
        }
      }
      kids.clear();
      tree.walk_children(node, kids);
      // Reversed, so the first child lies on top and is visited next.
      stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
  }

  StepEstimate estimate;
  estimate.cost = CostClass::memory;
  bool further = !step.predicates.empty() || !step.traits.empty();
  if (stopped) {
    estimate.nodes = CountRange{count, unbounded_count};
    estimate.exactness = Exactness::bound;
  } else if (further) {
    // Predicates and traits are not evaluated here: five name matches become 0 to 5.
    estimate.nodes = CountRange{0, count};
    estimate.exactness = Exactness::bound;
  } else {
    estimate.nodes = CountRange{count, count};
    estimate.exactness = Exactness::exact;
  }
  return estimate;
}

}  // namespace nilvo
