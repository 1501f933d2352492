#pragma once

// The evaluation entries the step routines call: one hop of a path, one
// predicate, one operand, one sub-query. Each routine takes them as one bundle
// of callables, so its core can be tested over small stand-ins; the production
// bundle holds the engine's own entries.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/operand/eval_env.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <functional>
#include <span>
#include <vector>

namespace nilvo {

// What a sub-query step yields: its value and the nodes it reached.
struct SubcontextResult {
  Value value;
  NodeSample reached;
};

// Appends the nodes one hop reaches from `node`, filtered by the hop's own tests
// and parts, in order.
using HopEvaluation = std::function<void(const Adapter&, NodeId, const PlainStep&, EvalEnv, std::span<const Mark>,
                                         std::span<const Register>, std::vector<NodeId>&)>;
using PredicateEvaluation = std::function<bool(const Adapter&, NodeId, const Predicate&, EvalEnv)>;
using OperandValues = std::function<std::vector<Value>(const Adapter&, NodeId, const Expr&, EvalEnv)>;
using SubcontextEvaluation = std::function<SubcontextResult(const Adapter&, NodeId, const Query&, EvalEnv)>;

struct StepServices {
  HopEvaluation hop;
  PredicateEvaluation predicate;
  OperandValues operand;
  SubcontextEvaluation subcontext;
};

// `evaluate_hop`, `eval_predicate`, `eval_operand` and `eval_subcontext`.
const StepServices& default_step_services();

}  // namespace nilvo
