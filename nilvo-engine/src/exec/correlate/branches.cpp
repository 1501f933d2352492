/*
 * Builds the starting context by resolving each branch's anchor to start nodes, walking the
 * branch's steps from each and turning the paths into capsae. Duplicates are merged once at the
 * end, over all branches together, so two branches that reach the same result can meet there.
 */
#include "nilvo-engine/src/exec/correlate/branches.hpp"

#include "nilvo-engine/src/exec/correlate/merge_capsae.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/anchors.hpp"
#include "nilvo-engine/src/exec/steps/projection.hpp"
#include "nilvo-engine/src/exec/steps/walk_step.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

Capsa capsa_of_path(StepPath path, const Branch& branch, const Adapter& source, const OperandScope& scope) {
  std::optional<Value> topic;
  // The topic stays unset without a projection, which is what marks a node capsa; a projected one
  // also has to note its node, since its value alone does not show where it came from.
  if (branch.projection) topic = eval_projection(source, path.node, *branch.projection);
  Capsa capsa = new_capsa(path.node, std::move(topic));
  if (branch.projection) capsa.nodes.sample.note(NodeRef{path.node, current_stage_ordinal()});
  capsa.registers = std::move(path.registers);
  capsa.marks = std::move(path.marks);
  capsa.edges = std::move(path.edges);
  capsa.captures.assign(scope.numbered_captures.begin(), scope.numbered_captures.end());
  capsa.named_captures.assign(scope.named_captures.begin(), scope.named_captures.end());
  return capsa;
}

}  // namespace

Context evaluate_branches(std::span<const Branch> branches, const Adapter& source, NodeId start, JoinState& state,
                          const OperandScope* outer) {
  // Stands in for a missing outer scope so that marks, registers and captures can be read without
  // a null check.
  const OperandScope empty;
  const OperandScope& scope = outer != nullptr ? *outer : empty;
  const EvalEnv anchor_env{&state, {}, &scope};
  // The walk gets the outer pointer as it is, null at top level, unlike the anchor's environment,
  // which points at the empty scope.
  const EvalEnv walk_env{&state, {}, outer};

  Context capsae;
  for (const Branch& branch : branches) {
    for (NodeId from : resolve_anchor(source, branch.anchor, start, anchor_env, scope.marks)) {
      // Each walk's records are used up before the next walk starts.
      std::vector<StepPath> paths = walk_step(branch.steps, source, from, walk_env, scope.marks, scope.registers);
      for (StepPath& path : paths) capsae.push_back(capsa_of_path(std::move(path), branch, source, scope));
    }
  }
  return merge_duplicate_capsae(std::move(capsae));
}

}  // namespace nilvo
