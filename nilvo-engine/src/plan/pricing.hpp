#pragma once

// The static price of a query against one source: every path walked step by
// step, the source asked what each step it can place may reach, and one total
// folded from the answers. Nothing is read from the data here.

#include "nilvo-engine/src/plan/step_estimate.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {

class Adapter;
struct Query;

// A source's answer and the total share one record.
using CostEstimate = StepEstimate;

enum class PlanAxis : std::uint8_t { child = 0, descendant = 1, walk = 2 };

// A step's first predicate when it compares one property of the node with a
// literal; `op` indexes "=", "!=", "<", "<=", ">", ">=", "*=".
struct Conjunct {
  std::string name;
  std::uint8_t op = 0;
  Value value;  // never null, never a list
};

struct StepPlan {
  std::optional<CostEstimate> estimate;  // absent: not priced, or the source gave none
  std::vector<Conjunct> conjuncts;       // zero or one
  std::vector<std::string> traits;       // the plain trait words; empty if any test is not plain
  std::optional<std::string> name;       // the literal name
  std::optional<std::vector<std::string>> scope;  // names from the root; absent when unknown
  std::optional<std::vector<bool>> pushdown;      // per conjunct, true when the source applies it
  std::uint64_t predicates = 0;
  PlanAxis axis = PlanAxis::walk;
};

struct PathPlan {
  bool anchored = false;
  std::vector<StepPlan> steps;
};

struct PlanBranch {
  std::vector<PlanBranch> branches;  // the joined queries, in order
  std::vector<PathPlan> paths;
};

using PricedPlan = PlanBranch;

// The budget's node and byte caps, handed to every estimate.
struct PlanCaps {
  std::optional<std::uint64_t> nodes;
  std::optional<std::uint64_t> bytes;
};

// Never fails: what cannot be priced stays without an estimate.
PricedPlan price_plan(const Query& query, const Adapter& source, PlanCaps caps = {});

// The whole plan's estimate, or none when it is unknown.
std::optional<CostEstimate> total_estimate(const PricedPlan& plan);

}  // namespace nilvo
