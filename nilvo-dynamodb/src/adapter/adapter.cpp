/*
 * Presents DynamoDB as a tree of tables, items and nested attributes, held by index in nodes_ and
 * filled in as it is read. open_dynamodb_source checks the target, loads the credentials and lists
 * the tables, which the constructor places below root 0. children fills a node once, by a full
 * scan for a table or from the values already held for an item or attribute. These const methods
 * add to nodes_ and schemas_: ids stay valid, but a pointer or reference into nodes_ must not be
 * used after an addition. Failed requests after opening are recorded and read as no result.
 */
#include "nilvo-dynamodb/src/adapter/adapter.hpp"

#include "nilvo-dynamodb/src/target/target.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/source/paging/paging.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace nilvo {

namespace {

using Kind = DynamodbNode::Kind;

constexpr std::array<std::string_view, 2> table_attributes{"hash-key", "range-key"};
constexpr std::array<std::string_view, 1> item_attributes{"table"};

// The first member of that name decides: when it holds a map or a list the answer is none, and the
// search goes no further.
std::optional<Value> scalar_member(const std::vector<DynamodbMember>& members, std::string_view name) {
  for (const DynamodbMember& member : members)
    if (member.name == name)
      return member.value.kind == DynamodbAttr::Kind::Scalar ? std::optional(member.value.scalar) : std::nullopt;
  return std::nullopt;
}

// The result points into the given object and lives only as long as it does. Anything but an
// object has no members, so callers can pass a reply without checking its shape.
const Document* member_of(const Document& object, std::string_view name) {
  if (!object.is(DocumentKind::Object)) return nullptr;
  for (const DocumentMember& member : object.as_object())
    if (member.name == name) return &member.value;
  return nullptr;
}

std::string shown(const DynamodbError& error) {
  std::string out;
  error.display(out);
  return out;
}

std::optional<std::string> marker_refusal(ListingMarkers& markers, std::string_view marker, std::string_view operation) {
  return markers.refusal(marker, operation, "page marker");
}

}  // namespace

// Tables take the ids 1 to table_count_ in the order given, and resolve relies on that range to
// look up table names.
DynamodbAdapter::DynamodbAdapter(DynamodbConnection connection, std::vector<std::string> tables)
    : connection_(std::move(connection)), table_count_(tables.size()) {
  nodes_.reserve(tables.size() + 1);
  nodes_.emplace_back();
  std::vector<NodeId> roots;
  roots.reserve(tables.size());
  for (std::string& table : tables) {
    DynamodbNode node;
    node.parent = 0;
    // The name is copied here before it is moved into the node's table below; the other order
    // would leave an empty label.
    node.label = table;
    node.kind = Kind::Table;
    node.table = std::move(table);
    roots.push_back(nodes_.size());
    nodes_.push_back(std::move(node));
  }
  // The root's children are set even when there are no tables, so children(0) answers without a
  // request.
  nodes_[0].children = std::move(roots);
}

// Only a successful answer is cached, for as long as the adapter lives; after a failure the next
// call asks again.
std::expected<KeyNames, DynamodbError> DynamodbAdapter::describe_table(const std::string& table) const {
  if (auto cached = schemas_.find(table); cached != schemas_.end()) return cached->second;
  auto response = request(connection_, "DescribeTable", describe_table_body(table));
  if (!response) return std::unexpected(DynamodbError::api(std::move(response.error())));
  KeyNames names = key_names_of(*response);
  schemas_.insert_or_assign(table, names);
  return names;
}

