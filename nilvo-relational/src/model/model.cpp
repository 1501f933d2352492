/*
 * Builds relational models from schemas and answers the lookups that read only what a model
 * already holds. The builders share `build_model`, which checks each schema and fills the name and
 * referrer maps. The lazy builder then installs a row reader, the SQL one adds a filtered reader
 * over the same fetch, and the eager one absorbs its rows at once. Ids are decoded by
 * `classify_node`, which leaves the row number unchecked, so row contents are reached through
 * `stored_row` afterwards.
 */
#include "nilvo-relational/src/model/model.hpp"

#include "nilvo-relational/src/rows/rows.hpp"
#include "nilvo-relational/src/sql/sql.hpp"

#include <utility>

namespace nilvo {

// The column goes in first as a fixed-width word, so the same text asked of two columns makes two
// different inputs.
std::size_t FetchedKeyHash::operator()(const FetchedKey& key) const noexcept {
  SipHash13 hash(keys);
  hash.write_u64(key.column);
  hash.write(key.text);
  return static_cast<std::size_t>(hash.finish());
}

std::optional<std::uint64_t> TableRecord::find_column(std::string_view wanted) const {
  const auto found = column_by_name.find(wanted);
  if (found == column_by_name.end()) return std::nullopt;
  return found->second;
}

std::optional<std::size_t> RelationalModel::find_table(std::string_view wanted) const {
  const auto found = table_by_name.find(wanted);
  if (found == table_by_name.end()) return std::nullopt;
  return found->second;
}

// The span points into the model's own map and is empty when nothing refers to the name. The map
// is keyed by the declared target name, whether or not a table of that name exists.
std::span<const ReferenceSite> RelationalModel::references_to(std::string_view wanted) const {
  const auto found = referrers_by_target.find(wanted);
  if (found == referrers_by_target.end()) return {};
  return found->second;
}

namespace {

std::expected<void, std::string> check_table(const TableSchema& schema) {
  const std::uint64_t n = schema.columns.size();
  if (n > max_table_columns) {
    return std::unexpected("table '" + schema.name + "' has " + std::to_string(n) + " columns; at most " +
                           std::to_string(max_table_columns) + " can be mounted");
  }
  auto out_of_range = [&](std::uint64_t column) -> std::expected<void, std::string> {
    return std::unexpected("table '" + schema.name + "': column index " + std::to_string(column) +
                           " is past its " + std::to_string(n) + " columns");
  };
  // Reference columns later index the column list without another check, so a bad index must stop
  // the build here. With 3 columns, index 2 passes and index 3 is refused.
  if (schema.key_column && *schema.key_column >= n) return out_of_range(*schema.key_column);
  for (const KeyReference& reference : schema.key_references) {
    if (reference.column >= n) return out_of_range(reference.column);
  }
  return {};
}

std::expected<RelationalModel, std::string> build_model(std::vector<TableSchema> schemas, std::uint64_t max_tables) {
  if (schemas.size() > max_tables) {
    return std::unexpected(std::to_string(schemas.size()) + " tables; at most " + std::to_string(max_tables) +
                           " can be mounted");
  }
  RelationalModel model;
  model.tables.reserve(schemas.size());
  for (TableSchema& schema : schemas) {
    // The check runs before the moves below, because its messages need the schema's name and
    // column count intact.
    if (auto checked = check_table(schema); !checked) return std::unexpected(std::move(checked.error()));
    TableRecord record;
    record.key_column = schema.key_column;
    record.name = std::move(schema.name);
    record.columns = std::move(schema.columns);
    record.key_references = std::move(schema.key_references);
    for (std::size_t c = 0; c < record.columns.size(); ++c) {
      // `try_emplace` keeps the first of repeated names: columns "a", "b", "a" map "a" to 0. The
      // cast cannot lose anything, since `check_table` capped the column count.
      record.column_by_name.try_emplace(record.columns[c], static_cast<RowPosition>(c));
    }
    model.tables.push_back(std::move(record));
  }
  // Walking tables and then references in order gives `references_to` its promised order. Sites
  // hold indexes, not pointers, so they stay right when the model is moved.
  for (std::size_t t = 0; t < model.tables.size(); ++t) {
    const TableRecord& table = model.tables[t];
    model.table_by_name.try_emplace(table.name, static_cast<RowPosition>(t));
    for (std::size_t k = 0; k < table.key_references.size(); ++k) {
      model.referrers_by_target[table.key_references[k].target_table].push_back(ReferenceSite{t, k});
    }
  }
  return model;
}

}  // namespace

std::expected<RelationalModel, std::string> new_lazy_relational_model(std::vector<TableSchema> schemas,
                                                                      RowReader reader, std::uint64_t max_tables) {
  auto model = build_model(std::move(schemas), max_tables);
  if (model) model->row_reader = std::move(reader);
  return model;
}

std::expected<RelationalModel, std::string> new_sql_relational_model(std::vector<TableSchema> schemas,
                                                                     SharedTableFetch fetch, IdentifierQuote quote,
                                                                     std::uint64_t max_tables) {
  // Takes its own copy of the shared pointer, because `fetch` itself is moved into the filtered
  // reader below. Both readers then keep one fetch alive.
  RowReader whole = [fetch](std::size_t table, const TableRecord& record, ReadBound& bound) {
    return (*fetch)(table, record, std::nullopt, bound);
  };
  auto model = new_lazy_relational_model(std::move(schemas), std::move(whole), max_tables);
  if (!model) return model;
  model->filtered_reader = [quote = std::move(quote), fetch = std::move(fetch)](
                               std::size_t table, const TableRecord& record, bool by_column, std::uint64_t column,
                               std::span<const Value> values) {
    return key_filter_text(quote, *fetch, table, record, by_column, column, values);
  };
  return model;
}

std::expected<RelationalModel, std::string> new_eager_relational_model(std::vector<LoadedTable> tables,
                                                                       std::uint64_t max_tables) {
  std::vector<TableSchema> schemas;
  std::vector<std::vector<FetchedRow>> rows;
  schemas.reserve(tables.size());
  rows.reserve(tables.size());
  // Schemas and rows are split into two lists that keep the same index, so `rows[t]` still belongs
  // to table `t` once the schemas are built.
  for (LoadedTable& table : tables) {
    schemas.push_back(TableSchema{table.key_column, std::move(table.name), std::move(table.columns),
                                  std::move(table.key_references)});
    rows.push_back(std::move(table.rows));
  }
  // Never called: every table is loaded below and a loaded table is not read again.
  RowReader never = [](std::size_t, const TableRecord&, ReadBound&) -> RowsOrError { return std::vector<FetchedRow>{}; };
  auto model = new_lazy_relational_model(std::move(schemas), std::move(never), max_tables);
  if (!model) return model;
  for (std::size_t t = 0; t < rows.size(); ++t) absorb_table_rows(*model, t, std::move(rows[t]));
  return model;
}

RelationalModel set_filtered_read_source(RelationalModel model, FilteredReader reader) {
  model.filtered_reader = std::move(reader);
  return model;
}

// Turns the 1-based numbers of a word into 0-based indexes: table 2, row 5, column 3 becomes a
// cell of table 1 at position 4, column 2. A table number past the model gives `none`, so callers
// may index `model.tables` with the result for table, row and cell kinds without checking again.
RelationalNode classify_node(const RelationalModel& model, RelationalNodeId id) noexcept {
  if (id == 0) return {NodeClass::root};
  const IdNumbers n = id_numbers(id);
  if (n.table == 0 || n.table > model.tables.size()) return {};
  const std::size_t table = static_cast<std::size_t>(n.table - 1);
  // A column number without a row number names nothing, so it is refused rather than taken for the
  // table.
  if (n.row == 0) return n.column == 0 ? RelationalNode{NodeClass::table, table} : RelationalNode{};
  if (n.column == 0) return {NodeClass::row, table, n.row - 1};
  return {NodeClass::cell, table, n.row - 1, n.column - 1};
}

RowHandle stored_row(const RelationalModel& model, std::size_t table, std::uint64_t position) {
  if (table >= model.tables.size()) return nullptr;
  const std::vector<RowHandle>& rows = model.tables[table].state.rows;
  return position < rows.size() ? rows[static_cast<std::size_t>(position)] : nullptr;
}

// A word that decodes to no node gives "/" just as the root does. A row that is not stored adds no
// key segment, and nothing is read to find it.
std::string relational_node_path(const RelationalModel& model, RelationalNodeId id) {
  const RelationalNode node = classify_node(model, id);
  if (node.kind == NodeClass::root || node.kind == NodeClass::none) return "/";
  const TableRecord& table = model.tables[node.table];
  std::string path = "/" + table.name;
  if (node.kind == NodeClass::table) return path;
  const RowHandle row = stored_row(model, node.table, node.position);
  if (row) path += "/" + row->key;
  if (node.kind == NodeClass::cell) {
    path += '/';
    if (node.column < table.columns.size()) path += table.columns[static_cast<std::size_t>(node.column)];
  }
  return path;
}

}  // namespace nilvo
