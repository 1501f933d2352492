/*
 * Turns reference steps into keyed reads, so that a table is not listed in full just to find a few
 * rows. One function answers a scoped reverse step directly; the other returns nothing and only
 * fills the row store, where later lookups find the rows. Both take a row's key value through
 * `row_key_value` and leave batching, repeats and the fallback to a full read to `keyed_read`.
 */
#include "nilvo-relational/src/pushdown/pushdown.hpp"

#include "nilvo-relational/src/rows/rows.hpp"

#include <map>

namespace nilvo {

std::optional<std::vector<RelationalNodeId>> relational_rows_by_value(RelationalModel& model, std::string_view scope,
                                                                      std::string_view column_name,
                                                                      std::optional<std::string_view>,
                                                                      RelationalNodeId id) {
  if (scope.size() < 3 || !scope.starts_with('/') || !scope.ends_with("/*")) return std::nullopt;
  const std::optional<std::size_t> table = model.find_table(scope.substr(1, scope.size() - 3));
  if (!table || !needs_pushdown(model, *table)) return std::nullopt;
  const std::optional<std::uint64_t> column = model.tables[*table].find_column(column_name);
  if (!column) return std::nullopt;
  const RelationalNode node = classify_node(model, id);
  if (node.kind != NodeClass::row) return std::nullopt;
  const RowHandle row = stored_row(model, node.table, node.position);
  if (!row) return std::nullopt;
  // A Null key does not decline here: if the check below passes, `rows_with_value` finds nothing
  // for it and the result is an empty list.
  const std::optional<Value> key = row_key_value(model, node.table, *row, {});
  if (!key) return std::nullopt;
  const std::string& row_table = model.tables[node.table].name;
  for (const KeyReference& reference : model.tables[*table].key_references) {
    // An empty target column already means the row's key, so only a named one needs the
    // comparison.
    if (reference.column != *column || reference.target_table != row_table || reference.target_column.empty()) {
      continue;
    }
    // The read matches the row's key; a reference to another column is answered
    // only where that column reads the same.
    const std::optional<Value> referenced = row_key_value(model, node.table, *row, reference.target_column);
    if (!referenced || display_text(*referenced) != display_text(*key)) return std::nullopt;
    break;
  }
  std::vector<RelationalNodeId> out;
  for (RowPosition position : rows_with_value(model, *table, *column, *key)) {
    out.push_back(row_node_id(*table, position));
  }
  return out;
}

void relational_prefetch(RelationalModel& model, std::span<const RelationalNodeId> nodes, LinkDirection direction) {
  if (!model.filtered_reader) return;
  std::map<std::size_t, std::vector<RowHandle>> groups;
  for (RelationalNodeId id : nodes) {
    const RelationalNode node = classify_node(model, id);
    if (node.kind != NodeClass::row) continue;
    if (RowHandle row = stored_row(model, node.table, node.position)) groups[node.table].push_back(std::move(row));
  }
  std::vector<Value> values;
  for (const auto& [table, rows] : groups) {
    if (direction == LinkDirection::outgoing) {
      for (const KeyReference& reference : model.tables[table].key_references) {
        const std::optional<std::size_t> target = model.find_table(reference.target_table);
        // Checked for each reference, because an earlier read in this loop may have loaded the
        // table in full, and `keyed_read` lists a table that does not need pushdown.
        if (!target || !needs_pushdown(model, *target)) continue;
        // The column has to be chosen as `find_row_by_key` chooses it, the row key for an empty
        // target column, or the later lookup would not find its value among the fetched ones.
        std::uint64_t key_column = KEY_COLUMN;
        if (!reference.target_column.empty()) {
          const std::optional<std::uint64_t> column = model.tables[*target].find_column(reference.target_column);
          if (!column) continue;
          key_column = *column;
        }
        values.clear();
        for (const RowHandle& row : rows) values.push_back(row->cells[static_cast<std::size_t>(reference.column)]);
        // The values may hold Nulls and repeats, which `keyed_read` drops before it asks the
        // database.
        keyed_read(model, *target, key_column, values);
      }
      continue;
    }
    for (const ReferenceSite& site : model.references_to(model.tables[table].name)) {
      if (!needs_pushdown(model, site.table)) continue;
      const KeyReference& reference = model.tables[site.table].key_references[site.reference];
      values.clear();
      for (const RowHandle& row : rows) {
        if (std::optional<Value> value = row_key_value(model, table, *row, reference.target_column)) {
          values.push_back(std::move(*value));
        }
      }
      keyed_read(model, site.table, reference.column, values);
    }
  }
}

}  // namespace nilvo
