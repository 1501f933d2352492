#pragma once

// The one capped count walk that answers `estimate_step` for the in-memory document
// trees: from the root down a path of names, then a count of the children or of all
// descendants, stopped past the step's node cap and after a fixed visit budget.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/plan/plan.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// The most nodes one walk takes from its stack.
inline constexpr std::uint64_t count_walk_visit_budget = 2'000'000;

// What the walk reads of a tree: its child lists and its node names.
class CountWalkTree {
 public:
  virtual ~CountWalkTree();
  virtual NodeId walk_root() const = 0;
  // Appends the node's children, in order, to `out`.
  virtual void walk_children(NodeId node, std::vector<NodeId>& out) const = 0;
  virtual bool walk_name_is(NodeId node, std::string_view name) const = 0;
};

// None when a path segment selects no child or several.
std::optional<StepEstimate> estimate_tree_step(const CountWalkTree& tree, std::span<const std::string> path,
                                               const ChildStep& step);

}  // namespace nilvo
