/*
 * Presents a FalkorDB graph as a tree of labels and nodes, read on demand with Cypher queries over
 * one Redis connection. open_falkor_source parses the target, connects, reads the graph's name
 * tables and builds the adapter. Later reads run a query, decode the reply cells against schema_
 * and intern the nodes found into tree_. The const methods share and change the connection, the
 * tree, the edge cache and the schema. Once the source is open, a failed query is recorded as a
 * source error and the method returns an empty result.
 */
#include "nilvo-falkordb/src/adapter/adapter.hpp"

#include "nilvo-cypher/src/text/text.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-falkordb/src/query/query.hpp"
#include "nilvo-falkordb/src/reply/reply.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace nilvo {

namespace {

using Kind = GraphNode::Kind;

// These three lists go with metadata(): a name offered for a kind of node needs a branch there
// that answers it.
constexpr std::array<std::string_view, 2> root_attributes{"labels", "rel-types"};
constexpr std::array<std::string_view, 1> label_attributes{"n-rows"};
constexpr std::array<std::string_view, 2> node_attributes{"id", "labels"};

// The first column's text of every row, in the server's order.
std::vector<std::string> first_texts(const std::vector<RedisReply>& rows) {
  std::vector<std::string> out;
  for (const RedisReply& row : rows) {
    if (row.elements.empty()) continue;
    if (auto text = falkor_text(row.elements[0])) out.push_back(std::move(*text));
  }
  return out;
}

// Works on its own copy, so the caller's list keeps its order.
std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// from_chars leaves out untouched when it fails, so text without leading digits gives 0. The ids
// of interned nodes were written by std::to_string and read back exactly.
std::int64_t decimal_id(std::string_view text) {
  std::int64_t out = 0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

}  // namespace

// Stops at the first failing statement and returns its error, so a caller gets all three tables or
// none. The names stay in the server's order because decoding finds them by numeric id.
std::expected<FalkorSchema, FalkordbError> read_falkor_schema(RedisConnection& connection, std::string_view graph) {
  FalkorSchema schema;
  const std::pair<std::string_view, std::vector<std::string>*> tables[] = {
      {"CALL db.labels()", &schema.labels},
      {"CALL db.relationshipTypes()", &schema.types},
      {"CALL db.propertyKeys()", &schema.keys},
  };
  for (const auto& [statement, names] : tables) {
    auto rows = falkor_query(connection, graph, statement);
    if (!rows) return std::unexpected(std::move(rows.error()));
    *names = first_texts(*rows);
  }
  return schema;
}

// The base class is initialised before the members, so target.keys is read before target is moved
// into target_.
FalkorAdapter::FalkorAdapter(FalkorTarget target, RedisConnection connection, std::vector<std::string> labels,
                             std::vector<std::string> rel_types, FalkorSchema schema)
    : GraphAdapter(std::move(labels), target.keys),
      target_(std::move(target)),
      connection_(std::move(connection)),
      rel_types_(std::move(rel_types)),
      schema_(std::move(schema)) {}

// Replaces schema_ only after a complete read; on failure the old names stay in use and the error
// is recorded.
bool FalkorAdapter::refresh_schema() const {
  auto schema = read_falkor_schema(connection_, target_.graph);
  if (!schema) {
    record_source_error("falkordb: reading the graph's names: " + schema.error().message());
    return false;
  }
  schema_ = std::move(*schema);
  return true;
}

// Decodes once, and again after re-reading the name tables if the first pass met an id they lack,
// as when a label was created after opening. There is one retry at most, and its result is
// returned whatever it holds. Since decode may run twice, it must not move anything out of the
// reply cell.
template <class Decode>
auto FalkorAdapter::decoded(Decode decode) const -> decltype(decode(std::declval<FalkorDecoding&>())) {
  FalkorDecoding first{schema_};
  auto made = decode(first);
  if (!first.unknown_id || !refresh_schema()) return made;
  FalkorDecoding again{schema_};
  return decode(again);
}

std::optional<NodeId> FalkorAdapter::intern_node(const RedisReply& cell) const {
  std::optional<FalkorEntity> entity = decoded([&](FalkorDecoding& d) { return decode_node(cell, d); });
  if (!entity) return std::nullopt;
  // The decimal id serves both as the tree's key and as the node's name, and read_relationships
  // later puts it back into a query.
  const std::string id = std::to_string(entity->id);
  return tree_.intern(id, std::move(entity->labels), std::move(entity->properties), id);
}

std::vector<NodeId> FalkorAdapter::list_label(NodeId node) const {
  // The name is dereferenced unchecked, so node must be one that has a name, which for this query
  // is its label.
  const std::string label = *tree_.name(node);
  auto rows = falkor_query(connection_, target_.graph,
                           "MATCH (m:" + quote_cypher_identifier(label) + ") RETURN m ORDER BY " +
                               key_order_text(tree_.keys()));
  if (!rows) {
    record_source_error("falkordb: listing label " + label + ": " + rows.error().message());
    // Returning before keep_children means that a failed query is not stored as an empty label.
    return {};
  }
  std::vector<NodeId> ids;
  for (const RedisReply& row : *rows) {
    if (row.elements.empty()) continue;
    if (auto id = intern_node(row.elements[0])) ids.push_back(*id);
  }
  tree_.keep_children(node, ids);
  return ids;
}



// A step that follows a property names the label to look in.
std::optional<Value> FalkorAdapter::metadata(NodeId node, std::string_view name) const {
  const GraphNode* at = tree_.find(node);
  if (at == nullptr) return std::nullopt;
  switch (at->kind) {
    case Kind::Root:
      if (name == "labels") return text_list(tree_.labels());
      if (name == "rel-types") return text_list(rel_types_);
      return std::nullopt;
    case Kind::Graph:
      if (name == "id") return Value::integer(decimal_id(at->id));
      if (name == "labels") return text_list(at->labels);
      return std::nullopt;
    // Only label nodes leave the switch and go on to the counting query below; the other kinds
    // have returned by then.
    case Kind::Label: break;
  }
  if (name != "n-rows") return std::nullopt;
  const std::string label = *at->name;
  auto rows = falkor_query(connection_, target_.graph, "MATCH (m:" + quote_cypher_identifier(label) + ") RETURN count(m)");
  if (!rows) {
    record_source_error("falkordb: counting a label: " + rows.error().message());
    return std::nullopt;
  }
  if (rows->empty() || rows->front().elements.empty()) return std::nullopt;
  const RedisReply& cell = rows->front().elements[0];
  return decoded([&](FalkorDecoding& d) { return falkor_value(cell, d); });
}

std::span<const std::string_view> FalkorAdapter::metadata_names(NodeId node) const {
  return names_by_kind(node, root_attributes, label_attributes, node_attributes);
}

EdgeList FalkorAdapter::read_relationships(NodeId node, LinkDirection direction) const {
  // Cached per node and direction, so a repeated read sends no query.
  if (auto cached = edge_cache_get(edges_, node, direction)) return std::move(*cached);
  const GraphNode* at = tree_.graph_node(node);
  if (at == nullptr) return {};
  const std::string id = at->id;
  const bool incoming = direction == LinkDirection::incoming;
  // The id is plain decimal digits, so it can be joined to the condition without quoting.
  auto rows = falkor_query(connection_, target_.graph, edge_query_text("id(n) = " + id, incoming));
  if (!rows) {
    // Nothing stored: a failure in one run leaves the next free to read again.
    record_source_error("falkordb: reading the relationships of node " + id + ": " + rows.error().message());
    return {};
  }
  EdgeList out;
  for (const RedisReply& row : *rows) {
    // A row holds the relationship first and the node at its other end second.
    if (row.elements.size() < 2) continue;
    std::optional<FalkorEntity> relationship =
        decoded([&](FalkorDecoding& d) { return decode_relationship(row.elements[0], d); });
    if (!relationship || !relationship->type) continue;
    const std::optional<NodeId> other = intern_node(row.elements[1]);
    if (!other) continue;
    const std::string type = *relationship->type;
    // Properties are filed under start node, type and end node, whichever side was read. For A to
    // B, reading B's incoming links stores them under (A, type, B), the same key that A's outgoing
    // read uses.
    if (incoming) {
      tree_.keep_properties(*other, type, node, std::move(relationship->properties));
    } else {
      tree_.keep_properties(node, type, *other, std::move(relationship->properties));
    }
    out.push_back(Link{type, *other});
  }
  // Reached only after a successful query, so an empty list in the cache means that the node has
  // no usable relationships in that direction.
  edge_cache_put(edges_, node, direction, out);
  return out;
}



std::optional<NodeId> FalkorAdapter::resolve(NodeId node, std::string_view property,
                                             std::optional<std::string_view> label) const {
  // The lookup searches a single label, so a missing label or "*" resolves to nothing and no query
  // is sent.
  if (!label || *label == "*") return std::nullopt;
  const std::optional<Value> value = this->property(node, property);
  if (!value) return std::nullopt;
  const std::string into(*label);
  auto rows = falkor_query(connection_, target_.graph, resolve_statement_text(into, tree_.keys(), *value));
  if (!rows) {
    record_source_error("falkordb: resolving into label " + into + ": " + rows.error().message());
    return std::nullopt;
  }
  // If several nodes match, the first row wins; no match is an ordinary empty result and records
  // no error.
  if (rows->empty() || rows->front().elements.empty()) return std::nullopt;
  return intern_node(rows->front().elements[0]);
}

std::string falkor_node_path(const FalkorAdapter& source, NodeId node) { return source.node_path(node); }

std::expected<std::shared_ptr<const FalkorAdapter>, FalkordbError> open_falkor_source(std::string_view target,
                                                                                      RedisOptions options) {
  auto parsed = parse_falkor_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto connection = connect_redis(parsed->url, options);
  if (!connection) return std::unexpected(FalkordbError::api(std::move(connection.error())));
  auto schema = read_falkor_schema(*connection, parsed->graph);
  if (!schema) return std::unexpected(std::move(schema.error()));
  // The adapter lists sorted names, while the schema keeps the server's order for decoding. Both
  // copies are made before the schema is moved below.
  std::vector<std::string> labels = sorted(schema->labels);
  std::vector<std::string> types = sorted(schema->types);
  return std::make_shared<const FalkorAdapter>(std::move(*parsed), std::move(*connection), std::move(labels),
                                               std::move(types), std::move(*schema));
}

}  // namespace nilvo
