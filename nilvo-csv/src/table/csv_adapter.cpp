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

thread_local CsvTable::Place thread_place;

// Every end so far moved into a wider vector, once, the narrower one freed.
template <typename From, typename To>
void widen_ends(std::vector<From>& from, std::vector<To>& to) {
  to.reserve(from.capacity());
  to.assign(from.begin(), from.end());
  std::vector<From>().swap(from);
}

}  // namespace

std::uint64_t CsvTable::new_serial() noexcept {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void CsvTable::find_row(std::size_t row, Place& place) const noexcept {
  // The run that holds the row, and the last mark at or before it.
  std::size_t run = runs.size() - 1;
  if (runs.size() > 1) {
    const auto after = std::upper_bound(runs.begin(), runs.end(), row,
                                        [](std::size_t r, const Run& each) { return r < each.first_row; });
    run = static_cast<std::size_t>(after - runs.begin()) - 1;
  }
  const std::size_t local = row - runs[run].first_row;
  std::size_t at_row = row - local % mark_every;
  std::size_t cells_at = marks[runs[run].first_mark + local / mark_every];
  if (place.serial == serial && place.row <= row && place.row >= at_row) {
    at_row = place.row;
    cells_at = place.cells;
  }
  const std::size_t width = headers.size();
  for (; at_row != row; ++at_row) cells_at += end_at(at_row * width + width - 1);
  place = Place{serial, row, cells_at, run + 1 < runs.size() ? runs[run + 1].first_row : rows};
}

std::string_view CsvTable::cell(std::size_t row, std::size_t column, Place& place) const noexcept {
  const std::size_t width = headers.size();
  if (place.serial != serial || place.row != row) {
    // Within a run a row begins where the one before it ends.
    if (place.serial == serial && place.row < row && row - place.row < 4 && row < place.run_end) {
      for (; place.row != row; ++place.row) place.cells += end_at(place.row * width + width - 1);
    } else {
      find_row(row, place);
    }
  }
  const std::size_t at = row * width + column;
  const std::size_t start = column == 0 ? 0 : end_at(at - 1);
  return std::string_view(cells).substr(place.cells + start, end_at(at) - start);
}

std::string_view CsvTable::cell(std::size_t row, std::size_t column) const noexcept {
  return cell(row, column, thread_place);
}

void CsvTable::add_row(std::size_t start, std::span<const std::size_t> ends) {
  if (runs.empty()) runs.push_back(Run{rows, marks.size()});
  if ((rows - runs.back().first_row) % mark_every == 0) marks.push_back(start);
  const std::size_t longest = ends.empty() ? 0 : ends.back() - start;
  if (end_bytes == 1 && longest > UINT8_MAX) {
    widen_ends(narrow_cell_ends, cell_ends);
    end_bytes = 2;
  }
  if (end_bytes == 2 && longest > UINT16_MAX) {
    widen_ends(cell_ends, wide_cell_ends);
    end_bytes = 4;
  }
  // One growth check per row, not per cell, for rows of up to 64 columns.
  const auto append = [&](auto& into) {
    using End = typename std::remove_reference_t<decltype(into)>::value_type;
    std::array<End, 64> relative;
    if (ends.size() > relative.size()) {
      for (std::size_t end : ends) into.push_back(static_cast<End>(end - start));
      return;
    }
    for (std::size_t i = 0; i < ends.size(); ++i) relative[i] = static_cast<End>(ends[i] - start);
    into.insert(into.end(), relative.data(), relative.data() + ends.size());
  };
  switch (end_bytes) {
    case 1: append(narrow_cell_ends); break;
    case 2: append(cell_ends); break;
    default: append(wide_cell_ends); break;
  }
  cells_end = start + longest;
  ++rows;
}

void CsvTable::append_rows(const CsvTable& piece, std::size_t offset) {
  if (piece.rows == 0) return;
  runs.push_back(Run{rows, marks.size()});
  marks.reserve(marks.size() + piece.marks.size());
  for (std::uint64_t mark : piece.marks) marks.push_back(offset + mark);
  // Ends are counted from their row's start, so they move as they stand, in the wider
  // of the two widths.
  if (end_bytes < piece.end_bytes && end_bytes == 1) {
    widen_ends(narrow_cell_ends, cell_ends);
    end_bytes = 2;
  }
  if (end_bytes < piece.end_bytes && end_bytes == 2) {
    widen_ends(cell_ends, wide_cell_ends);
    end_bytes = 4;
  }
  const auto append = [&](auto& into) {
    switch (piece.end_bytes) {
      case 1: into.insert(into.end(), piece.narrow_cell_ends.begin(), piece.narrow_cell_ends.end()); break;
      case 2: into.insert(into.end(), piece.cell_ends.begin(), piece.cell_ends.end()); break;
      default: into.insert(into.end(), piece.wide_cell_ends.begin(), piece.wide_cell_ends.end()); break;
    }
  };
  switch (end_bytes) {
    case 1: append(narrow_cell_ends); break;
    case 2: append(cell_ends); break;
    default: append(wide_cell_ends); break;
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
    CsvTable::Place place;
    for (std::size_t row = k * share; row < end; ++row) {
      const std::string_view cell = table.cell(row, column, place);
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