// Reads the whole table or fails: an error on a later page drops the items gathered so far.
std::expected<std::vector<ScannedItem>, DynamodbError> DynamodbAdapter::scan_table(const std::string& table,
                                                                                   const KeyNames& keys) const {
  std::vector<ScannedItem> items;
  std::optional<std::string> start;
  ListingMarkers markers;
  std::uint64_t total = 0;
  while (true) {
    std::uint64_t bytes = 0;
    auto page = request(connection_, "Scan", scan_body(table, start ? &*start : nullptr), &bytes);
    if (!page) return std::unexpected(DynamodbError::api(std::move(page.error())));
    total += bytes;
    const Document* found = member_of(*page, "Items");
    // Each item is charged a slot beside its bytes, because many tiny items take far more memory
    // than their JSON. The check comes before the page's items are converted.
    if (found != nullptr && found->is(DocumentKind::Array)) total += found->as_array().size() * dynamodb_item_slot;
    if (total > scan_limit_)
      return std::unexpected(DynamodbError::api("Scan: the table exceeds " + std::to_string(scan_limit_) + " bytes"));
    if (found != nullptr && found->is(DocumentKind::Array))
      for (const Document& item : found->as_array())
        items.push_back(ScannedItem{item_key_text(item, keys.partition),
                                    keys.sort ? item_key_text(item, *keys.sort) : std::string(),
                                    convert_members(item)});
    const Document* marker = member_of(*page, "LastEvaluatedKey");
    // A page without items does not end the scan; only a missing, non-object or empty marker does.
    if (marker == nullptr || !marker->is(DocumentKind::Object) || marker->as_object().empty()) break;
    // The key is kept as JSON text, to be put into the next request and to be checked against the
    // markers of earlier pages.
    std::string next = document_compact_json(*marker);
    if (auto refused = marker_refusal(markers, next, "Scan")) return std::unexpected(DynamodbError::api(std::move(*refused)));
    start = std::move(next);
  }
  return items;
}

// Finds one item by its partition key alone. A value that cannot be written as a key attribute
// gives none without a request.
std::optional<Document> DynamodbAdapter::fetch_item(const std::string& table, const KeyNames& keys,
                                                    const Value& key) const {
  const std::optional<std::string> attribute = key_attribute_json(key);
  if (!attribute) return std::nullopt;
  // GetItem needs the full primary key, so a table with a sort key is queried by partition and the
  // first item returned is taken.
  const bool query = keys.sort.has_value();
  auto response = query ? request(connection_, "Query", query_body(table, keys.partition, *attribute))
                        : request(connection_, "GetItem", get_item_body(table, keys.partition, *attribute));
  if (!response) {
    // A failed lookup is no "not found": said, then the caller tries on.
    record_source_error("dynamodb: looking up in table " + table + ": " +
                        shown(DynamodbError::api(std::move(response.error()))));
    return std::nullopt;
  }
  Document* found = nullptr;
  if (query) {
    const Document* items = member_of(*response, "Items");
    // member_of gives a const pointer, but response is a non-const local, so the cast is allowed
    // and the item can be moved out below instead of copied.
    if (items != nullptr && items->is(DocumentKind::Array) && !items->as_array().empty())
      found = const_cast<Document*>(&items->as_array().front());
  } else {
    found = const_cast<Document*>(member_of(*response, "Item"));
  }
  // No match comes back without an item, and an empty object counts the same.
  if (found == nullptr || !found->is(DocumentKind::Object) || found->as_object().empty()) return std::nullopt;
  return std::move(*found);
}

std::vector<NodeId> DynamodbAdapter::list_table(NodeId node) const {
  // A copy, since the nodes added below may move the one this name is in.
  const std::string table = nodes_[node].table;
  auto keys = describe_table(table);
  auto items = keys ? scan_table(table, *keys) : std::unexpected(std::move(keys.error()));
  // The node's children stay unset after a failure, so the next call scans again instead of
  // remembering an empty table.
  if (!items) {
    record_source_error("dynamodb: scanning table " + table + ": " + shown(items.error()));
    return {};
  }
  // Both keys compare as text, so "10" goes before "9". Items equal in both keep the order of the
  // scan.
  std::stable_sort(items->begin(), items->end(), [](const ScannedItem& a, const ScannedItem& b) {
    if (a.partition != b.partition) return a.partition < b.partition;
    return a.sort < b.sort;
  });
  std::vector<NodeId> ids;
  ids.reserve(items->size());
  for (ScannedItem& item : *items) {
    DynamodbNode made;
    made.parent = node;
    // Only the partition key becomes the label, so items that differ just in their sort key share
    // a name.
    made.label = std::move(item.partition);
    made.kind = Kind::Item;
    made.table = table;
    made.members = std::move(item.members);
    ids.push_back(nodes_.size());
    nodes_.push_back(std::move(made));
  }
  nodes_[node].children = ids;
  return ids;
}

