#include "nilvo-engine/src/exec/operand/node_operands.hpp"

#include "nilvo-engine/src/exec/commands/value_records.hpp"
#include "nilvo-engine/src/exec/operand/frame_guards.hpp"
#include "nilvo-engine/src/exec/operand/operand_first.hpp"
#include "nilvo-engine/src/exec/path_operand_nodes.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"

#include <cstdint>
#include <utility>
#include <variant>

namespace nilvo {

std::vector<NodeId> walk_operand_path(const Adapter& source, NodeId current, std::span<const Step> steps,
                                      const Anchor& anchor, EvalEnv env) {
  std::vector<NodeId> nodes;
  {
    const FrameTopicHold topic(env.scope != nullptr ? env.scope->topic : nullptr);
    path_operand_nodes(source, anchor, current, env, steps, nodes);
  }
  return distinct_nodes(std::move(nodes));
}

ContextOperandNodes context_operand_nodes(const Adapter& source, NodeId current, const ExprContext& context,
                                          EvalEnv env) {
  const std::span<const BoundNode> bound =
      env.bound.empty() && env.scope != nullptr ? env.scope->bound_nodes : env.bound;
  ContextOperandNodes out;
  NodeId start = current;
  if (context.level) {
    // Compared as signed first: a negative position lies before the list, and
    // must not wrap into a huge index.
    if (*context.level < 0) return out;
    const std::uint64_t level = static_cast<std::uint64_t>(*context.level);
    const std::uint64_t index = level == 0 ? 0 : level - 1;
    if (index >= bound.size()) return out;
    if (!bound[index].present) {
      out.unset_entry = true;
      return out;
    }
    start = bound[index].node;
  }
  if (context.steps.empty()) {
    out.nodes.push_back(start);
    return out;
  }
  const OperandScope* scope = env.scope;
  const OperandScope* walk_scope = scope == nullptr ? nullptr : scope->is_capsa_scope ? scope : scope->outer;
  const EvalEnv walk_env{env.join, bound, walk_scope};
  out.nodes = walk_step_to_nodes(context.steps, source, start, walk_env,
                                 scope != nullptr ? scope->marks : std::span<const Mark>{},
                                 scope != nullptr ? scope->registers : std::span<const Register>{});
  return out;
}

std::vector<NodeId> eval_operand_nodes(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env) {
  // An `outer` chain is followed in a loop: a hand-built tree may nest it
  // deeper than any recursion should go.
  const Expr* expr = &operand;
  while (expr->kind() == ExprKind::Outer) {
    const auto& outer = std::get<ExprOuter>(expr->node);
    if (env.scope == nullptr || env.scope->outer == nullptr || !outer.operand) return {};
    const OperandScope* scope = env.scope->outer;
    if (scope->is_capsa_scope) current = scope->node;
    env.scope = scope;
    expr = outer.operand.get();
  }
  switch (expr->kind()) {
    case ExprKind::Path: {
      const Branch& branch = std::get<ExprPath>(expr->node).branch;
      return walk_operand_path(source, current, branch.steps, branch.anchor, env);
    }
    case ExprKind::Context:
      return context_operand_nodes(source, current, std::get<ExprContext>(expr->node), env).nodes;
    default:
      return {};
  }
}

std::vector<CommandArg> evaluate_operand_arguments(std::span<const CommandArg> arguments, const Adapter& source,
                                                   NodeId current, EvalEnv env) {
  const EvalEnv unbound{env.join, {}, env.scope};
  std::vector<CommandArg> out;
  out.reserve(arguments.size());
  for (const CommandArg& argument : arguments) {
    if (const auto* expression = std::get_if<ExpressionArg>(&argument.node)) {
      out.push_back(CommandArg{LiteralArg{eval_operand_first(source, current, expression->expr, unbound)}});
    } else {
      out.push_back(argument.clone());
    }
  }
  return out;
}

}  // namespace nilvo
