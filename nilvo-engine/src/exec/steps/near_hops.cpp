/*
 * Walks one hop along the parent, adjacent-sibling, ancestor or sibling-run axes and appends the
 * surviving nodes to the caller's list. Each hop gathers candidates that pass the node test, then
 * applies the hop's parts to them. The ancestor and sibling runs also carry a distance per
 * candidate, and the reach filter uses it last, on what the parts left.
 */
#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-engine/src/exec/memo/memo.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace nilvo {

namespace {

// The hop's parts over its candidates, each tested with the edge its axis gives.
template <class T>
void apply_near_parts(std::vector<T>& list, const StepCandidateTest& test, const PlainStep& hop) {
  // Without parts every candidate stays, and the list is left untouched.
  if (hop.predicates.empty() || list.empty()) return;
  apply_step_parts(list, hop.predicates, test);
}

}  // namespace

void near_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
              std::span<const Register> registers, std::vector<NodeId>& out) {
  std::vector<NodeId> candidates = near_step_candidates(source, node, hop);
  apply_near_parts(candidates, step_candidate_test(source, node, hop, env, marks, registers), hop);
  out.insert(out.end(), candidates.begin(), candidates.end());
}

void ancestor_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
                  std::span<const Register> registers, std::vector<NodeId>& out) {
  // `pairs` refers to the list inside `scratch`, so `scratch` has to live until the reach filter
  // has read the pairs.
  ScratchList<DepthPair> scratch;
  std::vector<DepthPair>& pairs = scratch.get();
  AncestorMap below;
  climb_ancestors(source, node, hop, below, pairs);
  StepCandidateTest test = step_candidate_test(source, node, hop, env, marks, registers);
  // The test points at the local map that the climb filled, so this must be set before the parts
  // run and the test must not outlive this call.
  test.ancestors = &below;
  apply_near_parts(pairs, test, hop);
  filter_by_reach(pairs, hop.axis.reach, out);
}

void sibling_run_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env,
                     std::span<const Mark> marks, std::span<const Register> registers, std::vector<NodeId>& out) {
  const std::optional<NodeId> up = source.parent(node);
  if (!up) return;
  const ChildListHandle siblings = cached_children(source, *up);
  // A node listed twice is placed at its first occurrence; one its parent does not list has no run
  // at all.
  const std::optional<std::size_t> at = siblings->first_position(node);
  if (!at) return;

  ScratchList<DepthPair> scratch;
  std::vector<DepthPair>& pairs = scratch.get();
  // Both runs in document order: "<<" ends with the adjacent sibling.
  const bool following = hop.axis.kind == AxisKind::FollowingSiblings;
  const std::size_t begin = following ? *at + 1 : 0;
  const std::size_t end = following ? siblings->size() : *at;
  for (std::size_t i = begin; i < end; ++i) {
    const NodeId sibling = (*siblings)[i];
    if (!node_passes_step_test(source, sibling, hop)) continue;
    // Distance counts places in the full child list, including siblings the node test refused.
    // With children a, b, c, d and the node at c (position 2), the preceding run gives a 2 and b
    // 1, the following run gives d 1.
    const std::uint64_t distance = following ? i - *at : *at - i;
    pairs.push_back(DepthPair{sibling, distance});
  }
  apply_near_parts(pairs, step_candidate_test(source, node, hop, env, marks, registers), hop);
  // Reach comes after the parts: if they drop the sibling at distance 1, a Question reach keeps
  // the one at 2.
  filter_by_reach(pairs, hop.axis.reach, out);
}

}  // namespace nilvo
