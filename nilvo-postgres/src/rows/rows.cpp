#include "nilvo-postgres/src/rows/rows.hpp"

#include "nilvo-postgres/src/schema/schema.hpp"
#include "nilvo-relational/src/sql/sql.hpp"

#include <charconv>
#include <utility>

namespace nilvo {

namespace {

// The type OIDs of the server's built-in catalog, fixed for every release.
constexpr std::uint32_t kBoolOid = 16;
constexpr std::uint32_t kInt8Oid = 20;
constexpr std::uint32_t kInt2Oid = 21;
constexpr std::uint32_t kInt4Oid = 23;
constexpr std::uint32_t kFloat4Oid = 700;
constexpr std::uint32_t kFloat8Oid = 701;

template <class Number>
std::optional<Number> whole_text_number(std::string_view text) {
  Number number{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc() || stop != end) return std::nullopt;
  return number;
}

std::string unreadable_cell(std::string_view type, std::string_view text) {
  return "a " + std::string(type) + " cell reads \"" + std::string(text) + "\"";
}

}  // namespace

std::expected<Value, std::string> postgres_cell_value(std::uint32_t type_oid, std::string_view text, bool is_null) {
  if (is_null) return Value::null();
  switch (type_oid) {
    case kBoolOid:
      if (text == "t") return Value::boolean(true);
      if (text == "f") return Value::boolean(false);
      return std::unexpected(unreadable_cell("boolean", text));
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
      if (auto number = whole_text_number<std::int64_t>(text)) return Value::integer(*number);
      return std::unexpected(unreadable_cell("integer", text));
    case kFloat4Oid:
      // Read at the column's own precision, then widened: 0.1 stays the float nearest 0.1.
      if (auto number = whole_text_number<float>(text)) return Value::real(static_cast<double>(*number));
      return std::unexpected(unreadable_cell("real", text));
    case kFloat8Oid:
      if (auto number = whole_text_number<double>(text)) return Value::real(*number);
      return std::unexpected(unreadable_cell("double precision", text));
    default:
      return Value::text(std::string(text));
  }
}

std::string postgres_select_text(const TableRecord& record, const std::vector<std::string>& column_types,
                                 std::optional<std::string_view> condition, std::uint64_t most) {
  std::string sql = "SELECT ";
  for (std::size_t c = 0; c < record.columns.size(); ++c) {
    if (c > 0) sql += ", ";
    const std::string quoted = quote_sql_identifier(record.columns[c]);
    const bool native = c < column_types.size() && native_column_type(column_types[c]);
    sql += native ? quoted : quoted + "::text";
  }
  sql += " FROM \"public\".";
  sql += quote_sql_identifier(record.name);
  if (condition) {
    sql += " WHERE ";
    sql += *condition;
  }
  if (record.key_column && *record.key_column < record.columns.size()) {
    sql += " ORDER BY ";
    sql += quote_sql_identifier(record.name);
    sql += '.';
    sql += quote_sql_identifier(record.columns[*record.key_column]);
  }
  // The server stops there, so a relation that never ends is not read on.
  if (most != all_rows) sql += " LIMIT " + std::to_string(most);
  return sql;
}

RowsOrError fetch_postgres_rows(const SharedPostgresConnection& connection,
                                const std::vector<std::string>& column_types, const TableRecord& record,
                                std::optional<std::string_view> condition, std::uint64_t most) {
  ReadBound bound{.rows = most};
  return fetch_postgres_rows(connection, column_types, record, condition, bound);
}

RowsOrError fetch_postgres_rows(const SharedPostgresConnection& connection,
                                const std::vector<std::string>& column_types, const TableRecord& record,
                                std::optional<std::string_view> condition, ReadBound& bound) {
  std::vector<FetchedRow> rows;
  const std::size_t width = record.columns.size();
  auto ran = each_postgres_row(
      connection, postgres_select_text(record, column_types, condition, bound.rows), {},
      [&](const PostgresRowView& row) -> std::expected<void, std::string> {
        if (static_cast<std::size_t>(row.columns()) < width) return std::unexpected("the result has too few columns");
        std::uint64_t bytes = ReadBound::row_bytes;
        for (std::size_t c = 0; c < width; ++c)
          bytes += ReadBound::cell_bytes + (row.is_null(static_cast<int>(c)) ? 0 : ReadBound::text_bytes(row.text(static_cast<int>(c)).size()));
        // Past the budget the rest of the result is drained unread (within
        // the row bound); the rows that fit stand.
        if (!bound.claim(bytes)) return std::unexpected(std::string());
        FetchedRow fetched;
        fetched.rowid = static_cast<std::int64_t>(rows.size()) + 1;
        fetched.cells.reserve(width);
        for (std::size_t c = 0; c < width; ++c) {
          const int column = static_cast<int>(c);
          auto cell = postgres_cell_value(row.type_oid(column), row.text(column), row.is_null(column));
          if (!cell) return std::unexpected("column '" + record.columns[c] + "': " + cell.error());
          fetched.cells.push_back(std::move(*cell));
        }
        rows.push_back(std::move(fetched));
        return {};
      });
  if (!ran && !bound.bytes_passed) return std::unexpected(std::move(ran.error()));
  return rows;
}

}  // namespace nilvo