void DynamodbAdapter::list_attributes(NodeId node) const {
  // The new nodes are gathered here first: at refers into nodes_, and adding to it during the
  // loops could leave that reference dangling.
  std::vector<DynamodbNode> made;
  auto member_nodes = [&](const std::vector<DynamodbMember>& members) {
    for (const DynamodbMember& member : members) {
      DynamodbNode each;
      each.parent = node;
      each.label = member.name;
      each.kind = Kind::Attribute;
      each.attr = member.value;
      made.push_back(std::move(each));
    }
  };
  const DynamodbNode& at = nodes_[node];
  if (at.kind == Kind::Item) {
    member_nodes(at.members);
  } else if (at.attr.kind == DynamodbAttr::Kind::Map) {
    member_nodes(at.attr.members);
  } else if (at.attr.kind == DynamodbAttr::Kind::List) {
    // List elements get no label, as they have only a position.
    for (const DynamodbAttr& element : at.attr.elements) {
      DynamodbNode each;
      each.parent = node;
      each.kind = Kind::Attribute;
      each.attr = element;
      made.push_back(std::move(each));
    }
  }
  std::vector<NodeId> ids;
  ids.reserve(made.size());
  for (DynamodbNode& each : made) {
    ids.push_back(nodes_.size());
    nodes_.push_back(std::move(each));
  }
  // A scalar ends up with an empty list of children, which is set all the same, so it is not
  // worked out again.
  nodes_[node].children = std::move(ids);
}

std::vector<NodeId> DynamodbAdapter::children(NodeId node) const {
  const DynamodbNode* at = find(node);
  if (at == nullptr) return {};
  if (at->children) return *at->children;
  switch (at->kind) {
    case Kind::Root: return {};
    case Kind::Table: return list_table(node);
    case Kind::Item:
    // The node is looked up afresh because list_attributes may have moved it, leaving at dangling.
    case Kind::Attribute: list_attributes(node); return *nodes_[node].children;
  }
  return {};
}

std::optional<std::string> DynamodbAdapter::name(NodeId node) const {
  const DynamodbNode* at = find(node);
  return at ? at->label : std::nullopt;
}

std::optional<NodeId> DynamodbAdapter::parent(NodeId node) const {
  const DynamodbNode* at = find(node);
  return at ? at->parent : std::nullopt;
}

// Gives the parent's label: the table name for an item, the item's key for its attributes. An item
// made by resolve has no parent and gives none.
std::optional<std::string> DynamodbAdapter::reference_label(NodeId node) const {
  const DynamodbNode* at = find(node);
  if (at == nullptr || !at->parent) return std::nullopt;
  return nodes_[*at->parent].label;
}

std::vector<std::string> DynamodbAdapter::traits(NodeId node) const {
  const DynamodbNode* at = find(node);
  if (at == nullptr) return {};
  if (at->kind == Kind::Table) return {"table"};
  if (at->kind == Kind::Item) return {"item"};
  return {};
}

std::optional<Value> DynamodbAdapter::default_value(NodeId node) const {
  const DynamodbNode* at = find(node);
  if (at == nullptr || at->kind != Kind::Attribute || at->attr.kind != DynamodbAttr::Kind::Scalar) return std::nullopt;
  return at->attr.scalar;
}

// Only scalars are given; a nested map or list is reached through children. Tables have no
// properties.
std::optional<Value> DynamodbAdapter::property(NodeId node, std::string_view name) const {
  const DynamodbNode* at = find(node);
  if (at == nullptr) return std::nullopt;
  if (at->kind == Kind::Item) return scalar_member(at->members, name);
  if (at->kind == Kind::Attribute && at->attr.kind == DynamodbAttr::Kind::Map)
    return scalar_member(at->attr.members, name);
  return std::nullopt;
}

// The key names of a table may need a DescribeTable request on first use. A table without a sort
// key gives none for range-key, which is no error.
std::optional<Value> DynamodbAdapter::metadata(NodeId node, std::string_view name) const {
  const DynamodbNode* at = find(node);
  if (at == nullptr) return std::nullopt;
  if (at->kind == Kind::Item) return name == "table" ? std::optional(Value::text(at->table)) : std::nullopt;
  if (at->kind != Kind::Table || (name != "hash-key" && name != "range-key")) return std::nullopt;
  const std::string table = at->table;
  auto keys = describe_table(table);
  if (!keys) {
    record_source_error("dynamodb: describing table " + table + ": " + shown(keys.error()));
    return std::nullopt;
  }
  if (name == "hash-key") return Value::text(keys->partition);
  return keys->sort ? std::optional(Value::text(*keys->sort)) : std::nullopt;
}

std::span<const std::string_view> DynamodbAdapter::metadata_names(NodeId node) const {
  const DynamodbNode* at = find(node);
  if (at == nullptr) return {};
  if (at->kind == Kind::Table) return table_attributes;
  if (at->kind == Kind::Item) return item_attributes;
  return {};
}

