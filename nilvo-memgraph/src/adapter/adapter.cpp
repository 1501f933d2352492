#include "nilvo-memgraph/src/adapter/adapter.hpp"

#include "nilvo-cypher/src/text/text.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-memgraph/src/values/values.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace nilvo {

namespace {

using TreeKind = GraphNode::Kind;

constexpr std::array<std::string_view, 1> root_attributes{"labels"};
constexpr std::array<std::string_view, 1> label_attributes{"n-rows"};
constexpr std::array<std::string_view, 2> node_attributes{"id", "labels"};

constexpr std::string_view label_statement = "MATCH (n) UNWIND labels(n) AS l RETURN DISTINCT l ORDER BY l";

// Every property that converts, sorted by name.
GraphProperties sorted_properties(const BoltValue& entity) {
  GraphProperties out;
  const BoltValue* properties = bolt_properties(entity);
  if (properties == nullptr) return out;
  out.reserve(properties->entries.size());
  for (const auto& [name, value] : properties->entries) {
    if (std::any_of(out.begin(), out.end(), [&](const auto& kept) { return kept.first == name; })) continue;
    if (auto converted = read_bolt_property(entity, name)) out.push_back(std::move(*converted));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

std::int64_t decimal_id(std::string_view text) {
  std::int64_t out = 0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

}  // namespace

MemgraphAdapter::MemgraphAdapter(std::unique_ptr<BoltClient> client, std::vector<std::string> labels,
                                 std::vector<std::string> keys)
    : GraphAdapter(std::move(labels), std::move(keys)), client_(std::move(client)) {}

std::expected<BoltResult, MemgraphError> MemgraphAdapter::run_statement(std::string_view statement) const {
  auto result = client_->run(statement);
  if (!result) return std::unexpected(MemgraphError::api(std::move(result.error())));
  return std::move(*result);
}

std::optional<NodeId> MemgraphAdapter::intern_node(const BoltValue& value) const {
  if (value.kind != BoltValue::Kind::Structure || value.tag != bolt_node_tag || value.items.size() < 3 ||
      value.items[0].kind != BoltValue::Kind::Integer || value.items[1].kind != BoltValue::Kind::List)
    return std::nullopt;
  const std::string id = std::to_string(value.items[0].integer);
  if (auto known = tree_.known(id)) return known;
  std::vector<std::string> labels;
  for (const BoltValue& label : value.items[1].items)
    if (label.kind == BoltValue::Kind::String) labels.push_back(label.text);
  return tree_.intern(id, std::move(labels), sorted_properties(value), id);
}

std::vector<NodeId> MemgraphAdapter::list_label(NodeId node) const {
  const std::optional<std::string> label = tree_.name(node);
  const GraphNode* at = tree_.find(node);
  if (!label || at == nullptr || at->kind != TreeKind::Label) return {};
  auto rows = run_statement("MATCH (m:" + quote_cypher_identifier(*label) + ") RETURN m ORDER BY " +
                            key_order_text(tree_.keys()));
  if (!rows) {
    record_source_error("memgraph: listing label " + *label + ": " + rows.error().message());
    return {};
  }
  std::vector<NodeId> ids;
  for (const auto& row : rows->rows) {
    const BoltValue* m = rows->cell(row, "m");
    if (m == nullptr) continue;
    if (auto id = intern_node(*m)) ids.push_back(*id);
  }
  tree_.keep_children(node, ids);
  return ids;
}

std::optional<Value> MemgraphAdapter::metadata(NodeId node, std::string_view name) const {
  const GraphNode* at = tree_.find(node);
  if (at == nullptr) return std::nullopt;
  switch (at->kind) {
    case TreeKind::Root:
      if (name == "labels") return text_list(tree_.labels());
      return std::nullopt;
    case TreeKind::Graph:
      if (name == "id") return Value::integer(decimal_id(at->id));
      if (name == "labels") return text_list(at->labels);
      return std::nullopt;
    case TreeKind::Label: break;
  }
  if (name != "n-rows") return std::nullopt;
  auto rows = run_statement("MATCH (m:" + quote_cypher_identifier(*at->name) + ") RETURN count(m) AS c");
  if (!rows) {
    record_source_error("memgraph: counting a label: " + rows.error().message());
    return std::nullopt;
  }
  if (rows->rows.empty()) return std::nullopt;
  const BoltValue* count = rows->cell(rows->rows.front(), "c");
  if (count == nullptr || count->kind != BoltValue::Kind::Integer) return std::nullopt;
  return Value::integer(count->integer);
}

std::span<const std::string_view> MemgraphAdapter::metadata_names(NodeId node) const {
  return names_by_kind(node, root_attributes, label_attributes, node_attributes);
}

EdgeList MemgraphAdapter::read_relationships(NodeId node, LinkDirection direction) const {
  if (auto cached = edge_cache_get(edges_, node, direction)) return std::move(*cached);
  const GraphNode* at = tree_.graph_node(node);
  if (at == nullptr) {
    if (tree_.find(node) != nullptr) edge_cache_put(edges_, node, direction, {});
    return {};
  }
  const std::string id = at->id;
  const bool incoming = direction == LinkDirection::incoming;
  auto rows = run_statement(edge_query_text("id(n) = " + id, incoming));
  if (!rows) {
    // Nothing stored: one transient failure does not hide the relationships for good.
    record_source_error("memgraph: reading the relationships of node " + id + ": " + rows.error().message());
    return {};
  }
  EdgeList out;
  for (const auto& row : rows->rows) {
    const BoltValue* r = rows->cell(row, "r");
    const BoltValue* m = rows->cell(row, "m");
    if (r == nullptr || m == nullptr || r->kind != BoltValue::Kind::Structure) continue;
    const bool bound = r->tag == bolt_relationship_tag && r->items.size() >= 5;
    const bool unbound = r->tag == bolt_unbound_relationship_tag && r->items.size() >= 3;
    if (!bound && !unbound) continue;
    const BoltValue& type = r->items[bound ? 3 : 1];
    if (type.kind != BoltValue::Kind::String) continue;
    const std::optional<NodeId> other = intern_node(*m);
    if (!other) continue;
    if (incoming) {
      tree_.keep_properties(*other, type.text, node, sorted_properties(*r));
    } else {
      tree_.keep_properties(node, type.text, *other, sorted_properties(*r));
    }
    out.push_back(Link{type.text, *other});
  }
  edge_cache_put(edges_, node, direction, out);
  return out;
}

std::optional<NodeId> MemgraphAdapter::resolve(NodeId node, std::string_view property,
                                               std::optional<std::string_view> label) const {
  if (!label || *label == "*") return std::nullopt;
  const std::optional<Value> value = this->property(node, property);
  if (!value) return std::nullopt;
  const std::string into(*label);
  auto rows = run_statement(resolve_statement_text(into, tree_.keys(), *value));
  if (!rows) {
    record_source_error("memgraph: resolving into label " + into + ": " + rows.error().message());
    return std::nullopt;
  }
  if (rows->rows.empty()) return std::nullopt;
  const BoltValue* m = rows->cell(rows->rows.front(), "m");
  if (m == nullptr) return std::nullopt;
  return intern_node(*m);
}

std::expected<std::shared_ptr<const MemgraphAdapter>, MemgraphError> MemgraphAdapter::open(
    const MemgraphTarget& target, BoltOptions options) {
  if (auto loaded = load_zone_rules(); !loaded) return std::unexpected(MemgraphError::api(std::move(loaded.error())));
  options.address = target.address;
  options.user = target.user;
  options.password = target.password;
  options.database = target.database;
  options.tls = target.tls;
  auto client = std::make_unique<BoltClient>(std::move(options));
  auto rows = client->run(label_statement);
  if (!rows) return std::unexpected(MemgraphError::api(std::move(rows.error())));
  std::vector<std::string> labels;
  for (const auto& row : rows->rows) {
    const BoltValue* l = rows->cell(row, "l");
    if (l != nullptr && l->kind == BoltValue::Kind::String) labels.push_back(l->text);
  }
  return std::make_shared<const MemgraphAdapter>(std::move(client), std::move(labels), target.keys);
}

std::expected<std::shared_ptr<const MemgraphAdapter>, MemgraphError> MemgraphAdapter::open(std::string_view target) {
  auto parsed = parse_memgraph_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return open(*parsed, BoltOptions{});
}

std::expected<std::shared_ptr<const MemgraphAdapter>, MemgraphError> open_memgraph_source(std::string_view target) {
  return MemgraphAdapter::open(target);
}

}  // namespace nilvo
