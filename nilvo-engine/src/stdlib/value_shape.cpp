/*
 * Picks the phrase by the value's tag; tables add their size to it, and library values are asked
 * for their own word.
 */
#include "nilvo-engine/src/stdlib/value_shape.hpp"

#include <string>

namespace nilvo {

std::string describe_value_shape(const Value& value) {
  switch (value.tag()) {
    case ValueTag::Null:
      return "null";
    case ValueTag::Boolean:
      return "a boolean";
    case ValueTag::Integer:
    case ValueTag::Float:
      return "a number";
    case ValueTag::Text:
      return "text";
    case ValueTag::List:
      return "a list";
    case ValueTag::Record:
      return "a record";
    case ValueTag::Table: {
      const TableData& table = value.as_table();
      // With a header, 2 rows and a column count of 3 this builds "a frame 2×3"; without the
      // header, "an array 2×3".
      std::string out = table.header ? "a frame " : "an array ";
      out += std::to_string(table.rows.size());
      out += "\u00d7";
      out += std::to_string(table.column_count());
      return out;
    }
    case ValueTag::Instant:
      return "an instant";
    case ValueTag::Duration:
      return "a duration";
    case ValueTag::Period:
      return "a period";
    case ValueTag::Quantity:
      return "a quantity";
    case ValueTag::LibraryValue:
      // The pointer behind a library value is tested first, so a null one gets the general words
      // instead of a call through it.
      return value.as_library() ? value.as_library()->kind() : std::string("a library value");
  }
  return "null";
}

}  // namespace nilvo
