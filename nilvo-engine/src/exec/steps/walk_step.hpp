#pragma once

// A path walked from one context node: marks, hops, quantified groups and
// pushes, in order, over a frontier of partial paths that is de-duplicated after
// every element.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <span>
#include <vector>

namespace nilvo {

// One answer of the walk.
struct StepPath {
  std::vector<Register> registers;  // in push order; the walk merges their samples
  std::vector<Mark> marks;          // one per mark element passed
  NodeId node = 0;
  std::vector<PathEdge> edges;      // the distinct arrivals of the last hop or group
};

// The distinct ways the path can end, in frontier order; empty when it leads nowhere.
std::vector<StepPath> walk_step(std::span<const Step> elements, const Adapter& source, NodeId start, EvalEnv env,
                                std::span<const Mark> marks, std::span<const Register> registers);

// The walk reduced to the nodes it reaches, once each, in first-reached order.
std::vector<NodeId> walk_step_to_nodes(std::span<const Step> elements, const Adapter& source, NodeId start, EvalEnv env,
                                       std::span<const Mark> marks, std::span<const Register> registers);

}  // namespace nilvo
