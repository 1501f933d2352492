#pragma once

// The LDAP source: the subtree under the target's base DN as a tree of
// entries. Node 0 is the base entry, read at open; a node's children are its
// entries one level down, read by one search at the first listing that
// succeeds and kept (a failed listing is recorded and tried again next time);
// listings stop 1000 levels below the base ("ldap: {DN}: deeper than 1000
// levels"), and once the connection has failed every later one is refused.
// A node is named by its entry's leading RDN and located by its DN; its
// properties are its attributes, its traits its object classes, its built-in
// attributes "dn" and "n-attrs". The reference attributes lead to entries
// anywhere in the directory: one below the base DN gets its parent by its DN
// (the entries above it read first), as its parent's listing would give it,
// so a node's parent is the same whichever query reached it first; one
// elsewhere becomes a node without a parent.
// Invariants: ids are arena indices and never change, one never issued
// answers empty; a DN (ASCII letter case ignored) has at most one node; a
// parent id always names an earlier node; no secret is kept after open.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-ldap/src/client/client.hpp"
#include "nilvo-ldap/src/error/error.hpp"
#include "nilvo-ldap/src/target/target.hpp"
#include "nilvo-ldap/src/tree/tree.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

class LdapAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_ldap::LdapAdapter";

  // Parses, connects, binds (anonymously without credentials, its outcome
  // ignored) and reads the base entry; the password is cleared once bound.
  static std::expected<std::shared_ptr<const LdapAdapter>, LdapError> open(std::string_view target);
  static std::expected<LdapTarget, LdapError> parse_target(std::string_view target);

  // Over a bound connection and the base entry it read (node 0).
  LdapAdapter(std::string base_dn, LdapConnection connection, LdapEntry base_entry);

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  bool walks_for_references() const override;
  bool defines_references() const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;

  // One baseObject search for the DN: its entry, none when it returns none, or the failure.
  std::expected<std::optional<LdapEntry>, LdapFailure> fetch_entry(const std::string& dn) const;
  // The DN's node, read and appended when it is new (its parent by its DN
  // when it lies below the base); none when it cannot be read. Nothing is
  // recorded.
  std::optional<NodeId> node_for_dn(std::string_view dn) const;
  std::size_t push_entry(LdapEntry entry) const;

  // The node's DN; empty for an id never issued.
  std::string node_path(NodeId node) const;

  const std::string& base_dn() const noexcept { return base_dn_; }
  std::size_t node_count() const noexcept { return nodes_.size(); }
  std::uint64_t search_count() const noexcept { return connection_.search_count(); }

 private:
  const LdapEntry* entry_of(NodeId node) const noexcept;
  // The node of a read entry: the indexed one (the entry dropped), else a new one.
  NodeId node_for_entry(LdapEntry entry, std::optional<NodeId> parent) const;
  // The node of the DN one RDN up, for a DN strictly below the base; none else.
  std::optional<NodeId> parent_by_dn(std::string_view dn) const;

  std::string base_dn_;
  mutable LdapConnection connection_;
  mutable std::vector<LdapNode> nodes_;
  mutable std::vector<LdapEntry> entries_;
  mutable std::unordered_map<std::string, NodeId> dn_index_;
};

std::string ldap_node_path(const LdapAdapter& source, NodeId node);

}  // namespace nilvo
