// The CBOR tree as a source: the adapter's answers over the node list in both
// readings, and node paths.

#include "nilvo-cbor/src/tree/cbor_tree.hpp"

#include <algorithm>
#include <limits>

namespace nilvo {

namespace {

// The bounds check that the lookups below share: an id past the end of the list gives null, which
// they turn into an empty answer.
const CborNode* node_at(const std::vector<CborNode>& nodes, NodeId node) {
  return node < nodes.size() ? &nodes[static_cast<std::size_t>(node)] : nullptr;
}

bool is_container(CborNodeKind kind) { return kind == CborNodeKind::map || kind == CborNodeKind::array; }

// Counts the bytes that do not have the continuation form 10xxxxxx, so each scalar counts once, by
// its lead byte. "héllo" is six bytes and gives 5.
std::uint64_t utf8_scalar_count(std::string_view text) {
  std::uint64_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Counts and tags are unsigned 64-bit; past the integer range they read as digits.
Value unsigned_value(std::uint64_t n) {
  // 2^63 - 1 still becomes an integer; 2^63 becomes the text "9223372036854775808".
  if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return Value::integer(static_cast<std::int64_t>(n));
  return Value::text(std::to_string(n));
}

}  // namespace

// The flag must match the reading the nodes were built for, since it decides where properties and
// default values are looked up.
CborAdapter::CborAdapter(std::vector<CborNode> nodes, bool json2) : nodes_(std::move(nodes)), json2_(json2) {}

NodeId CborAdapter::root() const { return root_; }

std::vector<NodeId> CborAdapter::children(NodeId node) const {
  const CborNode* n = node_at(nodes_, node);
  return n ? n->children : std::vector<NodeId>{};
}

std::optional<std::string> CborAdapter::name(NodeId node) const {
  const CborNode* n = node_at(nodes_, node);
  return n ? n->name : std::nullopt;
}

std::optional<NodeId> CborAdapter::parent(NodeId node) const {
  const CborNode* n = node_at(nodes_, node);
  return n ? n->parent : std::nullopt;
}

std::vector<std::string> CborAdapter::traits(NodeId node) const {
  const CborNode* n = node_at(nodes_, node);
  if (!n) return {};
  std::vector<std::string> words{std::string(cbor_kind_word(n->kind))};
  // Every kind but map and array gets a second word, so a number answers "number" and "scalar".
  if (!is_container(n->kind)) words.emplace_back("scalar");
  return words;
}

std::optional<Value> CborAdapter::property(NodeId node, std::string_view name) const {
  const CborNode* n = node_at(nodes_, node);
  if (!n) return std::nullopt;
  if (json2_) {
    // The first member of a repeated key wins. Containers are child nodes here and so are not
    // found, and a null member comes back as a null value, whereas the plain reading gives none.
    for (const auto& [member, value] : n->members)
      if (member == name) return value;
    return std::nullopt;
  }
  for (NodeId id : n->children) {
    const CborNode* child = node_at(nodes_, id);
    if (!child || child->name != name) continue;
    // The search ends at the first child of that name even if it yields nothing: with {"a": {},
    // "a": 7}, property "a" is empty, not 7.
    if (is_container(child->kind) || child->kind == CborNodeKind::null) return std::nullopt;
    return child->value;
  }
  return std::nullopt;
}

std::vector<Field> CborAdapter::properties(NodeId node) const {
  std::vector<Field> out;
  const CborNode* n = node_at(nodes_, node);
  // The plain reading lists nothing, because its members are already child nodes.
  if (!n || !json2_) return out;
  if (n->kind == CborNodeKind::map) {
    for (const auto& [member, value] : n->members) out.push_back(Field{member, value});
  } else if (n->kind == CborNodeKind::array) {
    // The index is the element's place in the whole array, so the names may have gaps where
    // containers stand.
    for (const auto& [index, value] : n->items) out.push_back(Field{std::to_string(index), value});
  }
  return out;
}

bool CborAdapter::defines_references() const { return false; }

std::optional<Value> CborAdapter::default_value(NodeId node) const {
  const CborNode* n = node_at(nodes_, node);
  if (!n) return std::nullopt;
  // A json2 array that mixes scalars and containers answers with its scalars only: [{"k": 2}, 3,
  // [4]] gives the list [3].
  if (json2_ && !n->items.empty()) {
    List values;
    for (const auto& item : n->items) values.push_back(item.second);
    return list_value(std::move(values));
  }
  // Maps, arrays of the plain reading and CBOR null all hold a null value, and so have no default.
  if (n->value.is_null()) return std::nullopt;
  return n->value;
}

std::optional<Value> CborAdapter::metadata(NodeId node, std::string_view name) const {
  const CborNode* n = node_at(nodes_, node);
  if (!n) return std::nullopt;
  if (name == "tag") return n->tag ? std::optional<Value>(unsigned_value(*n->tag)) : std::nullopt;
  if (name == "type") return Value::text(std::string(cbor_kind_word(n->kind)));
  if (name != "length") return std::nullopt;
  if (is_container(n->kind)) {
    // In json2 a container's entries are split between nodes and pairs, so all three lists are
    // added: {"x": 1, "y": {}} has one member and one child, length 2.
    std::uint64_t count = n->children.size() + n->members.size() + n->items.size();
    // An array of scalars of the json2 reading holds its elements as its list value.
    if (n->value.is(ValueTag::List)) count += n->value.as_list().size();
    return unsigned_value(count);
  }
  if (n->kind == CborNodeKind::string && n->value.is(ValueTag::Text))
    return unsigned_value(utf8_scalar_count(n->value.as_text()));
  // The value is hex text, two characters to a byte, so the length comes from the stored byte
  // count.
  if (n->kind == CborNodeKind::bytes && n->byte_length) return unsigned_value(*n->byte_length);
  return std::nullopt;
}

// These words serve both as the first trait and as the "type" attribute, so changing one changes
// both answers.
std::string_view cbor_kind_word(CborNodeKind kind) noexcept {
  switch (kind) {
    case CborNodeKind::map: return "map";
    case CborNodeKind::array: return "array";
    case CborNodeKind::string: return "string";
    case CborNodeKind::number: return "number";
    case CborNodeKind::boolean: return "boolean";
    case CborNodeKind::bytes: return "bytes";
    case CborNodeKind::null: return "null";
    case CborNodeKind::instant: return "instant";
  }
  return "null";
}

// Collects names from the node upwards, then joins them in reverse: "1", "b", "a" become "/a/b/1".
// The collected pointers refer to strings inside the tree, which stays unchanged meanwhile.
std::string cbor_node_path(const CborAdapter& tree, NodeId node) {
  const std::vector<CborNode>& nodes = tree.nodes();
  std::vector<const std::string*> names;
  // Parents have smaller ids, so the walk up ends.
  for (const CborNode* n = node_at(nodes, node); n && n->parent && *n->parent < node; n = node_at(nodes, node)) {
    if (n->name) names.push_back(&*n->name);
    node = *n->parent;
  }
  if (names.empty()) return "/";
  std::string out;
  std::for_each(names.rbegin(), names.rend(), [&](const std::string* name) {
    out += '/';
    out += *name;
  });
  return out;
}

}  // namespace nilvo
