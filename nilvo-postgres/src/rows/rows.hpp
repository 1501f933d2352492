#pragma once

// Rows of a table read over the connection: one statement per read, every
// column of a type the cells do not read natively cast to text by the server,
// rows taken one at a time as they arrive. The table is named "public"."name",
// so a table of the same name earlier in the server's search path is never the
// one read.

#include "nilvo-postgres/src/connect/connect.hpp"
#include "nilvo-relational/src/model/model.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// The statement that reads the table: its columns (the non-native ones as
// "{}::text"), the condition when one is given, ordered by the key column
// when the table has one, limited to `most` rows when bounded.
std::string postgres_select_text(const TableRecord& record, const std::vector<std::string>& column_types,
                                 std::optional<std::string_view> condition, std::uint64_t most = all_rows);
// The same within a bound of rows and bytes: the rows that fit, the bound
// saying whether its bytes ran out.
RowsOrError fetch_postgres_rows(const SharedPostgresConnection& connection,
                                const std::vector<std::string>& column_types, const TableRecord& record,
                                std::optional<std::string_view> condition, ReadBound& bound);

// The table's rows (all of them, or those meeting the condition; at most `most`),
// each with its 1-based position in the result as its rowid. Fails with the
// server's message, or with the cell that did not convert.
RowsOrError fetch_postgres_rows(const SharedPostgresConnection& connection,
                                const std::vector<std::string>& column_types, const TableRecord& record,
                                std::optional<std::string_view> condition, std::uint64_t most = all_rows);

// One cell by its column's type: booleans, 16-, 32- and 64-bit integers, real
// (widened) and double precision as themselves, every other type as its text;
// a NULL of any type is Null. Fails on text the type should never give.
std::expected<Value, std::string> postgres_cell_value(std::uint32_t type_oid, std::string_view text, bool is_null);

}  // namespace nilvo
