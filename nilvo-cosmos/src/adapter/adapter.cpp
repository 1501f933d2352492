/*
 * Presents a Cosmos DB database as a tree of collections, documents and fields that is filled in
 * on demand. open_cosmos_source lists the collections once; the constructor turns them into nodes,
 * and children() later fetches documents or unpacks members and stores the resulting ids. A NodeId
 * is an index into nodes_, which grows even from const methods and never shrinks here. Nodes point
 * straight into parsed response pages and share ownership of them, so a page lives as long as a
 * node needs it. Failed requests after opening go to record_source_error and leave nothing stored.
 */
#include "nilvo-cosmos/src/adapter/adapter.hpp"

#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-cosmos/src/target/target.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/source/paging/paging.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace nilvo {

namespace {

using Kind = CosmosNodeKind;

// metadata_names hands out a span over this array, so it needs static storage. The same three
// names are spelled out again in metadata(); a new one has to be added in both places.
constexpr std::array<std::string_view, 3> document_attributes{"ts", "rid", "etag"};

std::string shown(const CosmosError& error) {
  std::string out;
  error.display(out);
  return out;
}

// A missing member (null pointer) gives no value, while a JSON null gives Value::null(), so
// callers can tell the two apart. Objects and arrays give no value either; they are reached as
// child nodes.
std::optional<Value> scalar_of(const Document* value) {
  if (value == nullptr) return std::nullopt;
  switch (value->kind()) {
    case DocumentKind::Null: return Value::null();
    case DocumentKind::Boolean: return Value::boolean(value->as_bool());
    case DocumentKind::Integer: return Value::integer(value->as_int());
    // The unsigned kind goes through a double, so above 2^53 neighbouring integers can become the
    // same number.
    case DocumentKind::Unsigned: return Value::real(static_cast<double>(value->as_uint()));
    case DocumentKind::Float: return Value::real(value->as_float());
    case DocumentKind::String:
    case DocumentKind::DateTime: return Value::text(std::string(value->as_string()));
    default: return std::nullopt;
  }
}

// Gives an empty string when the id is absent or is not a string. Such a document is still listed,
// with an empty label, and sorts before the others.
std::string id_of(const Document& document) {
  const Document* id = document_at_pointer(document, "/id");
  return id != nullptr && id->is(DocumentKind::String) ? std::string(id->as_string()) : std::string();
}

bool system_member(std::string_view name) { return !name.empty() && name.front() == '_'; }

// Names stay raw here, whereas collection_path percent-encodes them: for a collection "my coll"
// the link ends in "colls/my coll" and the path in "colls/my%20coll/docs". A request takes both,
// and they are not interchangeable.
std::string collection_link(const CosmosConnection& connection, std::string_view collection) {
  return "dbs/" + connection.database + "/colls/" + std::string(collection);
}

std::string collection_path(const CosmosConnection& connection, std::string_view collection) {
  return "dbs/" + percent_encode_segment(connection.database) + "/colls/" + percent_encode_segment(collection) +
         "/docs";
}

}  // namespace

// Follows continuation tokens until a page comes without one, and returns the pages in the order
// received. It is all or nothing: an error on a later page discards the pages already read.
std::expected<std::vector<std::shared_ptr<const Document>>, CosmosError> cosmos_list_pages(
    const CosmosConnection& connection, std::string_view path, std::string_view resource_type,
    std::string_view resource_link) {
  std::vector<std::shared_ptr<const Document>> pages;
  std::optional<std::string> continuation;
  ListingMarkers markers;
  std::uint64_t total = 0;
  while (true) {
    CosmosCall call{"GET", path, resource_type, resource_link, std::nullopt, {}};
    if (continuation) call.headers.emplace_back("x-ms-continuation", *continuation);
    std::uint64_t bytes = 0;
    auto page = cosmos_request(connection, call, &bytes);
    if (!page) return std::unexpected(std::move(page.error()));
    total += bytes;
    // Besides the response bytes, each listed element is charged a fixed slot, so a page of 1000
    // tiny documents adds 1000 * cosmos_element_slot. Both member names are tried because this
    // function lists documents as well as collections. A total exactly at the limit still passes.
    for (std::string_view listed : {"/Documents", "/DocumentCollections"})
      if (const Document* items = document_at_pointer(*page, listed); items != nullptr && items->is(DocumentKind::Array))
        total += items->as_array().size() * cosmos_element_slot;
    if (total > cosmos_listing_limit)
      return std::unexpected(CosmosError::api("the listing exceeds " + std::to_string(cosmos_listing_limit) + " bytes"));
    const Document* next = document_at_pointer(*page, "/__continuation");
    std::optional<std::string> following;
    // The token must be copied out before the next line moves the page away, because `next` points
    // into it.
    if (next != nullptr && next->is(DocumentKind::String)) following = std::string(next->as_string());
    pages.push_back(std::make_shared<const Document>(std::move(*page)));
    if (!following) break;
    // `markers` outlives the loop's rounds, so it is shown every token of this listing; a refusal
    // ends the listing with an error.
    if (auto refused = markers.refusal(*following, "", "continuation"))
      return std::unexpected(CosmosError::api(std::move(*refused)));
    continuation = std::move(following);
  }
  return pages;
}

