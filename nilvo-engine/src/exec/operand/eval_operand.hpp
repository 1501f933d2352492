#pragma once

// The operand evaluator as its callers see it: an expression evaluated at a node
// in an evaluation environment gives a list of values. Failures are recorded in
// the run frame (the first recorded error wins) and the evaluation returns what
// it has.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/operand/eval_env.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstddef>
#include <vector>

namespace nilvo {

// The operand's values in the order its kind produces them; nothing sorts them
// or drops repeats. A pattern yields none (the pattern comparison reads
// it); a literal its value; a path, per distinct node reached, true or the
// node's projected value; parentheses one Boolean; "$_" (and the seed) the
// scope's topic, else the topic of the innermost path walk under way, else
// Null; "_" its inner operand at the outer scope's node (one Null without an
// outer scope); "$$N" and "$*" as `context_operand_nodes` reads them, an unset
// entry giving one Null; "$ord" the scope's ordinal as an Integer, else Null;
// "@*" one List over the scope's peers (a node capsa's projected value or
// name, a value capsa's topic), Null without peers; "@-" one List over the
// scope's edges; the named captures one Record; "@(…)" one List of every
// item's values. Every node a path or reader reaches is noted in the
// innermost scratch collector. A kind that fails, one not built yet ("not yet
// supported: the '<kind>' operand") or a nesting past `operand_depth_limit`
// records the message as the run's source error and yields one Null.
std::vector<Value> eval_operand(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env);

// Operands inside operands (a path's conditions, an anchor's expression,
// parentheses) nest at most this deep on one thread, well above what the
// parser's own nesting guard lets through.
inline constexpr std::size_t operand_depth_limit = 256;

// One value for the operand, through `eval_operand`: Null when it yields
// none, the value itself when it yields one, a List of them in order when it
// yields several.
Value eval_operand_to_value(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env);

}  // namespace nilvo
