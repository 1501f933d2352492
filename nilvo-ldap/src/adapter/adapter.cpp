#include "nilvo-ldap/src/adapter/adapter.hpp"

#include "nilvo-base/src/encoding/shortened.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-ldap/src/attributes/attributes.hpp"
#include "nilvo-ldap/src/references/references.hpp"

#include <algorithm>
#include <utility>

namespace nilvo {

namespace {

constexpr std::string_view every_entry = "(objectClass=*)";

// How many levels below the base a listing may reach: a server answering every
// listing with one more child would otherwise be followed for ever.
constexpr std::size_t depth_bound = 1000;

// A long DN shown by its start.
std::string shown_dn(std::string_view dn) { return shortened_for_message(dn, 120); }

LdapError client_error(LdapFailure failure) {
  return LdapError::ldap(ClientError(std::move(failure.text), "LdapClient"));
}

std::expected<std::optional<LdapEntry>, LdapFailure> fetch_on(LdapConnection& connection, const std::string& dn) {
  // A NUL would end the DN the client sends and name another entry.
  if (dn.find('\0') != std::string::npos) return std::optional<LdapEntry>{};
  auto found = connection.search(dn, LdapScope::base_object, std::string(every_entry));
  if (!found) return std::unexpected(std::move(found.error()));
  if (found->empty()) return std::optional<LdapEntry>{};
  return std::optional<LdapEntry>{entry_from_search_entry(std::move(found->front()))};
}

// Room for `more` at once, still growing geometrically: one reallocation for a
// large listing, never one per small listing.
template <class T>
void make_room(std::vector<T>& arena, std::size_t more) {
  const std::size_t wanted = arena.size() + more;
  if (wanted > arena.capacity()) arena.reserve(std::max(wanted, 2 * arena.capacity()));
}

// A listing or search refused as missing or not readable counts as empty.
bool reads_as_empty(const LdapFailure& failure) {
  return failure.result_code == ldap_result_no_such_object || failure.result_code == ldap_result_insufficient_access;
}

}  // namespace

std::expected<LdapTarget, LdapError> LdapAdapter::parse_target(std::string_view target) {
  return parse_ldap_target(target);
}

std::expected<std::shared_ptr<const LdapAdapter>, LdapError> LdapAdapter::open(std::string_view target) {
  auto parsed = parse_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto connection = LdapConnection::connect(parsed->url, parsed->tls);
  if (!connection) return std::unexpected(client_error(std::move(connection.error())));
  if (parsed->credentials) {
    auto bound = connection->simple_bind(parsed->credentials->user, parsed->credentials->password);
    parsed->credentials.reset();
    if (!bound) {
      if (!bound.error().result_code) return std::unexpected(client_error(std::move(bound.error())));
      return std::unexpected(LdapError::bind(std::move(bound.error().text)));
    }
  } else {
    std::string no_password;
    (void)connection->simple_bind("", no_password);
  }
  auto base = fetch_on(*connection, parsed->base_dn);
  if (!base) return std::unexpected(client_error(std::move(base.error())));
  if (!*base) return std::unexpected(LdapError::bind("base DN not found or not readable: " + parsed->base_dn));
  return std::make_shared<const LdapAdapter>(std::move(parsed->base_dn), std::move(*connection), std::move(**base));
}

LdapAdapter::LdapAdapter(std::string base_dn, LdapConnection connection, LdapEntry base_entry)
    : base_dn_(std::move(base_dn)), connection_(std::move(connection)) {
  entries_.push_back(std::move(base_entry));
  nodes_.push_back(LdapNode{std::nullopt, 0, std::nullopt});
  dn_index_.emplace(ascii_lowercase(base_dn_), 0);
}

const LdapEntry* LdapAdapter::entry_of(NodeId node) const noexcept {
  if (node >= nodes_.size()) return nullptr;
  return &entries_[nodes_[node].entry_index];
}

std::size_t LdapAdapter::push_entry(LdapEntry entry) const {
  entries_.push_back(std::move(entry));
  return entries_.size() - 1;
}

std::optional<NodeId> LdapAdapter::parent_by_dn(std::string_view dn) const {
  const std::string key = ascii_lowercase(dn);
  const std::string base = ascii_lowercase(base_dn_);
  if (key == base || !key.ends_with("," + base)) return std::nullopt;
  std::string_view above = dn.substr(std::min(dn.size(), leading_rdn(dn).size() + 1));
  while (above.starts_with(' ')) above.remove_prefix(1);
  return node_for_dn(above);
}

NodeId LdapAdapter::node_for_entry(LdapEntry entry, std::optional<NodeId> parent) const {
  std::string key = ascii_lowercase(entry.dn);
  if (auto found = dn_index_.find(key); found != dn_index_.end()) return found->second;
  // Reached other than by its parent's listing: its parent is found by its DN
  // (read first, so it stays the earlier node), as a listing would give it.
  if (!parent) parent = parent_by_dn(entry.dn);
  if (auto found = dn_index_.find(key); found != dn_index_.end()) return found->second;
  const NodeId id = nodes_.size();
  nodes_.push_back(LdapNode{parent, push_entry(std::move(entry)), std::nullopt});
  dn_index_.emplace(std::move(key), id);
  return id;
}

std::expected<std::optional<LdapEntry>, LdapFailure> LdapAdapter::fetch_entry(const std::string& dn) const {
  return fetch_on(connection_, dn);
}

std::optional<NodeId> LdapAdapter::node_for_dn(std::string_view dn) const {
  std::string key = ascii_lowercase(dn);
  if (auto found = dn_index_.find(key); found != dn_index_.end()) return found->second;
  auto fetched = fetch_entry(std::string(dn));
  if (!fetched || !*fetched) return std::nullopt;
  // Keyed by the DN as asked: another spelling of it is another node.
  const std::optional<NodeId> parent = parent_by_dn(dn);
  const NodeId id = nodes_.size();
  nodes_.push_back(LdapNode{parent, push_entry(std::move(**fetched)), std::nullopt});
  dn_index_.emplace(std::move(key), id);
  return id;
}

std::vector<NodeId> LdapAdapter::children(NodeId node) const {
  if (node >= nodes_.size()) return {};
  if (nodes_[node].child_ids) return *nodes_[node].child_ids;
  const std::string dn = entries_[nodes_[node].entry_index].dn;
  std::vector<NodeId> ids;
  std::size_t depth = 0;
  for (std::optional<NodeId> up = nodes_[node].parent_id; up && depth <= depth_bound; up = nodes_[*up].parent_id) ++depth;
  if (depth >= depth_bound) {
    record_source_error("ldap: " + shown_dn(dn) + ": deeper than " + std::to_string(depth_bound) + " levels");
    return ids;
  }
  auto listed = connection_.search(dn, LdapScope::single_level, std::string(every_entry));
  if (!listed) {
    if (listed.error().failed_earlier) {
      record_source_error("ldap: " + listed.error().text);
      return ids;
    }
    if (!reads_as_empty(listed.error())) {
      record_source_error("ldap: listing under " + dn + ": " + listed.error().text);
      return ids;
    }
  } else {
    ids.reserve(listed->size());
    make_room(nodes_, listed->size());
    make_room(entries_, listed->size());
    for (LdapRawEntry& raw : *listed) ids.push_back(node_for_entry(entry_from_search_entry(std::move(raw)), node));
  }
  nodes_[node].child_ids = ids;
  return ids;
}

std::optional<std::string> LdapAdapter::name(NodeId node) const {
  if (node == 0 || node >= nodes_.size()) return std::nullopt;
  return entries_[nodes_[node].entry_index].rdn;
}

std::optional<NodeId> LdapAdapter::parent(NodeId node) const {
  if (node >= nodes_.size()) return std::nullopt;
  return nodes_[node].parent_id;
}

std::vector<std::string> LdapAdapter::traits(NodeId node) const {
  const LdapEntry* entry = entry_of(node);
  return entry ? entry_traits(*entry) : std::vector<std::string>{};
}

std::optional<Value> LdapAdapter::property(NodeId node, std::string_view name) const {
  const LdapEntry* entry = entry_of(node);
  return entry ? entry_property(*entry, name) : std::nullopt;
}

std::optional<Value> LdapAdapter::metadata(NodeId node, std::string_view name) const {
  const LdapEntry* entry = entry_of(node);
  return entry ? entry_metadata(*entry, name) : std::nullopt;
}

bool LdapAdapter::walks_for_references() const { return false; }
bool LdapAdapter::defines_references() const { return true; }

std::vector<Link> LdapAdapter::links(NodeId node) const {
  const LdapEntry* entry = entry_of(node);
  if (entry == nullptr) return {};
  // Copied out first: following a DN appends to the entries.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const LdapAttribute& attribute : entry->attributes)
    if (is_reference_attribute(attribute.attribute_name))
      for (const std::string& value : attribute.values) pairs.emplace_back(attribute.attribute_name, value);
  std::vector<Link> out;
  for (auto& [label, dn] : pairs)
    if (auto target = node_for_dn(dn)) out.push_back(Link{std::move(label), *target});
  return out;
}

std::vector<Link> LdapAdapter::backlinks(NodeId node) const {
  const LdapEntry* entry = entry_of(node);
  if (entry == nullptr) return {};
  const std::string dn = entry->dn;
  const std::string filter = referrers_filter(dn);
  auto found = connection_.search(base_dn_, LdapScope::whole_subtree, filter);
  if (!found) {
    if (found.error().failed_earlier)
      record_source_error("ldap: " + found.error().text);
    else if (!reads_as_empty(found.error()))
      record_source_error("ldap: searching " + filter + ": " + found.error().text);
    return {};
  }
  std::vector<Link> out;
  out.reserve(found->size());
  for (LdapRawEntry& raw : *found) {
    LdapEntry referrer = entry_from_search_entry(std::move(raw));
    std::string label = referrer_label(referrer, dn);
    out.push_back(Link{std::move(label), node_for_entry(std::move(referrer), std::nullopt)});
  }
  return out;
}

std::optional<NodeId> LdapAdapter::resolve(NodeId node, std::string_view property_name,
                                           std::optional<std::string_view>) const {
  const std::string name = ascii_lowercase(property_name);
  if (!is_reference_attribute(name)) return std::nullopt;
  const LdapEntry* entry = entry_of(node);
  if (entry == nullptr) return std::nullopt;
  const std::vector<std::string>* values = find_attribute(*entry, name);
  if (values == nullptr || values->empty()) return std::nullopt;
  const std::string first = values->front();
  return node_for_dn(first);
}

std::string LdapAdapter::node_path(NodeId node) const {
  const LdapEntry* entry = entry_of(node);
  return entry ? entry->dn : std::string();
}

std::string ldap_node_path(const LdapAdapter& source, NodeId node) { return source.node_path(node); }

}  // namespace nilvo
