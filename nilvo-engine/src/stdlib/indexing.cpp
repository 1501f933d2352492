#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

// A negative position shifted by L + 1 in 128 bits, so no shift overflows.
__int128 shifted_position(std::int64_t p, std::size_t length) {
  const __int128 wide = p;
  return p < 0 ? wide + static_cast<__int128>(length) + 1 : wide;
}

// The 0-based index of a valid position, none otherwise.
std::optional<std::size_t> index_of_position(std::int64_t p, std::size_t length) {
  const __int128 at = shifted_position(p, length);
  if (at < 1 || at > static_cast<__int128>(length)) return std::nullopt;
  return static_cast<std::size_t>(at - 1);
}

// The 0-based half-open run a range selects, clamped to the items.
struct Run {
  std::size_t first = 0;
  std::size_t end = 0;
};

Run run_of_range(const IndexSlice& range, std::size_t length) {
  const __int128 wide_length = static_cast<__int128>(length);
  __int128 start = range.start ? shifted_position(*range.start, length) : 1;
  __int128 end = range.end ? shifted_position(*range.end, length) : wide_length;
  if (start < 1) start = 1;
  if (start > wide_length + 1) start = wide_length + 1;
  if (end < 0) end = 0;
  if (end > wide_length) end = wide_length;
  if (end < start) return Run{0, 0};
  return Run{static_cast<std::size_t>(start - 1), static_cast<std::size_t>(end)};
}

std::string joined_names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

std::expected<Value, std::string> index_list(const List& items, const IndexSpec& row,
                                             const std::optional<IndexSpec>& column) {
  if (column) return std::unexpected(std::string("a list has one dimension: '[i]' or '[a..b]', not '[i; j]'"));
  if (const auto* position = std::get_if<std::int64_t>(&row)) {
    const std::optional<std::size_t> at = index_of_position(*position, items.size());
    return at ? items[*at] : Value();
  }
  if (const auto* range = std::get_if<IndexSlice>(&row)) {
    const Run run = run_of_range(*range, items.size());
    return list_value(List(items.begin() + static_cast<std::ptrdiff_t>(run.first),
                           items.begin() + static_cast<std::ptrdiff_t>(run.end)));
  }
  const std::string& name = std::get<std::string>(row);
  return std::unexpected("a list is indexed by position, not by name ('" + name + "'); a record's field is ':" + name +
                         "'");
}

std::expected<Value, std::string> index_record(const Fields& fields, const IndexSpec& row,
                                               const std::optional<IndexSpec>& column) {
  if (column) return std::unexpected(std::string("a record has one dimension: '[i]', not '[i; j]'"));
  if (const auto* position = std::get_if<std::int64_t>(&row)) {
    const std::optional<std::size_t> at = index_of_position(*position, fields.size());
    return at ? fields[*at].value : Value();
  }
  if (const auto* range = std::get_if<IndexSlice>(&row)) {
    const Run run = run_of_range(*range, fields.size());
    return Value::record(Fields(fields.begin() + static_cast<std::ptrdiff_t>(run.first),
                                fields.begin() + static_cast<std::ptrdiff_t>(run.end)));
  }
  const std::string& name = std::get<std::string>(row);
  for (const Field& field : fields) {
    if (field.name == name) return field.value;
  }
  return Value();
}

// The columns a table's second index picks: one, or a run.
struct ColumnPick {
  bool single = false;
  Run run;
};

std::expected<ColumnPick, std::string> pick_columns(const TableData& table, const IndexSpec& column) {
  const std::size_t width = table.column_count();
  if (const auto* position = std::get_if<std::int64_t>(&column)) {
    const std::optional<std::size_t> at = index_of_position(*position, width);
    if (!at) {
      return std::unexpected("no column " + std::to_string(*position) + ": the table has " + std::to_string(width));
    }
    return ColumnPick{true, Run{*at, *at + 1}};
  }
  if (const auto* range = std::get_if<IndexSlice>(&column)) return ColumnPick{false, run_of_range(*range, width)};
  const std::string& name = std::get<std::string>(column);
  if (!table.header) {
    return std::unexpected("'" + name + "' names no column: the table has no header, its columns are positions");
  }
  const std::vector<std::string>& header = *table.header;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == name) return ColumnPick{true, Run{i, i + 1}};
  }
  return std::unexpected("no column '" + name + "' (the header: " + joined_names(header) + ")");
}

Value cell_at(const std::vector<Value>& row, std::size_t column) { return column < row.size() ? row[column] : Value(); }

std::string column_name(const TableData& table, std::size_t column) {
  return table.header ? (*table.header)[column] : std::to_string(column + 1);
}

