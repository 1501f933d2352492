// The delimited table as a source: the rows as the children of the table, a
// row's cells as its properties, the table's shape as metadata, and node paths.

#include "nilvo-csv/src/table/csv_table.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/parallel/parallel.hpp"
#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-base/src/number/number.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <type_traits>
#include <utility>

namespace nilvo {

namespace {

// The row (from 0) a node id stands for; none for the table and for ids past the last row.
std::optional<std::size_t> row_at(const CsvTable& table, NodeId node) {
  if (node == 0 || node > table.row_count()) return std::nullopt;
  return static_cast<std::size_t>(node - 1);
}

std::optional<Value> cell_value(const CsvTable& table, std::string_view cell) {
  if (cell.empty()) return std::nullopt;
  if (table.decimal_comma) {
    // Point notation lets the engine's ordering read the cell as a number.
    if (auto plain = normalize_number_text(trim_white_space(cell), DecimalConvention::Comma)) {
      return Value::text(std::move(*plain));
    }
  }
  return Value::text(std::string(cell));
}

class CsvWalk final : public CountWalkTree {
 public:
  explicit CsvWalk(const CsvAdapter& source) : source_(source) {}
  NodeId walk_root() const override { return 0; }
  void walk_children(NodeId node, std::vector<NodeId>& out) const override {
    if (node != 0) return;
    const std::size_t n = source_.row_count();
    out.reserve(out.size() + n);
    for (std::size_t k = 1; k <= n; ++k) out.push_back(k);
  }
  bool walk_name_is(NodeId node, std::string_view name) const override {
    return node != 0 && node <= source_.row_count() && name == "row";
  }

 private:
  const CsvAdapter& source_;
};

}  // namespace

namespace {

// ---- Length codes -------------------------------------------------------------

constexpr unsigned short_lengths = 12;  // codes 0 to 11 are the length itself
constexpr unsigned byte_length = 12;    // then two codes: the length less 12
constexpr unsigned word_length = 13;    // then eight codes: the length
constexpr unsigned skip_code = 14;      // before a row: sixteen codes, the bytes skipped
constexpr unsigned pad_code = 15;       // before a row: nothing

inline unsigned code_at(const std::uint8_t* codes, std::size_t at) noexcept {
  return (codes[at >> 1] >> ((at & 1) * 4)) & 15u;
}

inline std::uint64_t codes_value(const std::uint8_t* codes, std::size_t at, unsigned count) noexcept {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < count; ++i) value |= static_cast<std::uint64_t>(code_at(codes, at + i)) << (4 * i);
  return value;
}

inline std::size_t read_length(const std::uint8_t* codes, std::size_t& at) noexcept {
  const unsigned code = code_at(codes, at++);
  if (code < short_lengths) return code;
  if (code == byte_length) {
    const std::size_t length = short_lengths + codes_value(codes, at, 2);
    at += 2;
    return length;
  }
  const std::size_t length = codes_value(codes, at, 8);
  at += 8;
  return length;
}

// Past the codes that stand before a row, the bytes they skip added to `cells`.
inline void skip_to_row(const std::uint8_t* codes, std::size_t count, std::size_t& at, std::size_t& cells) noexcept {
  while (at < count) {
    const unsigned code = code_at(codes, at);
    if (code == pad_code) {
      ++at;
    } else if (code == skip_code) {
      cells += codes_value(codes, at + 1, 16);
      at += 17;
    } else {
      return;
    }
  }
}

// Codes packed two to a byte onto a table's.
class CodeWriter {
 public:
  CodeWriter(std::vector<std::uint8_t>& into, std::size_t& count) : into_(into), count_(count) {}
  void put(unsigned code) {
    if ((count_ & 1) != 0) {
      into_.back() = static_cast<std::uint8_t>(into_.back() | (code << 4));
    } else {
      into_.push_back(static_cast<std::uint8_t>(code));
    }
    ++count_;
  }
  void value(std::uint64_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) put(static_cast<unsigned>(value >> (4 * i)) & 15u);
  }
  void length(std::size_t length) {
    if (length < short_lengths) {
      put(static_cast<unsigned>(length));
    } else if (length < short_lengths + 256) {
      put(byte_length);
      value(length - short_lengths, 2);
    } else {
      put(word_length);
      value(length, 8);
    }
  }
  void skip(std::uint64_t bytes) {
    put(skip_code);
    value(bytes, 16);
  }

