#include "nilvo-engine/src/stdlib/row_readings.hpp"

#include "nilvo-engine/src/stdlib/value_shape.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <string>
#include <utility>

namespace nilvo {

namespace {

bool every_field_a_list(const Fields& fields) noexcept {
  if (fields.empty()) return false;
  for (const Field& field : fields) {
    if (!field.value.is(ValueTag::List)) return false;
  }
  return true;
}

ReadingResult record_rows(const Fields& fields) {
  if (!every_field_a_list(fields)) {
    return std::unexpected(std::string(
        "a record reads as rows when every field is a list (one column each); this one's are not"));
  }
  const std::size_t n = fields.front().value.as_list().size();
  for (const Field& field : fields) {
    const std::size_t m = field.value.as_list().size();
    if (m != n) {
      return std::unexpected("field '" + fields.front().name + "' holds " + std::to_string(n) + " values, '" +
                             field.name + "' holds " + std::to_string(m) + "; the columns must be of one length");
    }
  }
  List rows;
  rows.reserve(n);  // n is the length of a list already held, not a declared one
  for (std::size_t i = 0; i < n; ++i) {
    Fields row;
    row.reserve(fields.size());
    for (const Field& field : fields) row.push_back(Field{field.name, field.value.as_list()[i]});
    rows.push_back(Value::record(std::move(row)));
  }
  return list_value(std::move(rows));
}

}  // namespace

ReadingResult export_library_rows(const Value& library) {
  const LibraryHandle& object = library.as_library();
  if (object) {
    if (std::optional<Value> rows = object->as_value()) return std::move(*rows);
  }
  return std::unexpected(describe_value_shape(library) + " exports no rows");
}

ReadingResult read_rows(const Value& value) {
  switch (value.tag()) {
    case ValueTag::Record:
      return record_rows(value.as_record());
    case ValueTag::Table:
      return table_to_value(value.as_table());
    case ValueTag::LibraryValue:
      return export_library_rows(value);
    default:
      return value;
  }
}

}  // namespace nilvo