std::expected<Value, std::string> index_table(const TableData& table, const IndexSpec& row,
                                              const std::optional<IndexSpec>& column) {
  const std::size_t rows = table.rows.size();
  if (const auto* name = std::get_if<std::string>(&row)) {
    return std::unexpected("rows are indexed by position, not by name ('" + *name + "')");
  }
  Run picked_rows;
  bool single_row = false;
  if (const auto* position = std::get_if<std::int64_t>(&row)) {
    const std::optional<std::size_t> at = index_of_position(*position, rows);
    if (!at) return Value();
    picked_rows = Run{*at, *at + 1};
    single_row = true;
  } else {
    picked_rows = run_of_range(std::get<IndexSlice>(row), rows);
  }

  if (!column) {
    if (single_row) return table_row_value(table, picked_rows.first + 1).value_or(Value());
    TableData slice;
    slice.header = table.header;
    slice.rows.assign(table.rows.begin() + static_cast<std::ptrdiff_t>(picked_rows.first),
                      table.rows.begin() + static_cast<std::ptrdiff_t>(picked_rows.end));
    return table_value(std::move(slice));
  }
  std::expected<ColumnPick, std::string> columns = pick_columns(table, *column);
  if (!columns) return std::unexpected(std::move(columns.error()));
  const Run cols = columns->run;

  if (single_row) {
    const std::vector<Value>& cells = table.rows[picked_rows.first];
    if (columns->single) return cell_at(cells, cols.first);
    Fields fields;
    fields.reserve(cols.end - cols.first);
    for (std::size_t c = cols.first; c < cols.end; ++c)
      fields.push_back(Field{column_name(table, c), cell_at(cells, c)});
    return Value::record(std::move(fields));
  }
  if (columns->single) {
    List cells;
    cells.reserve(picked_rows.end - picked_rows.first);
    for (std::size_t r = picked_rows.first; r < picked_rows.end; ++r)
      cells.push_back(cell_at(table.rows[r], cols.first));
    return list_value(std::move(cells));
  }
  TableData block;
  if (table.header)
    block.header.emplace(table.header->begin() + static_cast<std::ptrdiff_t>(cols.first),
                         table.header->begin() + static_cast<std::ptrdiff_t>(cols.end));
  block.rows.reserve(picked_rows.end - picked_rows.first);
  for (std::size_t r = picked_rows.first; r < picked_rows.end; ++r) {
    std::vector<Value> cells;
    cells.reserve(cols.end - cols.first);
    for (std::size_t c = cols.first; c < cols.end; ++c) cells.push_back(cell_at(table.rows[r], c));
    block.rows.push_back(std::move(cells));
  }
  return table_value(std::move(block));
}

}  // namespace

std::expected<Value, std::string> index_table_or_list(const Value& value, const IndexSpec& row,
                                                      const std::optional<IndexSpec>& column) {
  switch (value.tag()) {
    case ValueTag::Text:
      return std::unexpected(std::string("a string is not indexed: 'substr' and 'cc' read its characters"));
    case ValueTag::List:
      return index_list(value.as_list(), row, column);
    case ValueTag::Record:
      return index_record(value.as_record(), row, column);
    case ValueTag::Table:
      return index_table(value.as_table(), row, column);
    default:
      return std::unexpected(describe_value_shape(value) + " has no index");
  }
}

namespace {

using Wide = __int128;

// A 1-based position of a stretch counted from the back: p >= 0 is mirrored
// to n + 1 - p, -q to q.
Wide mirrored(Wide position, Wide count) { return position >= 0 ? count + 1 - position : -position; }

// A 1-based position counted from the front: a negative one is shifted by n + 1.
Wide shifted(Wide position, Wide count) { return position < 0 ? count + 1 + position : position; }

}  // namespace

std::optional<IndexStretch> index_range_bounds(const CommandArg* arg, std::size_t count, bool from_end) {
  if (arg == nullptr) return std::nullopt;
  const Wide n = static_cast<Wide>(count);
  Wide first = 0;
  Wide last = 0;
  if (const auto* literal = std::get_if<LiteralArg>(&arg->node)) {
    if (!literal->value.is(ValueTag::Integer)) return std::nullopt;
    const std::int64_t k = literal->value.as_int();
    if (k == 0) return IndexStretch{};
    first = k > 0 ? 1 : k;
    last = k > 0 ? k : -1;
  } else if (const auto* span = std::get_if<SpanArg>(&arg->node)) {
    first = span->from ? Wide{*span->from} : Wide{1};
    last = span->to ? Wide{*span->to} : n;
  } else {
    return std::nullopt;
  }
  Wide front = 0;
  Wide back = 0;
  if (from_end) {
    front = mirrored(last, n);
    back = mirrored(first, n);
  } else {
    front = shifted(first, n);
    back = shifted(last, n);
  }
  if (front < 1) front = 1;
  if (back > n) back = n;
  if (back < front) return IndexStretch{};
  return IndexStretch{static_cast<std::size_t>(front - 1), static_cast<std::size_t>(back)};
}

}  // namespace nilvo
