// The graph half of the Neptune source: relationships both ways, one
// relationship's properties and the key lookup.

#include "nilvo-neptune/src/adapter/adapter.hpp"

#include "nilvo-cypher/src/text/text.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

namespace nilvo {

EdgeList NeptuneAdapter::read_relationships(NodeId node, LinkDirection direction) const {
  if (auto cached = edge_cache_get(edges_, node, direction)) return std::move(*cached);
  // The root and the label groups are no graph nodes, so they answer empty without a request.
  const GraphNode* at = tree_.graph_node(node);
  if (at == nullptr) return {};
  const bool incoming = direction == LinkDirection::incoming;
  const std::string condition = "id(n) = " + cypher_literal(Value::text(at->id));
  auto rows = run_opencypher(connection_, edge_query_text(condition, incoming));
  if (!rows) {
    // Nothing stored: a failure in one run leaves the next free to ask again.
    record_source_error("neptune: reading the relationships of a node: " + rows.error().message());
    return {};
  }
  EdgeList out;
  for (const Document& row : rows->rows()) {
    const Document* relationship = document_at_pointer(row, "/r");
    const Document* far = document_at_pointer(row, "/m");
    if (relationship == nullptr || far == nullptr) continue;
    const Document* type = document_at_pointer(*relationship, "/~0type");
    if (type == nullptr || !type->is(DocumentKind::String)) continue;
    // The far node may belong to a label not listed yet; interning it here gives it the id a later
    // listing will find.
    const std::optional<NodeId> other = intern_node(*far);
    if (!other) continue;
    std::string name(type->as_string());
    const Document* properties = document_at_pointer(*relationship, "/~0properties");
    // Properties are filed under start, type and end whatever the reading direction. Reading
    // backwards from Heat over Ann's DIRECTED edge, the far node Ann is the start, so the entry is
    // (Ann, DIRECTED, Heat) both ways.
    if (incoming) {
      tree_.keep_properties(*other, name, node, properties);
    } else {
      tree_.keep_properties(node, name, *other, properties);
    }
    // The name is moved only here, after `keep_properties` has used it.
    out.push_back(Link{std::move(name), *other});
  }
  // An empty result is stored too, so a node without relationships is asked about once per
  // direction.
  edge_cache_put(edges_, node, direction, out);
  return out;
}



std::optional<NodeId> NeptuneAdapter::resolve(NodeId node, std::string_view property,
                                              std::optional<std::string_view> label) const {
  // The statement needs one concrete label, so these cases end before any request.
  if (!label || *label == "*") return std::nullopt;
  // `this->` is needed because the parameter `property` hides the method.
  const std::optional<Value> value = this->property(node, property);
  if (!value) return std::nullopt;
  const std::string into(*label);
  auto rows = run_opencypher(connection_, resolve_statement_text(into, tree_.keys(), *value));
  if (!rows) {
    record_source_error("neptune: resolving into label " + into + ": " + rows.error().message());
    return std::nullopt;
  }
  // No match is an ordinary answer and records no error, unlike the failure above.
  if (rows->rows().empty()) return std::nullopt;
  const Document* found = document_at_pointer(rows->rows().front(), "/m");
  if (found == nullptr) return std::nullopt;
  return intern_node(*found);
}

}  // namespace nilvo
