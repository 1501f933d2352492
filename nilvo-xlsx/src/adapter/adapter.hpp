#pragma once

// The workbook source: every readable sheet of an xlsx, xlsm, xlsb, xls or ods
// file as a table of the relational model, read whole at open and never again.
// The first row of a sheet names the columns (`relational_column_names`); data
// rows are keyed 2, 3, … . A sheet whose cells cannot be read is left out; a
// run that lists the root is told so by a notice per such sheet.

#include "nilvo-relational/src/adapter/relational_adapter.hpp"
#include "nilvo-xlsx/src/error/error.hpp"

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class XlsxAdapter final : public RelationalAdapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_xlsx::XlsxAdapter";

  // `left_out`: one notice per sheet that has no table.
  XlsxAdapter(RelationalModel model, std::vector<std::string> left_out);

  std::vector<NodeId> children(NodeId node) const override;
  const std::vector<std::string>& left_out() const noexcept { return left_out_; }

 private:
  std::vector<std::string> left_out_;
};

// The whole workbook at the path, read now; the file is closed before this returns.
std::expected<std::shared_ptr<const XlsxAdapter>, XlsxError> open_workbook_source(std::string_view path);

// How the opener names a node of a mounted workbook.
std::string xlsx_node_path(const RelationalModel& model, NodeId node);

}  // namespace nilvo
