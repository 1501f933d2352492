#pragma once

// Views of table values and the typing of columns.

#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <string_view>
#include <utility>

namespace nilvo {

// Kinds in the order they are tried; codes 0..7.
enum class ScalarKind : std::uint8_t {
  Boolean = 0,
  Integer = 1,
  Float = 2,
  Instant = 3,
  Duration = 4,
  Period = 5,
  Quantity = 6,
  Text = 7,
};

std::string_view scalar_kind_word(ScalarKind kind);

// Views; each returns a new value and leaves the table unchanged.
Value table_to_value(const TableData& table);
Value row_to_value(const TableData& table, std::size_t row);
std::optional<Value> table_row_value(const TableData& table, std::size_t n);  // n counted from 1
Value table_column_at(const TableData& table, std::size_t i);                 // i counted from 0
std::optional<Value> table_column_value(const TableData& table, std::string_view name);
Value table_header_value(const TableData& table);
Value table_columns_value(const TableData& table);
Value table_shape_value(const TableData& table);
Value table_column_types(const TableData& table);

// Typing.
std::optional<Value> convert_to_kind(const Value& v, ScalarKind kind);
std::pair<ScalarKind, List> coerce_values(const List& values);
TableData type_table_columns(std::optional<std::vector<std::string>> header, std::vector<std::vector<Value>> rows);
TableData rows_to_typed_table(const std::vector<std::vector<Value>>& rows);

}  // namespace nilvo
