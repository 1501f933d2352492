#pragma once

// The capture groups a condition's pattern comparison gives, which a filter
// keeps in its capsa for "$1", "$2", … and the named readers.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/operand/eval_env.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

struct RegexCaptures {
  std::vector<std::string> numbered;                         // groups 1, 2, … ("" for a group that took no part)
  std::vector<std::pair<std::string, std::string>> named;  // the named groups, in group order

  friend bool operator==(const RegexCaptures&, const RegexCaptures&) = default;
};

// "not" is looked through. Of "or" and "and" both sides are asked, whatever
// decided the condition, and the right side's captures win when it has any.
// A "==" comparison compiles the display text of its right operand's first
// value (Null when it has none); a pattern that compiles, with at least one
// group, gives the groups of its first match in the first left value whose
// display text holds one. Everything else gives none, and nothing is recorded
// here. Operands are evaluated with no bound nodes, whatever `env.bound` holds;
// the nodes they read are dropped.
std::optional<RegexCaptures> predicate_captures(const Adapter& source, NodeId node, const Predicate& predicate,
                                                EvalEnv env);

}  // namespace nilvo
