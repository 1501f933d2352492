#pragma once

// The row store of each table: how rows get in (a whole read at most once, keyed
// reads of the rows with given key or column values, or everything at once for
// an eager model), how they are named (the row key text), and how a row is found
// by its key or by the value of one of its columns. Values compare by their
// display text, byte for byte: the integer 7 and the text 7 are one key.
// Invariants: rows are appended, never dropped or moved, so a row fetched early
// keeps its id when its table is read whole; every position an index or the
// listing holds is a position of the store; a column index describes either the
// whole listing or exactly the values already asked for; a Null neither is
// indexed nor is ever sent to a reader; no reader runs while the store is being
// changed, and the callers hold row handles, never references into the store.

#include "nilvo-relational/src/model/model.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// Keyed reads go at most this many values a call, and at most this many calls a
// table; past that the table is read whole.
inline constexpr std::size_t keyed_read_batch = 400;
inline constexpr std::uint64_t keyed_read_budget = 64;

using RowList = std::shared_ptr<const std::vector<RowPosition>>;

// The table's listing, reading it whole first when it is not loaded. A failed
// read is recorded once ("loading table 'T': ...") and lists nothing.
RowList ensure_table_rows(RelationalModel& model, std::size_t table);

// Stores the rows of a whole read and makes them the table's listing. A row whose
// key was stored before this read keeps its old place; rows of this read are all
// kept, also when their keys repeat.
void absorb_table_rows(RelationalModel& model, std::size_t table, std::vector<FetchedRow> rows);

bool table_fully_loaded(const RelationalModel& model, std::size_t table);

// Keyed reads would be used for the table: the model has a filtered reader, the
// table is not loaded and keyed reads are not given up for it.
bool needs_pushdown(const RelationalModel& model, std::size_t table);

// Fetches the rows whose `column` (KEY_COLUMN: the row key) holds one of the values
// not asked for before. True when the indexes now answer lookups of these values;
// false when the table was read whole instead.
bool keyed_read(RelationalModel& model, std::size_t table, std::uint64_t column, std::span<const Value> values);

// Positions of the rows whose cell in the column reads as the value; a Null matches nothing.
std::vector<RowPosition> rows_with_value(RelationalModel& model, std::size_t table, std::uint64_t column,
                                         const Value& value);

// The position of the row named `key`; `value` is what a keyed read asks for.
std::optional<RowPosition> row_by_key(RelationalModel& model, std::size_t table, std::string_view key,
                                      const Value& value);

// The first row of the named table whose named column (empty: whose row key) reads
// as the value. Nothing is read when the table or the column does not exist.
std::optional<RelationalNodeId> find_row_by_key(RelationalModel& model, std::string_view table,
                                                std::string_view column, const Value& value);

// The row's cell in the named column (none when the table has no such column); for
// an empty name its key value: the key column's cell, else Integer of the rowid,
// else Null.
std::optional<Value> row_key_value(const RelationalModel& model, std::size_t table, const RowRecord& row,
                                   std::string_view column);

// The listing's places of a stored position (first and last, 0-based), from a map
// built once per listing; none when the position is not listed or the table is not loaded.
std::optional<std::pair<std::uint32_t, std::uint32_t>> listed_place(RelationalModel& model, std::size_t table,
                                                                    RowPosition position);

}  // namespace nilvo
