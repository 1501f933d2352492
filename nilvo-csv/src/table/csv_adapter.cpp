// The delimited table as a source: the rows as the children of the table, a
// row's cells as its properties, the table's shape as metadata, and node paths.

#include "nilvo-csv/src/table/csv_table.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/number/number.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <utility>

namespace nilvo {

namespace {

// The row a node id stands for; null for the table and for ids past the last row.
const std::vector<std::string>* row_at(const CsvTable& table, NodeId node) {
  if (node == 0 || node > table.rows.size()) return nullptr;
  return &table.rows[static_cast<std::size_t>(node - 1)];
}

std::optional<Value> cell_value(const CsvTable& table, const std::string& cell) {
  if (cell.empty()) return std::nullopt;
  if (table.decimal_comma) {
    // Point notation lets the engine's ordering read the cell as a number.
    if (auto plain = normalize_number_text(trim_white_space(cell), DecimalConvention::Comma)) {
      return Value::text(std::move(*plain));
    }
  }
  return Value::text(cell);
}

// The cell under the first column of that name; a later column of the same name
// is never reached.
std::optional<Value> row_property(const CsvTable& table, const std::vector<std::string>& row, std::string_view name) {
  for (std::size_t i = 0; i < table.headers.size() && i < row.size(); ++i) {
    if (table.headers[i] == name) return cell_value(table, row[i]);
  }
  return std::nullopt;
}

class CsvWalk final : public CountWalkTree {
 public:
  explicit CsvWalk(const CsvAdapter& source) : source_(source) {}
  NodeId walk_root() const override { return 0; }
  void walk_children(NodeId node, std::vector<NodeId>& out) const override {
    if (node != 0) return;
    const std::size_t n = source_.rows().size();
    for (std::size_t k = 1; k <= n; ++k) out.push_back(k);
  }
  bool walk_name_is(NodeId node, std::string_view name) const override {
    return node != 0 && node <= source_.rows().size() && name == "row";
  }

 private:
  const CsvAdapter& source_;
};

}  // namespace

CsvAdapter::CsvAdapter(CsvTable table) : table_(std::move(table)) {}

NodeId CsvAdapter::root() const { return 0; }

std::vector<NodeId> CsvAdapter::children(NodeId node) const {
  std::vector<NodeId> ids;
  CsvWalk(*this).walk_children(node, ids);
  return ids;
}

std::optional<std::string> CsvAdapter::name(NodeId node) const {
  if (!row_at(table_, node)) return std::nullopt;
  return std::string("row");
}

std::optional<NodeId> CsvAdapter::parent(NodeId node) const {
  // Node ids past the last row are none, as the bounds of every flat source.
  return flat_parent(node, static_cast<std::uint64_t>(table_.rows.size()) + 1);
}

std::optional<Value> CsvAdapter::property(NodeId node, std::string_view name) const {
  const auto* row = row_at(table_, node);
  if (!row) return std::nullopt;
  return row_property(table_, *row, name);
}

std::vector<Field> CsvAdapter::properties(NodeId node) const {
  std::vector<Field> out;
  const auto* row = row_at(table_, node);
  if (!row) return out;
  // A repeated column name gives a pair per occurrence, each with the first
  // column's value.
  for (const std::string& header : table_.headers) {
    if (auto value = row_property(table_, *row, header)) out.push_back(Field{header, std::move(*value)});
  }
  return out;
}

bool CsvAdapter::defines_references() const { return false; }

std::optional<Value> CsvAdapter::metadata(NodeId node, std::string_view name) const {
  if (node == 0) {
    if (name == "n-rows") return Value::integer(static_cast<std::int64_t>(table_.rows.size()));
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
  const auto* row = row_at(table_, node);
  if (!row) return std::nullopt;
  if (name == "n-fields") return Value::integer(static_cast<std::int64_t>(row->size()));
  return row_property(table_, *row, name);
}

std::span<const std::string_view> CsvAdapter::metadata_names(NodeId) const { return {}; }

std::optional<StepEstimate> CsvAdapter::estimate_step(std::span<const std::string> path, const ChildStep& step) const {
  return estimate_tree_step(CsvWalk(*this), path, step);
}

std::string csv_node_path(const CsvAdapter& source, NodeId node) {
  if (node == 0) return "/";
  if (node > source.rows().size()) return {};
  return "/row[" + std::to_string(node) + "]";
}

}  // namespace nilvo
