#include "nilvo-engine/src/exec/steps/downward_hops.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/candidate_filters.hpp"
#include "nilvo-engine/src/exec/steps/candidate_tests.hpp"
#include "nilvo-engine/src/exec/steps/hop_pushdown.hpp"
#include "nilvo-engine/src/exec/steps/hop_scratch.hpp"
#include "nilvo-engine/src/exec/steps/node_test.hpp"
#include "nilvo-engine/src/exec/steps/reach_filter.hpp"
#include "nilvo-engine/src/exec/steps/step_parts.hpp"
#include "nilvo-engine/src/exec/steps/walk_order.hpp"

#include <optional>
#include <string>
#include <utility>

namespace nilvo {

namespace {

// The hop's predicates and positions in written order, less the first when the
// source applied it. Each candidate is tested with the edge its axis gives it,
// from `node`, the node the hop was given.
template <class T>
void apply_hop_parts(std::vector<T>& list, const Adapter& source, NodeId node, const PlainStep& hop, bool first_applied,
                     EvalEnv env, std::span<const Mark> marks, std::span<const Register> registers) {
  std::span<const StepFilter> parts(hop.predicates);
  if (first_applied) parts = parts.subspan(1);
  if (parts.empty() || list.empty()) return;
  apply_step_parts(list, parts, step_candidate_test(source, node, hop, env, marks, registers));
}

}  // namespace

void child_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
               std::span<const Register> registers, std::vector<NodeId>& out) {
  // The host answers every question below; the edge the predicates see still
  // starts at `node`.
  const NodeId host = source.child_host(node);
  const std::string* literal = literal_step_name(hop);
  ScratchList<NodeId> scratch;
  std::vector<NodeId>& candidates = scratch.get();
  bool first_applied = false;

  ChildStep request;
  std::optional<StepAnswer> answer;
  if (read_fast_paths()) {
    request = fast_path_request(hop, false);
    answer = source.step_fast_path(host, request);
  }
  if (answer) {
    for (const DepthPair& hit : answer->hits) candidates.push_back(hit.node);
    // A source answering a literal name has matched it; any other test is ours.
    if (literal != nullptr) {
      retain_child_candidates(source, hop, candidates);
    } else {
      retain_named_child_candidates(source, hop, candidates);
    }
    first_applied = first_condition_applied(request, *answer);
  } else if (literal != nullptr) {
    candidates = source.children_named(host, *literal);
    retain_child_candidates(source, hop, candidates);
  } else {
    candidates = source.children(host);
    retain_named_child_candidates(source, hop, candidates);
  }

  apply_hop_parts(candidates, source, node, hop, first_applied, env, marks, registers);
  out.insert(out.end(), candidates.begin(), candidates.end());
}

void descendant_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
                    std::span<const Register> registers, std::vector<NodeId>& out) {
  ScratchList<DepthPair> scratch;
  std::vector<DepthPair>& pairs = scratch.get();
  bool first_applied = false;
  bool answered = false;

  // Only a literal name is worth a source's index; the walk answers the rest.
  // The node itself is asked, not its child host.
  if (literal_step_name(hop) != nullptr && read_fast_paths()) {
    const ChildStep request = fast_path_request(hop, true);
    if (std::optional<StepAnswer> answer = source.step_fast_path(node, request)) {
      // An empty answer is an answer: the walk is not tried behind it.
      answered = true;
      pairs.insert(pairs.end(), answer->hits.begin(), answer->hits.end());
      retain_child_candidates(source, hop, pairs);
      first_applied = first_condition_applied(request, *answer);
    }
  }
  if (!answered) collect_descendants_with_depth(source, node, hop, pairs);

  // Positions count pairs; the reach then picks among the survivors.
  apply_hop_parts(pairs, source, node, hop, first_applied, env, marks, registers);
  filter_by_reach(pairs, hop.axis.reach, out);
}

void whole_arbor_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
                     std::span<const Register> registers, std::vector<NodeId>& out) {
  ScratchList<DepthPair> scratch;
  std::vector<DepthPair>& pairs = scratch.get();

  if (node_passes_step_test(source, node, hop)) pairs.push_back(DepthPair{node, 0});
  collect_descendants_with_depth(source, node, hop, pairs);
  // Not checked against the tree: a node met both ways is a candidate twice.
  for (NodeId other : source.non_tree_nodes()) {
    if (node_passes_step_test(source, other, hop)) pairs.push_back(DepthPair{other, 0});
  }

  apply_hop_parts(pairs, source, node, hop, false, env, marks, registers);
  filter_by_reach(pairs, Reach::None, out);
}

}  // namespace nilvo
