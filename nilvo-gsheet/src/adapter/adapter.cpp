/*
 * Turns a target string into a mounted spreadsheet in one synchronous pass: the target is parsed
 * into access data, the sheet titles are fetched, each title yields one table through a request of
 * its own, and the tables together become the model the adapter serves. Each of these steps can
 * fail, and its error returns at once through std::expected, so an adapter exists only when every
 * listed sheet was read.
 */
#include "nilvo-gsheet/src/adapter/adapter.hpp"

#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-gsheet/src/fetch/fetch.hpp"
#include "nilvo-gsheet/src/sheets/sheets.hpp"
#include "nilvo-gsheet/src/target/target.hpp"

#include <utility>
#include <vector>

namespace nilvo {

namespace {

// Sheets declare no references, so walks never open the arbor for them; the
// model answers counts and child steps over the rows it holds.
constexpr RelationalAnswers gsheet_answers{
    .walks_for_references = false,
    .cell_values = true,
    .table_fast_path = true,
    .counts_rows = true,
    .cost = CostClass::memory,
};

}  // namespace

GsheetAdapter::GsheetAdapter(RelationalModel model) : RelationalAdapter(std::move(model), gsheet_answers) {}

std::expected<std::shared_ptr<const GsheetAdapter>, GsheetError> open_gsheet_source(std::string_view target) {
  auto access = parse_gsheet_target(target);
  if (!access) return std::unexpected(std::move(access.error()));

  std::vector<std::string> titles;
  {
    auto reply = gsheet_fetch_json(*access, "?fields=sheets.properties.title");
    if (!reply) return std::unexpected(std::move(reply.error()));
    titles = gsheet_sheet_titles(*reply);
  }
  std::vector<LoadedTable> tables;
  tables.reserve(titles.size());
  for (std::string& title : titles) {
    // The title becomes one path segment and may hold spaces, slashes or question marks, so it is
    // encoded first. UNFORMATTED_VALUE asks for calculated values without display formatting, such
    // as 1234.5 where the sheet shows $1,234.50.
    const std::string suffix = "/values/" + percent_encode_component(title) + "?valueRenderOption=UNFORMATTED_VALUE";
    auto reply = gsheet_fetch_json(*access, suffix);
    if (!reply) return std::unexpected(std::move(reply.error()));
    // Gives the title away, so the suffix has to be built before this call.
    auto table = gsheet_table(std::move(title), *reply);
    if (!table) return std::unexpected(GsheetError::api(std::move(table.error())));
    tables.push_back(std::move(*table));
  }
  auto model = new_eager_relational_model(std::move(tables), max_mounted_table_number);
  if (!model) return std::unexpected(GsheetError::api(std::move(model.error())));
  return std::make_shared<const GsheetAdapter>(std::move(*model));
}

std::string gsheet_node_path(const RelationalModel& model, NodeId node) { return relational_node_path(model, node); }

}  // namespace nilvo
