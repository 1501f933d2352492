#include "nilvo-engine/src/exec/path_operand_nodes.hpp"

#include "nilvo-engine/src/exec/steps/steps.hpp"

#include <cstddef>
#include <utility>

namespace nilvo {

void path_operand_nodes(const Adapter& source, const Anchor& anchor, NodeId start, EvalEnv env,
                        std::span<const Step> steps, std::vector<NodeId>& out) {
  const OperandScope empty;
  const OperandScope& scope = env.scope != nullptr ? *env.scope : empty;

  std::vector<NodeId> starts;
  if (anchor.kind == AnchorKind::None && scope.stage_capsae != nullptr && scope.stage_capsa_count > 0) {
    starts.reserve(scope.stage_capsa_count);
    for (std::size_t i = 0; i < scope.stage_capsa_count; ++i) starts.push_back(scope.stage_capsae[i].anchor);
  } else {
    starts = resolve_anchor(source, anchor, start, env, scope.marks);
  }
  if (starts.empty()) return;

  OperandScope down = scope;
  down.stage_capsae = nullptr;
  down.stage_capsa_count = 0;
  const EvalEnv walk_env{env.join, env.bound.empty() ? scope.bound_nodes : env.bound,
                         scope.is_capsa_scope ? &down : scope.outer};
  for (NodeId from : starts) {
    // Each walk gives its nodes once already; repeats across start nodes stay.
    std::vector<NodeId> reached = walk_step_to_nodes(steps, source, from, walk_env, scope.marks, scope.registers);
    out.insert(out.end(), reached.begin(), reached.end());
  }
}

}  // namespace nilvo
