/*
 * Turns tree queries into Cypher statements and their rows into nodes of the shared arena `tree_`.
 * Opening a source reads the labels and relationship types first and then builds the adapter, so
 * failures there are returned to the caller. Later failures are recorded as a source error and the
 * query answers empty. Listing a label and resolving a value both pass their rows through
 * `intern_row`, which keeps one node per element id.
 */
#include "nilvo-neo4j/src/adapter/adapter.hpp"

#include "nilvo-cypher/src/text/text.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <array>

namespace nilvo {

namespace {

using Kind = GraphNode::Kind;

// These lists are the names `metadata` answers for each kind of node; a name added in one place
// needs adding in the other. They are handed out as spans, so they need static storage.
constexpr std::array<std::string_view, 2> root_attributes{"labels", "rel-types"};
constexpr std::array<std::string_view, 2> label_attributes{"n-rows", "loaded"};
constexpr std::array<std::string_view, 5> node_attributes{"label", "labels", "element-id", "out-degree",
                                                          "in-degree"};

// The first text cell of every row, sorted by bytes.
std::vector<std::string> first_texts(const Neo4jRows& rows) {
  // Rows that are empty or start with a non-text cell are skipped, so the result can be shorter
  // than the row count.
  std::vector<std::string> out;
  for (DocumentItems row : rows.rows())
    if (!row.empty() && row[0].is(DocumentKind::String)) out.emplace_back(row[0].as_string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// The base class is initialized before the members, so `target.keys` is read before `target` is
// moved into `target_`.
Neo4jAdapter::Neo4jAdapter(Neo4jTarget target, std::vector<std::string> labels, std::vector<std::string> rel_types)
    : GraphAdapter(std::move(labels), target.keys), target_(std::move(target)), rel_types_(std::move(rel_types)) {}

std::optional<NodeId> Neo4jAdapter::intern_row(DocumentItems cells) const {
  if (cells.empty() || !cells[0].is(DocumentKind::String)) return std::nullopt;
  const std::string_view element_id = cells[0].as_string();
  // A known element id returns here, before the other cells are checked, so its stored labels and
  // properties are not replaced by those in the row.
  if (auto known = tree_.known(element_id)) return known;
  if (cells.size() < 3 || !cells[1].is(DocumentKind::Array)) return std::nullopt;
  // The text after the last colon is passed along as the name to fall back on: "4:ab:17" gives
  // "17".
  return tree_.intern(element_id, &cells[1], &cells[2], after_last_colon(element_id));
}

// Expects a label node, since the name is dereferenced unchecked. The label is copied because
// interning rows can grow the arena.
std::vector<NodeId> Neo4jAdapter::list_label(NodeId node) const {
  const std::string label = *tree_.name(node);
  std::string order = "id(m)";
  if (!tree_.keys().empty()) {
    // Each key is followed by a comma, so the id closes the list: keys a and b give coalesce(m.a,
    // m.b, toString(id(m))), quoting aside. The id is turned into text there, so 10 sorts before 9
    // among nodes without a key, whereas with no keys at all ids sort as numbers.
    order = "coalesce(";
    for (const std::string& key : tree_.keys()) order += "m." + quote_cypher_identifier(key) + ", ";
    order += "toString(id(m)))";
  }
  auto rows = neo4j_send_statements(target_, "MATCH (m:" + quote_cypher_identifier(label) + ") RETURN " +
                                                 std::string(neo4j_node_columns) + " ORDER BY " + order);
  if (!rows) {
    record_source_error("neo4j: listing label " + label + ": " + rows.error().message());
    // Returns before `keep_children`, so a failure is not stored as an empty label. A successful
    // listing with no rows is stored.
    return {};
  }
  std::vector<NodeId> ids;
  for (DocumentItems row : rows->rows())
    if (auto id = intern_row(row)) ids.push_back(*id);
  tree_.keep_children(node, ids);
  return ids;
}



// A step that follows a property names the label to look in.
std::optional<Value> Neo4jAdapter::count(NodeId node, bool outgoing) const {
  // Called from `metadata` once the node has been found, so the lookup is not checked again.
  const std::string element_id = tree_.find(node)->id;
  auto rows = neo4j_send_statements(
      target_, std::string("MATCH (n) WHERE elementId(n) = $eid RETURN COUNT { (n)") + (outgoing ? "-->" : "<--") +
                   "() }",
      text_parameters({{"eid", element_id}}));
  if (!rows) {
    record_source_error("neo4j: counting relationships: " + rows.error().message());
    return std::nullopt;
  }
  // No row means the node was not matched; a node without relationships still yields a row,
  // holding 0.
  if (rows->rows().empty() || rows->rows()[0].empty()) return std::nullopt;
  return value_from_json(rows->rows()[0][0]);
}

std::optional<Value> Neo4jAdapter::metadata(NodeId node, std::string_view name) const {
  const GraphNode* at = tree_.find(node);
  if (at == nullptr) return std::nullopt;
  switch (at->kind) {
    case Kind::Root:
      if (name == "labels") return text_list(tree_.labels());
      if (name == "rel-types") return text_list(rel_types_);
      return std::nullopt;
    case Kind::Graph:
      // A node without labels has no "label" at all, but its "labels" is an empty list.
      if (name == "label")
        return at->labels.empty() ? std::nullopt : std::optional(Value::text(at->labels.front()));
      if (name == "labels") return text_list(at->labels);
      if (name == "element-id") return Value::text(at->id);
      if (name == "out-degree" || name == "in-degree") return count(node, name == "out-degree");
      return std::nullopt;
    case Kind::Label: break;
  }
  // Reports whether a listing is held, without starting one.
  if (name == "loaded") return Value::boolean(at->children.has_value());
  if (name != "n-rows") return std::nullopt;
  // Copied so that `at` is not needed once the statement is sent.
  const std::string label = *at->name;
  auto rows = neo4j_send_statements(target_, "MATCH (m:" + quote_cypher_identifier(label) + ") RETURN count(m)");
  if (!rows) {
    record_source_error("neo4j: counting label " + label + ": " + rows.error().message());
    return std::nullopt;
  }
  if (rows->rows().empty() || rows->rows()[0].empty()) return std::nullopt;
  return value_from_json(rows->rows()[0][0]);
}

std::span<const std::string_view> Neo4jAdapter::metadata_names(NodeId node) const {
  return names_by_kind(node, root_attributes, label_attributes, node_attributes);
}

std::optional<NodeId> Neo4jAdapter::resolve(NodeId node, std::string_view property,
                                            std::optional<std::string_view> label) const {
  // A statement needs one concrete label to search, so a missing label or "*" resolves to nothing
  // and sends nothing.
  if (!label || *label == "*") return std::nullopt;
  const std::optional<Value> value = this->property(node, property);
  if (!value) return std::nullopt;
  std::string condition;
  std::string parameters = "{\"v\":";
  // Just the first configured key is compared, even when several are set. Without keys the value
  // travels as its display text and the server converts it: a value shown as 42 is sent as
  // {"v":"42"} and matched against id 42.
  if (!tree_.keys().empty()) {
    condition = "m." + quote_cypher_identifier(tree_.keys().front()) + " = $v";
    append_value_json_parameter(*value, parameters);
  } else {
    condition = "id(m) = toInteger($v)";
    std::string shown;
    display_value(*value, shown);
    append_json_quote(shown, parameters);
  }
  parameters += '}';
  const std::string into(*label);
  auto rows = neo4j_send_statements(target_, "MATCH (m:" + quote_cypher_identifier(into) + ") WHERE " + condition +
                                                 " RETURN " + std::string(neo4j_node_columns) + " LIMIT 1",
                                    parameters);
  if (!rows) {
    record_source_error("neo4j: resolving into label " + into + ": " + rows.error().message());
    return std::nullopt;
  }
  if (rows->rows().empty()) return std::nullopt;
  // LIMIT 1 leaves at most one row, and interning it returns the existing node if that element id
  // was seen before.
  return intern_row(rows->rows()[0]);
}

std::string neo4j_node_path(const Neo4jAdapter& source, NodeId node) { return source.node_path(node); }

std::expected<std::shared_ptr<const Neo4jAdapter>, Neo4jError> open_neo4j_source(std::string_view target) {
  auto parsed = parse_neo4j_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto labels = neo4j_send_statements(*parsed, "CALL db.labels()");
  if (!labels) return std::unexpected(std::move(labels.error()));
  auto types = neo4j_send_statements(*parsed, "CALL db.relationshipTypes()");
  if (!types) return std::unexpected(std::move(types.error()));
  // `parsed` is moved from last, after both statements have used it. Sorting the texts here fixes
  // the order of the labels, whatever order the server returned.
  return std::make_shared<const Neo4jAdapter>(std::move(*parsed), first_texts(*labels), first_texts(*types));
}

}  // namespace nilvo
