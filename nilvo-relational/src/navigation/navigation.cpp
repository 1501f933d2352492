/*
 * Navigates the tree of packed ids: children, names, parents, properties, metadata and single
 * steps. Ids are decoded with `classify_node` and row contents come through `stored_row`, so a row
 * that is not stored yields no contents. Operations on a mutable model may read the source through
 * the row helpers, while those on a const model use what is stored, except the row count, which
 * may ask the source to count. Steps that are answered here, by name or by column value, are
 * packed by `answer_of`.
 */
#include "nilvo-relational/src/navigation/navigation.hpp"

#include "nilvo-relational/src/rows/rows.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <array>
#include <charconv>
#include <system_error>
#include <unordered_set>

namespace nilvo {

namespace {

// The row of a row or cell node, when it is stored.
RowHandle row_of(const RelationalModel& model, const RelationalNode& node) {
  // Root and unrecognised nodes carry table 0 and position 0 by default, so without this test they
  // would be given the first row of the first table.
  if (node.kind != NodeClass::row && node.kind != NodeClass::cell) return nullptr;
  return stored_row(model, node.table, node.position);
}

// Integer for the canonical decimal text of a signed 64-bit integer, else Text.
Value lookup_value(std::string_view name) {
  std::int64_t n = 0;
  const char* end = name.data() + name.size();
  const auto parsed = std::from_chars(name.data(), end, n);
  // Printing the number back rejects spellings that parse but are not canonical: "42" becomes
  // Integer 42, while "007" and "-0" stay Text. A number too large for 64 bits fails through `ec`
  // and stays Text as well.
  if (!name.empty() && parsed.ec == std::errc() && parsed.ptr == end && std::to_string(n) == name) {
    return Value::integer(n);
  }
  return Value::text(std::string(name));
}

// Finds the rows with a given key, trying a lookup of one row before the whole listing. The key
// index holds just the last row of each key, so its single hit is a full answer for a loaded table
// only when no key repeats; otherwise the listing is scanned.
std::vector<RelationalNodeId> table_rows_named(RelationalModel& model, std::size_t table, std::string_view name) {
  const Value value = lookup_value(name);
  // The index has one entry per distinct key, so the sizes match exactly when no two stored rows
  // share one: keys "a", "b", "a" give 2 against 3. It is worked out at each call because reads in
  // between can add rows.
  auto unique_keys = [&] {
    const TableRows& state = model.tables[table].state;
    return state.key_index.size() == state.rows.size();
  };
  const bool keyed = needs_pushdown(model, table);
  if (keyed || model.tables[table].state.key_index.contains(name)) {
    const std::optional<RowPosition> position = row_by_key(model, table, name, value);
    // Asked after `row_by_key`, so that it takes into account whatever that call loaded.
    const bool loaded = table_fully_loaded(model, table);
    // While the table is not fully loaded, the keyed answer stands, hit or miss, and no whole read
    // is started. A loaded table goes on below when the key was missed or when some keys repeat.
    if (position && (!loaded || unique_keys())) return {row_node_id(table, *position)};
    if (!position && !loaded) return {};
  }
  const RowList listing = ensure_table_rows(model, table);
  const TableRows& state = model.tables[table].state;
  if (unique_keys()) {
    const auto hit = state.key_index.find(name);
    if (hit == state.key_index.end()) return {};
    return {row_node_id(table, hit->second)};
  }
  std::vector<RelationalNodeId> out;
  // Some key repeats, so all listed rows are compared and come out in listing order. With keys
  // "a", "b", "a" listed at positions 0, 1, 2, asking for "a" gives positions 0 and 2.
  for (RowPosition position : *listing) {
    if (state.rows[position]->key == name) out.push_back(row_node_id(table, position));
  }
  return out;
}

// The fast path's first rule: the one column of the table it would filter by.
std::optional<std::uint64_t> pushable_column(const TableRecord& table, const ChildStep& step) {
  // Exactly one predicate is required, which lets callers use `predicates.front()` and its value
  // without checking once a column has been returned.
  if (step.descendant || step.name || step.predicates.size() != 1) return std::nullopt;
  const StepPredicate& predicate = step.predicates.front();
  if (predicate.kind != StepPredicateKind::property_equals || predicate.value == nullptr) return std::nullopt;
  if (!predicate.value->is(ValueTag::Integer) && !predicate.value->is(ValueTag::Text)) return std::nullopt;
  return table.find_column(predicate.property);
}

// Packs direct children, hence depth 1 for each. `applied` holds one flag per predicate of the
// step, true where the ids are already filtered by it.
StepAnswer answer_of(std::vector<RelationalNodeId> ids, std::vector<bool> applied) {
  StepAnswer answer;
  answer.hits.reserve(ids.size());
  for (RelationalNodeId id : ids) answer.hits.push_back(DepthPair{id, 1});
  answer.applied = std::move(applied);
  return answer;
}

}  // namespace

std::vector<RelationalNodeId> relational_children(RelationalModel& model, RelationalNodeId id) {
  const RelationalNode node = classify_node(model, id);
  std::vector<RelationalNodeId> out;
  switch (node.kind) {
    case NodeClass::root:
      out.reserve(model.tables.size());
      for (std::size_t t = 0; t < model.tables.size(); ++t) out.push_back(table_node_id(t));
      break;
    case NodeClass::table: {
      // Children follow the listing, not the store: the store keeps arrival order, which can
      // differ from the table's order when keyed reads came first.
      const RowList listing = ensure_table_rows(model, node.table);
      out.reserve(listing->size());
      for (RowPosition position : *listing) out.push_back(row_node_id(node.table, position));
      break;
    }
    case NodeClass::row:
      if (const RowHandle row = row_of(model, node)) {
        for (std::size_t c = 0; c < row->cells.size(); ++c) {
          // A Null cell has no node, but the others keep their column numbers: cells 1, Null, 3
          // give children for columns 0 and 2.
          if (!row->cells[c].is_null()) out.push_back(cell_node_id(node.table, node.position, c));
        }
      }
      break;
    default:
      break;
  }
  return out;
}

std::optional<std::string> relational_name(const RelationalModel& model, RelationalNodeId id) {
  const RelationalNode node = classify_node(model, id);
  switch (node.kind) {
    case NodeClass::table:
      return model.tables[node.table].name;
    case NodeClass::row:
      if (const RowHandle row = row_of(model, node)) return row->key;
      return std::nullopt;
    case NodeClass::cell: {
      const std::vector<std::string>& columns = model.tables[node.table].columns;
      // `classify_node` checks neither number, so both the row and the column are tested before
      // the name is given.
      if (!row_of(model, node) || node.column >= columns.size()) return std::nullopt;
      return columns[static_cast<std::size_t>(node.column)];
    }
    default:
      return std::nullopt;
  }
}

// Rows and cells have a parent only while their row is stored, though the id alone would be enough
// to compute it. The root has none.
std::optional<RelationalNodeId> relational_parent(const RelationalModel& model, RelationalNodeId id) {
  const RelationalNode node = classify_node(model, id);
  switch (node.kind) {
    case NodeClass::table:
      return RelationalNodeId{0};
    case NodeClass::row:
      if (!row_of(model, node)) return std::nullopt;
      return table_node_id(node.table);
    case NodeClass::cell:
      if (!row_of(model, node)) return std::nullopt;
      return row_node_id(node.table, node.position);
    default:
      return std::nullopt;
  }
}

std::optional<Value> relational_property(const RelationalModel& model, RelationalNodeId id, std::string_view name) {
  const RelationalNode node = classify_node(model, id);
  if (node.kind != NodeClass::row) return std::nullopt;
  const RowHandle row = row_of(model, node);
  if (!row) return std::nullopt;
  const std::optional<std::uint64_t> column = model.tables[node.table].find_column(name);
  if (!column) return std::nullopt;
  // A column that exists but holds Null gives a Null value, whereas an unknown column gave no
  // value above. The unchecked index relies on a stored row having one cell per declared column.
  return row->cells[static_cast<std::size_t>(*column)];
}

// Works from the declared references alone: cell values are not compared and the rows need not be
// stored. A column is listed once per matching reference, in declared order. A table and its rows
// count alike at both ends, and a table that refers to itself is matched too.
std::vector<std::string> relational_reference_columns(const RelationalModel& model, RelationalNodeId a,
                                                      RelationalNodeId b) {
  const RelationalNode from = classify_node(model, a);
  const RelationalNode to = classify_node(model, b);
  std::vector<std::string> out;
  if (!from.is_table_or_row() || !to.is_table_or_row()) return out;
  const TableRecord& table = model.tables[from.table];
  const std::string& target = model.tables[to.table].name;
  for (const KeyReference& reference : table.key_references) {
    if (reference.target_table == target) out.push_back(table.columns[static_cast<std::size_t>(reference.column)]);
  }
  return out;
}

std::optional<std::string> relational_table_name(const RelationalModel& model, RelationalNodeId id) {
  const RelationalNode node = classify_node(model, id);
  if (node.kind != NodeClass::row || !row_of(model, node)) return std::nullopt;
  return model.tables[node.table].name;
}

std::vector<RelationalNodeId> relational_children_matching(RelationalModel& model, RelationalNodeId id,
                                                           std::string_view name) {
  const RelationalNode node = classify_node(model, id);
  // Returns the list as `table_rows_named` built it, sparing the copy into a second list that the
  // other form makes.
  if (node.kind == NodeClass::table) return table_rows_named(model, node.table, name);
  std::vector<RelationalNodeId> out;
  relational_children_matching_into(model, id, name, out);
  return out;
}

// A root or a row has at most one child of a name: it goes to `out` without a
// list of its own.
void relational_children_matching_into(RelationalModel& model, RelationalNodeId id, std::string_view name,
                                       std::vector<RelationalNodeId>& out) {
  const RelationalNode node = classify_node(model, id);
  switch (node.kind) {
    case NodeClass::root:
      if (const std::optional<std::size_t> table = model.find_table(name)) out.push_back(table_node_id(*table));
      return;
    case NodeClass::table: {
      // The rows are appended, so whatever `out` already holds stays in front of them.
      const std::vector<RelationalNodeId> rows = table_rows_named(model, node.table, name);
      out.insert(out.end(), rows.begin(), rows.end());
      return;
    }
    case NodeClass::row: {
      const RowHandle row = row_of(model, node);
      const std::optional<std::uint64_t> column = model.tables[node.table].find_column(name);
      // A Null cell is no child here either, in agreement with `relational_children`. When column
      // names repeat, the name reaches only the first such column.
      if (row && column && !row->cells[static_cast<std::size_t>(*column)].is_null())
        out.push_back(cell_node_id(node.table, node.position, *column));
      return;
    }
    default:
      return;
  }
}

// A node without a name matches no text, not even the empty one.
bool relational_name_is(const RelationalModel& model, RelationalNodeId node, std::string_view text) {
  const std::optional<std::string> name = relational_name(model, node);
  return name && *name == text;
}

// Unlike the child listings, this accepts the id of a Null cell and answers with the Null value;
// no value means that the node is not a cell or has no stored row or column.
std::optional<Value> relational_node_text(const RelationalModel& model, RelationalNodeId id) {
  const RelationalNode node = classify_node(model, id);
  if (node.kind != NodeClass::cell) return std::nullopt;
  const RowHandle row = row_of(model, node);
  if (!row || node.column >= row->cells.size()) return std::nullopt;
  return row->cells[static_cast<std::size_t>(node.column)];
}

// The names differ in cost: "n-loaded", "columns" and "loaded" look at what is held, while
// "n-rows" needs the listing and so may read the whole table. "n-loaded" can therefore be smaller
// than "n-rows" before that read.
std::optional<Value> relational_meta_property(RelationalModel& model, RelationalNodeId id, std::string_view name) {
  const RelationalNode node = classify_node(model, id);
  if (node.kind == NodeClass::table) {
    const TableRecord& table = model.tables[node.table];
    if (name == "n-loaded") return Value::integer(static_cast<std::int64_t>(table.state.rows.size()));
    if (name == "columns") {
      List names;
      names.reserve(table.columns.size());
      for (const std::string& column : table.columns) names.push_back(Value::text(column));
      return list_value(std::move(names));
    }
    if (name == "n-rows") return Value::integer(static_cast<std::int64_t>(ensure_table_rows(model, node.table)->size()));
    if (name == "loaded") return Value::boolean(table_fully_loaded(model, node.table));
    return std::nullopt;
  }
  if (node.kind != NodeClass::row) return std::nullopt;
  const RowHandle row = row_of(model, node);
  if (!row) return std::nullopt;
  if (name == "table") return Value::text(model.tables[node.table].name);
  // Unknown names leave before the load below, so asking for one reads nothing.
  if (name != "rowid") return std::nullopt;
  if (row->rowid) return Value::integer(*row->rowid);
  // A row without a rowid is numbered by its first place in the listing, counted from 1, so place
  // 4 gives 5. The listing has to be asked for before the place is looked up, and a row that is
  // not in it gets no number.
  ensure_table_rows(model, node.table);
  const auto place = listed_place(model, node.table, static_cast<RowPosition>(node.position));
  if (!place) return std::nullopt;
  return Value::integer(static_cast<std::int64_t>(place->first) + 1);
}

// The arrays are static because the returned span outlives the call. They repeat the names
// `relational_meta_property` answers, so the two must change together.
std::span<const std::string_view> relational_meta_names(const RelationalModel& model, RelationalNodeId id) {
  static constexpr std::array<std::string_view, 4> table_names{"n-loaded", "columns", "n-rows", "loaded"};
  static constexpr std::array<std::string_view, 2> row_names{"table", "rowid"};
  const RelationalNode node = classify_node(model, id);
  if (node.kind == NodeClass::table) return table_names;
  if (node.kind == NodeClass::row && row_of(model, node)) return row_names;
  return {};
}

// Gives each child name once, in the order of first appearance. For a table these are row keys,
// which means the listing is needed, and two rows with the same key yield one entry.
std::vector<std::string> relational_records(RelationalModel& model, RelationalNodeId id) {
  std::vector<std::string> names;
  std::unordered_set<std::string, KeyedTextHash, std::equal_to<>> seen;
  for (RelationalNodeId child : relational_children(model, id)) {
    std::optional<std::string> name = relational_name(model, child);
    if (name && seen.insert(*name).second) names.push_back(std::move(*name));
  }
  return names;
}

std::optional<StepAnswer> relational_named_step(RelationalModel& model, RelationalNodeId node, const ChildStep& step) {
  if (!step.name || step.descendant) return std::nullopt;
  // The flags all start false: only the name has been matched, and the step's predicates are still
  // to be tested on the hits.
  return answer_of(relational_children_matching(model, node, *step.name), std::vector<bool>(step.predicates.size()));
}

std::optional<StepAnswer> relational_step_fast_path(RelationalModel& model, RelationalNodeId id,
                                                    const ChildStep& step) {
  const RelationalNode node = classify_node(model, id);
  if (node.kind == NodeClass::table && !step.descendant && !step.name) {
    const std::optional<std::uint64_t> column = pushable_column(model.tables[node.table], step);
    // An unnamed step on a table is either one column equality or declined; it does not fall
    // through to the named step, which would decline it as well.
    if (!column) return std::nullopt;
    std::vector<RelationalNodeId> ids;
    // `front()` and its value can be used directly because `pushable_column` returned a column
    // only after checking both.
    for (RowPosition position : rows_with_value(model, node.table, *column, *step.predicates.front().value)) {
      ids.push_back(row_node_id(node.table, position));
    }
    return answer_of(std::move(ids), {true});
  }
  return relational_named_step(model, id, step);
}

std::optional<std::uint64_t> relational_row_count(const RelationalModel& model, RelationalNodeId id,
                                                  const ChildStep& step) {
  const RelationalNode node = classify_node(model, id);
  // Only a plain child step can be answered by a row total; a name, predicate or trait would
  // select fewer rows, and a descendant step goes deeper.
  if (node.kind != NodeClass::table || step.descendant || step.name || !step.predicates.empty() ||
      !step.traits.empty())
    return std::nullopt;
  const TableRecord& record = model.tables[node.table];
  // A listing already held gives the count without asking the source. Without one, a table in the
  // middle of a read is not counted, so a call that comes back during the read starts no second
  // request.
  if (record.state.row_list) return record.state.row_list->size();
  if (!model.row_counter || record.state.reading) return std::nullopt;
  // Counted where the rows are: a count holds none of them.
  const std::uint64_t most = model.row_limit < all_rows ? model.row_limit + 1 : all_rows;
  // Asking for one row past the limit tells a full table from an overfull one: with a limit of 100
  // it asks for up to 101, accepts 100 and refuses 101. The guard on the sum keeps the largest
  // limit from wrapping to 0.
  const std::expected<std::uint64_t, std::string> counted = model.row_counter(node.table, record, most);
  // A failed count is recorded as a source error and answered with 0, not declined; a count past
  // the limit is treated the same way.
  if (!counted) {
    record_source_error("loading table '" + record.name + "': " + counted.error());
    return 0;
  }
  if (*counted > model.row_limit) {
    record_source_error("loading table '" + record.name + "': more than " + std::to_string(model.row_limit) +
                        " rows");
    return 0;
  }
  return *counted;
}

std::optional<std::vector<bool>> relational_named_child(const RelationalModel& model,
                                                        std::span<const std::string> path, const ChildStep& step) {
  // Only a path of one segment names a table, so other depths get no answer.
  if (path.size() != 1) return std::nullopt;
  const std::optional<std::size_t> table = model.find_table(path.front());
  if (!table) return std::nullopt;
  std::vector<bool> flags(step.predicates.size(), false);
  // A pushable column implies exactly one predicate, so `front()` exists. The test is the one the
  // fast path uses, which keeps the flags in step with what it filters.
  if (pushable_column(model.tables[*table], step)) flags.front() = true;
  return flags;
}

std::optional<StepEstimate> relational_estimate_step(const RelationalModel& model, std::span<const std::string> path,
                                                     const ChildStep& step, CostClass cost) {
  if (path.size() != 1 || step.descendant) return std::nullopt;
  const std::optional<std::size_t> table = model.find_table(path.front());
  if (!table) return std::nullopt;
  const RowList& listing = model.tables[*table].state.row_list;
  // Estimates come only from a listing already held; asking for one never starts a read.
  if (!listing) return std::nullopt;
  const std::uint64_t n = listing->size();
  StepEstimate estimate;
  estimate.cost = cost;
  // Any filter can drop from none to all of the rows, so 10 listed rows give the bound 0 to 10,
  // while a bare step gives exactly 10.
  if (step.name || !step.predicates.empty() || !step.traits.empty()) {
    estimate.nodes = CountRange{0, n};
    estimate.exactness = Exactness::bound;
  } else {
    estimate.nodes = CountRange{n, n};
    estimate.exactness = Exactness::exact;
  }
  return estimate;
}

}  // namespace nilvo
