/*
 * Reads tables as plain values and settles the kind of their cells. The views build lists and
 * records cell by cell; a row that is too short gives Null in a column but loses the field in a
 * record. Typing asks coerce_values for the first kind, in the order of ScalarKind, that all cells
 * of a column or block can take, then puts the converted cells back where they came from.
 * column_type_codes derives types from the cells alone, so its answer relies on that typing.
 */
#include "nilvo-base/src/value/value.hpp"

#include "nilvo-base/src/number/number.hpp"

#include <limits>

namespace nilvo {

// ---------------------------------------------------------------- table views and typing

std::string_view scalar_kind_word(ScalarKind kind) {
  switch (kind) {
    case ScalarKind::Boolean:
      return "boolean";
    case ScalarKind::Integer:
      return "integer";
    case ScalarKind::Float:
      return "float";
    case ScalarKind::Instant:
      return "instant";
    case ScalarKind::Duration:
      return "duration";
    case ScalarKind::Period:
      return "period";
    case ScalarKind::Quantity:
      return "quantity";
    case ScalarKind::Text:
      return "text";
  }
  return "text";
}

// row_index must be below the number of rows; table_row_value checks this for its callers. With
// header a, b, c, a row of 1, 2 becomes a record of a and b only, and cells beyond the header are
// dropped.
Value row_to_value(const TableData& table, std::size_t row_index) {
  const std::vector<Value>& row = table.rows[row_index];
  if (table.header) {
    const auto& header = *table.header;
    Fields fields;
    const std::size_t n = std::min(header.size(), row.size());
    fields.reserve(n);
    for (std::size_t i = 0; i < n; ++i) fields.push_back(Field{header[i], row[i]});
    return Value::record(std::move(fields));
  }
  // Without a header the first row decides the shape for all rows: at width 1 the bare cell is
  // returned, so a one-column table reads as a flat list.
  if (!table.rows.empty() && table.rows.front().size() == 1) {
    return row.empty() ? Value::null() : row.front();
  }
  return list_value(row);
}

Value table_to_value(const TableData& table) {
  List items;
  items.reserve(table.rows.size());
  for (std::size_t r = 0; r < table.rows.size(); ++r) items.push_back(row_to_value(table, r));
  return list_value(std::move(items));
}

std::optional<Value> table_row_value(const TableData& table, std::size_t n) {
  if (n == 0 || n > table.rows.size()) return std::nullopt;
  return row_to_value(table, n - 1);
}

// Keeps one item per row, so positions in the result match the rows even in a ragged table.
Value table_column_at(const TableData& table, std::size_t i) {
  List items;
  items.reserve(table.rows.size());
  for (const auto& row : table.rows) items.push_back(i < row.size() ? row[i] : Value::null());
  return list_value(std::move(items));
}

// Takes digits after at most one plus sign: "+3" and "03" give 3, "+" and "-1" give nothing. Zero
// passes, so the caller must rule it out.
std::optional<std::size_t> column_number(std::string_view name) {
  if (!name.empty() && name.front() == '+') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  std::size_t n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::size_t>(c - '0');
    // Tested before multiplying, as the unsigned result would wrap silently: n up to (max - digit)
    // / 10 keeps n * 10 + digit within max.
    if (n > (std::numeric_limits<std::size_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// With a header the first exact match wins, and "2" is a name like any other. Without one the name
// is a position from 1, bounded by the width of the first row.
std::optional<Value> table_column_value(const TableData& table, std::string_view name) {
  if (table.header) {
    const auto& header = *table.header;
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (header[i] == name) return table_column_at(table, i);
    }
    return std::nullopt;
  }
  std::optional<std::size_t> n = column_number(name);
  const std::size_t width = table.rows.empty() ? 0 : table.rows.front().size();
  if (!n || *n == 0 || *n > width) return std::nullopt;
  return table_column_at(table, *n - 1);
}

Value table_header_value(const TableData& table) {
  if (!table.header) return Value::null();
  List names;
  names.reserve(table.header->size());
  for (const auto& name : *table.header) names.push_back(Value::text(name));
  return list_value(std::move(names));
}

Value table_columns_value(const TableData& table) {
  const std::size_t count = table.column_count();
  Fields fields;
  fields.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Indexing the header relies on column_count not exceeding its length.
    std::string name = table.header ? (*table.header)[i] : std::to_string(i + 1);
    fields.push_back(Field{std::move(name), table_column_at(table, i)});
  }
  return Value::record(std::move(fields));
}

Value table_shape_value(const TableData& table) {
  const auto rows = static_cast<std::int64_t>(table.rows.size());
  const auto columns = static_cast<std::int64_t>(table.column_count());
  return list_value(List{Value::integer(rows), Value::integer(columns)});
}

Value table_column_types(const TableData& table) {
  std::vector<std::uint8_t> codes = column_type_codes(table.rows, 0, table.column_count());
  List words;
  words.reserve(codes.size());
  for (std::uint8_t code : codes) words.push_back(Value::text(std::string(scalar_kind_word(static_cast<ScalarKind>(code)))));
  return list_value(std::move(words));
}

// Null fits every kind and stays Null, so gaps never decide a column's kind. No result means the
// value cannot take the kind; Integer refuses a Float even when it is whole.
std::optional<Value> convert_to_kind(const Value& v, ScalarKind kind) {
  if (v.is_null()) return Value::null();
  const ValueTag tag = v.tag();
  switch (kind) {
    case ScalarKind::Boolean:
      if (tag == ValueTag::Boolean) return v;
      if (tag == ValueTag::Text) {
        if (v.as_text() == "true") return Value::boolean(true);
        if (v.as_text() == "false") return Value::boolean(false);
      }
      return std::nullopt;
    case ScalarKind::Integer:
      // Lets a column of true and 1 settle on Integer, as Boolean refuses the 1.
      if (tag == ValueTag::Boolean) return Value::integer(v.as_bool() ? 1 : 0);
      if (tag == ValueTag::Integer) return v;
      if (tag == ValueTag::Text) {
        std::optional<Value> n = read_number(v.as_text(), DecimalConvention::Point);
        if (n && n->is(ValueTag::Integer)) return n;
      }
      return std::nullopt;
    case ScalarKind::Float:
      if (tag == ValueTag::Boolean) return Value::real(v.as_bool() ? 1.0 : 0.0);
      if (tag == ValueTag::Integer) return Value::real(static_cast<double>(v.as_int()));
      if (tag == ValueTag::Float) return v;
      if (tag == ValueTag::Text) {
        std::optional<Value> n = read_number(v.as_text(), DecimalConvention::Point);
        if (!n) return std::nullopt;
        return Value::real(n->is(ValueTag::Integer) ? static_cast<double>(n->as_int()) : n->as_float());
      }
      return std::nullopt;
    case ScalarKind::Instant:
      if (tag == ValueTag::Instant) return v;
      if (tag == ValueTag::Text) {
        if (std::optional<Instant> i = parse_instant(v.as_text())) return Value::instant(*i);
      }
      return std::nullopt;
    case ScalarKind::Duration:
      if (tag == ValueTag::Duration) return v;
      if (tag == ValueTag::Text) {
        if (std::optional<Duration> d = parse_iso_duration(v.as_text())) return Value::duration(*d);
      }
      return std::nullopt;
    case ScalarKind::Period:
      if (tag == ValueTag::Period) return v;
      if (tag == ValueTag::Text) {
        if (std::optional<Period> p = parse_period(v.as_text())) return Value::period(*p);
      }
      return std::nullopt;
    case ScalarKind::Quantity:
      if (tag == ValueTag::Quantity) return v;
      if (tag == ValueTag::Text) {
        if (std::optional<QuantityParts> parts = split_quantity_text(v.as_text(), standard_unit_resolver())) {
          return Value::quantity(quantity_from_parts(std::move(*parts)));
        }
      }
      return std::nullopt;
    case ScalarKind::Text:
      if (tag == ValueTag::Text) return v;
      // Text accepts any value, which ends the search in coerce_values.
      return Value::text(display_text(v));
  }
  return std::nullopt;
}

namespace {

// All non-Null converted values carry the same canonical unit.
bool one_unit(const List& converted) {
  // Points into the first non-Null item, so the list must not change during the loop.
  const std::string* unit = nullptr;
  for (const Value& v : converted) {
    if (v.is_null()) continue;
    if (unit == nullptr) {
      unit = &v.as_quantity().unit;
    } else if (v.as_quantity().unit != *unit) {
      return false;
    }
  }
  return true;
}

}  // namespace

// One refusal discards the whole attempt. On success order and count are kept, which lets callers
// put items back by index.
std::optional<List> convert_each_value(std::span<const Value> values, ScalarKind kind) {
  List converted;
  converted.reserve(values.size());
  for (const Value& v : values) {
    std::optional<Value> c = convert_to_kind(v, kind);
    if (!c) return std::nullopt;
    converted.push_back(std::move(*c));
  }
  return converted;
}

// Each kind is tried on the original values, never on a partly converted list. For "1", "2.5" and
// Null, Boolean and Integer fail and Float gives 1.0, 2.5 and Null. An empty or all-Null list goes
// to Boolean at once, as nothing refuses it.
std::pair<ScalarKind, List> coerce_values(const List& values) {
  for (std::uint8_t code = 0; code <= 7; ++code) {
    const auto kind = static_cast<ScalarKind>(code);
    std::optional<List> converted = convert_each_value(values, kind);
    if (!converted) continue;
    // Mixed units fall through to Text, where a text cell keeps its spelling and a Quantity
    // becomes its display text.
    if (kind == ScalarKind::Quantity && !one_unit(*converted)) continue;
    return {kind, std::move(*converted)};
  }
  return {ScalarKind::Text, values};  // not reached: text takes every value
}

TableData type_table_columns(std::optional<std::vector<std::string>> header, std::vector<std::vector<Value>> rows) {
  TableData table;
  table.header = std::move(header);
  table.rows = std::move(rows);
  const std::size_t count = table.column_count();
  if (count == 0 || table.rows.empty()) return table;
  for (std::size_t i = 0; i < count; ++i) {
    List column;
    column.reserve(table.rows.size());
    for (const auto& row : table.rows) column.push_back(i < row.size() ? row[i] : Value::null());
    auto [kind, converted] = coerce_values(column);
    (void)kind;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      auto& row = table.rows[r];
      // Columns are filled from left to right, so a short row grows by one cell per pass. After
      // the loop no row is shorter than count.
      if (row.size() <= i) row.resize(i + 1);
      row[i] = std::move(converted[r]);
    }
  }
  return table;
}

// One kind is chosen for the whole block, not per column: rows (1, 2.5) and (true) become (1.0,
// 2.5) and (1.0).
TableData rows_to_typed_table(const std::vector<std::vector<Value>>& rows) {
  TableData table;
  if (rows.empty() || rows.front().empty()) return table;
  List cells;
  for (const auto& row : rows) cells.insert(cells.end(), row.begin(), row.end());
  List converted = coerce_values(cells).second;
  // Each row gets back its own length, so ragged rows keep their cells.
  std::size_t at = 0;
  table.rows.reserve(rows.size());
  for (const auto& row : rows) {
    std::vector<Value> out(std::make_move_iterator(converted.begin() + static_cast<std::ptrdiff_t>(at)),
                           std::make_move_iterator(converted.begin() + static_cast<std::ptrdiff_t>(at + row.size())));
    at += row.size();
    table.rows.push_back(std::move(out));
  }
  return table;
}

// ---------------------------------------------------------------- column type codes

namespace {

// The codes must stay in step with ScalarKind, since table_column_types casts them back to it.
// Null and compound values share 7 with texts.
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
    default:
      return 7;
  }
}

}  // namespace

// The first non-Null cell speaks for its column, which holds once the column has been typed. Null,
// 3, 4 gives 1; a column without such a cell gives 7, though coerce_values would call it Boolean.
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
