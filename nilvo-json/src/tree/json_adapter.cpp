// The JSON tree as a source: the adapter's answers over the tree's records, the
// label helpers they share, and the JSON Pointers, fragment decoding and node
// paths that references and locators use.

#include "nilvo-json/src/tree/json_tree.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-time/src/text/text.hpp"
#include <algorithm>

namespace nilvo {

// ---- Adapter operations -----------------------------------------------------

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

bool JsonAdapter::is_tree() const { return true; }

std::span<const NodeId> JsonAdapter::children_view(NodeId node, std::vector<NodeId>&) const {
  const JsonNode* n = node_at(tree_, node);
  return n ? std::span<const NodeId>(n->children) : std::span<const NodeId>();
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

// ---- Pointers, fragments and paths ------------------------------------------
//
// JSON Pointers, fragment decoding and node paths, all over label texts.

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

}  // namespace

std::optional<NodeId> resolve_json_pointer(const JsonTree& tree, std::string_view pointer) {
  if (tree.nodes.empty()) return std::nullopt;
  if (pointer.empty()) return tree.root;
  if (pointer.front() != '/') return std::nullopt;
  NodeId at = tree.root;
  std::string_view rest = pointer.substr(1);
  for (;;) {
    std::size_t slash = rest.find('/');
    std::string token(rest.substr(0, slash));
    replace_all(token, "~1", "/");
    replace_all(token, "~0", "~");
    std::optional<NodeId> next;
    for (NodeId child : tree.nodes[at].children) {
      if (json_label_is(tree, child, token)) {
        next = child;
        break;
      }
    }
    if (!next || *next >= tree.nodes.size()) return std::nullopt;
    at = *next;
    if (slash == std::string_view::npos) return at;
    rest = rest.substr(slash + 1);
  }
}

std::string percent_decode_fragment(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && ascii_hex_value(text[i + 1]) >= 0 && ascii_hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(ascii_hex_value(text[i + 1]) * 16 + ascii_hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  if (utf8_valid_up_to(bytes) == bytes.size()) return bytes;
  return to_utf8(to_code_points(bytes));
}

std::string json_node_path(const JsonTree& tree, NodeId node) {
  std::vector<std::string> labels;
  // Bounded by the node count, so a damaged parent chain cannot loop forever.
  for (std::size_t steps = 0; node < tree.nodes.size() && steps <= tree.nodes.size(); ++steps) {
    const JsonNode& n = tree.nodes[node];
    if (!n.parent) break;
    if (auto label = json_label_text(tree, node)) labels.push_back(std::move(*label));
    node = *n.parent;
  }
  if (labels.empty()) return "/";
  std::string path;
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    path += '/';
    path += *it;
  }
  return path;
}

}  // namespace nilvo
