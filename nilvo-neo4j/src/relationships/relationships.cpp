// The relationships of the Neo4j source: one node's both ways, one
// relationship's properties, and the batch read before a hop.

#include "nilvo-neo4j/src/adapter/adapter.hpp"

#include "nilvo-cypher/src/text/text.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <unordered_map>
#include <unordered_set>

namespace nilvo {

namespace {

std::string_view arrow(LinkDirection direction) {
  return direction == LinkDirection::outgoing ? "-[r]->" : "<-[r]-";
}

}  // namespace

EdgeList Neo4jAdapter::read_relationships(NodeId node, LinkDirection direction) const {
  if (auto cached = edge_cache_get(edges_, node, direction)) return std::move(*cached);
  const GraphNode* at = tree_.graph_node(node);
  if (at == nullptr) return {};
  const std::string element_id = at->id;
  auto rows = neo4j_send_statements(
      target_,
      "MATCH (n) WHERE elementId(n) = $eid MATCH (n)" + std::string(arrow(direction)) + "(m) RETURN type(r), properties(r), " +
          std::string(neo4j_node_columns) + " ORDER BY type(r), id(m)",
      text_parameters({{"eid", element_id}}));
  if (!rows) {
    record_source_error("neo4j: reading the relationships of " + element_id + ": " + rows.error().message());
    return {};
  }
  EdgeList out;
  for (DocumentItems row : rows->rows()) {
    if (row.size() < 3 || !row[0].is(DocumentKind::String)) continue;
    const std::optional<NodeId> other = intern_row(row.subspan(2));
    if (!other) continue;
    std::string type(row[0].as_string());
    if (direction == LinkDirection::outgoing) {
      tree_.keep_properties(node, type, *other, &row[1]);
    } else {
      tree_.keep_properties(*other, type, node, &row[1]);
    }
    out.push_back(Link{std::move(type), *other});
  }
  edge_cache_put(edges_, node, direction, out);
  return out;
}


std::optional<Value> Neo4jAdapter::link_property(NodeId from, std::string_view label, NodeId to,
                                                 std::string_view property) const {
  bool found = false;
  std::optional<Value> value = tree_.kept_property(from, label, to, property, found);
  if (found) return value;
  const GraphNode* start = tree_.graph_node(from);
  const GraphNode* end = tree_.graph_node(to);
  if (start == nullptr || end == nullptr) return std::nullopt;
  const std::string s = start->id;
  const std::string t = end->id;
  auto rows = neo4j_send_statements(target_,
                                    "MATCH (a)-[r:" + quote_cypher_identifier(label) +
                                        "]->(b) WHERE elementId(a) = $s AND elementId(b) = $t RETURN properties(r) LIMIT 1",
                                    text_parameters({{"s", s}, {"t", t}}));
  if (!rows) {
    record_source_error("neo4j: reading the properties of a " + std::string(label) + " relationship: " +
                        rows.error().message());
    return std::nullopt;
  }
  if (rows->rows().empty() || rows->rows()[0].empty() || !rows->rows()[0][0].is(DocumentKind::Object))
    return std::nullopt;
  tree_.keep_properties(from, label, to, &rows->rows()[0][0]);
  return tree_.kept_property(from, label, to, property, found);
}

void Neo4jAdapter::prefetch(std::span<const NodeId> nodes, LinkDirection direction) const {
  std::vector<std::pair<NodeId, std::string>> wanted;
  std::unordered_set<NodeId> seen;
  for (NodeId node : nodes) {
    const GraphNode* at = tree_.graph_node(node);
    if (at == nullptr || edge_cache_get(edges_, node, direction) || !seen.insert(node).second) continue;
    wanted.emplace_back(node, at->id);
  }
  if (wanted.size() < 2) return;
  for (std::size_t start = 0; start < wanted.size(); start += neo4j_prefetch_batch) {
    const std::size_t end = std::min(wanted.size(), start + neo4j_prefetch_batch);
    std::string parameters = "{\"eids\":[";
    std::unordered_map<std::string, std::size_t> batch;
    for (std::size_t i = start; i < end; ++i) {
      if (i > start) parameters += ',';
      append_json_quote(wanted[i].second, parameters);
      batch.emplace(wanted[i].second, i - start);
    }
    parameters += "]}";
    auto rows = neo4j_send_statements(target_,
                                      "MATCH (n) WHERE elementId(n) IN $eids MATCH (n)" + std::string(arrow(direction)) +
                                          "(m) RETURN elementId(n), type(r), properties(r), " +
                                          std::string(neo4j_node_columns) + " ORDER BY elementId(n), type(r), id(m)",
                                      parameters);
    if (!rows) {
      record_source_error("neo4j: reading the relationships of a hop: " + rows.error().message());
      return;
    }
    std::vector<EdgeList> lists(end - start);
    for (DocumentItems row : rows->rows()) {
      if (row.size() < 4 || !row[0].is(DocumentKind::String) || !row[1].is(DocumentKind::String)) continue;
      const auto place = batch.find(std::string(row[0].as_string()));
      if (place == batch.end()) continue;
      const std::optional<NodeId> other = intern_row(row.subspan(3));
      if (!other) continue;
      const NodeId node = wanted[start + place->second].first;
      std::string type(row[1].as_string());
      if (direction == LinkDirection::outgoing) {
        tree_.keep_properties(node, type, *other, &row[2]);
      } else {
        tree_.keep_properties(*other, type, node, &row[2]);
      }
      lists[place->second].push_back(Link{std::move(type), *other});
    }
    for (std::size_t i = start; i < end; ++i) edge_cache_put(edges_, wanted[i].first, direction, std::move(lists[i - start]));
  }
}

}  // namespace nilvo
