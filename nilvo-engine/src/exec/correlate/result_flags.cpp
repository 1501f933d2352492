/*
 * Predicts from the branches and pipeline alone whether results read as values, folding one flag
 * over the stages and keeping a stack for nested groupings.
 */
#include "nilvo-engine/src/exec/correlate/result_flags.hpp"

#include "nilvo-syntax/src/catalog/builtins.hpp"

#include <algorithm>
#include <vector>

namespace nilvo {

bool result_is_values(const Query& query) {
  bool values = std::any_of(query.branches.begin(), query.branches.end(),
                            [](const Branch& branch) { return branch.projection.has_value(); });
  // Nested groupings unwind in turn: starting from false, the stages group, group, ungroup,
  // ungroup give true, true, true, false.
  std::vector<bool> saved;
  for (const Push& stage : query.pipeline) {
    const PushKind kind = stage.kind();
    if (kind == PushKind::Agg) {
      const std::string& name = stage.call()->name;
      if (name == "group" || name == "window") {
        saved.push_back(values);
        values = true;
        continue;
      }
      if (name == "ungroup") {
        values = !saved.empty() && saved.back();
        if (!saved.empty()) saved.pop_back();
        continue;
      }
      if (!values && !builtin_is_keyed(name)) values = true;
      continue;
    }
    if (kind == PushKind::Nav) {
      // Overwrites the flag either way, so a nav without a projection turns values back into
      // nodes.
      values = std::get<NavStage>(stage.node).branch.projection.has_value();
      continue;
    }
    if (values) continue;
    if (kind != PushKind::Push && kind != PushKind::Select && kind != PushKind::Filter) values = true;
  }
  return values;
}

}  // namespace nilvo
