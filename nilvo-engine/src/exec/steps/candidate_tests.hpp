#pragma once

// The test of one run of a step's predicates on one candidate: the edge by which
// the candidate was reached is put in the predicates' scope, then the run holds
// in order under the binding in force, or through the join search when none is.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/steps/hop_edges.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace nilvo {

// A reference of "--": its label, the other end, and whether it is one of the
// context node's outgoing references (else an incoming one).
struct DirectedLink {
  std::string label;
  NodeId node = 0;
  bool outgoing = false;

  friend bool operator==(const DirectedLink&, const DirectedLink&) = default;
};

// A candidate of "<--": the referring node and the property it refers through.
struct ReferringPair {
  NodeId node = 0;
  std::string property;

  friend bool operator==(const ReferringPair&, const ReferringPair&) = default;
};

// Which edge a candidate carries: the step's axis, or the evaluation driver's
// child walk, whose parentless candidates are their own edge's start.
enum class CandidateRole : std::uint8_t { step = 0, child_walk = 1 };

// What the test of one run over one context node holds; all but the two
// property names borrowed from the step.
struct StepCandidateTest {
  const Adapter* source = nullptr;
  NodeId context = 0;
  CandidateRole role = CandidateRole::step;
  AxisKind kind = AxisKind::Children;
  const AncestorMap* ancestors = nullptr;  // "\\": the node below each ancestor
  std::string property;                    // "-->": the property followed; "=>": the left name
  std::string target_property;             // "=>": the right name
  EvalEnv env;                             // `scope` is the enclosing one; `bound` the binding in force
  std::span<const Mark> marks;
  std::span<const Register> registers;
  std::span<const Predicate* const> run;
};

// The test for a step from `context`, with an empty run. For "-->" the
// property is the step's, else the source's `reference_property` of the
// context (empty when it has none; such a step has no candidates).
StepCandidateTest step_candidate_test(const Adapter& source, NodeId context, const PlainStep& step, EvalEnv env,
                                      std::span<const Mark> marks, std::span<const Register> registers);

// The test of the driver's child walk: no marks, registers or binding in force.
StepCandidateTest child_walk_test(const Adapter& source, NodeId context, EvalEnv env);

// The edge a candidate of each form was reached by, as the predicates see it.
// A bare node or a (node, count) pair serves the structural kinds, "-->" and
// "=>"; the labelled forms serve the reference kinds.
PathEdge candidate_edge(const StepCandidateTest& test, NodeId candidate);
PathEdge candidate_edge(const StepCandidateTest& test, const Link& candidate);
PathEdge candidate_edge(const StepCandidateTest& test, const DirectedLink& candidate);
PathEdge candidate_edge(const StepCandidateTest& test, const ReferringPair& candidate);

// The scope the run's predicates see for a candidate reached by `edge`
// (borrowed): no ordinal or node of its own, the test's marks and registers,
// the edge, and the enclosing scope as its outer one.
OperandScope condition_scope(const StepCandidateTest& test, const PathEdge& edge);

// Whether every predicate of the run holds on the node in that scope. With a
// binding in force the run is evaluated in order; otherwise through
// `filter_step_candidates`.
bool condition_run_test(const StepCandidateTest& test, NodeId node, const PathEdge& edge);

// `candidate_edge`, then `condition_run_test` on the candidate's node.
bool test_step_candidate(const StepCandidateTest& test, NodeId candidate);
bool test_step_candidate(const StepCandidateTest& test, const DepthPair& candidate);
bool test_step_candidate(const StepCandidateTest& test, const Link& candidate);
bool test_step_candidate(const StepCandidateTest& test, const DirectedLink& candidate);
bool test_step_candidate(const StepCandidateTest& test, const ReferringPair& candidate);

}  // namespace nilvo
