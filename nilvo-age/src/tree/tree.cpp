// The AGE source's tree operations: label listings, vertices interned by
// graph id, edges read per vertex and direction, counts and `resolve`.

#include "nilvo-age/src/adapter/adapter.hpp"
#include "nilvo-age/src/agtype/agtype.hpp"

#include "nilvo-cypher/src/text/text.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <array>
#include <charconv>

namespace nilvo {

namespace {

using Kind = GraphNode::Kind;

// metadata_names() returns spans over these arrays, so they need static lifetime. Their names must
// stay in step with the ones metadata() answers.
constexpr std::array<std::string_view, 2> root_attributes{"labels", "rel-types"};
constexpr std::array<std::string_view, 1> label_attributes{"n-rows"};
constexpr std::array<std::string_view, 2> vertex_attributes{"id", "label"};

std::int64_t decimal_id(std::string_view text) {
  std::int64_t out = 0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

// "coalesce(m.`K1`, m.`K2`, id(m))", or "id(m)" without keys.
std::string vertex_order(const std::vector<std::string>& keys) {
  // coalesce takes the first key that is not null; id(m) at the end gives a vertex without any of
  // the keys a sort value too.
  return keys.empty() ? "id(m)" : "coalesce(" + key_order_text(keys) + ", id(m))";
}

}  // namespace

std::optional<NodeId> AgeAdapter::intern_vertex(const Document& parsed) const {
  const std::optional<std::int64_t> id = agtype_id(parsed);
  if (!id) return std::nullopt;
  const std::string key = std::to_string(*id);
  // A vertex already met keeps its NodeId and the properties of its first reading; the label is
  // not looked at again.
  if (auto known = tree_.known(key)) return known;
  std::optional<std::string> label = agtype_label(parsed);
  if (!label) return std::nullopt;
  std::vector<std::string> labels;
  labels.push_back(std::move(*label));
  return tree_.intern(key, std::move(labels), agtype_properties(parsed), key);
}

std::optional<NodeId> AgeAdapter::intern_cell(std::string_view cell) const {
  const std::optional<Document> parsed = parse_agtype(cell);
  return parsed ? intern_vertex(*parsed) : std::nullopt;
}

std::vector<NodeId> AgeAdapter::list_label(NodeId node) const {
  // Copied because the sink below interns vertices, which may move the arena that holds the name.
  // The node must have a name, as it is dereferenced unchecked.
  const std::string label = *tree_.name(node);
  std::vector<NodeId> ids;
  auto ran = run_cypher("MATCH (m:" + quote_cypher_identifier(label) + ") RETURN m ORDER BY " +
                            vertex_order(tree_.keys()),
                        1, [&](std::span<const std::string_view> cells) {
                          if (cells.empty()) return;
                          if (auto id = intern_cell(cells[0])) ids.push_back(*id);
                        });
  // Rows read before the failure are dropped from the answer, and keep_children() is not reached,
  // so a partial list is never taken for the whole label.
  if (!ran) {
    record_source_error("age: listing label " + label + ": " + ran.error().message());
    return {};
  }
  tree_.keep_children(node, ids);
  return ids;
}

EdgeList AgeAdapter::read_relationships(NodeId node, LinkDirection direction) const {
  if (auto cached = edge_cache_get(edges_, node, direction)) return std::move(*cached);
  const GraphNode* at = tree_.graph_node(node);
  if (at == nullptr) {
    // Without a graph node there is no id to ask about; the empty list is cached so that later
    // calls end at the lookup above.
    edge_cache_put(edges_, node, direction, {});
    return {};
  }
  // Copied before the statement runs: interning far vertices can move the arena, after which at
  // must not be used. The id is decimal text and goes into the Cypher unquoted.
  const std::string id = at->id;
  const bool incoming = direction == LinkDirection::incoming;
  EdgeList out;
  // For outgoing edges of vertex 7 this reads MATCH (n)-[r]->(m) WHERE id(n) = 7. Returning m
  // whole lets the far vertex be interned from the same row, and ordering by id(r) settles which
  // of several parallel edges comes first.
  auto ran = run_cypher(std::string("MATCH (n)") + (incoming ? "<-[r]-" : "-[r]->") + "(m) WHERE id(n) = " + id +
                            " RETURN r, m ORDER BY id(r)",
                        2, [&](std::span<const std::string_view> cells) {
                          if (cells.size() < 2) return;
                          const std::optional<Document> edge = parse_agtype(cells[0]);
                          if (!edge) return;
                          const std::optional<Document> far = parse_agtype(cells[1]);
                          if (!far) return;
                          std::optional<std::string> label = agtype_label(*edge);
                          if (!label) return;
                          const std::optional<NodeId> other = intern_vertex(*far);
                          if (!other) return;
                          // Properties are filed under source, label and target. For an incoming
                          // edge the far vertex is the source, so both directions file the same
                          // edge under the same key.
                          if (incoming) {
                            tree_.keep_properties(*other, *label, node, agtype_properties(*edge));
                          } else {
                            tree_.keep_properties(node, *label, *other, agtype_properties(*edge));
                          }
                          // The label is moved only here, after keep_properties() has used it.
                          // Parallel edges each add a link, even though they share one set of kept
                          // properties.
                          out.push_back(Link{std::move(*label), *other});
                        });
  if (!ran) {
    // Nothing stored: a failure in one run leaves the next free to read again.
    record_source_error("age: reading the edges of vertex " + id + ": " + ran.error().message());
    return {};
  }
  // Stored only after the statement has run to its end, so a cached list, even an empty one, is a
  // complete answer.
  edge_cache_put(edges_, node, direction, out);
  return out;
}

std::optional<NodeId> AgeAdapter::resolve(NodeId node, std::string_view property,
                                          std::optional<std::string_view> label) const {
  // The statement matches within one named label, so a missing label or "*" gives it nothing to
  // search.
  if (!label || *label == "*") return std::nullopt;
  // The this-> is needed because the parameter property hides the member function of the same
  // name.
  const std::optional<Value> value = this->property(node, property);
  if (!value) return std::nullopt;
  const std::string into(*label);
  std::optional<NodeId> found;
  bool first = true;
  auto ran = run_cypher(resolve_statement_text(into, tree_.keys(), *value), 1,
                        [&](std::span<const std::string_view> cells) {
                          // The first row alone decides: if its cell does not read as a vertex,
                          // the result is empty and later rows are not tried.
                          if (!first) return;
                          first = false;
                          if (!cells.empty()) found = intern_cell(cells[0]);
                        });
  if (!ran) {
    record_source_error("age: resolving into label " + into + ": " + ran.error().message());
    return std::nullopt;
  }
  return found;
}

std::optional<Value> AgeAdapter::metadata(NodeId node, std::string_view name) const {
  const GraphNode* at = tree_.find(node);
  if (at == nullptr) return std::nullopt;
  // Root and vertex attributes are answered from memory; only a label goes on past the switch to a
  // query.
  switch (at->kind) {
    case Kind::Root:
      if (name == "labels") return text_list(tree_.labels());
      if (name == "rel-types") return text_list(edge_labels_);
      return std::nullopt;
    case Kind::Graph:
      if (name == "id") return Value::integer(decimal_id(at->id));
      if (name == "label" && !at->labels.empty()) return Value::text(at->labels.front());
      return std::nullopt;
    case Kind::Label: break;
  }
  // Checked before the query is built, so an unknown name on a label costs no round trip.
  if (name != "n-rows") return std::nullopt;
  std::optional<Value> count;
  bool first = true;
  // The count is not kept, so each request for n-rows asks the server again and sees its current
  // number.
  auto ran = run_cypher("MATCH (m:" + quote_cypher_identifier(*at->name) + ") RETURN count(m)", 1,
                        [&](std::span<const std::string_view> cells) {
                          if (!first) return;
                          first = false;
                          if (cells.empty()) return;
                          if (auto parsed = parse_agtype(cells[0])) count = agtype_to_value(*parsed);
                        });
  if (!ran) {
    record_source_error("age: counting a label: " + ran.error().message());
    return std::nullopt;
  }
  return count;
}

std::span<const std::string_view> AgeAdapter::metadata_names(NodeId node) const {
  const GraphNode* at = tree_.find(node);
  if (at == nullptr) return {};
  switch (at->kind) {
    case Kind::Root: return root_attributes;
    case Kind::Label: return label_attributes;
    case Kind::Graph: return vertex_attributes;
  }
  return {};
}

}  // namespace nilvo
