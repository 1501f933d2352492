#include "nilvo-firestore/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/source/google/google.hpp"
#include "nilvo-engine/src/source/paging/paging.hpp"
#include "nilvo-firestore/src/target/target.hpp"

#include <array>
#include <utility>

namespace nilvo {

namespace {

using Kind = FirestorePayload::Kind;

constexpr std::array<std::string_view, 2> document_attributes{"n-fields", "path"};
constexpr std::array<std::string_view, 1> node_attributes{"path"};

std::string shown(const FirestoreError& error) {
  std::string out;
  error.display(out);
  return out;
}

FirestorePayload field_payload(FirestoreValue value) {
  FirestorePayload payload;
  payload.kind = Kind::Field;
  payload.value = std::move(value);
  return payload;
}

FirestorePayload collection_payload(std::string path) {
  FirestorePayload payload;
  payload.kind = Kind::Collection;
  payload.path = std::move(path);
  return payload;
}

const FirestoreEntry* entry_named(const FirestoreFields& fields, std::string_view name) {
  for (const FirestoreEntry& entry : fields)
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace

FirestoreAdapter::FirestoreAdapter(FirestoreConnection connection) : connection_(std::move(connection)) {}

NodeId FirestoreAdapter::add_node(std::optional<NodeId> parent, std::optional<std::string> label,
                                  FirestorePayload payload) const {
  return nodes_.add(parent, std::move(label), std::move(payload));
}

NodeId FirestoreAdapter::add_document(std::optional<NodeId> parent, std::string path, FirestoreFields fields) const {
  document_cache_.insert_or_assign(path, std::move(fields));
  FirestorePayload payload;
  payload.kind = Kind::Document;
  payload.path = path;
  const NodeId id = add_node(parent, firestore_last_segment(path), std::move(payload));
  path_index_.insert_or_assign(std::move(path), id);
  return id;
}

const FirestoreFields* FirestoreAdapter::fields_of(NodeId node) const {
  const FirestoreNode* at = find(node);
  if (at == nullptr || at->payload.kind != Kind::Document) return nullptr;
  auto cached = document_cache_.find(at->payload.path);
  return cached == document_cache_.end() ? nullptr : &cached->second;
}

std::optional<std::vector<NodeId>> FirestoreAdapter::list_collections(NodeId node, const std::string& document) const {
  auto ids = list_collection_ids(connection_, document);
  if (!ids) {
    if (document.empty())
      record_source_error("firestore: listing collections: " + shown(ids.error()));
    else
      record_source_error("firestore: listing the collections under " + document + ": " + shown(ids.error()));
    return std::nullopt;
  }
  std::vector<NodeId> made;
  made.reserve(ids->size());
  for (std::string& id : *ids) {
    std::string path = document.empty() ? id : document + "/" + id;
    made.push_back(add_node(node, std::move(id), collection_payload(std::move(path))));
  }
  return made;
}

std::optional<std::vector<NodeId>> FirestoreAdapter::list_documents(NodeId node, const std::string& collection) const {
  std::vector<Listed> listed;
  std::optional<std::string> token;
  ListingMarkers markers;
  FirestoreListingCharge charge;
  auto fail = [&](const FirestoreError& error) -> std::optional<std::vector<NodeId>> {
    if (!token)
      record_source_error("firestore: listing " + collection + ": " + shown(error));
    else
      record_source_error("firestore: listing " + collection + " truncated mid-pagination: " + shown(error));
    return std::nullopt;
  };
  while (true) {
    const std::optional<std::string> url = firestore_page_url(connection_, collection, token ? &*token : nullptr);
    if (!url) return fail(FirestoreError::api("not a document path"));
    auto page = firestore_request(connection_, WebMethod::get, *url, std::nullopt, &charge);
    if (!page) return fail(page.error());
    const Document* documents = firestore_member(*page, "documents");
    if (documents != nullptr && documents->is(DocumentKind::Array))
      for (const Document& document : documents->as_array()) {
        const Document* name = firestore_member(document, "name");
        if (name == nullptr || !name->is(DocumentKind::String)) continue;
        listed.push_back(Listed{firestore_document_path(name->as_string()), decode_firestore_fields(document)});
      }
    const Document* next = firestore_member(*page, "nextPageToken");
    if (next == nullptr || !next->is(DocumentKind::String) || next->as_string().empty()) break;
    if (auto refused = markers.refusal(next->as_string(), "", "page token")) return fail(FirestoreError::api(std::move(*refused)));
    token = std::string(next->as_string());
  }
  std::vector<NodeId> made;
  made.reserve(listed.size());
  for (Listed& each : listed) made.push_back(add_document(node, std::move(each.path), std::move(each.fields)));
  return made;
}

std::optional<std::vector<NodeId>> FirestoreAdapter::make_children(NodeId node) const {
  const Kind kind = nodes_[node].payload.kind;
  if (kind == Kind::Root) return list_collections(node, "");
  if (kind == Kind::Collection) return list_documents(node, std::string(nodes_[node].payload.path));
  if (kind == Kind::Document) {
    const std::string path = nodes_[node].payload.path;
    // The subcollections first, so a failed listing leaves no field nodes behind.
    auto collections = list_collections(node, path);
    if (!collections) return std::nullopt;
    FirestoreFields fields;
    if (const FirestoreFields* cached = fields_of(node)) fields = *cached;
    std::vector<NodeId> made;
    made.reserve(fields.size() + collections->size());
    for (FirestoreEntry& field : fields) made.push_back(add_node(node, std::move(field.name), field_payload(std::move(field.value))));
    made.insert(made.end(), collections->begin(), collections->end());
    return made;
  }
  // A field: a copy of its value, since adding nodes moves the arena.
  FirestoreValue value = nodes_[node].payload.value;
  std::vector<NodeId> made;
  if (value.kind == FirestoreValue::Kind::Map) {
    made.reserve(value.entries.size());
    for (FirestoreEntry& entry : value.entries)
      made.push_back(add_node(node, std::move(entry.name), field_payload(std::move(entry.value))));
  } else if (value.kind == FirestoreValue::Kind::Array) {
    made.reserve(value.elements.size());
    for (std::size_t i = 0; i < value.elements.size(); ++i)
      made.push_back(add_node(node, std::to_string(i), field_payload(std::move(value.elements[i]))));
  }
  return made;
}

std::vector<NodeId> FirestoreAdapter::children(NodeId node) const {
  return nodes_.children(node, [this](NodeId id) { return make_children(id); });
}

std::optional<std::string> FirestoreAdapter::name(NodeId node) const { return nodes_.label(node); }

std::optional<NodeId> FirestoreAdapter::parent(NodeId node) const { return nodes_.parent(node); }

std::vector<std::string> FirestoreAdapter::traits(NodeId node) const {
  const FirestoreNode* at = find(node);
  if (at == nullptr) return {};
  switch (at->payload.kind) {
    case Kind::Root: return {};
    case Kind::Collection: return {"collection"};
    case Kind::Document: return {"document"};
    case Kind::Field: break;
  }
  const FirestoreValue& value = at->payload.value;
  switch (value.kind) {
    case FirestoreValue::Kind::Reference: return {"reference"};
    case FirestoreValue::Kind::Map: return {"map"};
    case FirestoreValue::Kind::Array: return {"array"};
    case FirestoreValue::Kind::Plain: break;
  }
  return {std::string(google_value_trait(value.plain))};
}

std::optional<Value> FirestoreAdapter::property(NodeId node, std::string_view name) const {
  const FirestoreFields* fields = fields_of(node);
  if (fields == nullptr) return std::nullopt;
  const FirestoreEntry* entry = entry_named(*fields, name);
  if (entry == nullptr) return std::nullopt;
  if (entry->value.kind == FirestoreValue::Kind::Reference) return Value::text(entry->value.reference);
  if (entry->value.kind != FirestoreValue::Kind::Plain || entry->value.plain.is_null()) return std::nullopt;
  return entry->value.plain;
}

std::optional<Value> FirestoreAdapter::default_value(NodeId node) const {
  const FirestoreNode* at = find(node);
  if (at == nullptr || at->payload.kind != Kind::Field) return std::nullopt;
  const FirestoreValue& value = at->payload.value;
  if (value.kind == FirestoreValue::Kind::Reference) return Value::text(value.reference);
  if (value.kind == FirestoreValue::Kind::Plain) return value.plain;
  return std::nullopt;
}

std::optional<Value> FirestoreAdapter::metadata(NodeId node, std::string_view name) const {
  if (find(node) == nullptr) return std::nullopt;
  if (name == "path") return Value::text(node_path(node));
  if (name == "n-fields") {
    const FirestoreFields* fields = fields_of(node);
    if (fields == nullptr) return std::nullopt;
    return Value::integer(static_cast<std::int64_t>(fields->size()));
  }
  return std::nullopt;
}

std::span<const std::string_view> FirestoreAdapter::metadata_names(NodeId node) const {
  const FirestoreNode* at = find(node);
  if (at == nullptr) return {};
  if (at->payload.kind == Kind::Document) return document_attributes;
  return node_attributes;
}

bool FirestoreAdapter::walks_for_references() const { return false; }
bool FirestoreAdapter::defines_references() const { return true; }

std::vector<Link> FirestoreAdapter::links(NodeId node) const {
  const FirestoreFields* fields = fields_of(node);
  if (fields == nullptr) return {};
  // Copied first: a lookup may read a document and grow the cache.
  std::vector<std::pair<std::string, std::string>> references;
  for (const FirestoreEntry& entry : *fields)
    if (entry.value.kind == FirestoreValue::Kind::Reference) references.emplace_back(entry.name, entry.value.reference);
  std::vector<Link> out;
  for (auto& [label, path] : references)
    if (std::optional<NodeId> target = lookup_document(path)) out.push_back(Link{std::move(label), *target});
  return out;
}

std::optional<NodeId> FirestoreAdapter::resolve(NodeId node, std::string_view property,
                                                std::optional<std::string_view>) const {
  const FirestoreFields* fields = fields_of(node);
  if (fields == nullptr) return std::nullopt;
  const FirestoreEntry* entry = entry_named(*fields, property);
  if (entry == nullptr || entry->value.kind != FirestoreValue::Kind::Reference) return std::nullopt;
  const std::string path = entry->value.reference;
  return lookup_document(path);
}

std::optional<NodeId> FirestoreAdapter::lookup_document(const std::string& path) const {
  if (auto indexed = path_index_.find(path); indexed != path_index_.end()) return indexed->second;
  const std::optional<std::string> segments = firestore_path_segments(path);
  if (!segments) {
    record_source_error("firestore: reading document " + path + ": " + shown(FirestoreError::api("not a document path")));
    return std::nullopt;
  }
  auto document =
      firestore_request(connection_, WebMethod::get, firestore_documents_url(connection_) + "/" + *segments, std::nullopt);
  if (!document) {
    record_source_error("firestore: reading document " + path + ": " + shown(document.error()));
    return std::nullopt;
  }
  if (firestore_member(*document, "name") == nullptr) return std::nullopt;
  return add_document(std::nullopt, path, decode_firestore_fields(*document));
}

std::string FirestoreAdapter::node_path(NodeId node) const { return nodes_.path(node); }

std::string firestore_node_path(const FirestoreAdapter& source, NodeId node) { return source.node_path(node); }

std::expected<std::shared_ptr<const FirestoreAdapter>, FirestoreError> open_firestore_source(std::string_view target) {
  auto parsed = parse_firestore_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto access = google_access("FIRESTORE_EMULATOR_HOST", parsed->account);
  if (!access) return std::unexpected(FirestoreError::api(std::move(access.error())));
  FirestoreConnection connection{std::move(parsed->project), std::move(parsed->database), std::move(access->token),
                           std::move(access->api_base)};
  auto probe = list_collection_ids(connection, "", true);
  if (!probe) return std::unexpected(std::move(probe.error()));
  return std::make_shared<const FirestoreAdapter>(std::move(connection));
}

}  // namespace nilvo
