#include "nilvo-engine/src/exec/commands/result_lines.hpp"

#include "nilvo-base/src/value/value.hpp"

#include <utility>

namespace nilvo {

std::vector<std::string> lines_of_values(std::vector<Value> values) {
  // A fresh vector of texts: the value storage is never reinterpreted as text storage.
  std::vector<std::string> lines;
  lines.reserve(values.size());
  for (Value& v : values) {
    const Value taken = std::move(v);
    lines.push_back(value_to_text(taken));
  }
  return lines;
}

}  // namespace nilvo
