#include "nilvo-sqlite/src/rows/rows.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-relational/src/sql/sql.hpp"

#include "nilvo-base/src/loading/loading.hpp"

#include <sqlite3.h>

#include <charconv>
#include <limits>
#include <string_view>
#include <utility>

namespace nilvo {

namespace {

#define NILVO_SQLITE_ROWS_FUNCTIONS(X) \
  X(sqlite3_bind_double) X(sqlite3_bind_int64) X(sqlite3_bind_text64) X(sqlite3_column_bytes) \
  X(sqlite3_column_double) X(sqlite3_column_int64) X(sqlite3_column_text) X(sqlite3_column_type) \
  X(sqlite3_hard_heap_limit64)
NILVO_LIBRARY_TABLE(SqliteRowsFunctions, NILVO_SQLITE_ROWS_FUNCTIONS)

// libsqlite3, loaded by open_sqlite_readonly.
NILVO_LIBRARY_ACCESS(SqliteRowsFunctions, sqlite_rows_lib, "sqlite", "SQLite")

}  // namespace


namespace {

std::string quoted_column_list(const TableRecord& table) {
  std::string out;
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    if (c != 0) out += ", ";
    out += quote_sql_identifier(table.columns[c]);
  }
  return out;
}

// How a failed read is told. The library's memory ceiling is a bound of ours
// too, told as the byte bound is.
std::string read_failure_text(SqliteFailure failure, bool message_only) {
  if ((failure.code & 0xff) == SQLITE_NOMEM) {
    const sqlite3_int64 ceiling = sqlite_rows_lib().sqlite3_hard_heap_limit64(-1);
    return read_bytes_refusal(static_cast<std::uint64_t>(ceiling > 0 ? ceiling : sqlite_memory_bound));
  }
  return message_only ? std::move(failure.message) : sqlite_error_text(failure);
}

// What holding the current row would cost: a text's length is known before it
// is copied, anything else is held small. The key column's text is held twice,
// as the cell and as the row's name.
std::uint64_t held_row_bytes(const SqliteStatement& statement, const TableRecord& table, int first) {
  std::uint64_t bytes = ReadBound::row_bytes;
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const int column = first + static_cast<int>(c);
    bytes += ReadBound::cell_bytes;
    if (sqlite_rows_lib().sqlite3_column_type(statement.get(), column) != SQLITE_TEXT) continue;
    const std::uint64_t text =
        ReadBound::text_bytes(static_cast<std::uint64_t>(sqlite_rows_lib().sqlite3_column_bytes(statement.get(), column)));
    bytes += table.key_column == c ? 2 * text : text;
  }
  return bytes;
}