 private:
  std::vector<std::uint8_t>& into_;
  std::size_t& count_;
};

// Where the calling thread last read a row: the row, where its cells and codes begin,
// and (up to this many columns) where each of its cells begins and it ends, so the
// next cell of that row, and the next row, cost no codes read again.
constexpr std::size_t placed_columns = 64;

struct RowPlace {
  std::uint64_t serial = 0;
  std::size_t row = 0;
  std::size_t cells = 0;
  std::size_t code = 0;
  std::size_t next_code = 0;  // past the row's codes (kept rows only)
  bool kept = false;          // `starts` holds the row's cells
  std::array<std::uint32_t, placed_columns + 1> starts{};
};

thread_local RowPlace place;

}  // namespace

std::uint64_t CsvTable::new_serial() noexcept {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

std::string_view CsvTable::cell(std::size_t row, std::size_t column) const noexcept {
  const std::size_t width = headers.size();
  const std::uint8_t* const data = codes.data();
  RowPlace& p = place;
  if (p.serial != serial || p.row != row) {
    const std::size_t mark_row = row - row % mark_every;
    std::size_t at_row, cells_at, code;
    if (p.serial == serial && p.kept && p.row < row && p.row >= mark_row) {
      at_row = p.row + 1;
      cells_at = p.cells + p.starts[width];
      code = p.next_code;
    } else {
      const RowMark& mark = marks[row / mark_every];
      at_row = mark_row;
      cells_at = mark.cells;
      code = mark.code;
    }
    for (;; ++at_row) {
      skip_to_row(data, code_count, code, cells_at);
      if (at_row == row) break;
      for (std::size_t c = 0; c < width; ++c) cells_at += read_length(data, code);
    }
    p.serial = serial;
    p.row = row;
    p.cells = cells_at;
    p.code = code;
    p.kept = width <= placed_columns;
    if (p.kept) {
      std::uint32_t start = 0;
      p.starts[0] = 0;
      for (std::size_t c = 0; c < width; ++c) {
        start += static_cast<std::uint32_t>(read_length(data, code));
        p.starts[c + 1] = start;
      }
      p.next_code = code;
    }
  }
  if (p.kept) {
    return std::string_view(cells).substr(p.cells + p.starts[column], p.starts[column + 1] - p.starts[column]);
  }
  std::size_t code = p.code;
  std::size_t start = p.cells;
  for (std::size_t c = 0; c < column; ++c) start += read_length(data, code);
  return std::string_view(cells).substr(start, read_length(data, code));
}

void CsvTable::add_row(std::size_t start, std::span<const std::size_t> ends) {
  CodeWriter writer(codes, code_count);
  if (start != cells_end) writer.skip(start - cells_end);
  // The mark stands past the codes before the row.
  if (rows % mark_every == 0) marks.push_back(RowMark{start, code_count});
  std::size_t from = start;
  for (std::size_t end : ends) {
    writer.length(end - from);
    from = end;
  }
  cells_end = from;
  ++rows;
}

void CsvTable::append_rows(const CsvTable& piece, std::size_t offset) {
  if (piece.rows == 0) return;
  CodeWriter writer(codes, code_count);
  if (offset != cells_end) writer.skip(offset - cells_end);
  // The piece's codes are copied byte for byte, so they begin on a byte.
  if ((code_count & 1) != 0) writer.put(pad_code);
  const std::size_t base = code_count;
  codes.insert(codes.end(), piece.codes.begin(), piece.codes.end());
  code_count += piece.code_count;
  for (std::size_t r = 0; r < piece.rows; ++r) {
    if ((rows + r) % mark_every != 0) continue;
    const RowMark& mark = piece.marks[r];
    marks.push_back(RowMark{offset + mark.cells, base + mark.code});
  }
  rows += piece.rows;
  cells_end = offset + piece.cells_end;
}

CsvAdapter::CsvAdapter(CsvTable table) : table_(std::move(table)) {
  for (std::size_t i = 0; i < table_.headers.size(); ++i) columns_.try_emplace(table_.headers[i], i);
}

std::vector<std::vector<std::string>> CsvAdapter::rows() const {
  std::vector<std::vector<std::string>> out(table_.row_count());
  for (std::size_t r = 0; r < out.size(); ++r)
    for (std::size_t c = 0; c < table_.headers.size(); ++c) out[r].emplace_back(table_.cell(r, c));
  return out;
}

// The cell under the first column of that name; a later column of the same name
// is never reached.
std::optional<std::size_t> CsvAdapter::column_of(std::string_view name) const {
  if (asked_column_ && name == asked_name_) return asked_column_;
  const auto found = columns_.find(name);
  if (found == columns_.end()) return std::nullopt;
  asked_name_.assign(name);
  asked_column_ = found->second;
  return asked_column_;
}

NodeId CsvAdapter::root() const { return 0; }

std::vector<NodeId> CsvAdapter::children(NodeId node) const {
  std::vector<NodeId> ids;
  CsvWalk(*this).walk_children(node, ids);
  return ids;
}

std::span<const NodeId> CsvAdapter::children_view(NodeId node, std::vector<NodeId>& scratch) const {
  scratch.clear();
  CsvWalk(*this).walk_children(node, scratch);
  return scratch;
}

bool CsvAdapter::is_tree() const { return true; }

std::optional<std::string> CsvAdapter::name(NodeId node) const {
  if (!row_at(table_, node)) return std::nullopt;
  return std::string("row");
}

bool CsvAdapter::name_is(NodeId node, std::string_view text) const { return row_at(table_, node) && text == "row"; }

std::optional<NodeId> CsvAdapter::parent(NodeId node) const {
  // Node ids past the last row are none, as the bounds of every flat source.
  return flat_parent(node, static_cast<std::uint64_t>(table_.row_count()) + 1);
}

std::optional<Value> CsvAdapter::property(NodeId node, std::string_view name) const {
  const auto row = row_at(table_, node);
  if (!row) return std::nullopt;
  const auto column = column_of(name);
  if (!column) return std::nullopt;
  return cell_value(table_, table_.cell(*row, *column));
}

std::optional<std::string_view> CsvAdapter::property_text(NodeId node, std::string_view name) const {
  const auto row = row_at(table_, node);
  if (!row || table_.decimal_comma) return std::nullopt;
  const auto column = column_of(name);
  if (!column) return std::nullopt;
  const std::string_view cell = table_.cell(*row, *column);
  if (cell.empty()) return std::nullopt;
  return cell;
}

std::vector<Field> CsvAdapter::properties(NodeId node) const {
  std::vector<Field> out;
  const auto row = row_at(table_, node);
  if (!row) return out;
  // A repeated column name gives a pair per occurrence, each with the first
  // column's value.
  for (const std::string& header : table_.headers) {
    if (auto value = cell_value(table_, table_.cell(*row, *column_of(header)))) {
      out.push_back(Field{header, std::move(*value)});
    }
  }
  return out;
}

bool CsvAdapter::defines_references() const { return false; }

std::optional<Value> CsvAdapter::metadata(NodeId node, std::string_view name) const {
  if (node == 0) {
    if (name == "n-rows") return Value::integer(static_cast<std::int64_t>(table_.row_count()));
    if (name == "decimal") return Value::text(table_.decimal_comma ? "comma" : "point");
    if (name == "columns") {
      List names;
      names.reserve(table_.headers.size());
      for (const std::string& header : table_.headers) names.push_back(Value::text(header));
      return list_value(std::move(names));
    }
    if (name == "delimiter") return Value::text(std::string(1, static_cast<char>(table_.delimiter)));
    return std::nullopt;
  }
  if (!row_at(table_, node)) return std::nullopt;
  if (name == "n-fields") return Value::integer(static_cast<std::int64_t>(table_.headers.size()));
  return property(node, name);
}

std::span<const std::string_view> CsvAdapter::metadata_names(NodeId) const { return {}; }

namespace {

// Rows of at least this many a thread are compared over threads.
constexpr std::size_t rows_a_worker = std::size_t{1} << 16;

// The rows (node ids) whose cell in `column` the comparison holds for, in order;
// none when a cell is empty (the engine reads no text there and decides such a
// row by its own rules). The cells are only read, so stretches of rows go to
// threads of their own and are joined in order.
std::optional<std::vector<NodeId>> rows_comparing(const CsvTable& table, std::size_t column,
                                                   const TextComparison& comparison) {
  const std::size_t rows = table.row_count();
  const std::size_t workers = workers_for(rows, rows_a_worker);
  const std::size_t stretches = workers == 1 ? 1 : workers * 4;
  const std::size_t share = (rows + stretches - 1) / stretches;
  std::vector<std::vector<NodeId>> found(stretches);
  std::atomic<bool> empty{false};
  run_tasks(stretches, workers, [&](std::size_t k) {
    const std::size_t end = std::min(rows, (k + 1) * share);
    std::vector<NodeId>& out = found[k];
    for (std::size_t row = k * share; row < end; ++row) {
      const std::string_view cell = table.cell(row, column);
      if (cell.empty()) {
        empty.store(true, std::memory_order_relaxed);
        return;
      }
      if (comparison.holds(cell)) out.push_back(row + 1);
    }
  });
  if (empty.load()) return std::nullopt;
  std::size_t total = 0;
  for (const std::vector<NodeId>& part : found) total += part.size();
  std::vector<NodeId> out;
  out.reserve(total);
  for (const std::vector<NodeId>& part : found) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace

// Every row is a child of the table named "row", and nothing lies below a row:
// a step named "row" from the table takes them all, any other name none. A first
// predicate comparing a column with a literal is decided here, by the engine's own
// text comparison, unless a cell of that column is empty or the decimal comma
// rewrites the cells; the other predicates are left to the engine.
std::optional<StepAnswer> CsvAdapter::step_fast_path(NodeId node, const ChildStep& step) const {
  if (!step.name || node > table_.row_count()) return std::nullopt;
  StepAnswer answer;
  answer.applied.assign(step.predicates.size(), false);
  if (node != 0 || *step.name != "row") return answer;
  if (step.comparison && step.comparison->literal != nullptr && !table_.decimal_comma) {
    const auto column = columns_.find(step.comparison->property);
    const std::optional<TextComparison> comparison =
        TextComparison::of(static_cast<CompareOp>(step.comparison->op), *step.comparison->literal);
    if (column != columns_.end() && comparison) {
      if (std::optional<std::vector<NodeId>> rows = rows_comparing(table_, column->second, *comparison)) {
        answer.hits.reserve(rows->size());
        for (NodeId row : *rows) answer.hits.push_back(DepthPair{row, 1});
        answer.compared = true;
        return answer;
      }
    }
  }
  answer.hits.reserve(table_.row_count());
  for (std::size_t k = 1; k <= table_.row_count(); ++k) answer.hits.push_back(DepthPair{k, 1});
  return answer;
}

std::optional<StepEstimate> CsvAdapter::estimate_step(std::span<const std::string> path, const ChildStep& step) const {
  return estimate_tree_step(CsvWalk(*this), path, step);
}

std::string csv_node_path(const CsvAdapter& source, NodeId node) {
  if (node == 0) return "/";
  if (node > source.row_count()) return {};
  return "/row[" + std::to_string(node) + "]";
}

}  // namespace nilvo
