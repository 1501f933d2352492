#pragma once

// The arguments of "@| jaccard(…)": every expression argument evaluated once,
// in the frame of the context's first capsa, so each capsa is compared with
// one fixed set.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <vector>

namespace nilvo {

// A copy of the call with each expression argument replaced by a literal: the
// single value it gave, else a List of all of them (empty when none). An empty
// context, or a call without expression arguments, gives an unchanged copy.
Call jaccard_operands(const Call& call, const std::vector<Capsa>& context, const StageEnv& env);

}  // namespace nilvo
