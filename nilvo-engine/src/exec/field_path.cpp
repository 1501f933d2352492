#include "nilvo-engine/src/exec/field_path.hpp"

#include <algorithm>
#include <variant>

namespace nilvo {

std::optional<std::vector<std::string>> field_path_of(const Expr& expr) {
  // Down the chain of bases in a loop: the outermost access comes first, so
  // the names are gathered backwards and turned round at the end.
  std::vector<std::string> names;
  const Expr* current = &expr;
  while (const auto* field = std::get_if<ExprField>(&current->node)) {
    if (!field->base) return std::nullopt;
    names.push_back(field->name);
    current = field->base.get();
  }
  if (current->kind() != ExprKind::Topic) return std::nullopt;
  std::reverse(names.begin(), names.end());
  return names;
}

std::optional<std::vector<std::string>> aggregate_field_path_of(const Expr& expr) {
  std::optional<std::vector<std::string>> path = field_path_of(expr);
  if (path && path->empty()) return std::nullopt;
  return path;
}

}  // namespace nilvo