// Steps the statement to its end, or until the bound's rows are held or its
// bytes would be passed. Cells are result columns `first`, first + 1, …; with
// `rowid_first` column 0 is the rowid, else rows are numbered from 1.
RowsOrError collect_sqlite_rows(const SqliteStatement& statement, const TableRecord& table, bool rowid_first,
                                bool message_only, ReadBound& bound) {
  auto failed = [message_only](SqliteFailure failure) -> RowsOrError {
    return std::unexpected(read_failure_text(std::move(failure), message_only));
  };
  const std::size_t width = table.columns.size();
  const int first = rowid_first ? 1 : 0;
  std::vector<FetchedRow> rows;
  while (rows.size() < bound.rows) {
    auto stepped = statement.step();
    if (!stepped) return failed(std::move(stepped.error()));
    if (!*stepped) return rows;
    if (!bound.claim(held_row_bytes(statement, table, first))) return rows;
    FetchedRow row;
    if (rowid_first) {
      const int storage = sqlite_rows_lib().sqlite3_column_type(statement.get(), 0);
      if (storage != SQLITE_INTEGER)
        return failed(SqliteFailure{"column 0 (rowid) is " + std::string(sqlite_storage_class_name(storage)) +
                                        ", not an integer",
                                    SQLITE_MISMATCH});
      row.rowid = sqlite_rows_lib().sqlite3_column_int64(statement.get(), 0);
    } else {
      row.rowid = static_cast<std::int64_t>(rows.size() + 1);
    }
    row.cells.reserve(width);
    for (std::size_t c = 0; c < width; ++c)
      row.cells.push_back(sqlite_cell_value(statement.get(), first + static_cast<int>(c)));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The rows of the view within the bound, walked in the view's own order and
// holding none: how many there are (at most the bound's rows), or none when
// their bytes pass the bound (then marked passed).
std::expected<std::uint64_t, std::string> rows_within_bound(const SharedSqliteConnection& connection,
                                                            const TableRecord& table, const std::string& columns,
                                                            ReadBound& bound) {
  auto statement = prepare_sqlite(connection, "SELECT " + columns + " FROM " + quote_sql_identifier(table.name));
  if (!statement) return std::unexpected(sqlite_error_text(statement.error()));
  ReadBound probe = bound;
  std::uint64_t seen = 0;
  while (seen < bound.rows) {
    auto stepped = statement->step();
    if (!stepped) return std::unexpected(read_failure_text(std::move(stepped.error()), false));
    if (!*stepped) break;
    if (!probe.claim(held_row_bytes(*statement, table, 0))) {
      bound.bytes_passed = true;
      return 0;
    }
    ++seen;
  }
  return seen;
}

// `view`: the table may be a view, so the bound goes into the statement; a
// stored table ends, and stepping stops at the bound.
RowsOrError read_by_position(const SharedSqliteConnection& connection, const TableRecord& table,
                             const std::string& columns, ReadBound& bound, bool view) {
  std::uint64_t most = bound.rows;
  bool whole = !view;
  if (view) {
    // A view is sorted only once it is known to fit: walking it first costs the
    // library one row at a time, where a sort of it would hold every row (and
    // one that never ends, without end). A view past the bound holds nothing.
    auto fits = rows_within_bound(connection, table, columns, bound);
    if (!fits) return std::unexpected(std::move(fits.error()));
    if (bound.bytes_passed) return std::vector<FetchedRow>{};
    whole = *fits < most;
    most = *fits;
  }
  const std::string source = quote_sql_identifier(table.name);
  std::string sql;
  if (whole || most >= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    const std::string order =
        table.key_column ? quote_sql_identifier(table.columns[static_cast<std::size_t>(*table.key_column)]) : columns;
    sql = "SELECT " + columns + " FROM " + source + " ORDER BY " + order;
  } else {
    // A view with more rows than the bound: the first rows are taken in the
    // view's own order, then sorted. Materialised, since a plain subquery is
    // flattened into the view and its bound lost.
    std::string order;
    if (table.key_column) {
      order = std::to_string(*table.key_column + 1);
    } else {
      for (std::size_t c = 0; c < table.columns.size(); ++c) order += (c ? ", " : "") + std::to_string(c + 1);
    }
    // Named longer than the table, so the name never stands for the table itself.
    const std::string head = quote_sql_identifier("head of " + table.name);
    sql = "WITH " + head + " AS MATERIALIZED (SELECT " + columns + " FROM " + source + " LIMIT " +
          std::to_string(most) + ") SELECT * FROM " + head + " ORDER BY " + order;
  }
  auto statement = prepare_sqlite(connection, sql);
  if (!statement) return std::unexpected(sqlite_error_text(statement.error()));
  return collect_sqlite_rows(*statement, table, false, false, bound);
}

// t as a signed 64-bit integer: one optional sign, then digits only, in range.
std::optional<std::int64_t> integer_of_key_text(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // from_chars takes "-" but not "+".
  const std::string_view parsed = text.front() == '+' ? digits : text;
  std::int64_t n = 0;
  const auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), n);
  if (error != std::errc() || end != parsed.data() + parsed.size()) return std::nullopt;
  return n;
}

// t as a double by the decimal syntax, inf, infinity and nan in any case.
std::optional<double> real_of_key_text(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  if (body.empty() || body.front() == '+' || body.find('(') != std::string_view::npos) return std::nullopt;
  double x = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), x, std::chars_format::general);
  if (error != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return x;
}

