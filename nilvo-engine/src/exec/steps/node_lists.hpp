#pragma once

// The nodes a step reached, each once, in the order they were first reached.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/walk_step.hpp"

#include <functional>
#include <span>
#include <unordered_set>
#include <vector>

namespace nilvo {

// Keyed afresh by every set made, so no input can aim at its buckets.
using NodeIdSet = std::unordered_set<NodeId, KeyedWordHash>;

// Drops every node already in `seen` and inserts the others, in place: the first
// occurrence stays and the kept nodes keep their order. A set carried across
// lists drops what an earlier list already gave.
void retain_unseen_node_ids(std::vector<NodeId>& nodes, NodeIdSet& seen);

// The reached node of every result, in walk order.
std::vector<NodeId> step_results_to_nodes(std::span<const StepPath> results);

// Runs one step walk and gives the nodes it reached, once each, in first-reached order.
using StepWalk = std::function<std::vector<StepPath>()>;
std::vector<NodeId> walk_step_to_nodes(const StepWalk& walk);

}  // namespace nilvo
