#include "nilvo/src/exec/correlate/evaluate.hpp"

#include "nilvo/src/exec/correlate/evaluate_in_scope.hpp"
#include "nilvo/src/exec/commands/pipeline.hpp"
#include "nilvo/src/exec/commands/stage_frame.hpp"
#include "nilvo/src/exec/run/context.hpp"
#include "nilvo/src/exec/run/keyed_hash.hpp"
#include "nilvo/src/exec/steps/anchors.hpp"
#include "nilvo/src/exec/steps/projection.hpp"
#include "nilvo/src/exec/steps/walk_step.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace nilvo {

namespace {

// What the driver cannot run yet, named; nullopt when it can.
std::optional<std::string> missing_part(const Query& query) {
  if (!query.correlations.empty()) return std::string("joined expressions ('<=>')");
  return std::nullopt;
}

// The capsae of the branches, in branch, start-node and walk order; a node
// reached again folds into its first capsa, whose value wins and whose sample
// takes the other's.
class BranchCapsae {
 public:
  void add(StepPath path, const std::optional<Projection>& projection, const Adapter& source) {
    if (auto it = position_.find(path.node); it != position_.end()) {
      if (projection) capsae_[it->second].nodes.sample.note(NodeRef{path.node, current_stage_ordinal()});
      return;
    }
    std::optional<Value> topic;
    if (projection) topic = eval_projection(source, path.node, *projection);
    Capsa capsa = new_capsa(path.node, std::move(topic));
    if (projection) capsa.nodes.sample.note(NodeRef{path.node, current_stage_ordinal()});
    capsa.marks = std::move(path.marks);
    capsa.registers = std::move(path.registers);
    position_.emplace(path.node, capsae_.size());
    capsae_.push_back(std::move(capsa));
  }

  std::vector<Capsa> take() { return std::move(capsae_); }

 private:
  std::vector<Capsa> capsae_;
  std::unordered_map<NodeId, std::size_t, KeyedWordHash> position_;
};

}  // namespace

EvalResult evaluate_query_in_scope(const Query& query, const Adapter& source, NodeId start, JoinState& state,
                                   const OperandScope* outer) {
  if (std::optional<std::string> missing = missing_part(query)) {
    // Recorded, not returned: the run then fails with it, so a caller never
    // mistakes the empty context for a real empty result.
    record_source_error("not yet supported: " + *missing);
    return {};
  }
  const OperandScope empty;
  const OperandScope& scope = outer != nullptr ? *outer : empty;
  const EvalEnv anchor_env{&state, {}, &scope};
  const EvalEnv walk_env{&state, {}, outer};

  BranchCapsae capsae;
  for (const Branch& branch : query.branches) {
    const std::vector<NodeId> starts = resolve_anchor(source, branch.anchor, start, anchor_env, scope.marks);
    for (NodeId from : starts) {
      std::vector<StepPath> paths = walk_step(branch.steps, source, from, walk_env, scope.marks, {});
      for (StepPath& path : paths) capsae.add(std::move(path), branch.projection, source);
    }
  }
  EvalResult result;
  result.capsae = capsae.take();
  if (!query.pipeline.empty()) {
    // A nested query's stages keep the number of the stage it runs in.
    const StageEnv stage_env{&source, &state, nullptr, outer};
    result.capsae = run_pipeline(query.pipeline, 0, outer == nullptr, std::move(result.capsae), stage_env);
  }
  result.value_result_flag = std::any_of(query.branches.begin(), query.branches.end(),
                                         [](const Branch& branch) { return branch.projection.has_value(); });
  return result;
}

EvalResult evaluate_query(const Query& query, const Adapter& source, NodeId start, JoinState& state,
                          const std::vector<Capsa>*) {
  return evaluate_query_in_scope(query, source, start, state, nullptr);
}

}  // namespace nilvo
