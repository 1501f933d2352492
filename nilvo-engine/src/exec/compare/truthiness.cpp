/*
 * Reduces a value to true or false by its tag alone, without reading the content of texts, so the
 * texts "0" and "false" are both true.
 */
#include "nilvo-engine/src/exec/compare/truthiness.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"

namespace nilvo {

bool value_truthy(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Null:
      return false;
    case ValueTag::Boolean:
      return v.as_bool();
    case ValueTag::Integer:
      return v.as_int() != 0;
    case ValueTag::Float:
      // NaN differs from 0.0 and so is true, while -0.0 equals it and is false.
      return v.as_float() != 0.0;
    case ValueTag::Text:
      return !v.as_text().empty();
    case ValueTag::List:
      return !v.as_list().empty();
    case ValueTag::Record:
      return !v.as_record().empty();
    case ValueTag::Table:
      return !v.as_table().rows.empty();
    case ValueTag::Instant:
    case ValueTag::Period:
      return true;
    case ValueTag::Duration:
      // Both parts are tested because 0 s and 5 ns is still a nonzero duration.
      return v.as_duration().seconds != 0 || v.as_duration().nanos != 0;
    case ValueTag::Quantity:
      return v.as_quantity().magnitude != 0.0;
    case ValueTag::LibraryValue:
      record_source_error(library_value_refusal("a predicate", v));
      return false;
  }
  return false;
}

}  // namespace nilvo
