#pragma once

// The Google Sheets source: one spreadsheet read whole at open, one request
// for its sheet titles and one per sheet for its values, into an eager
// relational model (a table per sheet, rows keyed by sheet row, cells named
// by the header). Nothing is asked of the service afterwards; neither the key
// nor the token is kept.

#include "nilvo-gsheet/src/error/error.hpp"
#include "nilvo-relational/src/adapter/relational_adapter.hpp"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace nilvo {

class GsheetAdapter final : public RelationalAdapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_gsheet::GsheetAdapter";

  explicit GsheetAdapter(RelationalModel model);
};

// The spreadsheet the target names, read now; the first failing request fails
// the open and nothing read before it is kept.
std::expected<std::shared_ptr<const GsheetAdapter>, GsheetError> open_gsheet_source(std::string_view target);

// How the opener names a node of a mounted spreadsheet.
std::string gsheet_node_path(const RelationalModel& model, NodeId node);

}  // namespace nilvo
