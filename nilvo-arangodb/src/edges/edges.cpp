// The graph half of the ArangoDB source: edges both ways, one edge's
// properties and the handle lookup.

#include "nilvo-arangodb/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"

namespace nilvo {

namespace {

using Kind = ArangoNode::Kind;

// Only these two fixed attribute names are written into the text; the edge
// collection and the handle are bind variables.
constexpr std::string_view outgoing_query =
    "FOR e IN @@ec FILTER e._from == @id SORT e._key RETURN { e: e, t: DOCUMENT(e._to) }";
// The two ends swap here, so "/t" is the far document in both queries and the code that reads the
// rows need not know the direction.
constexpr std::string_view incoming_query =
    "FOR e IN @@ec FILTER e._to == @id SORT e._key RETURN { e: e, t: DOCUMENT(e._from) }";

}  // namespace

std::vector<ArangoEdge> ArangoAdapter::load_edges(NodeId node, LinkDirection direction) const {
  const ArangoNode* at = find(node);
  if (at == nullptr || at->kind != Kind::Document) return {};
  // Copied, not referenced: `intern_document` may grow the arena and move its nodes, leaving `at`
  // dangling while later collections are still to be asked.
  const std::string handle = at->handle;
  const bool outgoing = direction == LinkDirection::outgoing;
  std::vector<ArangoEdge> out;
  for (const std::string& collection : edges_) {
    auto rows = run_aql(target_, outgoing ? outgoing_query : incoming_query, {{"@ec", collection}, {"id", handle}});
    if (!rows) {
      record_source_error("arangodb: reading the edges of " + handle + " in " + collection + ": " +
                          rows.error().message());
      continue;
    }
    rows->for_each([&](const std::shared_ptr<const Document>& page, const Document& row) {
      const Document* far = document_at_pointer(row, "/t");
      // DOCUMENT() gives null when the far document does not exist; such an edge is left out of
      // the list and of the property cache.
      if (far == nullptr || far->is(DocumentKind::Null)) return;
      const std::optional<NodeId> other = intern_document(page, *far);
      if (!other) return;
      // The key runs from source to target whichever way the edge was read. An edge from node 3 to
      // node 7 is {collection, 3, 7} when asked from either end, so links and backlinks share one
      // entry.
      EdgeKey key = outgoing ? EdgeKey{collection, node, *other} : EdgeKey{collection, *other, node};
      // The first reading wins. Parallel edges between the same two documents in one collection
      // share a key, so the one with the lowest "_key" supplies the properties, though each still
      // adds its own entry to `out`.
      if (!edge_properties_.contains(key)) {
        EdgeProperties properties;
        const Document* edge = document_at_pointer(row, "/e");
        if (edge != nullptr && edge->is(DocumentKind::Object)) {
          for (const DocumentMember& member : edge->as_object()) {
            if (!is_system_member(member.name.view())) properties.emplace_back(member.name.str(), value_from_json(member.value));
          }
        }
        edge_properties_.emplace(std::move(key), std::move(properties));
      }
      out.push_back(ArangoEdge{collection, *other});
    });
  }
  return out;
}

std::vector<Link> ArangoAdapter::edge_links(NodeId node, LinkDirection direction) const {
  std::vector<Link> out;
  for (ArangoEdge& edge : load_edges(node, direction)) out.push_back(Link{std::move(edge.collection), edge.other});
  return out;
}

std::vector<Link> ArangoAdapter::links(NodeId node) const { return edge_links(node, LinkDirection::outgoing); }

std::vector<Link> ArangoAdapter::backlinks(NodeId node) const { return edge_links(node, LinkDirection::incoming); }

// `found` tells a known edge that lacks the property from an edge not read yet; both return none,
// but only the second is worth a request.
std::optional<Value> ArangoAdapter::cached_edge_property(const EdgeKey& key, std::string_view property,
                                                         bool& found) const {
  const auto entry = edge_properties_.find(key);
  found = entry != edge_properties_.end();
  if (!found) return std::nullopt;
  for (const auto& [name, value] : entry->second) {
    if (name == property) return value;
  }
  return std::nullopt;
}

std::optional<Value> ArangoAdapter::link_property(NodeId from, std::string_view label, NodeId to,
                                                  std::string_view property) const {
  const EdgeKey key{std::string(label), from, to};
  bool found = false;
  std::optional<Value> value = cached_edge_property(key, property, found);
  // A known edge answers here even when the property is absent. Otherwise all outgoing edges of
  // `from` are read, which fills the cache as a side effect, and the lookup is repeated once.
  if (found) return value;
  (void)load_edges(from, LinkDirection::outgoing);
  return cached_edge_property(key, property, found);
}

std::optional<NodeId> ArangoAdapter::resolve(NodeId node, std::string_view property,
                                             std::optional<std::string_view> label) const {
  const std::optional<Value> value = this->property(node, property);
  if (!value) return std::nullopt;
  std::string handle;
  // The value is appended to this prefix: label "users" and value 42 make "users/42". With no
  // label, or "*", the value must be a whole handle itself, and one without "/" is dropped before
  // any request.
  if (label && *label != "*") {
    handle = std::string(*label) + "/";
  }
  display_value(*value, handle);
  if (handle.find('/') == std::string::npos) return std::nullopt;
  if (auto known = handles_.find(handle); known != handles_.end()) return known->second;
  auto rows = run_aql(target_, "RETURN DOCUMENT(@id)", {{"id", handle}});
  if (!rows) {
    record_source_error("arangodb: reading document " + handle + ": " + rows.error().message());
    return std::nullopt;
  }
  std::optional<NodeId> found;
  bool first = true;
  rows->for_each([&](const std::shared_ptr<const Document>& page, const Document& row) {
    // The query returns one row, which is null when the document does not exist. That outcome is
    // not remembered, so the next call asks the server again.
    if (first && row.is(DocumentKind::Object)) found = intern_document(page, row);
    first = false;
  });
  return found;
}

}  // namespace nilvo
