#pragma once

// What every stage body is given besides the context, and the one per-capsa
// frame the bodies that evaluate expressions share: the scope is built from the
// capsa where it stands, the body evaluates, and only then is the capsa moved
// to its output slot, so a scope never outlives the lists it borrows.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/operand/eval_env.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace nilvo {

// The dispatcher's pass-through state, handed unchanged to every body and to
// every nested dispatch. Everything is borrowed for the length of the call.
struct StageEnv {
  const Adapter* source = nullptr;
  JoinState* join = nullptr;                  // the query state; null gives each evaluation none
  const ContextSnapshot* snapshot = nullptr;  // the context before the stage; null when not taken
  const OperandScope* outer = nullptr;        // the enclosing scope, inside an expression
};

// The scope of a capsa, borrowing its lists: valid while the capsa is neither
// moved nor has those lists changed. `ordinal` is its 1-based position.
OperandScope capsa_scope(const Capsa& capsa, std::int64_t ordinal, const StageEnv& env);

// The evaluation environment of an operand evaluated in that scope.
EvalEnv capsa_eval_env(const Capsa& capsa, const OperandScope& scope, const StageEnv& env);

// One capsa's turn: evaluate with `eval` (whose scope borrows `capsa`), then
// change `capsa`. Answers false to drop the capsa from the context.
using CapsaBody = std::function<bool(Capsa& capsa, const EvalEnv& eval)>;

// Runs the body on every capsa in order, compacting the kept ones in place; the
// context keeps its storage. An empty context runs nothing.
void map_capsae_in_place(std::vector<Capsa>& context, const StageEnv& env, const CapsaBody& body);

}  // namespace nilvo
