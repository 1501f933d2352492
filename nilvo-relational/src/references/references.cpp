/*
 * Follows declared key references between rows in both directions. Whether a link is possible at
 * all is answered from the declarations alone; the other functions take the value of a referring
 * cell or of the row's key and hand it to the row store, which may read from the database to find
 * the rows on the other side. Going back, `relational_referrers` gathers links reference by
 * reference, and `relational_reverse_resolve` filters them, drops repeats and restores listing
 * order.
 */
#include "nilvo-relational/src/references/references.hpp"

#include "nilvo-relational/src/rows/rows.hpp"

#include <algorithm>
#include <unordered_set>

namespace nilvo {

namespace {

// The stored row of a row node.
RowHandle row_node(const RelationalModel& model, const RelationalNode& node) {
  return node.kind == NodeClass::row ? stored_row(model, node.table, node.position) : nullptr;
}

const std::string& column_name(const TableRecord& table, std::uint64_t column) {
  return table.columns[static_cast<std::size_t>(column)];
}

}  // namespace

std::optional<bool> relational_may_reference(const RelationalModel& model, RelationalNodeId a, RelationalNodeId b) {
  const RelationalNode from = classify_node(model, a);
  const RelationalNode to = classify_node(model, b);
  if (!from.is_table_or_row() || !to.is_table_or_row()) return std::nullopt;
  const std::string& target = model.tables[to.table].name;
  for (const KeyReference& reference : model.tables[from.table].key_references) {
    if (reference.target_table == target) return true;
  }
  return false;
}

bool relational_column_flag(const RelationalModel& model, RelationalNodeId id, std::string_view name) {
  const RelationalNode node = classify_node(model, id);
  if (node.kind != NodeClass::row) return false;
  const TableRecord& table = model.tables[node.table];
  const std::optional<std::uint64_t> column = table.find_column(name);
  if (!column) return false;
  return std::none_of(table.key_references.begin(), table.key_references.end(),
                      [&](const KeyReference& reference) { return reference.column == *column; });
}

std::vector<Link> relational_references(RelationalModel& model, RelationalNodeId id) {
  const RelationalNode node = classify_node(model, id);
  const RowHandle row = row_node(model, node);
  std::vector<Link> out;
  if (!row) return out;
  // The declarations are fixed for the model's life; only the store grows.
  const TableRecord& table = model.tables[node.table];
  for (const KeyReference& reference : table.key_references) {
    const Value& cell = row->cells[static_cast<std::size_t>(reference.column)];
    if (cell.is_null()) continue;
    if (auto target = find_row_by_key(model, reference.target_table, reference.target_column, cell)) {
      out.push_back(Link{column_name(table, reference.column), *target});
    }
  }
  // Being stable, the sort keeps references that share a column in declared order: labels b, a, a
  // become a, a, b with the two a links as they were.
  std::stable_sort(out.begin(), out.end(), [](const Link& x, const Link& y) { return x.label < y.label; });
  return out;
}

std::vector<Link> relational_referrers(RelationalModel& model, RelationalNodeId id) {
  const RelationalNode node = classify_node(model, id);
  const RowHandle row = row_node(model, node);
  std::vector<Link> out;
  if (!row) return out;
  // A table that refers here through two columns comes up once per reference, so one row can be
  // linked twice; `relational_reverse_resolve` removes such repeats.
  for (const ReferenceSite& site : model.references_to(model.tables[node.table].name)) {
    const KeyReference& reference = model.tables[site.table].key_references[site.reference];
    const std::optional<Value> value = row_key_value(model, node.table, *row, reference.target_column);
    if (!value) continue;
    const std::string& label = column_name(model.tables[site.table], reference.column);
    // This may read the referring table, which can be the row's own, so the store may grow while
    // `row` is in use.
    for (RowPosition position : rows_with_value(model, site.table, reference.column, *value)) {
      out.push_back(Link{label, row_node_id(site.table, position)});
    }
  }
  return out;
}

std::optional<RelationalNodeId> relational_deref(RelationalModel& model, RelationalNodeId id, std::string_view name,
                                                 std::optional<std::string_view> label) {
  const RelationalNode node = classify_node(model, id);
  if (node.kind != NodeClass::row) return std::nullopt;
  const TableRecord& table = model.tables[node.table];
  const std::optional<std::uint64_t> column = table.find_column(name);
  if (!column) return std::nullopt;
  const RowHandle row = row_node(model, node);
  if (!row) return std::nullopt;
  const Value cell = row->cells[static_cast<std::size_t>(*column)];
  if (cell.is_null()) return std::nullopt;
  const KeyReference* chosen = nullptr;
  // The first declared reference that fits wins. For a column that refers to A and then to B, no
  // label follows A and the label B follows B.
  for (const KeyReference& reference : table.key_references) {
    if (reference.column == *column && (!label || reference.target_table == *label)) {
      chosen = &reference;
      break;
    }
  }
  if (chosen) return find_row_by_key(model, chosen->target_table, chosen->target_column, cell);
  // A label no reference declares: the cell read as a row key of that table.
  if (label) return find_row_by_key(model, *label, {}, cell);
  return std::nullopt;
}

std::optional<std::vector<RelationalNodeId>> relational_reverse_resolve(RelationalModel& model, RelationalNodeId id,
                                                                        std::optional<std::string_view> name,
                                                                        std::optional<std::string_view> label) {
  const RelationalNode node = classify_node(model, id);
  if (node.kind != NodeClass::row) return std::nullopt;
  const std::string table_name = model.tables[node.table].name;
  // The label names the target, here the row's own table. Another name is a definite empty answer,
  // while none below means that no declared reference fits.
  if (label && *label != table_name) return std::vector<RelationalNodeId>{};
  // Matching references per referring table, in model order.
  std::vector<std::pair<std::size_t, std::size_t>> counts;
  for (const ReferenceSite& site : model.references_to(table_name)) {
    const TableRecord& referring = model.tables[site.table];
    const KeyReference& reference = referring.key_references[site.reference];
    if (name && column_name(referring, reference.column) != *name) continue;
    // Only the last entry is compared, so the sites of one table have to follow one another;
    // otherwise the table would get two entries and its count would be split.
    if (counts.empty() || counts.back().first != site.table) counts.emplace_back(site.table, 0);
    ++counts.back().second;
  }
  if (counts.empty()) return std::nullopt;

  std::vector<RelationalNodeId> out;
  {
    std::unordered_set<RelationalNodeId, KeyedWordHash> seen;
    for (const Link& link : relational_referrers(model, id)) {
      if (name && link.label != *name) continue;
      if (seen.insert(link.node).second) out.push_back(link.node);
    }
  }
  // A table reached through two or more references was gathered reference by
  // reference; its rows go back into its listing's order, in the places they hold.
  for (const auto& [table, count] : counts) {
    if (count < 2) continue;
    // Places exist only once the table is listed. The full read keeps rows already stored at their
    // positions, so the ids in `out` still name the same rows.
    ensure_table_rows(model, table);
    std::vector<std::size_t> places;
    std::vector<std::pair<std::uint64_t, RelationalNodeId>> keyed;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const RelationalNode entry = classify_node(model, out[i]);
      if (entry.kind != NodeClass::row || entry.table != table) continue;
      const auto place = listed_place(model, table, static_cast<RowPosition>(entry.position));
      places.push_back(i);
      // A row without a place, as after a failed full read that leaves the listing empty, sorts
      // last; `second` is the last place of a row listed more than once.
      keyed.emplace_back(place ? place->second : std::numeric_limits<std::uint64_t>::max(), out[i]);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    // With `out` as r5, r2, x, r3, where x is from another table and each r is numbered by its
    // place, slots 0, 1 and 3 are refilled and give r2, r3, x, r5.
    for (std::size_t i = 0; i < places.size(); ++i) out[places[i]] = keyed[i].second;
  }
  return out;
}

}  // namespace nilvo