// The root takes index 0 and the collections 1 to n in the given order, so two collections get ids
// 1 and 2. The root's children are set here, so children(0) sends no request and resolve() can
// read them without a check.
CosmosAdapter::CosmosAdapter(CosmosConnection connection, std::vector<std::string> collections)
    : connection_(std::move(connection)) {
  nodes_.reserve(collections.size() + 1);
  nodes_.emplace_back();
  std::vector<NodeId> ids;
  ids.reserve(collections.size());
  for (std::string& id : collections) {
    CosmosNode node;
    node.parent = 0;
    // The label copies the id first, because the collection member below moves it.
    node.label = id;
    node.kind = Kind::Collection;
    node.collection = std::move(id);
    ids.push_back(nodes_.size());
    nodes_.push_back(std::move(node));
  }
  nodes_[0].children = std::move(ids);
}

// Appending can move the elements of nodes_, so a pointer or reference into it must not be used
// after this call. Children are reset to mark the node as not yet listed, which differs from
// listed and empty.
NodeId CosmosAdapter::add_node(CosmosNode node) const {
  node.children.reset();
  nodes_.push_back(std::move(node));
  return nodes_.size() - 1;
}

// Returns nullopt when the request fails and an empty vector when the collection has no documents;
// children() stores the second but not the first.
std::optional<std::vector<NodeId>> CosmosAdapter::list_documents(NodeId node) const {
  // Copied rather than referenced, since add_node below may move the node it comes from.
  const std::string collection = nodes_[node].collection;
  auto pages = cosmos_list_pages(connection_, collection_path(connection_, collection), "docs",
                                 collection_link(connection_, collection));
  if (!pages) {
    record_source_error("cosmos: listing collection " + collection + ": " + shown(pages.error()));
    return std::nullopt;
  }
  // `document` points into `page`, so the two travel together through the sort and into the node.
  struct Listed {
    std::string id;
    std::shared_ptr<const Document> page;
    const Document* document;
  };
  std::vector<Listed> listed;
  for (const std::shared_ptr<const Document>& page : *pages)
    if (const Document* documents = document_at_pointer(*page, "/Documents");
        documents != nullptr && documents->is(DocumentKind::Array))
      for (const Document& document : documents->as_array()) listed.push_back(Listed{id_of(document), page, &document});
  // Ids compare as text, so "10" comes before "2". Equal ids, possible across partitions, keep the
  // order the service sent.
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.id < b.id; });
  std::vector<NodeId> made;
  made.reserve(listed.size());
  for (Listed& each : listed) {
    CosmosNode document;
    document.parent = node;
    document.label = std::move(each.id);
    document.kind = Kind::Document;
    document.collection = collection;
    document.page = std::move(each.page);
    document.value = each.document;
    made.push_back(add_node(std::move(document)));
  }
  return made;
}

