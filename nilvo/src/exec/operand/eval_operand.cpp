#include "nilvo/src/exec/operand/eval_operand.hpp"

#include "nilvo/src/exec/commands/value_records.hpp"
#include "nilvo/src/exec/operand/eval_predicate.hpp"
#include "nilvo/src/exec/run/context.hpp"
#include "nilvo/src/exec/steps/anchors.hpp"
#include "nilvo/src/exec/steps/projection.hpp"
#include "nilvo/src/exec/steps/walk_step.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace nilvo {

namespace {

// Operands nest through paths, their conditions and anchors back into operands.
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

// The walk's topic stays on the frame while the walk runs, also on a throwing way out.
class FrameTopic {
 public:
  explicit FrameTopic(const Value* topic) : pushed_(topic != nullptr) {
    if (pushed_) push_frame_value(*topic);
  }
  ~FrameTopic() {
    if (pushed_) pop_frame_value();
  }
  FrameTopic(const FrameTopic&) = delete;
  FrameTopic& operator=(const FrameTopic&) = delete;

 private:
  bool pushed_;
};

std::span<const Mark> scope_marks(const OperandScope* scope) {
  return scope ? scope->marks : std::span<const Mark>{};
}
std::span<const Register> scope_registers(const OperandScope* scope) {
  return scope ? scope->registers : std::span<const Register>{};
}

// The bound nodes a reader or a walk uses: the call's own, else the scope's.
std::span<const BoundNode> bound_in_force(const EvalEnv& env) {
  if (!env.bound.empty() || env.scope == nullptr) return env.bound;
  return env.scope->bound_nodes;
}

// The scope the operands met in the course of a walk see: the given one when
// it stands for a capsa's node, else the scope it was made from.
const OperandScope* walk_scope(const OperandScope* scope) {
  if (scope == nullptr) return nullptr;
  return scope->is_capsa_scope ? scope : scope->outer;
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

std::vector<NodeId> path_nodes(const Adapter& source, NodeId current, const Branch& branch, EvalEnv env) {
  const OperandScope* scope = env.scope;
  // The walk runs without the stage's capsae: an operand inside it stands at
  // one node, not at every capsa of the stage.
  OperandScope down;
  if (scope != nullptr) {
    down = *scope;
    down.stage_capsae = nullptr;
    down.stage_capsa_count = 0;
  }
  const EvalEnv walk_env{env.join, bound_in_force(env), walk_scope(scope != nullptr ? &down : nullptr)};
  const bool evaluates = !branch.steps.empty() || branch.anchor.kind == AnchorKind::NodeId;
  const FrameTopic topic(evaluates && scope != nullptr ? scope->topic : nullptr);

  std::vector<NodeId> starts;
  if (branch.anchor.kind == AnchorKind::None && scope != nullptr && scope->stage_capsae != nullptr &&
      scope->stage_capsa_count > 0) {
    // A relative path over a stage starts once from each of its capsae.
    starts.reserve(scope->stage_capsa_count);
    for (std::size_t i = 0; i < scope->stage_capsa_count; ++i) starts.push_back(scope->stage_capsae[i].anchor);
  } else {
    starts = resolve_anchor(source, branch.anchor, current, env, scope_marks(scope));
  }
  if (branch.steps.empty()) return distinct_nodes(std::move(starts));

  std::vector<NodeId> nodes;
  for (NodeId start : starts) {
    std::vector<NodeId> reached = walk_step_to_nodes(branch.steps, source, start, walk_env, scope_marks(scope),
                                                     scope_registers(scope));
    nodes.insert(nodes.end(), reached.begin(), reached.end());
  }
  if (starts.size() > 1) nodes = distinct_nodes(std::move(nodes));
  return nodes;
}

std::vector<Value> eval_path(const Adapter& source, NodeId current, const ExprPath& path, EvalEnv env) {
  const std::vector<NodeId> nodes = path_nodes(source, current, path.branch, env);
  return node_values(source, nodes, path.branch.projection);
}

std::vector<Value> eval_context(const Adapter& source, NodeId current, const ExprContext& context, EvalEnv env) {
  const std::span<const BoundNode> bound = bound_in_force(env);
  NodeId start = current;
  if (context.level) {
    // "$$0" reads as "$$1"; the parser writes no negative position.
    if (*context.level < 0) return {};
    const std::uint64_t level = static_cast<std::uint64_t>(*context.level);
    const std::uint64_t index = level == 0 ? 0 : level - 1;
    if (index >= bound.size()) return {};
    if (!bound[index].present) return {Value()};
    start = bound[index].node;
  }
  std::vector<NodeId> nodes;
  if (context.steps.empty()) {
    // The node is not asked whether it exists.
    nodes.push_back(start);
  } else {
    const EvalEnv walk_env{env.join, bound, walk_scope(env.scope)};
    nodes = walk_step_to_nodes(context.steps, source, start, walk_env, scope_marks(env.scope),
                               scope_registers(env.scope));
  }
  return node_values(source, nodes, context.projection);
}

}  // namespace

std::vector<Value> eval_operand(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env) {
  if (OperandDepth::depth() >= operand_depth_limit) {
    record_source_error("operands nest more than " + std::to_string(operand_depth_limit) + " levels deep");
    return {};
  }
  const OperandDepth depth;
  switch (operand.kind()) {
    case ExprKind::Literal:
      return {std::get<ExprLiteral>(operand.node).value};
    case ExprKind::Path:
      return eval_path(source, current, std::get<ExprPath>(operand.node), env);
    case ExprKind::Context:
      return eval_context(source, current, std::get<ExprContext>(operand.node), env);
    case ExprKind::Parens: {
      // The condition keeps the nodes it reads to itself (eval_predicate
      // gathers them apart and drops them).
      const auto& parens = std::get<ExprParens>(operand.node);
      return {Value::boolean(parens.condition && eval_predicate(source, current, *parens.condition, env))};
    }
    default:
      // Recorded, not returned: the caller goes on with no value, and the run
      // then fails with this message instead of a quietly wrong result.
      record_source_error("not yet supported: the '" + std::string(kind_word(operand.kind())) + "' operand");
      return {};
  }
}

Value eval_operand_to_value(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env,
                            const StepServices& services) {
  std::vector<Value> values = services.operand(source, current, operand, env);
  if (values.empty()) return Value();
  if (values.size() == 1) return std::move(values.front());
  return list_value(std::move(values));
}

}  // namespace nilvo
