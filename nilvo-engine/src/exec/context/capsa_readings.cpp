#include "nilvo-engine/src/exec/context/capsa_readings.hpp"

#include "nilvo-base/src/value/value.hpp"

#include <utility>

namespace nilvo {

Value capsa_value(const Capsa& capsa, const Adapter& source) {
  if (capsa.topic) return *capsa.topic;
  std::optional<std::string> label = source.name(capsa.anchor);
  return label ? Value::text(std::move(*label)) : Value();
}

std::vector<std::optional<double>> capsa_numbers(std::span<const Capsa> capsae, const Adapter& source) {
  std::vector<std::optional<double>> numbers;
  numbers.reserve(capsae.size());
  for (const Capsa& capsa : capsae) {
    // The topic is read where it lies; only a label is made into a value.
    numbers.push_back(capsa.topic ? value_as_f64(*capsa.topic) : value_as_f64(capsa_value(capsa, source)));
  }
  return numbers;
}

std::vector<std::string> capsa_lines(std::span<const Capsa> capsae, const Adapter& source) {
  std::vector<std::string> lines;
  lines.reserve(capsae.size());
  for (const Capsa& capsa : capsae) {
    if (capsa.topic) {
      lines.push_back(value_line_text(*capsa.topic));
    } else {
      lines.push_back(source.name(capsa.anchor).value_or(std::string()));
    }
  }
  return lines;
}

}  // namespace nilvo
