/*
 * Gives each column position in a range a small code for the kind of the first non-Null value
 * found there, so later rows of another kind change nothing.
 */
#include "nilvo-base/src/value/column_types.hpp"

namespace nilvo {

namespace {

std::uint8_t code_of(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Boolean:
      return 0;
    case ValueTag::Integer:
      return 1;
    case ValueTag::Float:
      return 2;
    case ValueTag::Instant:
      return 3;
    case ValueTag::Duration:
      return 4;
    case ValueTag::Period:
      return 5;
    case ValueTag::Quantity:
      return 6;
    // Shares 7 with columns that hold no value at all, so a caller cannot tell the two apart by
    // the code.
    default:
      return 7;
  }
}

}  // namespace

std::vector<std::uint8_t> column_type_codes(const std::vector<std::vector<Value>>& rows, std::size_t first,
                                            std::size_t count) {
  std::vector<std::uint8_t> codes;
  codes.reserve(count);
  for (std::size_t i = first; i < first + count; ++i) {
    std::uint8_t code = 7;
    for (const auto& row : rows) {
      if (i >= row.size() || row[i].is_null()) continue;
      code = code_of(row[i]);
      break;
    }
    codes.push_back(code);
  }
  return codes;
}

}  // namespace nilvo
