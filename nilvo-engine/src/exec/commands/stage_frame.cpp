#include "nilvo-engine/src/exec/commands/stage_frame.hpp"

#include <cstddef>
#include <utility>

namespace nilvo {

OperandScope capsa_scope(const Capsa& capsa, std::int64_t ordinal, const StageEnv& env) {
  OperandScope scope;
  scope.ordinal = ordinal;
  scope.is_capsa_scope = true;
  scope.node = capsa.anchor;
  scope.registers = capsa.registers;
  scope.numbered_captures = capsa.captures;
  scope.named_captures = capsa.named_captures;
  scope.marks = capsa.marks;
  scope.bound_nodes = capsa.bound;
  // The context itself is being rewritten in place; peers are read from the
  // snapshot, which the dispatcher takes when the stage reads them.
  scope.stage_capsae = nullptr;
  scope.stage_capsa_count = 0;
  scope.edges = capsa.edges;
  scope.topic = capsa.topic ? &*capsa.topic : nullptr;
  scope.topic_sample = &capsa.nodes.sample;
  scope.peers = env.snapshot;
  scope.outer = env.outer;
  return scope;
}

EvalEnv capsa_eval_env(const Capsa& capsa, const OperandScope& scope, const StageEnv& env) {
  return EvalEnv{env.join, capsa.bound, &scope};
}

void map_capsae_in_place(std::vector<Capsa>& context, const StageEnv& env, const CapsaBody& body) {
  std::size_t kept = 0;
  for (std::size_t taken = 0; taken < context.size(); ++taken) {
    Capsa& capsa = context[taken];
    bool keep = false;
    {
      // The scope borrows the capsa's lists; it ends before the capsa moves.
      const OperandScope scope = capsa_scope(capsa, static_cast<std::int64_t>(taken) + 1, env);
      keep = body(capsa, capsa_eval_env(capsa, scope, env));
    }
    if (!keep) continue;
    if (kept != taken) context[kept] = std::move(capsa);
    ++kept;
  }
  context.erase(context.begin() + static_cast<std::ptrdiff_t>(kept), context.end());
}

}  // namespace nilvo
