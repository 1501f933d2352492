/*
 * Collects a row's column names, stopping at the first item without one, and copies a record's
 * values into header order by a linear search for each name.
 */
#include "nilvo-engine/src/exec/operand/row_rules.hpp"

#include <cstddef>
#include <utility>

namespace nilvo {

std::expected<std::vector<std::string>, std::string> collect_row_column_names(std::uint64_t row_number,
                                                                              std::span<const NamedExpr> items) {
  std::vector<std::string> names;
  names.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].name) {
      // The message counts items from 1, so an unnamed item at index 2 is reported as item 3.
      return std::unexpected("row " + std::to_string(row_number) + ": item " + std::to_string(i + 1) +
                             " has no name while the others name their columns");
    }
    names.push_back(*items[i].name);
  }
  return names;
}

Fields align_record_to_header(std::span<const std::string> header, const Fields& record) {
  Fields aligned;
  aligned.reserve(header.size());
  for (const std::string& name : header) {
    // Starts as Null and stays so without a match. A header a, b over a record b=1, b=2 gives
    // a=Null, b=1.
    Value value;
    for (const Field& field : record) {
      if (field.name == name) {
        value = field.value;
        break;
      }
    }
    aligned.push_back(Field{name, std::move(value)});
  }
  return aligned;
}

}  // namespace nilvo
