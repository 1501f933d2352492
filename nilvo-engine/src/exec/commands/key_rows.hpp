#pragma once

// The keys of a keyed command ("group", "sort_by", "top" and the like): every
// capsa paired with the first value of each expression argument, evaluated
// for that capsa.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <span>
#include <vector>

namespace nilvo {

struct KeyRow {
  Capsa capsa;
  std::vector<Value> keys;  // one per expression argument, in argument order
};

// One row per capsa, in context order, the capsae moved in. Each capsa's keys
// are evaluated in its own scope (topic its value, else its node; "$ord" its
// 1-based position); an expression yielding nothing gives Null. Arguments of
// other kinds give no key.
std::vector<KeyRow> capsa_key_values(const Adapter& source, std::span<const CommandArg> args, const StageEnv& env,
                                     Context context);

}  // namespace nilvo
