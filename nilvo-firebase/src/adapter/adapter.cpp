/*
 * Serves a remote JSON tree as numbered nodes that are read on demand and then kept. A query calls
 * ensure_fetched, which checks the depth and hands over to fetch_node, which sends one request and
 * turns the answer into a scalar, a list of child ids or a refusal. child_node makes nodes without
 * a request, and path_index_ gives one path the same id whichever query reaches it. Both
 * containers grow inside const methods without a lock here, so calls on one adapter must not
 * overlap across threads.
 */
#include "nilvo-firebase/src/adapter/adapter.hpp"

#include "nilvo-base/src/encoding/shortened.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/source/google/google.hpp"
#include "nilvo-firebase/src/fetch/fetch.hpp"

#include <array>
#include <utility>

namespace nilvo {

namespace {

using Kind = FirebaseContent::Kind;

// metadata_names returns a span over this array, so it needs static storage, and its entries must
// match the names that metadata answers.
constexpr std::array<std::string_view, 3> node_attributes{"length", "path", "type"};

// fetch_node takes arrays and objects out first, so from there the default case stands for JSON
// null. Unsigned values become doubles, which hold each integer exactly only up to 2^53.
Value scalar_of(const Document& document) {
  switch (document.kind()) {
    case DocumentKind::Boolean: return Value::boolean(document.as_bool());
    case DocumentKind::Integer: return Value::integer(document.as_int());
    case DocumentKind::Unsigned: return Value::real(static_cast<double>(document.as_uint()));
    case DocumentKind::Float: return Value::real(document.as_float());
    case DocumentKind::String:
    case DocumentKind::DateTime: return Value::text(std::string(document.as_string()));
    default: return Value::null();
  }
}

// Arrays and refused listings are called "object" too; only a scalar gets a trait from its value.
std::string trait_of(const FirebaseContent& content) {
  if (content.kind == Kind::Children || content.kind == Kind::Denied) return "object";
  return std::string(google_value_trait(content.scalar));
}

std::string value_key(const Value& value) {
  std::string out;
  display_value(value, out);
  return out;
}

// UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) counts as 1: C3
// masks to C0 and is counted, A9 masks to 80 and is not.
std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace

FirebaseAdapter::FirebaseAdapter(FirebaseTarget target, FirebaseRefs refs)
    : target_(std::move(target)), refs_(std::move(refs)) {
  // The root takes index 0, with an empty path and no label. container_node starts from that index
  // and the opening probe reads it.
  nodes_.emplace_back();
}

// The path holds encoded keys, since it goes into the request URL, while the label keeps the raw
// key for comparing and display. Adding a node can reallocate nodes_, so references into it taken
// before this call must not be used after it.
NodeId FirebaseAdapter::child_node(NodeId parent, std::string_view key) const {
  std::string path = nodes_[parent].path;
  if (!path.empty()) path += '/';
  path += percent_encode_segment(key);
  if (auto found = path_index_.find(path); found != path_index_.end()) return found->second;
  FirebaseNode node;
  node.parent = parent;
  node.path = path;
  node.label = std::string(key);
  nodes_.push_back(std::move(node));
  const NodeId id = nodes_.size() - 1;
  path_index_.emplace(std::move(path), id);
  return id;
}

// Empty parts are skipped, so "a/b" and "/a//b/" reach the same node and "" gives the root. For
// "a/b" the first pass makes "a" under node 0, the second makes "b" under "a" and returns it. No
// request is sent.
NodeId FirebaseAdapter::container_node(std::string_view container) const {
  NodeId at = 0;
  while (true) {
    const std::size_t slash = container.find('/');
    const std::string_view part = container.substr(0, slash);
    if (!part.empty()) at = child_node(at, part);
    if (slash == std::string_view::npos) return at;
    container.remove_prefix(slash + 1);
  }
}

std::expected<void, std::string> FirebaseAdapter::fetch_node(NodeId node) const {
  // A node that was read once, even as null or refused, is not requested again, so later changes
  // in the database do not show in it.
  if (nodes_[node].content.kind != Kind::Unfetched) return {};
  const std::string url = firebase_request_url(target_.base_url, nodes_[node].path, target_.query);
  auto answer = fetch_firebase(url);
  if (!answer) return std::unexpected(std::move(answer.error()));
  FirebaseContent content;
  if (answer->denied) {
    content.kind = Kind::Denied;
  } else if (answer->document.is(DocumentKind::Array)) {
    content.kind = Kind::Children;
    const std::size_t count = answer->document.as_array().size();
    content.children.reserve(count);
    // Only the array's length is used: three elements give children labelled "0", "1" and "2",
    // each still unread.
    for (std::size_t i = 0; i < count; ++i) content.children.push_back(child_node(node, std::to_string(i)));
  } else if (answer->document.is(DocumentKind::Object)) {
    content.kind = Kind::Children;
    std::vector<std::string> keys;
    keys.reserve(answer->document.as_object().size());
    // Only names are taken. A shallow answer does not carry the members' contents, so each child
    // needs its own read later.
    for (const DocumentMember& member : answer->document.as_object()) keys.emplace_back(member.name.view());
    order_firebase_keys(keys);
    content.children.reserve(keys.size());
    for (const std::string& key : keys) content.children.push_back(child_node(node, key));
  } else {
    content.kind = Kind::Scalar;
    content.scalar = scalar_of(answer->document);
  }
  // Stored after the answer is converted: children were made meanwhile.
  nodes_[node].content = std::move(content);
  return {};
}

// Nothing is returned, so callers look at the content kind afterwards: it is still Unfetched when
// the read failed or the node lies too deep.
void FirebaseAdapter::ensure_fetched(NodeId node) const {
  if (nodes_[node].content.kind != Kind::Unfetched) return;
  // A server answering every read with one more member would be followed for
  // ever, the URL a segment longer each time.
  std::size_t depth = 0;
  // Counts the steps up to the root, which itself has depth 0, and stops just past the bound so
  // that a long chain costs no more. With a bound of 3, "a/b" (depth 2) is read and "a/b/c" (depth
  // 3) is recorded as an error.
  for (std::optional<NodeId> up = nodes_[node].parent; up && depth <= firebase_depth_bound; up = nodes_[*up].parent)
    ++depth;
  if (depth >= firebase_depth_bound) {
    record_source_error("firebase: " + shortened_for_message(node_path(node), 120) + ": deeper than " +
                        std::to_string(firebase_depth_bound) + " levels");
    return;
  }
  auto fetched = fetch_node(node);
  if (!fetched) record_source_error("firebase: fetching " + node_path(node) + ": " + fetched.error());
}

// Sends no request. An id that was never issued looks the same as an unread node.
FirebaseContent::Kind FirebaseAdapter::content_kind(NodeId node) const {
  const FirebaseNode* at = find(node);
  return at ? at->content.kind : Kind::Unfetched;
}

// A missing location answers null, so a null scalar means absent. A refused one counts as present,
// because its members may still be readable. The id is not checked here; callers pass one they got
// from child_node.
bool FirebaseAdapter::present(NodeId node) const {
  const FirebaseContent& content = nodes_[node].content;
  return content.kind != Kind::Unfetched && !(content.kind == Kind::Scalar && content.scalar.is_null());
}

// Goes straight to the member without reading the node's own listing, which is why it works where
// that listing is refused. An absent member still gets a node, kept with its null so that it is
// asked for once. Containers, refusals and failed reads give nullopt as well.
std::optional<Value> FirebaseAdapter::child_value(NodeId node, std::string_view name) const {
  if (find(node) == nullptr) return std::nullopt;
  const NodeId child = child_node(node, name);
  ensure_fetched(child);
  const FirebaseContent& content = nodes_[child].content;
  if (content.kind != Kind::Scalar || content.scalar.is_null()) return std::nullopt;
  return content.scalar;
}

std::vector<NodeId> FirebaseAdapter::children(NodeId node) const {
  if (find(node) == nullptr) return {};
  ensure_fetched(node);
  const FirebaseContent& content = nodes_[node].content;
  // Handed out as a copy, so a caller can loop over it while further nodes are made.
  return content.kind == Kind::Children ? content.children : std::vector<NodeId>{};
}

std::optional<std::string> FirebaseAdapter::name(NodeId node) const {
  const FirebaseNode* at = find(node);
  return at ? at->label : std::nullopt;
}

std::optional<NodeId> FirebaseAdapter::parent(NodeId node) const {
  const FirebaseNode* at = find(node);
  return at ? at->parent : std::nullopt;
}

// Gives the label of the containing node: "users" for "users/42". The root has no label, so its
// direct children give nullopt.
std::optional<std::string> FirebaseAdapter::reference_label(NodeId node) const {
  const FirebaseNode* at = find(node);
  if (at == nullptr || !at->parent) return std::nullopt;
  return nodes_[*at->parent].label;
}

std::vector<std::string> FirebaseAdapter::traits(NodeId node) const {
  if (find(node) == nullptr) return {};
  ensure_fetched(node);
  if (nodes_[node].content.kind == Kind::Unfetched) return {};
  return {trait_of(nodes_[node].content)};
}

std::optional<Value> FirebaseAdapter::property(NodeId node, std::string_view name) const {
  return child_value(node, name);
}

// Gives at most one node. With a listing, the raw labels are searched and no request is made for a
// name that is not in it.
std::vector<NodeId> FirebaseAdapter::children_named(NodeId node, std::string_view name) const {
  if (find(node) == nullptr) return {};
  ensure_fetched(node);
  const Kind kind = nodes_[node].content.kind;
  if (kind == Kind::Children) {
    // Copied: the labels are read from the arena, which does not grow here.
    for (NodeId child : nodes_[node].content.children)
      if (nodes_[child].label == name) return {child};
    return {};
  }
  if (kind != Kind::Denied) return {};
  // The listing is refused, the member may not be: read it by name.
  const NodeId child = child_node(node, name);
  ensure_fetched(child);
  if (!present(child)) return {};
  return {child};
}

// Unlike child_value, this passes a null scalar on as a null value; nullopt means a container, a
// refusal or a failed read.
std::optional<Value> FirebaseAdapter::default_value(NodeId node) const {
  if (find(node) == nullptr) return std::nullopt;
  ensure_fetched(node);
  const FirebaseContent& content = nodes_[node].content;
  if (content.kind != Kind::Scalar) return std::nullopt;
  return content.scalar;
}

// The path is answered and unknown names are turned away before ensure_fetched, so neither costs a
// request. Length is the number of children or the code points of a text; numbers, booleans, null
// and refused listings have none.
std::optional<Value> FirebaseAdapter::metadata(NodeId node, std::string_view name) const {
  if (find(node) == nullptr) return std::nullopt;
  if (name == "path") return Value::text(node_path(node));
  if (name != "length" && name != "type") return std::nullopt;
  ensure_fetched(node);
  const FirebaseContent& content = nodes_[node].content;
  if (content.kind == Kind::Unfetched) return std::nullopt;
  if (name == "type") return Value::text(trait_of(content));
  if (content.kind == Kind::Children) return Value::integer(static_cast<std::int64_t>(content.children.size()));
  if (content.kind == Kind::Scalar && content.scalar.is(ValueTag::Text))
    return Value::integer(static_cast<std::int64_t>(code_points(content.scalar.as_text())));
  return std::nullopt;
}

std::span<const std::string_view> FirebaseAdapter::metadata_names(NodeId node) const {
  if (find(node) == nullptr) return {};
  return node_attributes;
}

bool FirebaseAdapter::walks_for_references() const { return false; }
bool FirebaseAdapter::defines_references() const { return true; }

// With refs {"author": "users"} and a node whose author is "u7", this reads the author field, then
// users/u7, and adds a link only if that target is present. Links come out in the byte order of
// the field names.
std::vector<Link> FirebaseAdapter::links(NodeId node) const {
  if (find(node) == nullptr) return {};
  std::vector<Link> out;
  for (const auto& [field, container_name] : refs_) {
    const NodeId container = container_node(container_name);
    if (field.ends_with("/*")) {
      const std::string list_name = field.substr(0, field.size() - 2);
      const NodeId list = child_node(node, list_name);
      for (NodeId each : children(list)) {
        ensure_fetched(each);
        const FirebaseContent& content = nodes_[each].content;
        if (content.kind != Kind::Scalar || content.scalar.is_null()) continue;
        // The key text is complete before child_node runs, which matters because content may
        // dangle once the arena grows; it must not be read after this line.
        const NodeId target = child_node(container, value_key(content.scalar));
        ensure_fetched(target);
        if (present(target)) out.push_back(Link{list_name, target});
      }
      continue;
    }
    const std::optional<Value> value = child_value(node, field);
    if (!value) continue;
    const NodeId target = child_node(container, value_key(*value));
    ensure_fetched(target);
    if (present(target)) out.push_back(Link{field, target});
  }
  return out;
}

std::optional<NodeId> FirebaseAdapter::resolve(NodeId node, std::string_view property,
                                               std::optional<std::string_view> label) const {
  if (find(node) == nullptr) return std::nullopt;
  std::string container_name;
  if (label) {
    container_name = std::string(*label);
  } else if (auto declared = refs_.find(property); declared != refs_.end()) {
    container_name = declared->second;
  } else {
    return std::nullopt;
  }
  const std::optional<Value> value = child_value(node, property);
  if (!value) return std::nullopt;
  const NodeId container = container_node(container_name);
  const NodeId target = child_node(container, value_key(*value));
  ensure_fetched(target);
  if (!present(target)) return std::nullopt;
  return target;
}

// Built from raw labels along the parent chain, unlike the encoded path used for requests. The
// label pointers lead into the arena, so no node may be added during the walk.
std::string FirebaseAdapter::node_path(NodeId node) const {
  if (node >= nodes_.size()) return "/";
  return labelled_node_path(
      node, nodes_.size(), [&](NodeId id) { return nodes_[id].parent; },
      [&](NodeId id) { return nodes_[id].label ? &*nodes_[id].label : nullptr; });
}

std::string firebase_node_path(const FirebaseAdapter& source, NodeId node) { return source.node_path(node); }

std::expected<std::shared_ptr<const FirebaseAdapter>, FirebaseError> open_firebase_source_with_refs(
    std::string_view target, FirebaseRefs refs) {
  auto parsed = parse_firebase_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto source = std::make_shared<const FirebaseAdapter>(std::move(*parsed), std::move(refs));
  // Calls fetch_node directly, so a failure comes back as the open's error instead of being
  // recorded as a run error.
  if (auto probed = source->fetch_node(0); !probed)
    return std::unexpected(FirebaseError::api("probing the database root: " + probed.error()));
  return source;
}

std::expected<std::shared_ptr<const FirebaseAdapter>, FirebaseError> open_firebase_source(std::string_view target) {
  return open_firebase_source_with_refs(target, {});
}

}  // namespace nilvo
