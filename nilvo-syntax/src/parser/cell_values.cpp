/*
 * Types a cell by trimming once and trying a number before text, so " 3 " gives 3 and " ab " gives
 * "ab".
 */
#include "nilvo-syntax/src/parser/cell_values.hpp"

#include "nilvo-time/src/text/text.hpp"
#include "nilvo-base/src/number/number.hpp"

#include <optional>
#include <string>
#include <utility>

namespace nilvo {

Value read_cell_value(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return Value();
  if (std::optional<Value> number = read_number(trimmed)) return std::move(*number);
  return Value::text(std::string(trimmed));
}

}  // namespace nilvo
