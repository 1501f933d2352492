#pragma once

// The relational model: tables, their columns and key references, and each
// table's row store, presented as a tree of packed node ids (the root 0, a node
// per table, a node per stored row, a node per cell). SQLite and Postgres build
// it lazily from their schema and hand it row readers; workbooks and Google
// Sheets build it eagerly from complete tables. Every source of the family
// forwards its adapter operations to one model.
// Invariants: a row's position in its table's store never changes, so every id
// handed out keeps naming the same node; table, row and column numbers always
// fit their id fields (the builders refuse a schema that would not, and the
// store stops at the row limit), so no id aliases another node or spills into
// the mount byte or the graft flag; a table is read whole at most once; no
// reference into a table's rows is held across a reader call.

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- ids

// One word: table number in bits 44-63, row number in bits 12-43, column number
// in bits 0-11, each 1-based and 0 for none. The word 0 is the root.
using RelationalNodeId = NodeId;

inline constexpr unsigned row_number_shift = 12;
inline constexpr std::uint64_t column_number_mask = (std::uint64_t{1} << row_number_shift) - 1;
inline constexpr std::uint64_t row_number_mask = (std::uint64_t{1} << 32) - 1;
// 4095, not 4096: column number 0 means none.
inline constexpr std::uint64_t max_table_columns = column_number_mask;
inline constexpr std::uint64_t max_table_rows = row_number_mask;
// The most rows a table stores unless its source says otherwise: far below what
// the ids hold, so one whole read stays within a few GiB.
inline constexpr std::uint64_t default_table_rows = std::uint64_t{1} << 24;
// The most bytes of cells one read holds unless its source says otherwise.
inline constexpr std::uint64_t default_read_bytes = std::uint64_t{1} << 30;

// A position in a table's row store.
using RowPosition = std::uint32_t;

// The column index that stands for the row key wherever a column index is expected.
inline constexpr std::uint64_t KEY_COLUMN = std::numeric_limits<std::uint64_t>::max();

constexpr RelationalNodeId table_node_id(std::size_t table) noexcept {
  return static_cast<RelationalNodeId>(table + 1) << table_number_shift;
}
constexpr RelationalNodeId row_node_id(std::size_t table, std::uint64_t position) noexcept {
  return table_node_id(table) | ((position + 1) << row_number_shift);
}
constexpr RelationalNodeId cell_node_id(std::size_t table, std::uint64_t position, std::uint64_t column) noexcept {
  return row_node_id(table, position) | (column + 1);
}

// The three numbers of a word, 1-based, 0 for none.
struct IdNumbers {
  std::uint64_t table = 0;
  std::uint64_t row = 0;
  std::uint64_t column = 0;
};
constexpr IdNumbers id_numbers(RelationalNodeId id) noexcept {
  return {id >> table_number_shift, (id >> row_number_shift) & row_number_mask, id & column_number_mask};
}

// ---------------------------------------------------------------- schema and rows

// One declared reference from a column of a table to a table (possibly the same).
struct KeyReference {
  std::string target_table;
  std::uint64_t column = 0;   // the referring column of the declaring table
  std::string target_column;  // empty: the target table's row key
};

// What a source hands a builder for one table.
struct TableSchema {
  std::optional<std::uint64_t> key_column;  // absent: rows are named by their rowid
  std::string name;
  std::vector<std::string> columns;
  std::vector<KeyReference> key_references;
};

// A row as a reader returns it: one cell per column, a Null cell for an absent value.
struct FetchedRow {
  std::optional<std::int64_t> rowid;
  std::vector<Value> cells;
};

// A stored row, shared by the store and its callers.
struct RowRecord {
  std::optional<std::int64_t> rowid;
  std::string key;  // the row key text, also the row node's name
  std::vector<Value> cells;
};
using RowHandle = std::shared_ptr<const RowRecord>;

// What the eager builder takes for one table: its schema and all its rows, in order.
struct LoadedTable {
  std::optional<std::uint64_t> key_column;
  std::string name;
  std::vector<std::string> columns;
  std::vector<KeyReference> key_references;
  std::vector<FetchedRow> rows;
};

