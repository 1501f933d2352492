/*
 * Turns a run of values into a narrower vector: durations, doubles, pointers to kept values, or
 * one flat sequence of cells. Input order is kept throughout. The duration reader is all or
 * nothing, while the number readers and the pointer collectors skip what does not fit. The
 * pointers refer into the caller's span, so they hold only while that storage stays alive and
 * unmoved.
 */
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include <cstddef>

namespace nilvo {

std::optional<std::vector<SecondsNanos>> values_as_durations(std::span<const Value> values) {
  std::vector<SecondsNanos> durations;
  durations.reserve(values.size());
  for (const Value& value : values) {
    std::optional<SecondsNanos> duration = value_as_duration(value);
    // One value that does not read as a duration discards those already collected; an empty span
    // still gives an empty vector, not nullopt.
    if (!duration) return std::nullopt;
    durations.push_back(*duration);
  }
  return durations;
}

std::vector<double> numeric_values(std::span<const Value> values) {
  std::vector<double> numbers;
  numbers.reserve(values.size());
  for (const Value& value : values)
    if (std::optional<double> x = value_as_f64(value)) numbers.push_back(*x);
  return numbers;
}

std::vector<double> present_numbers(std::span<const std::optional<double>> numbers) {
  std::vector<double> present;
  present.reserve(numbers.size());
  for (const std::optional<double>& x : numbers)
    if (x) present.push_back(*x);
  return present;
}

std::vector<const Value*> non_null_values(std::span<const Value> values) {
  std::vector<const Value*> kept;
  kept.reserve(values.size());
  for (const Value& value : values)
    if (!value.is_null()) kept.push_back(&value);
  return kept;
}

std::vector<const Value*> quantity_values(std::span<const Value> values) {
  std::vector<const Value*> kept;
  for (const Value& value : values)
    if (value.is(ValueTag::Quantity)) kept.push_back(&value);
  return kept;
}

std::vector<Value> table_cells_in_row_order(std::span<const std::vector<Value>> rows) {
  // Summed first so that the cells are reserved once: rows of 2 and 3 cells reserve 5. Rows may
  // differ in length.
  std::size_t count = 0;
  for (const std::vector<Value>& row : rows) count += row.size();
  std::vector<Value> cells;
  cells.reserve(count);
  for (const std::vector<Value>& row : rows) cells.insert(cells.end(), row.begin(), row.end());
  return cells;
}

}  // namespace nilvo
