#include "nilvo-engine/src/exec/operand/eval_operand.hpp"

#include "nilvo-engine/src/exec/commands/snapshot.hpp"
#include "nilvo-engine/src/exec/operand/eval_predicate.hpp"
#include "nilvo-engine/src/exec/operand/frame_guards.hpp"
#include "nilvo-engine/src/exec/operand/node_operands.hpp"
#include "nilvo-engine/src/exec/operand/operand_streams.hpp"
#include "nilvo-engine/src/exec/register/register.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/projection.hpp"

#include <optional>
#include <span>
#include <string>
#include <utility>

namespace nilvo {

namespace {

// Operands nest through paths, their conditions and anchors, parentheses and
// `outer` back into operands; a hand-built tree is bounded by nothing else.
class OperandDepth {
 public:
  OperandDepth() noexcept { ++depth(); }
  ~OperandDepth() { --depth(); }
  OperandDepth(const OperandDepth&) = delete;
  OperandDepth& operator=(const OperandDepth&) = delete;

  static std::size_t& depth() noexcept {
    thread_local std::size_t current = 0;
    return current;
  }
};

// A kind that fails yields one Null, so the enclosing evaluation goes on; the
// run then ends with the message recorded instead of a quietly wrong result.
std::vector<Value> failed(std::string message) {
  record_source_error(std::move(message));
  return {Value()};
}

// One value per node, in node order, each node noted as read.
std::vector<Value> node_values(const Adapter& source, std::span<const NodeId> nodes,
                               const std::optional<Projection>& projection) {
  std::vector<Value> values;
  values.reserve(nodes.size());
  for (NodeId node : nodes) {
    note_sample_node(node);
    values.push_back(projection ? eval_projection(source, node, *projection) : Value::boolean(true));
  }
  return values;
}

std::vector<Value> eval_path(const Adapter& source, NodeId current, const ExprPath& path, EvalEnv env) {
  const Branch& branch = path.branch;
  const std::vector<NodeId> nodes = walk_operand_path(source, current, branch.steps, branch.anchor, env);
  return node_values(source, nodes, branch.projection);
}

std::vector<Value> eval_context(const Adapter& source, NodeId current, const ExprContext& context, EvalEnv env) {
  const ContextOperandNodes reached = context_operand_nodes(source, current, context, env);
  if (reached.unset_entry) return {Value()};
  return node_values(source, reached.nodes, context.projection);
}

std::vector<Value> eval_parens(const Adapter& source, NodeId current, const ExprParens& parens, EvalEnv env) {
  // The nodes the condition reads say nothing of where the Boolean came from.
  const ScratchHold scratch;
  return {Value::boolean(parens.condition && eval_predicate(source, current, *parens.condition, env))};
}

std::vector<Value> eval_topic(EvalEnv env) {
  const OperandScope* scope = env.scope;
  if (scope != nullptr && scope->topic_sample != nullptr) merge_node_sample(*scope->topic_sample);
  if (scope != nullptr && scope->topic != nullptr) return {*scope->topic};
  // Else the topic of the innermost path walk under way, if any.
  std::optional<Value> walked = current_topic();
  return {walked ? std::move(*walked) : Value()};
}

std::vector<Value> eval_outer(const Adapter& source, NodeId current, const ExprOuter& outer, EvalEnv env) {
  if (env.scope == nullptr || env.scope->outer == nullptr) return {Value()};
  const OperandScope* scope = env.scope->outer;
  if (scope->is_capsa_scope) current = scope->node;
  if (!outer.operand) return {Value()};
  return eval_operand(source, current, *outer.operand, EvalEnv{env.join, env.bound, scope});
}

std::vector<Value> eval_ordinal(EvalEnv env) {
  if (env.scope == nullptr || !env.scope->ordinal) return {Value()};
  return {Value::integer(*env.scope->ordinal)};
}

// "@*": one List over the capsae of the snapshot the stage took; one Null
// when the operand stands outside a stage that took one.
std::vector<Value> eval_capsae(const Adapter& source, const ExprCapsae& capsae, EvalEnv env) {
  if (env.scope == nullptr || env.scope->peers == nullptr) return {Value()};
  return {list_value(capsae_values(source, env.scope->peers->capsae, capsae.projection))};
}

// "@-": one List over the edges the capsa's node was reached by.
std::vector<Value> eval_edges(const Adapter& source, const ExprEdges& edges, EvalEnv env) {
  if (env.scope == nullptr) return {list_value({})};
  return {list_value(edge_values(source, env.scope->edges, edges.projection))};
}

// The named groups of the last match as one Record.
std::vector<Value> eval_captures(EvalEnv env) {
  if (env.scope == nullptr) return {Value::record({})};
  return {Value::record(capture_record_fields(env.scope->named_captures))};
}

// "$.", "$.N", "$.name", "@.", "%.", "%%.": the scope's registers, the
// recalled nodes noted as read.
std::vector<Value> eval_recall(const ExprRecall& recall, EvalEnv env) {
  if (env.scope == nullptr) return {Value()};
  const std::span<const Register> registers = env.scope->registers;
  merge_node_sample(recall_register_nodes(registers, recall.ref).sample);
  return {recall_register_value(registers, recall.ref)};
}

// "@(…)": every item's values, concatenated, as one List.
std::vector<Value> eval_list(const Adapter& source, NodeId current, const ExprList& list, EvalEnv env) {
  return {list_value(list_operand_values(source, current, list.items, env))};
}

}  // namespace

std::vector<Value> eval_operand(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env) {
  if (OperandDepth::depth() >= operand_depth_limit) {
    return failed("operands nest more than " + std::to_string(operand_depth_limit) + " levels deep");
  }
  const OperandDepth depth;
  switch (operand.kind()) {
    case ExprKind::Pattern:
      // Read by the pattern comparison itself, never as values.
      return {};
    case ExprKind::Path:
      return eval_path(source, current, std::get<ExprPath>(operand.node), env);
    case ExprKind::Literal:
      return {std::get<ExprLiteral>(operand.node).value};
    case ExprKind::Parens:
      return eval_parens(source, current, std::get<ExprParens>(operand.node), env);
    case ExprKind::Topic:
    case ExprKind::Seed:
      return eval_topic(env);
    case ExprKind::Outer:
      return eval_outer(source, current, std::get<ExprOuter>(operand.node), env);
    case ExprKind::Context:
      return eval_context(source, current, std::get<ExprContext>(operand.node), env);
    case ExprKind::Ordinal:
      return eval_ordinal(env);
    case ExprKind::List:
      return eval_list(source, current, std::get<ExprList>(operand.node), env);
    case ExprKind::Capsae:
      return eval_capsae(source, std::get<ExprCapsae>(operand.node), env);
    case ExprKind::Edges:
      return eval_edges(source, std::get<ExprEdges>(operand.node), env);
    case ExprKind::Captures:
      return eval_captures(env);
    case ExprKind::Recall:
      return eval_recall(std::get<ExprRecall>(operand.node), env);
    case ExprKind::Now:
      // The run's fixed instant, so every capsa of a run reads the same time.
      return {invocation_instant_value()};
    default:
      return failed("not yet supported: the '" + std::string(kind_word(operand.kind())) + "' operand");
  }
}

Value eval_operand_to_value(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env) {
  std::vector<Value> values = eval_operand(source, current, operand, env);
  if (values.empty()) return Value();
  if (values.size() == 1) return std::move(values.front());
  return list_value(std::move(values));
}

}  // namespace nilvo
