#include "nilvo-json/src/tree/json_adapter.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/origin.hpp"
#include "nilvo-engine/src/plan/step_estimate.hpp"
#include "nilvo-base/src/value/lookups.hpp"

namespace nilvo {

namespace {

const JsonNode* node_at(const JsonTree& tree, NodeId node) {
  return node < tree.nodes.size() ? &tree.nodes[static_cast<std::size_t>(node)] : nullptr;
}

bool is_scalar(JsonNodeKind kind) { return kind != JsonNodeKind::object && kind != JsonNodeKind::array; }

// The first json2 member pair with this name, found by one look-up and id compares.
const Value* json2_member(const JsonTree& tree, const JsonNode& node, std::string_view name) {
  auto id = name_table_lookup(tree.names, name);
  if (!id) return nullptr;
  for (const auto& [name_id, value] : node.members)
    if (name_id == *id) return &value;
  return nullptr;
}

const JsonNode* first_child_named(const JsonTree& tree, const JsonNode& node, std::string_view name) {
  for (NodeId child : node.children)
    if (json_label_is(tree, child, name)) return node_at(tree, child);
  return nullptr;
}

std::uint64_t utf8_scalar_count(std::string_view text) {
  std::uint64_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

class JsonWalk final : public CountWalkTree {
 public:
  explicit JsonWalk(const JsonTree& tree) : tree_(tree) {}
  NodeId walk_root() const override { return tree_.root; }
  void walk_children(NodeId node, std::vector<NodeId>& out) const override {
    if (const JsonNode* n = node_at(tree_, node)) out.insert(out.end(), n->children.begin(), n->children.end());
  }
  bool walk_name_is(NodeId node, std::string_view name) const override { return json_label_is(tree_, node, name); }

 private:
  const JsonTree& tree_;
};

}  // namespace

JsonAdapter::JsonAdapter(JsonTree tree) : tree_(std::move(tree)) {}

NodeId JsonAdapter::root() const { return tree_.root; }

std::vector<NodeId> JsonAdapter::children(NodeId node) const {
  const JsonNode* n = node_at(tree_, node);
  return n ? n->children : std::vector<NodeId>{};
}

std::optional<std::string> JsonAdapter::name(NodeId node) const { return json_label_text(tree_, node); }

std::optional<NodeId> JsonAdapter::parent(NodeId node) const {
  const JsonNode* n = node_at(tree_, node);
  return n ? n->parent : std::nullopt;
}

std::vector<std::string> JsonAdapter::traits(NodeId node) const {
  const JsonNode* n = node_at(tree_, node);
  if (!n) return {};
  std::vector<std::string> words{std::string(json_kind_word(n->kind))};
  if (is_scalar(n->kind)) words.emplace_back("scalar");
  return words;
}

std::optional<Value> JsonAdapter::property(NodeId node, std::string_view name) const {
  const JsonNode* n = node_at(tree_, node);
  if (!n || n->kind != JsonNodeKind::object || tree_.names.names.empty()) return std::nullopt;
  if (!name_table_lookup(tree_.names, name)) return std::nullopt;
  if (tree_.json2) {
    const Value* v = json2_member(tree_, *n, name);
    return v ? std::optional<Value>(*v) : std::nullopt;
  }
  const JsonNode* child = first_child_named(tree_, *n, name);
  if (!child || child->kind == JsonNodeKind::object) return std::nullopt;
  if (is_scalar(child->kind)) return child->value;
  List items;
  for (NodeId id : child->children) {
    const JsonNode* item = node_at(tree_, id);
    if (!item || !is_scalar(item->kind)) return std::nullopt;
    items.push_back(item->value);
  }
  return list_value(std::move(items));
}

std::vector<Field> JsonAdapter::properties(NodeId node) const {
  const JsonNode* n = node_at(tree_, node);
  std::vector<Field> out;
  if (!n || !tree_.json2) return out;
  if (n->kind == JsonNodeKind::object) {
    for (const auto& [id, value] : n->members) out.push_back(Field{tree_.names.names[id], value});
  } else if (n->kind == JsonNodeKind::array) {
    for (const auto& [index, value] : n->items) out.push_back(Field{std::to_string(index), value});
  }
  return out;
}

bool JsonAdapter::walks_for_references() const { return true; }
std::optional<bool> JsonAdapter::may_link(NodeId, NodeId) const { return true; }
bool JsonAdapter::defines_references() const { return true; }

std::optional<Value> JsonAdapter::default_value(NodeId node) const {
  const JsonNode* n = node_at(tree_, node);
  if (!n) return std::nullopt;
  if (is_scalar(n->kind)) return n->value;
  if (!tree_.json2 || n->kind == JsonNodeKind::object) return std::nullopt;
  if (!n->items.empty()) {
    List values;
    values.reserve(n->items.size());
    for (const auto& item : n->items) values.push_back(item.second);
    return list_value(std::move(values));
  }
  if (n->parent || n->value.is_null()) return std::nullopt;
  return n->value;
}

std::optional<Value> JsonAdapter::metadata(NodeId node, std::string_view name) const {
  const JsonNode* n = node_at(tree_, node);
  if (!n) return std::nullopt;
  if (name == "type") return Value::text(std::string(json_kind_word(n->kind)));
  if (name != "length") return std::nullopt;
  if (n->kind == JsonNodeKind::string) return Value::integer(static_cast<std::int64_t>(utf8_scalar_count(n->value.as_text())));
  if (is_scalar(n->kind)) return std::nullopt;
  std::size_t count = n->members.size() + n->items.size() + n->children.size();
  // The json2 root array of scalars holds its items as its list value.
  if (n->value.is(ValueTag::List)) count += n->value.as_list().size();
  return Value::integer(static_cast<std::int64_t>(count));
}

std::span<const std::string_view> JsonAdapter::metadata_names(NodeId) const { return {}; }

std::optional<NodeId> JsonAdapter::resolve(NodeId node, std::string_view property,
                                           std::optional<std::string_view>) const {
  auto t = json_member_text(tree_, node, property);
  if (!t) return std::nullopt;
  std::string_view text = *t;
  if (property == "$ref") {
    if (text.empty()) return tree_.root;
    if (text.front() == '#') return resolve_json_pointer(tree_, percent_decode_fragment(text.substr(1)));
    return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  if (text.front() == '/') return resolve_json_pointer(tree_, text);
  if (text.front() == '#') return resolve_json_pointer(tree_, percent_decode_fragment(text.substr(1)));
  return std::nullopt;
}

std::optional<ExternalReference> JsonAdapter::external_reference(NodeId node, std::string_view property,
                                                                 std::optional<std::string_view>) const {
  if (property != "$ref") return std::nullopt;
  auto t = json_member_text(tree_, node, "$ref");
  if (!t || t->empty() || t->front() == '#') return std::nullopt;
  return split_at_hash(*t);
}

std::optional<NodeId> JsonAdapter::resolve_fragment(NodeId, std::string_view fragment) const {
  return resolve_json_pointer(tree_, percent_decode_fragment(fragment));
}

std::optional<std::string> JsonAdapter::reference_property(NodeId node) const {
  const JsonNode* n = node_at(tree_, node);
  if (!n) return std::nullopt;
  if (tree_.json2) {
    const Value* v = json2_member(tree_, *n, "$ref");
    if (v && v->is(ValueTag::Text)) return std::string("$ref");
    return std::nullopt;
  }
  for (NodeId child : n->children) {
    const JsonNode* c = node_at(tree_, child);
    if (c && c->value.is(ValueTag::Text) && json_label_is(tree_, child, "$ref")) return std::string("$ref");
  }
  return std::nullopt;
}

std::optional<StepEstimate> JsonAdapter::estimate_step(std::span<const std::string> path, const ChildStep& step) const {
  return estimate_tree_step(JsonWalk(tree_), path, step);
}

std::expected<JsonAdapter, JsonError> parse_json_node_text(std::string_view text, bool json2) {
  auto tree = parse_json_tree_text(text, json2);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return JsonAdapter(std::move(*tree));
}

std::expected<JsonAdapter, JsonError> parse_json_document(std::string_view text) {
  return parse_json_node_text(text, false);
}

std::expected<JsonAdapter, JsonError> parse_json_lines(std::string_view text, bool json2) {
  auto tree = parse_json_lines_tree(text, json2);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return JsonAdapter(std::move(*tree));
}

std::string_view json_kind_word(JsonNodeKind kind) noexcept {
  switch (kind) {
    case JsonNodeKind::object: return "object";
    case JsonNodeKind::array: return "array";
    case JsonNodeKind::string: return "string";
    case JsonNodeKind::number: return "number";
    case JsonNodeKind::boolean: return "boolean";
    case JsonNodeKind::null: return "null";
  }
  return "null";
}

std::optional<std::string> json_label_text(const JsonTree& tree, NodeId node) {
  const JsonNode* n = node_at(tree, node);
  if (!n) return std::nullopt;
  switch (n->label.kind) {
    case JsonLabelKind::member:
      if (n->label.payload < tree.names.names.size()) return tree.names.names[n->label.payload];
      return std::nullopt;
    case JsonLabelKind::index: return std::to_string(n->label.payload);
    case JsonLabelKind::none: return std::nullopt;
  }
  return std::nullopt;
}

bool json_label_is(const JsonTree& tree, NodeId node, std::string_view text) {
  const JsonNode* n = node_at(tree, node);
  if (!n) return false;
  if (n->label.kind == JsonLabelKind::member)
    return n->label.payload < tree.names.names.size() && tree.names.names[n->label.payload] == text;
  if (n->label.kind == JsonLabelKind::index) return std::to_string(n->label.payload) == text;
  return false;
}

std::vector<NodeId> json_children_named(const JsonTree& tree, NodeId node, std::string_view text) {
  std::vector<NodeId> out;
  const JsonNode* n = node_at(tree, node);
  if (!n) return out;
  for (NodeId child : n->children)
    if (json_label_is(tree, child, text)) out.push_back(child);
  return out;
}

std::optional<std::string> json_member_text(const JsonTree& tree, NodeId node, std::string_view name) {
  const JsonNode* n = node_at(tree, node);
  if (!n) return std::nullopt;
  const Value* v = nullptr;
  if (tree.json2) {
    v = json2_member(tree, *n, name);
  } else if (const JsonNode* child = first_child_named(tree, *n, name)) {
    v = &child->value;
  }
  if (v && v->is(ValueTag::Text)) return v->as_text();
  return std::nullopt;
}

}  // namespace nilvo
