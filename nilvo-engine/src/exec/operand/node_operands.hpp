#pragma once

// Operands read as nodes rather than values, and command arguments read as
// values: what a path, outer or context operand stands for, and the argument
// list of a command inside an operand.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/operand/eval_env.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <span>
#include <vector>

namespace nilvo {

// The distinct nodes the path reaches, in first-reached order over all its
// start nodes (`path_operand_nodes`). While it walks, the scope's topic lies
// on top of the frame's topic stack, for the topic operands met on the way
// whose own scope has none; without a topic the stack is not touched.
std::vector<NodeId> walk_operand_path(const Adapter& source, NodeId current, std::span<const Step> steps,
                                      const Anchor& anchor, EvalEnv env);

// What a `context` operand ("$$N", "$*", with optional steps) starts from and
// reaches. The bound nodes are the call's, else the scope's; "$$0" reads as
// "$$1". A position past the list, a negative one among them, gives no nodes;
// an unset entry gives no nodes and sets `unset_entry`. Without steps the
// start node alone, which the source is not asked about.
struct ContextOperandNodes {
  bool unset_entry = false;
  std::vector<NodeId> nodes;
};
ContextOperandNodes context_operand_nodes(const Adapter& source, NodeId current, const ExprContext& context,
                                          EvalEnv env);

// The distinct nodes of a `path`, `outer` or `context` operand; every other
// kind gives none. An `outer` without an outer scope gives none; with one, its
// inner operand is read at the outer scope's node when that scope has one.
std::vector<NodeId> eval_operand_nodes(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env);

// A new list, the same length and order: an expression argument becomes a
// literal argument holding the expression's first value (Null when it yields
// none), evaluated without bound nodes; every other argument is copied.
std::vector<CommandArg> evaluate_operand_arguments(std::span<const CommandArg> arguments, const Adapter& source,
                                                   NodeId current, EvalEnv env);

}  // namespace nilvo
