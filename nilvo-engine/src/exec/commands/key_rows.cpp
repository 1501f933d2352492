/*
 * Walks the context once, evaluating the expression arguments against each capsa before moving it
 * into its row, so the rows come out in context order with key lists of equal length.
 */
#include "nilvo-engine/src/exec/commands/key_rows.hpp"

#include "nilvo-engine/src/exec/operand/operand_first.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>

namespace nilvo {

std::vector<KeyRow> capsa_key_values(const Adapter& source, std::span<const CommandArg> args, const StageEnv& env,
                                     Context context) {
  // This count only sizes the reservations; the loop below tests the argument kinds again.
  std::size_t key_count = 0;
  for (const CommandArg& arg : args) {
    if (std::holds_alternative<ExpressionArg>(arg.node)) ++key_count;
  }
  std::vector<KeyRow> rows;
  rows.reserve(context.size());
  for (std::size_t i = 0; i < context.size(); ++i) {
    Capsa& capsa = context[i];
    std::vector<Value> keys;
    keys.reserve(key_count);
    {
      // The scope borrows the capsa's lists; it ends before the capsa moves.
      const OperandScope scope = capsa_scope(capsa, static_cast<std::int64_t>(i) + 1, env);
      const EvalEnv eval = capsa_eval_env(capsa, scope, env);
      for (const CommandArg& arg : args) {
        if (const auto* expression = std::get_if<ExpressionArg>(&arg.node)) {
          // One key is pushed per expression, so arguments (expression, literal, expression) give
          // two keys.
          keys.push_back(eval_operand_first(source, capsa.anchor, expression->expr, eval));
        }
      }
    }
    rows.push_back(KeyRow{std::move(capsa), std::move(keys)});
  }
  return rows;
}

}  // namespace nilvo
