/*
 * Presents an ArangoDB database as a tree: the root, its document collections, their documents,
 * and the fields and elements inside those. open_arango_source reads the collection list once and
 * sorts it, and the constructor turns it into the first nodes. Everything below is made on demand
 * by children(), which appends to nodes_ and keeps the ids, so a node id is an index that stays
 * valid for the adapter's life. Document and value nodes share ownership of the JSON page they
 * came from instead of copying it. Failed queries made after opening are recorded as source errors
 * and answered as empty.
 */
#include "nilvo-arangodb/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <array>

namespace nilvo {

namespace {

using Kind = ArangoNode::Kind;

// These lists are what metadata_names() hands out, so they must match the names that metadata()
// answers for the same kind of node.
constexpr std::array<std::string_view, 2> root_attributes{"collections", "edge-collections"};
constexpr std::array<std::string_view, 1> collection_attributes{"n-rows"};
constexpr std::array<std::string_view, 2> document_attributes{"id", "rev"};

// Returns null both for a missing member and for one that is not a string, so callers need a
// single check before as_string().
const Document* string_member(const Document& document, std::string_view pointer) {
  const Document* found = document_at_pointer(document, pointer);
  return found != nullptr && found->is(DocumentKind::String) ? found : nullptr;
}

Value text_list(const std::vector<std::string>& names) {
  List items;
  items.reserve(names.size());
  for (const std::string& name : names) items.push_back(Value::text(name));
  return list_value(std::move(items));
}

// A value found in a document: none when absent or null.
std::optional<Value> present(const Document* found) {
  if (found == nullptr || found->is(DocumentKind::Null)) return std::nullopt;
  return value_from_json(*found);
}

}  // namespace

// The root takes id 0 and the collection at index i takes id i + 1; children() and
// intern_document() compute ids from that layout. The document names must arrive sorted, since
// intern_document() searches them by bisection.
ArangoAdapter::ArangoAdapter(ArangoTarget target, std::vector<std::string> documents, std::vector<std::string> edges)
    : target_(std::move(target)), documents_(std::move(documents)), edges_(std::move(edges)) {
  nodes_.reserve(documents_.size() + 1);
  nodes_.push_back(ArangoNode{});
  for (const std::string& name : documents_) {
    ArangoNode node;
    node.parent = 0;
    node.label = name;
    node.kind = Kind::Collection;
    node.collection = name;
    nodes_.push_back(std::move(node));
  }
}

// Appending can move the stored nodes, so callers must not hold a pointer or reference into nodes_
// across this call.
NodeId ArangoAdapter::push_node(ArangoNode node) const {
  nodes_.push_back(std::move(node));
  return nodes_.size() - 1;
}

// Gives a document its one node, keyed by its _id. A row without a string _id, or a new one
// without a string _key or without a "/" in its _id, gets no node.
std::optional<NodeId> ArangoAdapter::intern_document(const std::shared_ptr<const Document>& page,
                                                     const Document& document) const {
  const Document* id = string_member(document, "/_id");
  if (id == nullptr) return std::nullopt;
  // A document already known keeps its node and the JSON it was first read with, even if this page
  // holds a newer revision.
  if (auto known = handles_.find(std::string(id->as_string())); known != handles_.end()) return known->second;
  const Document* key = string_member(document, "/_key");
  if (key == nullptr) return std::nullopt;
  const std::string_view handle = id->as_string();
  const std::size_t slash = handle.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  ArangoNode node;
  node.kind = Kind::Document;
  node.label = std::string(key->as_string());
  node.handle = std::string(handle);
  if (const Document* rev = string_member(document, "/_rev")) node.revision = std::string(rev->as_string());
  // For the handle "people/7" the collection is "people".
  node.collection = std::string(handle.substr(0, slash));
  // With documents_ holding "films" and "people", "people" is found at offset 1 and so has node id
  // 2. A collection that is not listed leaves the document without a parent.
  const auto listed = std::lower_bound(documents_.begin(), documents_.end(), node.collection);
  if (listed != documents_.end() && *listed == node.collection)
    node.parent = static_cast<NodeId>(listed - documents_.begin()) + 1;
  // This pointer refers to the one row but shares ownership of the whole page, which therefore
  // lives as long as any node made from it.
  node.json = std::shared_ptr<const Document>(page, &document);
  // The handle is copied first because the node, and its handle with it, is moved away before the
  // map entry is made.
  std::string entered = node.handle;
  const NodeId made = push_node(std::move(node));
  handles_.emplace(std::move(entered), made);
  return made;
}

std::vector<NodeId> ArangoAdapter::list_collection(NodeId node) const {
  const std::string name = nodes_[node].collection;
  // In AQL a collection is bound with "@@c" in the text and "@c" as the parameter's name, so the
  // collection name is not spliced into the query.
  auto rows = run_aql(target_, "FOR d IN @@c SORT d._key RETURN d", {{"@c", name}});
  if (!rows) {
    // Returning before children is set leaves the node unlisted, so the next call queries again.
    // An empty collection, by contrast, is stored as an empty list and not asked for again.
    record_source_error("arangodb: listing collection " + name + ": " + rows.error().message());
    return {};
  }
  std::vector<NodeId> ids;
  rows->for_each([&](const std::shared_ptr<const Document>& page, const Document& row) {
    if (auto id = intern_document(page, row)) ids.push_back(*id);
  });
  nodes_[node].children = ids;
  return ids;
}

// Fields of a document (its "_" members left out) or members and elements of
// a value, made once and kept.
std::vector<NodeId> ArangoAdapter::list_values(NodeId node) const {
  // The pointer is copied out because push_node() below may move the node it came from.
  const std::shared_ptr<const Document> json = nodes_[node].json;
  const bool document = nodes_[node].kind == Kind::Document;
  std::vector<NodeId> ids;
  if (json->is(DocumentKind::Object)) {
    for (const DocumentMember& member : json->as_object()) {
      // Names are filtered just at the top level of a document; an object nested inside it shows
      // its system members as well.
      if (document && is_system_member(member.name.view())) continue;
      ArangoNode value;
      value.parent = node;
      value.label = member.name.str();
      value.kind = Kind::Value;
      value.json = std::shared_ptr<const Document>(json, &member.value);
      ids.push_back(push_node(std::move(value)));
    }
  } else if (json->is(DocumentKind::Array) && !document) {
    // Array elements get no label, so name() returns none for them.
    for (const Document& item : json->as_array()) {
      ArangoNode value;
      value.parent = node;
      value.kind = Kind::Value;
      value.json = std::shared_ptr<const Document>(json, &item);
      ids.push_back(push_node(std::move(value)));
    }
  }
  // Scalars reach this point with no ids, and the empty list is stored so that they count as
  // listed.
  nodes_[node].children = ids;
  return ids;
}

std::vector<NodeId> ArangoAdapter::children(NodeId node) const {
  const ArangoNode* at = find(node);
  if (at == nullptr) return {};
  if (at->children) return *at->children;
  switch (at->kind) {
    // The root's children follow from the id layout, so nothing is stored: three collections give
    // 1, 2 and 3.
    case Kind::Root: {
      std::vector<NodeId> ids(documents_.size());
      for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = i + 1;
      return ids;
    }
    case Kind::Collection: return list_collection(node);
    case Kind::Document:
    case Kind::Value: return list_values(node);
  }
  return {};
}

std::optional<std::string> ArangoAdapter::name(NodeId node) const {
  const ArangoNode* at = find(node);
  return at != nullptr ? at->label : std::nullopt;
}

std::optional<NodeId> ArangoAdapter::parent(NodeId node) const {
  const ArangoNode* at = find(node);
  return at != nullptr ? at->parent : std::nullopt;
}

std::vector<std::string> ArangoAdapter::traits(NodeId node) const {
  const ArangoNode* at = find(node);
  if (at == nullptr) return {};
  if (at->kind == Kind::Collection) return {"collection"};
  if (at->kind == Kind::Document) return {at->collection};
  return {};
}

std::optional<std::string> ArangoAdapter::reference_label(NodeId node) const {
  const ArangoNode* at = find(node);
  if (at == nullptr || !at->parent) return std::nullopt;
  // A document answers with its collection's name and a top-level field with its document's key. A
  // child of an unlabelled array element gets none.
  return nodes_[*at->parent].label;
}

std::optional<Value> ArangoAdapter::default_value(NodeId node) const {
  const ArangoNode* at = find(node);
  if (at == nullptr || at->kind != Kind::Value) return std::nullopt;
  // Arrays and objects have no default value; their contents are reached through children() or
  // property().
  if (at->json->is(DocumentKind::Array) || at->json->is(DocumentKind::Object)) return std::nullopt;
  return value_from_json(*at->json);
}

std::optional<Value> ArangoAdapter::property(NodeId node, std::string_view name) const {
  const ArangoNode* at = find(node);
  if (at == nullptr) return std::nullopt;
  if (at->kind == Kind::Document) {
    if (is_system_member(name)) return std::nullopt;
    return present(document_at_pointer(*at->json, "/" + std::string(name)));
  }
  if (at->kind != Kind::Value || !at->json->is(DocumentKind::Object)) return std::nullopt;
  for (const DocumentMember& member : at->json->as_object()) {
    // The first member of that name decides. If it is null the answer is none, and the search does
    // not go on.
    if (member.name.view() == name) return present(&member.value);
  }
  return std::nullopt;
}

std::optional<Value> ArangoAdapter::metadata(NodeId node, std::string_view name) const {
  const ArangoNode* at = find(node);
  if (at == nullptr) return std::nullopt;
  switch (at->kind) {
    case Kind::Root:
      if (name == "collections") return text_list(documents_);
      if (name == "edge-collections") return text_list(edges_);
      return std::nullopt;
    case Kind::Document:
      if (name == "id") return Value::text(at->handle);
      if (name == "rev") return Value::text(at->revision);
      return std::nullopt;
    case Kind::Value:
      return std::nullopt;
    case Kind::Collection:
      break;
  }
  if (name != "n-rows") return std::nullopt;
  const std::string collection = at->collection;
  // The count is not kept, so each request for n-rows runs a query and sees the collection as it
  // is then.
  auto rows = run_aql(target_, "RETURN LENGTH(@@c)", {{"@c", collection}});
  if (!rows) {
    record_source_error("arangodb: counting a collection: " + rows.error().message());
    return std::nullopt;
  }
  const Document* first = rows->first();
  if (first == nullptr) return std::nullopt;
  return value_from_json(*first);
}

// The spans point into the constant arrays above, so they stay valid after the call.
std::span<const std::string_view> ArangoAdapter::metadata_names(NodeId node) const {
  const ArangoNode* at = find(node);
  if (at == nullptr) return {};
  switch (at->kind) {
    case Kind::Root: return root_attributes;
    case Kind::Collection: return collection_attributes;
    case Kind::Document: return document_attributes;
    case Kind::Value: return {};
  }
  return {};
}

bool ArangoAdapter::walks_for_references() const { return false; }

bool ArangoAdapter::defines_references() const { return true; }

std::string ArangoAdapter::node_path(NodeId node) const {
  // An id beyond the nodes made so far gets the root's path, which keeps the lookups below in
  // range.
  if (node >= nodes_.size()) return "/";
  return labelled_node_path(
      node, nodes_.size(), [&](NodeId id) { return nodes_[id].parent; },
      [&](NodeId id) { return nodes_[id].label ? &*nodes_[id].label : nullptr; });
}

std::string arango_node_path(const ArangoAdapter& source, NodeId node) { return source.node_path(node); }

std::expected<std::shared_ptr<const ArangoAdapter>, ArangodbError> open_arango_source(std::string_view target) {
  auto parsed = parse_arango_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto listing = read_collection_list(*parsed);
  if (!listing) return std::unexpected(std::move(listing.error()));
  std::vector<std::string> documents;
  std::vector<std::string> edges;
  // A reply without a result array still opens, as a source with no collections.
  const Document* result = document_at_pointer(*listing, "/result");
  if (result != nullptr && result->is(DocumentKind::Array)) {
    for (const Document& each : result->as_array()) {
      const Document* name = string_member(each, "/name");
      const Document* type = document_at_pointer(each, "/type");
      if (type == nullptr) continue;
      // A float or a text type is no type; an integer beyond the signed range names none of these.
      const std::optional<std::int64_t> kind = type->is(DocumentKind::Integer) ? std::optional(type->as_int())
                                               : type->is(DocumentKind::Unsigned) && type->as_uint() <= 3
                                                   ? std::optional(static_cast<std::int64_t>(type->as_uint()))
                                                   : std::nullopt;
      std::string text = name != nullptr ? std::string(name->as_string()) : std::string();
      // In ArangoDB's listing, type 2 is a document collection and type 3 an edge collection. The
      // two tests exclude each other, so text is moved from at most once.
      if (kind == 2) documents.push_back(std::move(text));
      if (kind == 3) edges.push_back(std::move(text));
    }
  }
  // This order fixes the collection node ids and is what the search in intern_document() relies
  // on, so it must come before the adapter is built.
  std::sort(documents.begin(), documents.end());
  std::sort(edges.begin(), edges.end());
  return std::make_shared<const ArangoAdapter>(std::move(*parsed), std::move(documents), std::move(edges));
}

}  // namespace nilvo