// Unpacks one level of an already fetched value without a request. Object members are labelled by
// name and array elements have no label; a scalar has no children. The fields share the page of
// their parent.
std::vector<NodeId> CosmosAdapter::list_members(NodeId node) const {
  const bool document = nodes_[node].kind == Kind::Document;
  // These are copies because the lambda below appends to nodes_ while the loops run.
  const std::shared_ptr<const Document> page = nodes_[node].page;
  const Document* value = nodes_[node].value;
  std::vector<NodeId> made;
  if (value == nullptr) return made;
  auto member = [&](std::optional<std::string> label, const Document* inner) {
    CosmosNode field;
    field.parent = node;
    field.label = std::move(label);
    field.kind = Kind::Field;
    field.page = page;
    field.value = inner;
    made.push_back(add_node(std::move(field)));
  };
  if (value->is(DocumentKind::Object)) {
    // Names starting with an underscore are hidden directly under a document, but kept in nested
    // objects.
    for (const DocumentMember& each : value->as_object())
      if (!document || !system_member(each.name.view())) member(std::string(each.name.view()), &each.value);
  } else if (value->is(DocumentKind::Array)) {
    for (const Document& element : value->as_array()) member(std::nullopt, &element);
  }
  return made;
}

// Lists a node on first use and answers from the stored ids afterwards, so ids stay the same
// between calls. A failed listing yields an empty result that is not stored, and the next call
// tries again.
std::vector<NodeId> CosmosAdapter::children(NodeId node) const {
  const CosmosNode* at = find(node);
  if (at == nullptr) return {};
  if (at->children) return *at->children;
  std::optional<std::vector<NodeId>> made;
  switch (at->kind) {
    case Kind::Root: made.emplace(); break;
    case Kind::Collection: made = list_documents(node); break;
    case Kind::Document:
    case Kind::Field: made = list_members(node); break;
  }
  if (!made) return {};
  // Indexes nodes_ afresh because `at` may be stale once the listing has appended nodes.
  nodes_[node].children = *made;
  return std::move(*made);
}

std::optional<std::string> CosmosAdapter::name(NodeId node) const {
  const CosmosNode* at = find(node);
  return at ? at->label : std::nullopt;
}

std::optional<NodeId> CosmosAdapter::parent(NodeId node) const {
  const CosmosNode* at = find(node);
  return at ? at->parent : std::nullopt;
}

std::optional<std::string> CosmosAdapter::reference_label(NodeId node) const {
  const CosmosNode* at = find(node);
  if (at == nullptr || !at->parent) return std::nullopt;
  return nodes_[*at->parent].label;
}

std::vector<std::string> CosmosAdapter::traits(NodeId node) const {
  const CosmosNode* at = find(node);
  if (at == nullptr) return {};
  if (at->kind == Kind::Collection) return {"container"};
  if (at->kind == Kind::Document) return {"document"};
  return {};
}

// The name becomes a JSON pointer, so "0" on an array reads its first element. A member holding an
// object or array gives no value. On a document, underscore names are withheld here; metadata()
// serves three of them.
std::optional<Value> CosmosAdapter::property(NodeId node, std::string_view name) const {
  const CosmosNode* at = find(node);
  if (at == nullptr || at->value == nullptr) return std::nullopt;
  if (at->kind == Kind::Document && system_member(name)) return std::nullopt;
  return scalar_of(document_at_pointer(*at->value, "/" + std::string(name)));
}

std::optional<Value> CosmosAdapter::default_value(NodeId node) const {
  const CosmosNode* at = find(node);
  if (at == nullptr || at->kind != Kind::Field) return std::nullopt;
  return scalar_of(at->value);
}

// Maps "ts" to the member "/_ts", and likewise for the other two. The value is dereferenced
// without a check because both places that make Document nodes set it.
std::optional<Value> CosmosAdapter::metadata(NodeId node, std::string_view name) const {
  const CosmosNode* at = find(node);
  if (at == nullptr || at->kind != Kind::Document) return std::nullopt;
  if (name != "ts" && name != "rid" && name != "etag") return std::nullopt;
  return scalar_of(document_at_pointer(*at->value, "/_" + std::string(name)));
}

std::span<const std::string_view> CosmosAdapter::metadata_names(NodeId node) const {
  const CosmosNode* at = find(node);
  if (at == nullptr || at->kind != Kind::Document) return {};
  return document_attributes;
}

bool CosmosAdapter::walks_for_references() const { return false; }
bool CosmosAdapter::defines_references() const { return true; }