using TextPositions = std::unordered_map<std::string, RowPosition, KeyedTextHash, std::equal_to<>>;
using ValueIndex = std::unordered_map<std::string, std::vector<RowPosition>, KeyedTextHash, std::equal_to<>>;

// A (column, value text) pair already asked of the filtered reader.
struct FetchedKey {
  std::uint64_t column = 0;
  std::string text;
  friend bool operator==(const FetchedKey&, const FetchedKey&) = default;
};
struct FetchedKeyHash {
  HashKeys keys = fresh_hash_keys();
  std::size_t operator()(const FetchedKey& key) const noexcept;
};

// A table's row store.
struct TableRows {
  std::vector<RowHandle> rows;  // every row ever absorbed, in arrival order; never shrinks
  TextPositions key_index;      // row key text to the last stored row with that key
  std::unordered_map<std::uint64_t, ValueIndex, KeyedWordHash> column_index;  // built lazily
  std::unordered_set<FetchedKey, FetchedKeyHash> fetched_keys;
  std::shared_ptr<const std::vector<RowPosition>> row_list;  // absent until read whole
  std::uint64_t keyed_reads = 0;
  bool keyed_off = false;
  // A reader call for this table is running; a call that comes back in meanwhile
  // answers from what is stored instead of reading again.
  bool reading = false;
  // Lazily, for each listed position, its first and last place in `row_list`.
  std::unordered_map<RowPosition, std::pair<std::uint32_t, std::uint32_t>, KeyedWordHash> listed_places;
  bool places_built = false;
};

// A table of the model: its fixed schema, first-match name lookups, and its rows.
struct TableRecord {
  std::optional<std::uint64_t> key_column;
  std::string name;
  std::vector<std::string> columns;
  std::vector<KeyReference> key_references;
  TextPositions column_by_name;  // the first column of each name
  TableRows state;

  // The first column named `name`.
  std::optional<std::uint64_t> find_column(std::string_view name) const;
};

using RowsOrError = std::expected<std::vector<FetchedRow>, std::string>;
// A read that stops after `most` rows returns no more than that; `all_rows` sets no bound.
inline constexpr std::uint64_t all_rows = std::numeric_limits<std::uint64_t>::max();

// What one read may hold, and whether its bytes ran out: at most `rows` rows,
// and at most `bytes` as `claim` counts them: what holding a row really costs
// at the read's peak, 384 bytes for the row (the fetched row with its slot's
// share of a growing vector, the stored record and its allocation, the key
// index entry and its bucket, the store's and the listing's slots, and the
// allocator's own word before each allocation) and 48 for
// each cell (a value and its allocation), with `text_bytes` of its text. A
// reader claims a row's bytes before it builds the row, and stops at the
// first refusal with the rows that fit.
struct ReadBound {
  std::uint64_t rows = all_rows;
  OutputTally bytes{std::numeric_limits<std::uint64_t>::max()};
  bool bytes_passed = false;

  static constexpr std::uint64_t row_bytes = 384;
  static constexpr std::uint64_t cell_bytes = 48;
  // A text longer than a string holds inline is an allocation of its own.
  static constexpr std::uint64_t text_bytes(std::uint64_t length) noexcept { return length > 15 ? length + 32 : 0; }
  // True when `count` more bytes fit; else records that they did not.
  bool claim(std::uint64_t count) noexcept {
    if (!bytes.claim(count)) bytes_passed = true;
    return !bytes_passed;
  }
};

// The byte twin of the row limit's "more than N rows".
inline std::string read_bytes_refusal(std::uint64_t bytes) { return "more than " + std::to_string(bytes) + " bytes"; }

// The rows of a whole read of the table, counted by the source without holding
// them: at most `most` (a table with more gives `most`), or an error text.
using RowCounter =
    std::function<std::expected<std::uint64_t, std::string>(std::size_t table, const TableRecord& record,
                                                            std::uint64_t most)>;

// A whole-table read: the first rows of the table in their natural order
// within the bound, or an error text. The model asks for one row past its
// limit, so a table (or a view) that never ends is not read without bound.
using RowReader = std::function<RowsOrError(std::size_t table, const TableRecord& record, ReadBound& bound)>;
// The rows whose row key (by_column false, column KEY_COLUMN) or whose cell in the
// column (by_column true) is among the values (at most 400), in any order.
using FilteredReader = std::function<RowsOrError(std::size_t table, const TableRecord& record, bool by_column,
                                                 std::uint64_t column, std::span<const Value> values)>;
