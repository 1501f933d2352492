/*
 * Serves a Datastore database as a tree that grows as nodes are asked for. `children` goes through
 * `make_children`, which sends requests for the root and for a kind but builds the deeper levels
 * from values already in memory. Listing also fills `kind_ids_` and `entity_ids_`, through which
 * `find_entity` turns a key into a node for `links` and `resolve`. Both of these ask for the
 * root's children first, since a key whose kind is not in the map finds nothing. The arena and the
 * maps are mutable, so const methods change them.
 */
#include "nilvo-datastore/src/adapter/adapter.hpp"

#include "nilvo-datastore/src/target/target.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/source/google/google.hpp"

#include <array>
#include <utility>

namespace nilvo {

namespace {

using Kind = NodeValue::Kind;

constexpr std::array<std::string_view, 2> kind_attributes{"n-entities", "path"};
constexpr std::array<std::string_view, 1> node_attributes{"path"};

std::string shown(const DatastoreError& error) {
  std::string out;
  error.display(out);
  return out;
}

NodeValue property_value(PropertyValue value) {
  NodeValue out;
  out.kind = Kind::Property;
  out.property = std::move(value);
  return out;
}

// Kind and label are joined by a slash: kind "K" with label "7" reads "K/7".
Value key_text(const DatastoreKey& key) { return Value::text(key.kind + "/" + key.label); }

// Answers the first entry of that name. The pointer leads into the list passed in, so the caller
// must keep that list alive while using it.
const DatastoreEntry* entry_named(const DatastoreProperties& properties, std::string_view name) {
  for (const DatastoreEntry& entry : properties)
    if (entry.name == name) return &entry;
  return nullptr;
}

// An entity read from a page that has no node yet.
struct ListedEntity {
  DatastoreKey key;
  DatastoreProperties properties;
};

}  // namespace

DatastoreAdapter::DatastoreAdapter(DatastoreConnection connection) : connection_(std::move(connection)) {}

NodeId DatastoreAdapter::add_node(std::optional<NodeId> parent, std::optional<std::string> label,
                                  NodeValue value) const {
  return nodes_.add(parent, std::move(label), std::move(value));
}

// The handle shares ownership of the list, so it remains usable after the arena grows and moves
// its nodes.
std::shared_ptr<const DatastoreProperties> DatastoreAdapter::entity_properties(NodeId node) const {
  const DatastoreNode* at = find(node);
  if (at == nullptr || at->payload.kind != Kind::Entity) return nullptr;
  return at->payload.properties;
}

std::optional<std::vector<NodeId>> DatastoreAdapter::list_root() const {
  auto kinds = list_kinds(connection_);
  if (!kinds) {
    record_source_error("datastore: listing kinds: " + shown(kinds.error()));
    // No value marks a failed listing, while an empty vector would mean a database with no kinds
    // to show.
    return std::nullopt;
  }
  std::vector<NodeId> made;
  made.reserve(kinds->size());
  for (std::string& kind : *kinds) {
    NodeValue value;
    value.kind = Kind::Kind;
    value.name = kind;
    const NodeId id = add_node(0, kind, std::move(value));
    // The name is moved only here, after the payload and the label have taken their copies.
    kind_ids_.insert_or_assign(std::move(kind), id);
    made.push_back(id);
  }
  return made;
}

std::optional<std::vector<NodeId>> DatastoreAdapter::list_kind(NodeId node) const {
  const std::string kind = nodes_[node].payload.name;
  // Gathered whole first: a failed page leaves nothing behind.
  std::vector<ListedEntity> listed;
  // A result without an entity or a key, or whose key `key_path_label` cannot turn into a label,
  // is passed over without an error. It gets no node and is not counted in `n-entities`.
  auto scanned = scan_kind(connection_, kind, [&](const Document& result) {
    const Document* entity = document_at_pointer(result, "/entity");
    if (entity == nullptr) return;
    const Document* key = document_at_pointer(*entity, "/key");
    if (key == nullptr) return;
    std::optional<DatastoreKey> parsed = key_path_label(*key);
    if (!parsed) return;
    listed.push_back(ListedEntity{std::move(*parsed), convert_properties(document_at_pointer(*entity, "/properties"))});
  });
  if (!scanned) {
    record_source_error("datastore: listing kind " + kind + ": " + shown(scanned.error()));
    return std::nullopt;
  }
  std::vector<NodeId> made;
  made.reserve(listed.size());
  for (ListedEntity& each : listed) {
    // Identity and label are copied out before the key is moved into the payload, since both are
    // needed afterwards.
    std::string identity = each.key.identity;
    std::string label = each.key.label;
    NodeValue value;
    value.kind = Kind::Entity;
    value.key = std::move(each.key);
    value.properties = std::make_shared<const DatastoreProperties>(std::move(each.properties));
    const NodeId id = add_node(node, std::move(label), std::move(value));
    // If an identity came up twice, each result would get a node, but the map would lead to the
    // later one.
    entity_ids_.insert_or_assign(std::move(identity), id);
    made.push_back(id);
  }
  return made;
}

// `properties` must not lie inside the arena, because each `add_node` may move it while this loop
// is still reading. The callers therefore pass a list held by a handle or a local copy.
std::vector<NodeId> DatastoreAdapter::property_nodes(NodeId parent, const DatastoreProperties& properties) const {
  std::vector<NodeId> made;
  made.reserve(properties.size());
  for (const DatastoreEntry& entry : properties) made.push_back(add_node(parent, entry.name, property_value(entry.value)));
  return made;
}

std::optional<std::vector<NodeId>> DatastoreAdapter::make_children(NodeId node) const {
  switch (nodes_[node].payload.kind) {
    case Kind::Root: return list_root();
    case Kind::Kind: return list_kind(node);
    case Kind::Entity: {
      // Copying the handle keeps the list in place while its entries become nodes. An entity
      // without a list has no children.
      const std::shared_ptr<const DatastoreProperties> properties = nodes_[node].payload.properties;
      return properties ? property_nodes(node, *properties) : std::vector<NodeId>{};
    }
    case Kind::Property: break;
  }
  // A copy of the value, since adding nodes moves the arena.
  const PropertyValue value = nodes_[node].payload.property;
  // Embedded entries keep their own names, while array elements are labelled by position: two
  // elements become "0" and "1". Plain values and keys fall through to an empty list, which makes
  // them leaves; a key's target is reached through `links` or `resolve`, not as a child.
  if (value.kind == PropertyValue::Kind::Embedded) return property_nodes(node, value.entries);
  std::vector<NodeId> made;
  if (value.kind == PropertyValue::Kind::Array) {
    made.reserve(value.elements.size());
    for (std::size_t i = 0; i < value.elements.size(); ++i)
      made.push_back(add_node(node, std::to_string(i), property_value(value.elements[i])));
  }
  return made;
}

std::vector<NodeId> DatastoreAdapter::children(NodeId node) const {
  return nodes_.children(node, [this](NodeId id) { return make_children(id); });
}

std::optional<std::string> DatastoreAdapter::name(NodeId node) const { return nodes_.label(node); }

std::optional<NodeId> DatastoreAdapter::parent(NodeId node) const { return nodes_.parent(node); }

// Structural nodes have fixed traits. A property node is described by the shape of its value, and
// only a plain value is passed on to `google_value_trait`.
std::vector<std::string> DatastoreAdapter::traits(NodeId node) const {
  const DatastoreNode* at = find(node);
  if (at == nullptr) return {};
  switch (at->payload.kind) {
    case Kind::Root: return {};
    case Kind::Kind: return {"kind"};
    case Kind::Entity: return {"entity"};
    case Kind::Property: break;
  }
  const PropertyValue& value = at->payload.property;
  switch (value.kind) {
    case PropertyValue::Kind::Key: return {"key"};
    case PropertyValue::Kind::Array: return {"array"};
    case PropertyValue::Kind::Embedded: return {"map"};
    case PropertyValue::Kind::Plain: break;
  }
  return {std::string(google_value_trait(value.plain))};
}

// Answers for entity nodes only. A key is given as its text, but a null, an array or an embedded
// entity answers nothing, just like a missing name; the latter two can be reached as child nodes.
std::optional<Value> DatastoreAdapter::property(NodeId node, std::string_view name) const {
  const std::shared_ptr<const DatastoreProperties> properties = entity_properties(node);
  if (!properties) return std::nullopt;
  const DatastoreEntry* entry = entry_named(*properties, name);
  if (entry == nullptr) return std::nullopt;
  if (entry->value.kind == PropertyValue::Kind::Key) return key_text(entry->value.key);
  if (entry->value.kind != PropertyValue::Kind::Plain || entry->value.plain.is_null()) return std::nullopt;
  return entry->value.plain;
}

std::optional<Value> DatastoreAdapter::default_value(NodeId node) const {
  const DatastoreNode* at = find(node);
  if (at == nullptr || at->payload.kind != Kind::Property) return std::nullopt;
  const PropertyValue& value = at->payload.property;
  if (value.kind == PropertyValue::Kind::Key) return key_text(value.key);
  // A plain null is returned as a value here, whereas `property` treats it as absent.
  if (value.kind == PropertyValue::Kind::Plain) return value.plain;
  return std::nullopt;
}

std::optional<Value> DatastoreAdapter::metadata(NodeId node, std::string_view name) const {
  const DatastoreNode* at = find(node);
  if (at == nullptr) return std::nullopt;
  if (name == "path") return Value::text(node_path(node));
  // The count exists for kind nodes only, and asking for it may scan the whole kind. The path
  // needs no listing.
  if (name != "n-entities" || at->payload.kind != Kind::Kind) return std::nullopt;
  // Listing may move the arena, so `at` must not be read after this call; the check below goes
  // back through `nodes_` instead.
  const std::vector<NodeId> entities = children(node);
  // A listing that failed has been recorded and counts nothing.
  if (!nodes_[node].children) return std::nullopt;
  return Value::integer(static_cast<std::int64_t>(entities.size()));
}

// The spans point at constants with static lifetime, so they remain valid however the arena
// changes.
std::span<const std::string_view> DatastoreAdapter::metadata_names(NodeId node) const {
  const DatastoreNode* at = find(node);
  if (at == nullptr) return {};
  if (at->payload.kind == Kind::Kind) return kind_attributes;
  return node_attributes;
}

bool DatastoreAdapter::walks_for_references() const { return false; }
bool DatastoreAdapter::defines_references() const { return true; }

std::optional<NodeId> DatastoreAdapter::find_entity(const DatastoreKey& key) const {
  // The map is tried first, so an entity that has already been listed costs no request.
  if (auto found = entity_ids_.find(key.identity); found != entity_ids_.end()) return found->second;
  auto kind = kind_ids_.find(key.kind);
  if (kind == kind_ids_.end()) return std::nullopt;
  const NodeId kind_node = kind->second;
  // The kind was listed and the key is still not in the map, so no listed entity has it. Stopping
  // here spares a new scan for each key that leads nowhere.
  if (nodes_[kind_node].children) return std::nullopt;
  (void)children(kind_node);
  // Listing the kind fills `entity_ids_`, hence the second lookup. After a failed listing it finds
  // nothing, and the key stays unresolved.
  if (auto found = entity_ids_.find(key.identity); found != entity_ids_.end()) return found->second;
  return std::nullopt;
}

std::vector<Link> DatastoreAdapter::links(NodeId node) const {
  // Held by a handle of its own: listings may grow the arena meanwhile.
  const std::shared_ptr<const DatastoreProperties> properties = entity_properties(node);
  // Returning before the root is listed means that a node which is not an entity causes no
  // request.
  if (!properties) return {};
  (void)children(0);
  std::vector<Link> out;
  // Links follow the order of the properties. Only keys held directly by the entity count, not
  // those inside arrays or embedded entities, and a key whose entity is not found is left out.
  for (const DatastoreEntry& entry : *properties)
    if (entry.value.kind == PropertyValue::Kind::Key)
      if (std::optional<NodeId> target = find_entity(entry.value.key)) out.push_back(Link{entry.name, *target});
  return out;
}

// The label argument goes unused, because the stored key already names the kind and the entity. As
// with `links`, the root is listed before the lookup so that `kind_ids_` is filled.
std::optional<NodeId> DatastoreAdapter::resolve(NodeId node, std::string_view property,
                                                std::optional<std::string_view>) const {
  const std::shared_ptr<const DatastoreProperties> properties = entity_properties(node);
  if (!properties) return std::nullopt;
  const DatastoreEntry* entry = entry_named(*properties, property);
  if (entry == nullptr || entry->value.kind != PropertyValue::Kind::Key) return std::nullopt;
  (void)children(0);
  return find_entity(entry->value.key);
}

std::string DatastoreAdapter::node_path(NodeId node) const { return nodes_.path(node); }

std::string datastore_node_path(const DatastoreAdapter& source, NodeId node) { return source.node_path(node); }

// The steps depend on each other: the target gives the account that access needs, and access gives
// the token and base address for the connection. The first failure is returned and no adapter is
// made.
std::expected<std::shared_ptr<const DatastoreAdapter>, DatastoreError> open_datastore_source(std::string_view target) {
  auto parsed = parse_datastore_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto access = google_access("DATASTORE_EMULATOR_HOST", parsed->account);
  if (!access) return std::unexpected(DatastoreError::api(std::move(access.error())));
  DatastoreConnection connection{std::move(parsed->project), std::move(parsed->database), std::move(access->token),
                           std::move(access->api_base)};
  // Listing kinds once brings a connection failure out at opening instead of at the first
  // question. The result is dropped, so the adapter lists the kinds again when the root's children
  // are first needed.
  auto probe = list_kinds(connection);
  if (!probe) return std::unexpected(std::move(probe.error()));
  return std::make_shared<const DatastoreAdapter>(std::move(connection));
}

}  // namespace nilvo
