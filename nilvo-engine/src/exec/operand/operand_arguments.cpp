/*
 * Picks the arguments of one sort, expressions or literal texts, out of a command's argument list,
 * skipping the rest and keeping written order. The expressions come back as pointers into the
 * caller's arguments and are valid only as long as those are.
 */
#include "nilvo-engine/src/exec/operand/operand.hpp"

#include <variant>

namespace nilvo {

std::vector<const Expr*> operand_arguments(std::span<const CommandArg> arguments) {
  std::vector<const Expr*> out;
  for (const CommandArg& argument : arguments)
    if (const auto* expression = std::get_if<ExpressionArg>(&argument.node)) out.push_back(&expression->expr);
  return out;
}

std::vector<std::string> literal_text_arguments(std::span<const CommandArg> arguments) {
  std::vector<std::string> out;
  for (const CommandArg& argument : arguments)
    if (const std::string* text = literal_text_of(argument)) out.push_back(*text);
  return out;
}

// Each view refers to the string literal_text_of points at, without a copy, so it must not outlive
// that string.
std::vector<std::string_view> literal_text_argument_views(std::span<const CommandArg> arguments) {
  std::vector<std::string_view> out;
  for (const CommandArg& argument : arguments)
    if (const std::string* text = literal_text_of(argument)) out.push_back(*text);
  return out;
}

std::optional<std::vector<std::string>> literal_text_arguments_if_any(std::span<const CommandArg> arguments) {
  std::vector<std::string> texts = literal_text_arguments(arguments);
  if (texts.empty()) return std::nullopt;
  return texts;
}

}  // namespace nilvo
