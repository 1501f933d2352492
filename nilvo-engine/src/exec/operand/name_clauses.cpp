#include "nilvo-engine/src/exec/operand/services.hpp"

#include "nilvo-engine/src/exec/steps/steps.hpp"

namespace nilvo {

bool clause_set_fails(std::span<const PatternClause> clauses, std::span<const std::string> names) {
  for (const PatternClause& clause : clauses) {
    bool matched = false;
    for (const std::string& name : names) {
      if (name_matches_pattern(clause.pattern, name)) {
        matched = true;
        break;
      }
    }
    if (matched != clause.expected) return true;
  }
  return false;
}

}  // namespace nilvo