void bind_sqlite_parameter(sqlite3_stmt* statement, int position, const SqliteParameter& parameter, int& status) {
  if (status != SQLITE_OK) return;
  if (const auto* n = std::get_if<std::int64_t>(&parameter)) {
    status = sqlite_rows_lib().sqlite3_bind_int64(statement, position, *n);
  } else if (const auto* x = std::get_if<double>(&parameter)) {
    status = sqlite_rows_lib().sqlite3_bind_double(statement, position, *x);
  } else {
    const std::string& text = std::get<std::string>(parameter);
    status = sqlite_rows_lib().sqlite3_bind_text64(statement, position, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
}

}  // namespace

RowsOrError read_sqlite_rows(const SharedSqliteConnection& connection, const TableRecord& table,
                             SqliteRowidMode mode, std::uint64_t most) {
  ReadBound bound{.rows = most};
  return read_sqlite_rows(connection, table, mode, bound);
}

RowsOrError read_sqlite_rows(const SharedSqliteConnection& connection, const TableRecord& table,
                             SqliteRowidMode mode, ReadBound& bound) {
  const std::string columns = quoted_column_list(table);
  if (mode == SqliteRowidMode::by_position) return read_by_position(connection, table, columns, bound, true);
  // A table without the rowid column does not prepare this; that error is not kept.
  auto statement = prepare_sqlite(connection, "SELECT rowid, " + columns + " FROM " +
                                                  quote_sql_identifier(table.name) + " ORDER BY rowid");
  if (!statement) return read_by_position(connection, table, columns, bound, false);
  return collect_sqlite_rows(*statement, table, true, false, bound);
}

std::expected<std::uint64_t, std::string> count_sqlite_rows(const SharedSqliteConnection& connection,
                                                            const TableRecord& table, SqliteRowidMode mode,
                                                            std::uint64_t most) {
  const std::string source = quote_sql_identifier(table.name);
  // A stored table's count is its b-tree's; a view is counted only as far as
  // `most`, so one that never ends still ends.
  std::string sql = "SELECT count(*) FROM " + source;
  if (mode == SqliteRowidMode::by_position && most < static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    sql = "SELECT count(*) FROM (SELECT 1 FROM " + source + " LIMIT " + std::to_string(most) + ")";
  auto statement = prepare_sqlite(connection, sql);
  if (!statement) return std::unexpected(sqlite_error_text(statement.error()));
  auto stepped = statement->step();
  if (!stepped) return std::unexpected(sqlite_error_text(stepped.error()));
  if (!*stepped) return std::unexpected(std::string("sqlite: the count gave no row"));
  const std::int64_t counted = sqlite_rows_lib().sqlite3_column_int64(statement->get(), 0);
  const auto count = static_cast<std::uint64_t>(counted < 0 ? 0 : counted);
  return count < most ? count : most;
}

std::vector<SqliteParameter> sqlite_key_parameters(std::span<const Value> values) {
  std::vector<SqliteParameter> out;
  out.reserve(values.size() * 2);
  for (const Value& value : values) {
    switch (value.tag()) {
      case ValueTag::Null: break;
      case ValueTag::Boolean: out.emplace_back(std::int64_t{value.as_bool() ? 1 : 0}); break;
      case ValueTag::Integer:
        out.emplace_back(value.as_int());
        out.emplace_back(std::to_string(value.as_int()));
        break;
      case ValueTag::Float:
        out.emplace_back(value.as_float());
        out.emplace_back(display_text(value));
        break;
      default: {
        std::string text = display_text(value);
        if (auto n = integer_of_key_text(text))
          out.emplace_back(*n);
        else if (auto x = real_of_key_text(text))
          out.emplace_back(*x);
        out.emplace_back(std::move(text));
      }
    }
  }
  return out;
}

RowsOrError read_sqlite_rows_by_value(const SharedSqliteConnection& connection, const TableRecord& table,
                                      bool by_column, std::uint64_t column, std::span<const Value> values,
                                      SqliteRowidMode mode) {
  const std::vector<SqliteParameter> parameters = sqlite_key_parameters(values);
  if (parameters.empty()) return std::vector<FetchedRow>{};
  // Without rowid there is no keyed form: the model reads such a table whole.
  if (mode == SqliteRowidMode::by_position) return std::unexpected(std::string("a view has no rowid to read by"));
  std::string key;
  if (by_column)
    key = quote_sql_identifier(table.columns[static_cast<std::size_t>(column)]);
  else if (table.key_column)
    key = quote_sql_identifier(table.columns[static_cast<std::size_t>(*table.key_column)]);
  else
    key = "rowid";
  std::string sql = "SELECT rowid, " + quoted_column_list(table) + " FROM " + quote_sql_identifier(table.name) +
                    " WHERE " + key + " IN (";
  for (std::size_t p = 0; p < parameters.size(); ++p) sql += p == 0 ? "?" : ", ?";
  sql += ") ORDER BY rowid";
  auto statement = prepare_sqlite(connection, sql);
  if (!statement) return std::unexpected(std::move(statement.error().message));
  int status = SQLITE_OK;
  for (std::size_t p = 0; p < parameters.size(); ++p)
    bind_sqlite_parameter(statement->get(), static_cast<int>(p + 1), parameters[p], status);
  if (status != SQLITE_OK) return std::unexpected(last_sqlite_failure(*connection).message);
  ReadBound bound{.bytes = OutputTally(default_read_bytes)};
  auto rows = collect_sqlite_rows(*statement, table, true, true, bound);
  if (rows && bound.bytes_passed) return std::unexpected(read_bytes_refusal(bound.bytes.limit()));
  return rows;
}

Value sqlite_cell_value(sqlite3_stmt* statement, int column) {
  switch (sqlite_rows_lib().sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return Value::integer(sqlite_rows_lib().sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: return Value::real(sqlite_rows_lib().sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      const auto* bytes = reinterpret_cast<const char*>(sqlite_rows_lib().sqlite3_column_text(statement, column));
      const std::string_view text(bytes ? bytes : "", static_cast<std::size_t>(sqlite_rows_lib().sqlite3_column_bytes(statement, column)));
      if (utf8_valid_up_to(text) == text.size()) return Value::text(std::string(text));
      return Value::text(decode_utf8_replacing(text));
    }
    case SQLITE_BLOB:
      return Value::text("<blob " + std::to_string(sqlite_rows_lib().sqlite3_column_bytes(statement, column)) + " bytes>");
    default: return Value();
  }
}

}  // namespace nilvo
