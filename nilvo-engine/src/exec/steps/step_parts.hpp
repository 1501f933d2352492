#pragma once

// A step's parts after its own tests, in written order: a positional part
// selects from the candidates that survived the parts before it; each maximal
// run of predicate parts is one in-place pass of the step candidate test; a
// part of another kind changes nothing. Every filter keeps the order.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/steps/candidate_tests.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace nilvo {

// The zero-based run [begin, end) that a part selects of a list of `length`:
// positions from 1, negative ones from the end (-1 the last), both range bounds
// included and clamped to the list; a range without start starts at the first,
// one whose end is 0 is empty. The whole list for a part that is not positional.
struct PositionWindow {
  std::size_t begin = 0;
  std::size_t end = 0;
};
PositionWindow position_window(std::size_t length, const StepFilter& part);

// The elements in the part's window, in order, in the list's own storage.
std::vector<NodeId> select_by_position(std::vector<NodeId> list, const StepFilter& part);
std::vector<DepthPair> select_by_position(std::vector<DepthPair> list, const StepFilter& part);
std::vector<Link> select_by_position(std::vector<Link> list, const StepFilter& part);
std::vector<DirectedLink> select_by_position(std::vector<DirectedLink> list, const StepFilter& part);
std::vector<ReferringPair> select_by_position(std::vector<ReferringPair> list, const StepFilter& part);

// Keeps the candidates the test (with its run) passes, asked once each in list
// order; a rejected candidate's texts are released when it is rejected.
void retain_step_candidates(std::vector<NodeId>& list, const StepCandidateTest& test);
void retain_step_candidates(std::vector<DepthPair>& list, const StepCandidateTest& test);
// Reference pairs ("->", "<-"), directed triples ("--"), referring pairs ("<--").
void retain_reference_candidates(std::vector<Link>& list, const StepCandidateTest& test);
void retain_reference_candidates(std::vector<DirectedLink>& list, const StepCandidateTest& test);
void retain_reference_candidates(std::vector<ReferringPair>& list, const StepCandidateTest& test);

// The parts applied in written order. `test` is the step's test from its
// context node; each run of predicate parts is set as its run for one pass.
void apply_step_parts(std::vector<NodeId>& list, std::span<const StepFilter> parts, StepCandidateTest test);
void apply_step_parts(std::vector<DepthPair>& list, std::span<const StepFilter> parts, StepCandidateTest test);
void apply_step_parts(std::vector<Link>& list, std::span<const StepFilter> parts, StepCandidateTest test);
void apply_step_parts(std::vector<DirectedLink>& list, std::span<const StepFilter> parts, StepCandidateTest test);
void apply_step_parts(std::vector<ReferringPair>& list, std::span<const StepFilter> parts, StepCandidateTest test);

// A hop's predicates over a node list the caller collected itself: each node
// with the edge "[child]" from its parent (from itself without one) in scope.
std::vector<NodeId> filter_by_hop_predicates(const Adapter& source, std::vector<NodeId> nodes, const PlainStep& hop,
                                             EvalEnv env, std::span<const Mark> marks,
                                             std::span<const Register> registers);

}  // namespace nilvo
