#pragma once

// The delimited table: text read into a header and rows, and the table as a
// source of two levels, the table (node 0) and its rows (node k for the k-th).
//
// Reading decides the delimiter first (an explicit option over a "sep=" hint
// line over the format's default) and refuses a header plainly written with
// another one, unless a format word named the delimiter. Records are then cut
// as in one pass: double-quote quoting, records ending at CR, LF or both, a leading
// byte-order mark and empty lines skipped; a large text's rows are cut in stretches
// over a few threads and joined in order, a stretch whose start the quotes misjudged
// read again in order, so the table, errors and positions are those of one pass. Every row has exactly as many cells
// as the header, or there is no table. A row's cells are its properties, named
// by the column names (a repeated name reads its first column, found through a
// map built once, the last name asked kept beside it); cells are kept unquoted
// but untrimmed, in one buffer row after row, each found by its end in its row (a
// byte for most rows), so a row holds no block or offset of its own; every answer
// is read off the table.
// Failures are values: `CsvReadError` for a record of another length (or one
// past the 4 GiB a record may hold, or a reading past the memory budget, which a
// record of many short fields and a header of many names are asked of as they
// are cut), `CsvError` for what a caller is shown.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/names/names.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

// ---- Errors -----------------------------------------------------------------
// Failures of the delimited-table reader and its delimiter detection.

class CsvError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Csv, Delimiter, DelimiterLabel, DecimalLabel };

  static CsvError csv(ClientError reader_error);
  static CsvError delimiter(char32_t decided, char32_t found, std::string name);
  static CsvError delimiter_label(std::string label);
  static CsvError decimal_label(std::string label);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

// ---- Options ----------------------------------------------------------------
// What a mount target or a container says about delimited text, and the words
// of its `delimiter=` and `decimal=` options.

struct CsvOptions {
  std::optional<std::uint8_t> delimiter;  // only when `delimiter=` is given
  bool decimal_comma = false;

  friend bool operator==(const CsvOptions&, const CsvOptions&) = default;
};

// "tab", "pipe", "comma", "semicolon" (exactly so), else one ASCII character other
// than a line feed or a double quote; anything else is `DelimiterLabel`.
std::expected<std::uint8_t, CsvError> parse_delimiter_option(std::string_view text);

// Each call replaces its own field, so the later of two equal options counts.
std::expected<CsvOptions, CsvError> apply_delimiter_option(CsvOptions options, std::string_view text);
std::expected<CsvOptions, CsvError> parse_decimal_option(CsvOptions options, std::string_view text);

// ---- The table as a source --------------------------------------------------

struct CsvTable {
  // Header fields, trimmed of white space unless read as written; repeats and
  // empty names kept.
  std::vector<std::string> headers;
  // Every row's cells, unquoted and untrimmed, one after the other; every row
  // has headers.size() cells. Rows cut over threads keep their cells where they
  // were cut, so bytes that belong to no cell may lie between two rows.
  std::string cells;
  // Each cell's end counted from its row's start, the row's last one included (so
  // a row's length is its last end), row after row, all in the narrowest of 8, 16
  // and 32 bits that every row so far fits (`end_bytes`); a row that does not fit
  // moves them all up. A row holds no offset of its own: the marks below find it.
  std::vector<std::uint8_t> narrow_cell_ends;
  std::vector<std::uint16_t> cell_ends;
  std::vector<std::uint32_t> wide_cell_ends;
  std::uint8_t end_bytes = 1;
  // Where every 32nd row of each run begins in `cells`. A run is the rows cut in one
  // go, one after the other: all of them, or those of a stretch cut on a thread and
  // the rows read in order after it (bytes that belong to no cell may lie between
  // two runs); `runs` gives each one's first row and first mark, in order.
  struct Run {
    std::uint64_t first_row = 0;
    std::uint64_t first_mark = 0;
  };
  std::vector<std::uint64_t> marks;
  std::vector<Run> runs;
  std::size_t rows = 0;
  // Where the last row's cells end.
  std::size_t cells_end = 0;
  bool decimal_comma = false;
  // The byte the rows were read with; always ASCII.
  std::uint8_t delimiter = ',';
  // Tells a place in one table from one in another.
  std::uint64_t serial = new_serial();

  static constexpr std::size_t mark_every = 32;
  static std::uint64_t new_serial() noexcept;

  // A row found: where its cells begin, and where its run ends. The next rows of
  // the run are found from it at once.
  struct Place {
    std::uint64_t serial = 0;
    std::size_t row = 0;
    std::size_t cells = 0;
    std::size_t run_end = 0;
  };

  std::size_t row_count() const noexcept { return rows; }
  // The cell of a row (from 0) and a column; the caller keeps both in range. Each
  // thread keeps the row it read last, so rows read in order cost no search.
  std::string_view cell(std::size_t row, std::size_t column) const noexcept;
  // The same from `place`, which moves to the row.
  std::string_view cell(std::size_t row, std::size_t column, Place& place) const noexcept;
  // Appends a row whose cells were appended to `cells` from `start`; `ends` are their
  // ends as offsets into `cells`, one per column.
  void add_row(std::size_t start, std::span<const std::size_t> ends);
  // Appends the rows of `piece` (of the same width, one run), whose cells lie from
  // `offset` in `cells`, as a run of their own.
  void append_rows(const CsvTable& piece, std::size_t offset);