// Looks for the document whose id is the property's value shown as text, going through the
// candidate collections in order and stopping at the first hit. Each hit appends a new node
// without a parent, so its id differs from that of the same document reached through children().
std::optional<NodeId> CosmosAdapter::resolve(NodeId node, std::string_view property_name,
                                             std::optional<std::string_view> label) const {
  const std::optional<Value> value = property(node, property_name);
  if (!value) return std::nullopt;
  std::string text;
  display_value(*value, text);
  const std::vector<NodeId> known = *nodes_[0].children;
  for (const std::string& candidate : reference_candidates(property_name, label)) {
    // Candidates that are not collections of this database are skipped without a request, so a
    // wrong guess costs nothing and records no error.
    const bool listed =
        std::any_of(known.begin(), known.end(), [&](NodeId id) { return nodes_[id].collection == candidate; });
    if (!listed) continue;
    const std::string path = collection_path(connection_, candidate);
    const std::string link = collection_link(connection_, candidate);
    const std::string body = cosmos_id_query(text);
    // The call refers to path and link as views, so both need named strings that outlive the
    // request. The isquery header makes this POST a query instead of an insert, and the
    // cross-partition one is needed because no partition key is given.
    const CosmosCall call{"POST", path, "docs", link, body,
                          WebHeaders{{"x-ms-documentdb-isquery", "true"},
                                     {"content-type", "application/query+json"},
                                     {"x-ms-documentdb-query-enablecrosspartition", "true"}}};
    auto answer = cosmos_request(connection_, call);
    if (!answer) {
      // A failed lookup is no "not found": said, then the next candidate.
      record_source_error("cosmos: looking up in collection " + candidate + ": " + shown(answer.error()));
      continue;
    }
    auto page = std::make_shared<const Document>(std::move(*answer));
    // `found` points into the parsed page. Moving the shared pointer into the node below does not
    // move the page itself, so the pointer stays valid.
    const Document* found = document_at_pointer(*page, "/Documents/0");
    if (found == nullptr) continue;
    CosmosNode document;
    document.label = id_of(*found);
    document.kind = Kind::Document;
    document.collection = candidate;
    document.page = std::move(page);
    document.value = found;
    return add_node(std::move(document));
  }
  return std::nullopt;
}

// An id outside nodes_ gives the root's path. The label lambda returns a pointer into the stored
// node, which holds because nothing appends during the walk.
std::string CosmosAdapter::node_path(NodeId node) const {
  if (node >= nodes_.size()) return "/";
  return labelled_node_path(
      node, nodes_.size(), [&](NodeId id) { return nodes_[id].parent; },
      [&](NodeId id) { return nodes_[id].label ? &*nodes_[id].label : nullptr; });
}

std::string cosmos_node_path(const CosmosAdapter& source, NodeId node) { return source.node_path(node); }

// The target is parsed and the key obtained before anything is sent, so a mistake in either is
// reported without a request. Unlike documents, collections without a string id are left out.
std::expected<std::shared_ptr<const CosmosAdapter>, CosmosError> open_cosmos_source(std::string_view target) {
  auto parsed = parse_cosmos_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto key = cosmos_account_key();
  if (!key) return std::unexpected(std::move(key.error()));
  CosmosConnection connection{std::move(*key), std::move(parsed->endpoint), std::move(parsed->database)};
  auto pages = cosmos_list_pages(connection, "dbs/" + percent_encode_segment(connection.database) + "/colls", "colls",
                                 "dbs/" + connection.database);
  if (!pages) return std::unexpected(std::move(pages.error()));
  std::vector<std::string> collections;
  for (const std::shared_ptr<const Document>& page : *pages)
    if (const Document* listed = document_at_pointer(*page, "/DocumentCollections");
        listed != nullptr && listed->is(DocumentKind::Array))
      for (const Document& collection : listed->as_array())
        if (const Document* id = document_at_pointer(collection, "/id"); id != nullptr && id->is(DocumentKind::String))
          collections.emplace_back(id->as_string());
  // Sorting before construction makes node ids independent of the service's order: "orders" and
  // "customers" become customers = 1, orders = 2.
  std::stable_sort(collections.begin(), collections.end());
  return std::make_shared<const CosmosAdapter>(std::move(connection), std::move(collections));
}

}  // namespace nilvo