// One read of a table through SQL: the whole table, or the rows that satisfy the
// condition (what a WHERE clause holds, without the word); within the bound.
using TableFetch = std::function<RowsOrError(std::size_t table, const TableRecord& record,
                                             std::optional<std::string_view> condition, ReadBound& bound)>;
using SharedTableFetch = std::shared_ptr<const TableFetch>;
using IdentifierQuote = std::function<std::string(std::string_view)>;

// A target table name's referring key references, as (table, reference) indexes.
struct ReferenceSite {
  std::size_t table = 0;
  std::size_t reference = 0;
};

class RelationalModel {
 public:
  RelationalModel() = default;
  RelationalModel(RelationalModel&&) noexcept = default;
  RelationalModel& operator=(RelationalModel&&) noexcept = default;
  RelationalModel(const RelationalModel&) = delete;
  RelationalModel& operator=(const RelationalModel&) = delete;

  std::vector<TableRecord> tables;
  RowReader row_reader;
  FilteredReader filtered_reader;  // empty unless installed
  RowCounter row_counter;          // empty unless installed: counts need the listing
  // The most rows one table stores, and the most bytes one read holds; reads
  // past either keep what fits.
  std::uint64_t row_limit = default_table_rows;
  std::uint64_t read_byte_limit = default_read_bytes;

  // The first table named `name`.
  std::optional<std::size_t> find_table(std::string_view name) const;
  // Every key reference whose target table is named `name`, tables in model order,
  // references in declared order.
  std::span<const ReferenceSite> references_to(std::string_view name) const;

  // Built by the builders.
  TextPositions table_by_name;
  std::unordered_map<std::string, std::vector<ReferenceSite>, KeyedTextHash, std::equal_to<>> referrers_by_target;
};

// ---------------------------------------------------------------- builders

// Each refuses a schema whose numbers would not fit the id fields: more tables than
// `max_tables` (the source passes `max_mounted_table_number`, or
// `max_composed_table_number` when it is composed), or a table of more columns than
// `max_table_columns`. The source prefixes its own word to the message.
std::expected<RelationalModel, std::string> new_lazy_relational_model(std::vector<TableSchema> schemas,
                                                                      RowReader reader, std::uint64_t max_tables);
// Both readers go through `fetch`; keyed reads become conditions made by `key_filter_text`.
std::expected<RelationalModel, std::string> new_sql_relational_model(std::vector<TableSchema> schemas,
                                                                     SharedTableFetch fetch, IdentifierQuote quote,
                                                                     std::uint64_t max_tables);
// Every table loaded at once; the model never reads.
std::expected<RelationalModel, std::string> new_eager_relational_model(std::vector<LoadedTable> tables,
                                                                       std::uint64_t max_tables);
// The model with `reader` in place of any earlier filtered reader.
RelationalModel set_filtered_read_source(RelationalModel model, FilteredReader reader);

// The node's path: "/", "/T", "/T/{key}", "/T/{key}/{column}"; names and keys as
// they are, nothing escaped. Reads only what is stored.
std::string relational_node_path(const RelationalModel& model, RelationalNodeId id);

// ---------------------------------------------------------------- node classes

enum class NodeClass : std::uint8_t { root, table, row, cell, none };

// A word decoded and checked against the model's tables. Row and column numbers
// are not checked against the store or the columns here; `stored_row` does.
struct RelationalNode {
  NodeClass kind = NodeClass::none;
  std::size_t table = 0;          // 0-based
  std::uint64_t position = 0;     // row store position, for row and cell nodes
  std::uint64_t column = 0;       // 0-based, for cell nodes

  bool is_table_or_row() const noexcept { return kind == NodeClass::table || kind == NodeClass::row; }
};
RelationalNode classify_node(const RelationalModel& model, RelationalNodeId id) noexcept;

// The stored row at the position; null when it is past the store. A shared handle,
// so it stays valid while reads append to the store.
RowHandle stored_row(const RelationalModel& model, std::size_t table, std::uint64_t position);

}  // namespace nilvo