bool DynamodbAdapter::walks_for_references() const { return false; }
bool DynamodbAdapter::defines_references() const { return true; }

// Tries the candidate tables in order and takes the first that holds an item with this key. A
// table that cannot be described, or whose lookup fails, is recorded and passed over.
std::optional<NodeId> DynamodbAdapter::resolve(NodeId node, std::string_view property_name,
                                               std::optional<std::string_view> label) const {
  const std::optional<Value> value = property(node, property_name);
  if (!value) return std::nullopt;
  for (const std::string& candidate : reference_candidates(property_name, label)) {
    bool known = false;
    // The search stops at table_count_ because item nodes further on also carry a table name.
    for (std::size_t table = 1; table <= table_count_ && !known; ++table) known = nodes_[table].table == candidate;
    if (!known) continue;
    auto keys = describe_table(candidate);
    if (!keys) {
      record_source_error("dynamodb: describing table " + candidate + ": " + shown(keys.error()));
      continue;
    }
    // Without the name of the partition key there is nothing to look up by.
    if (keys->partition.empty()) continue;
    std::optional<Document> item = fetch_item(candidate, *keys, *value);
    if (!item) continue;
    // The item becomes a new node without a parent, even when the scanned table already holds it.
    // Resolving it twice gives two ids, and neither is among the table's children.
    DynamodbNode made;
    made.label = item_key_text(*item, keys->partition);
    made.kind = Kind::Item;
    made.table = candidate;
    made.members = convert_members(*item);
    nodes_.push_back(std::move(made));
    return nodes_.size() - 1;
  }
  return std::nullopt;
}

std::string DynamodbAdapter::node_path(NodeId node) const {
  if (node >= nodes_.size()) return "/";
  // The labels are handed over as pointers into nodes_, which holds as nothing is added during the
  // walk.
  return labelled_node_path(
      node, nodes_.size(), [&](NodeId id) { return nodes_[id].parent; },
      [&](NodeId id) { return nodes_[id].label ? &*nodes_[id].label : nullptr; });
}

std::string dynamodb_node_path(const DynamodbAdapter& source, NodeId node) { return source.node_path(node); }

// The target is checked before the credentials are loaded, so a bad target is reported first. Any
// failure while listing fails the opening as a whole.
std::expected<std::shared_ptr<const DynamodbAdapter>, DynamodbError> open_dynamodb_source(std::string_view target) {
  auto parsed = parse_dynamodb_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto credentials = load_aws_credentials();
  if (!credentials) return std::unexpected(DynamodbError::no_credentials());
  DynamodbConnection connection{std::move(*credentials), std::move(parsed->region), std::move(parsed->endpoint)};
  std::vector<std::string> tables;
  std::optional<std::string> start;
  ListingMarkers markers;
  std::uint64_t total = 0;
  while (true) {
    std::uint64_t bytes = 0;
    auto page = request(connection, "ListTables", list_tables_body(start ? &*start : nullptr), &bytes);
    if (!page) return std::unexpected(DynamodbError::api(std::move(page.error())));
    total += bytes;
    const Document* names = member_of(*page, "TableNames");
    // Each entry is charged a slot beside the bytes, as in scan_table, so many short names also
    // count toward the limit.
    if (names != nullptr && names->is(DocumentKind::Array)) total += names->as_array().size() * dynamodb_table_slot;
    if (total > dynamodb_table_list_limit)
      return std::unexpected(DynamodbError::api("ListTables: the listing exceeds " +
                                                std::to_string(dynamodb_table_list_limit) + " bytes"));
    if (names != nullptr && names->is(DocumentKind::Array))
      for (const Document& each : names->as_array())
        if (each.is(DocumentKind::String)) tables.emplace_back(each.as_string());
    const Document* marker = member_of(*page, "LastEvaluatedTableName");
    if (marker == nullptr || !marker->is(DocumentKind::String)) break;
    if (auto refused = marker_refusal(markers, marker->as_string(), "ListTables"))
      return std::unexpected(DynamodbError::api(std::move(*refused)));
    start = std::string(marker->as_string());
  }
  // Sorting makes the tables' ids and order independent of the order in the listing.
  std::sort(tables.begin(), tables.end());
  return std::make_shared<const DynamodbAdapter>(std::move(connection), std::move(tables));
}

}  // namespace nilvo
