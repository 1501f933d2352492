/*
 * Turns bucket listings into a node table that grows on demand, and serves names, parents,
 * metadata and text from it. objstore_open parses a target, builds the adapter and lists the root
 * once, so a bucket that does not answer fails at open; children later runs the same paged listing
 * and appends what comes back. default_value fetches a text and passes it to remember_content,
 * while touch_content moves a text read again to the back of the recency list. The table, its
 * per-node caches and that list are mutable and change inside const methods with no lock taken
 * here, so calls on one adapter must not overlap.
 */
#include "nilvo-objstore/src/tree/tree.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <array>
#include <unordered_set>

namespace nilvo {

namespace {

// Cuts after the last slash: "d/e/c.txt" gives "c.txt", and "a.txt" comes back whole. A key that
// ends in a slash would give an empty name.
std::string name_of_key(std::string_view key) {
  const std::size_t slash = key.rfind('/');
  return std::string(slash == std::string_view::npos ? key : key.substr(slash + 1));
}

// Has to match the names that metadata answers to. The same list is given for a prefix or the
// root, where size and updated have no value.
constexpr std::array<std::string_view, 3> attribute_names{"key", "size", "updated"};

}  // namespace

// Gathers all pages before returning, so the caller gets a complete level or an error, not a part
// of one.
std::expected<ObjstoreListing, std::string> objstore_list(const ObjstoreTarget& target, std::string_view prefix) {
  // The added slash makes "d" list what lies below "d/" and not a sibling such as "data.txt". An
  // empty prefix stays empty, since a lone "/" would match just the keys that start with a slash.
  const std::string listing_prefix = prefix.empty() ? std::string() : std::string(prefix) + "/";
  ObjstoreListing listing;
  // With tokens A, B, A the third page fails the call, and the entries gathered up to then go with
  // it.
  std::unordered_set<std::string> used_tokens;
  std::optional<std::string> token;
  for (;;) {
    const std::string url = objstore_list_url(target, listing_prefix, token);
    auto body = objstore_get(target, url);
    if (!body) return std::unexpected(std::move(body.error()));
    std::expected<ListingPage, std::string> page;
    // Whatever is neither S3 nor Azure is read as GCS JSON, so a further backend needs its own
    // branch here.
    if (std::holds_alternative<S3Backend>(target.backend)) {
      page = read_s3_page(*body);
    } else if (std::holds_alternative<AzureBackend>(target.backend)) {
      page = read_azure_page(*body);
    } else {
      page = read_gcs_page(*body);
    }
    if (!page) return std::unexpected(std::move(page.error()));
    for (std::string& p : page->listing.prefixes) listing.prefixes.push_back(std::move(p));
    for (ListedObject& o : page->listing.objects) listing.objects.push_back(std::move(o));
    if (!page->next_token) return listing;
    // A service that hands back a token already used would be listed forever.
    if (!used_tokens.insert(*page->next_token).second) return std::unexpected("the service repeated its continuation token");
    // The set took a copy above, so the page's own token can be moved into the next request.
    token = std::move(page->next_token);
  }
}

// Makes node 0 the root. It gets no parent and no name, and traits relies on its id being 0.
ObjstoreAdapter::ObjstoreAdapter(ObjstoreTarget target) : target_(std::move(target)) {
  ObjstoreNode root;
  root.key = target_.prefix;
  nodes_.push_back(std::move(root));
}

std::string ObjstoreAdapter::key_of(NodeId node) const { return is_node(node) ? nodes_[node].key : std::string(); }

std::vector<NodeId> ObjstoreAdapter::children(NodeId node) const {
  if (!is_node(node)) return {};
  if (nodes_[node].children_cache) return *nodes_[node].children_cache;
  if (nodes_[node].is_object) return {};
  // Copied out: the table may grow before the listing is back.
  const std::string key = nodes_[node].key;
  auto listing = objstore_list(target_, key);
  // The cache stays unset here, so the next call sends the request again. A listing that succeeds
  // with no entries is cached as an empty vector and is not repeated.
  if (!listing) {
    record_source_error("objstore: listing " + key + ": " + listing.error());
    return {};
  }
  std::vector<NodeId> ids;
  ids.reserve(listing->prefixes.size() + listing->objects.size());
  nodes_.reserve(nodes_.size() + listing->prefixes.size() + listing->objects.size());
  for (std::string& prefix : listing->prefixes) {
    // The id is the index that push_back is about to fill, so it is taken first. On a fresh table
    // one prefix and two objects get ids 1, 2 and 3.
    ids.push_back(nodes_.size());
    ObjstoreNode child;
    child.parent = node;
    // The name is cut from the string before the next line moves it away.
    child.name = name_of_key(prefix);
    child.key = std::move(prefix);
    nodes_.push_back(std::move(child));
  }
  for (ListedObject& object : listing->objects) {
    ids.push_back(nodes_.size());
    ObjstoreNode child;
    child.parent = node;
    child.name = name_of_key(object.key);
    child.key = std::move(object.key);
    child.size = object.size;
    child.updated = std::move(object.updated);
    child.is_object = true;
    nodes_.push_back(std::move(child));
  }
  // Set once all the children are in the table, so a cached id always has its node. This is a copy
  // because ids is also the result.
  nodes_[node].children_cache = ids;
  return ids;
}

std::optional<std::string> ObjstoreAdapter::name(NodeId node) const {
  if (!is_node(node)) return std::nullopt;
  return nodes_[node].name;
}

std::optional<NodeId> ObjstoreAdapter::parent(NodeId node) const {
  if (!is_node(node)) return std::nullopt;
  return nodes_[node].parent;
}

// The root gets no trait; without the test for 0 it would pass for a prefix, as its is_object is
// false.
std::vector<std::string> ObjstoreAdapter::traits(NodeId node) const {
  if (!is_node(node) || node == 0) return {};
  return {nodes_[node].is_object ? "object" : "prefix"};
}

bool ObjstoreAdapter::walks_for_references() const { return false; }
bool ObjstoreAdapter::defines_references() const { return false; }

bool ObjstoreAdapter::is_attached(NodeId node) const { return is_node(node); }

// splice relinks the list element in place, so the iterator kept in content_places_ stays valid. A
// node with no text held is left alone.
void ObjstoreAdapter::touch_content(NodeId node) const {
  auto place = content_places_.find(node);
  if (place != content_places_.end()) content_order_.splice(content_order_.end(), content_order_, place->second);
}

// The node must hold no text yet: a second call for it would count its bytes twice and list it
// twice. default_value ensures this by answering from the cache first.
void ObjstoreAdapter::remember_content(NodeId node, std::string text) const {
  content_bytes_ += text.size();
  nodes_[node].content_cache = std::move(text);
  content_order_.push_back(node);
  content_places_[node] = std::prev(content_order_.end());
  // The newest stays even alone past the budget; older ones go first.
  while (content_bytes_ > objstore_content_budget && content_order_.size() > 1) {
    // With 600 MiB held and another 600 MiB added, the sum passes 1024 MiB, so the first text goes
    // and 600 MiB remain.
    const NodeId oldest = content_order_.front();
    content_order_.pop_front();
    content_places_.erase(oldest);
    // The size has to be read before the reset below. The text is present for any node still in
    // the list.
    content_bytes_ -= nodes_[oldest].content_cache->size();
    nodes_[oldest].content_cache.reset();
  }
}

std::optional<Value> ObjstoreAdapter::default_value(NodeId node) const {
  if (!is_node(node)) return std::nullopt;
  if (nodes_[node].content_cache) {
    touch_content(node);
    return Value::text(*nodes_[node].content_cache);
  }
  if (!nodes_[node].is_object || nodes_[node].binary) return std::nullopt;
  const std::string key = nodes_[node].key;
  auto body = objstore_get(target_, objstore_object_url(target_, key));
  if (!body) {
    // A binary object has no text, as a directory has none; it does not refuse
    // the bucket's other objects. Any other failure fails the run.
    if (body.error().starts_with("the response body is not UTF-8")) {
      nodes_[node].binary = true;
      note_notice("objstore: reading " + key + ": " + body.error() + "; no text");
      return std::nullopt;
    }
    record_source_error("objstore: reading " + key + ": " + body.error());
    return std::nullopt;
  }
  // Made before the next line moves the body into the cache.
  Value value = Value::text(*body);
  remember_content(node, std::move(*body));
  return value;
}

// Sends no request: size and updated were stored when the parent was listed. The reference into
// the table is fine here because nothing below can grow it.
std::optional<Value> ObjstoreAdapter::metadata(NodeId node, std::string_view name) const {
  if (!is_node(node)) return std::nullopt;
  const ObjstoreNode& entry = nodes_[node];
  if (name == "key") return Value::text(entry.key);
  if (name == "size" && entry.size) return byte_size_value(*entry.size);
  if (name == "updated" && entry.updated) return Value::text(*entry.updated);
  return std::nullopt;
}

std::span<const std::string_view> ObjstoreAdapter::metadata_names(NodeId) const { return attribute_names; }

// A parse error is passed on as it is, a failed probe is wrapped as an http error. The probe adds
// no nodes, so the first children(0) lists the root again.
std::expected<std::shared_ptr<const ObjstoreAdapter>, ObjstoreError> objstore_open(std::string_view target) {
  auto parsed = parse_objstore_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto store = std::make_shared<const ObjstoreAdapter>(std::move(*parsed));
  // The probe: the root listed once, its result dropped.
  if (auto probe = objstore_list(store->target(), store->target().prefix); !probe)
    return std::unexpected(ObjstoreError::http("probing the bucket: " + probe.error()));
  return store;
}

std::string objstore_relative_key(const ObjstoreAdapter& store, NodeId node) {
  return objstore_relative_key(store.target().prefix, store.key_of(node));
}

}  // namespace nilvo
