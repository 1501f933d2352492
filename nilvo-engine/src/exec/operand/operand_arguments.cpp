#include "nilvo-engine/src/exec/operand/operand.hpp"

#include <variant>

namespace nilvo {

std::vector<const Expr*> operand_arguments(std::span<const CommandArg> arguments) {
  std::vector<const Expr*> out;
  for (const CommandArg& argument : arguments)
    if (const auto* expression = std::get_if<ExpressionArg>(&argument.node)) out.push_back(&expression->expr);
  return out;
}

}  // namespace nilvo