 private:
  std::size_t end_at(std::size_t at) const noexcept {
    switch (end_bytes) {
      case 1: return narrow_cell_ends[at];
      case 2: return cell_ends[at];
      default: return wide_cell_ends[at];
    }
  }
  void find_row(std::size_t row, Place& place) const noexcept;
};

class CsvAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_csv::CsvAdapter";

  explicit CsvAdapter(CsvTable table);

  const CsvTable& table() const noexcept { return table_; }
  const std::vector<std::string>& headers() const noexcept { return table_.headers; }
  std::size_t row_count() const noexcept { return table_.row_count(); }
  // Every cell copied out, row by row: for tests and small tables.
  std::vector<std::vector<std::string>> rows() const;
  bool decimal_comma() const noexcept { return table_.decimal_comma; }
  std::uint8_t delimiter() const noexcept { return table_.delimiter; }
  // The first column of that name.
  std::optional<std::size_t> column_of(std::string_view name) const;

  NodeId root() const override;
  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  // The cell itself; none for an empty cell and under the decimal comma (whose
  // cells `property` rewrites).
  std::optional<std::string_view> property_text(NodeId node, std::string_view name) const override;
  std::vector<Field> properties(NodeId node) const override;
  bool defines_references() const override;
  bool name_is(NodeId node, std::string_view text) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::optional<StepAnswer> step_fast_path(NodeId node, const ChildStep& step) const override;
  std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep& step) const override;
  // Two levels, one parent each: a tree.
  bool is_tree() const override;
  std::span<const NodeId> children_view(NodeId node, std::vector<NodeId>& scratch) const override;

 private:
  CsvTable table_;
  // Column names by their first column, built once.
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> columns_;
  // The last name asked and its column: a filter asks the same one row after row.
  mutable std::string asked_name_;
  mutable std::optional<std::size_t> asked_column_;
};

// "/" for the table, "/row[k]" for row k; empty for an id the table never issued.
std::string csv_node_path(const CsvAdapter& source, NodeId node);

// ---- Reading ----------------------------------------------------------------

// A record whose field count differs from the header's, or whose cells take
// more than 4 GiB. Positions are where the reader began that record.
struct CsvReadError {
  std::uint64_t record = 0;  // the header is record 0
  std::uint64_t line = 1;    // from 1
  std::uint64_t byte = 0;    // from 0, a skipped byte-order mark counted
  std::uint64_t fields = 0;
  std::uint64_t header_fields = 0;
  bool too_long = false;  // the record's cells pass 4 GiB; the counts are not read
  // Not zero: the table passed the memory budget of this bound as it was cut (the
  // message is the budget's own, `document_memory_message`).
  std::uint64_t memory_bound = 0;

  std::string message() const;
  std::string debug_text() const;
  ClientError client_error() const;

  friend bool operator==(const CsvReadError&, const CsvReadError&) = default;
};

// How the header's fields become column names: trimmed of white space, or kept
// byte for byte (a file format whose names are exact, such as a cast table).
enum class CsvHeaderNames : std::uint8_t { trimmed, as_written };

// No table results when a record has another field count than the header.
// With `held` (whose text holds `text`), the rows read give back their bytes.
std::expected<CsvAdapter, CsvReadError> read_csv_table(std::string_view text, std::uint8_t delimiter,
                                                       bool decimal_comma,
                                                       CsvHeaderNames header_names = CsvHeaderNames::trimmed,
                                                       HeldText* held = nullptr);

// The same reading with the rows cut in about `stretches` stretches over at most
// `workers` threads, whatever the text's size (a large text is read so anyway):
// for checking the two against each other.
std::expected<CsvAdapter, CsvReadError> read_csv_table_in_stretches(std::string_view text, std::uint8_t delimiter,
                                                                    std::size_t stretches, std::size_t workers);

// The choice of the delimiter (a "sep=" hint line, an explicit option, the
// format's default), the refusal of a header plainly written with another
// delimiter, and the entries that read a whole text into a table.

// The full reading: hint line, explicit option, mismatch check. Fails with `Csv`
// or `Delimiter`.
std::expected<CsvAdapter, CsvError> sniff_delimiter(std::string_view text, std::uint8_t default_delimiter,
                                                    const CsvOptions& options, HeldText* held = nullptr);

// Text handed over with a format word: no options, and a header written with
// another delimiter is not refused but read with the default.
std::expected<CsvAdapter, CsvReadError> parse_delimited(std::string_view text, std::uint8_t default_delimiter,
                                                        HeldText* held = nullptr);

// The same for the format dispatch, as a shared tree; the error's display is the
// reader's message (`Csv`), without the caller's own prefix.
std::expected<std::shared_ptr<const CsvAdapter>, CsvError> parse_csv_document(std::string_view text,
                                                                              std::uint8_t default_delimiter,
                                                                              HeldText* held = nullptr);

}  // namespace nilvo
