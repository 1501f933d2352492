#pragma once

// A delimited table as a source of two levels: the table (node 0) and its rows
// (node k for the k-th row). A row's cells are its properties, named by the
// column names; nothing is cached, every answer is read off the table.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct CsvTable {
  // Header fields, trimmed of white space; repeats and empty names kept.
  std::vector<std::string> headers;
  // Cells as unquoted, untrimmed; every row has headers.size() cells.
  std::vector<std::vector<std::string>> rows;
  bool decimal_comma = false;
  // The byte the rows were read with; always ASCII.
  std::uint8_t delimiter = ',';
};

class CsvAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_csv::CsvAdapter";

  explicit CsvAdapter(CsvTable table);

  const CsvTable& table() const noexcept { return table_; }
  const std::vector<std::string>& headers() const noexcept { return table_.headers; }
  const std::vector<std::vector<std::string>>& rows() const noexcept { return table_.rows; }
  bool decimal_comma() const noexcept { return table_.decimal_comma; }
  std::uint8_t delimiter() const noexcept { return table_.delimiter; }

  NodeId root() const override;
  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::vector<Field> properties(NodeId node) const override;
  bool defines_references() const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep& step) const override;

 private:
  CsvTable table_;
};

// "/" for the table, "/row[k]" for row k; empty for an id the table never issued.
std::string csv_node_path(const CsvAdapter& source, NodeId node);

}  // namespace nilvo
