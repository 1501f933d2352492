#include "nilvo-engine/src/exec/commands/stages.hpp"

#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace nilvo {

Context nav_stage(Context context, const NavStage& stage, const StageEnv& env) {
  const Branch& branch = stage.branch;
  const Projection* projection = branch.projection ? &*branch.projection : nullptr;
  Context reached;
  for (const Capsa& capsa : context) {
    // The start and the steps see the capsa, but no position.
    OperandScope scope = capsa_scope(capsa, 0, env);
    scope.ordinal = std::nullopt;
    const EvalEnv eval = capsa_eval_env(capsa, scope, env);
    for (NodeId from : resolve_anchor(*env.source, branch.anchor, capsa.anchor, eval, capsa.marks)) {
      std::vector<StepPath> paths = walk_step(branch.steps, *env.source, from, eval, capsa.marks, capsa.registers);
      for (StepPath& path : paths) {
        reached.push_back(capsa_of_step_path(std::move(path), projection, *env.source, capsa.captures,
                                             capsa.named_captures, capsa.bound));
      }
    }
  }
  context.clear();
  return merge_duplicate_capsae(std::move(reached));
}

}  // namespace nilvo
