#pragma once

// A source for the driver tests: its root records the configured source
// errors and notices and counts how often it is asked; its estimator answers
// one fixed node range and counts its calls.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/plan/plan.hpp"

#include <optional>
#include <string>
#include <vector>

namespace nilvo::testing {

class DriverSource : public Adapter {
 public:
  NodeId root_id = 7;
  std::vector<std::string> errors;   // recorded in this order on every root call
  std::vector<std::string> notices;  // likewise
  std::optional<StepEstimate> estimate;
  mutable int root_calls = 0;
  mutable int estimate_calls = 0;
  mutable std::vector<std::vector<std::string>> estimate_scopes;
  mutable std::vector<ChildStep> estimate_steps;

  NodeId root() const override {
    ++root_calls;
    for (const std::string& e : errors) record_source_error(e);
    for (const std::string& n : notices) note_notice(n);
    return root_id;
  }

  std::vector<NodeId> children(NodeId) const override { return {}; }
  std::optional<std::string> name(NodeId) const override { return std::nullopt; }
  std::optional<NodeId> parent(NodeId) const override { return std::nullopt; }

  std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep& step) const override {
    ++estimate_calls;
    estimate_steps.push_back(step);
    estimate_scopes.emplace_back(path.begin(), path.end());
    return estimate;
  }
};

inline StepEstimate exactly(std::uint64_t nodes) {
  StepEstimate e;
  e.nodes = {nodes, nodes};
  e.exactness = Exactness::exact;
  return e;
}

}  // namespace nilvo::testing
