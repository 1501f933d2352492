#pragma once

// A record's written field list evaluated in one capsa's scope: one field per
// keyed entry or expression, one per name of a pairwise field.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/operand/eval_env.hpp"
#include "nilvo-engine/src/exec/operand/eval_subcontext.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <expected>
#include <span>
#include <string>
#include <vector>

namespace nilvo {

// One evaluated field: its name (may be empty) and its value with the nodes
// that produced it (the parts list is always empty here).
struct RecordField {
  std::string name;
  SampledValue value;
};

// The fields in the order they were made, or the first failure of a pairwise
// field. Only a pairwise field refuses a repeated name; the other entries are
// appended whatever their names. Options and spans are skipped. Operands are
// evaluated without bound nodes; their own errors are recorded by the operand
// evaluator and do not fail the list.
std::expected<std::vector<RecordField>, std::string> eval_record_fields(std::span<const CommandArg> entries,
                                                                       const Adapter& source, NodeId current,
                                                                       EvalEnv env);

}  // namespace nilvo
