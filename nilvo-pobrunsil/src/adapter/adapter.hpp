#pragma once

// The fact-vault source: a pobrunsil vault mounted as /states (the chain, head first),
// /head, and the head's /entries and /paths; a state holds its own "entries" and "paths",
// an entry its facts. The tree stands at the head the vault was synchronised to when it
// was opened, and state references under /states are resolved against that head. The head
// is answered from the index only while the index still names that head; otherwise, as
// for every other state, by replaying the history. After opening no vault error reaches
// the engine: a failed read answers none or an empty list.

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-pobrunsil/src/error/error.hpp"
#include "nilvo-pobrunsil/src/history/history.hpp"
#include "nilvo-pobrunsil/src/model/model.hpp"
#include "pobrunsil/src/vault/vault.hpp"

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

class PobrunsilAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_pobrunsil::PobrunsilAdapter";
  static constexpr NodeId states_node = 1;
  static constexpr NodeId head_node = 2;
  static constexpr NodeId head_entries_node = 3;
  static constexpr NodeId head_paths_node = 4;

  PobrunsilAdapter(pobrunsil::Vault vault, DecodeOptions decoding);

  // Navigation.
  std::vector<NodeId> children(NodeId node) const override;
  std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  bool walks_for_references() const override;
  bool defines_references() const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  std::uint32_t quantifier_hint() const override;

  // Values: an entry's text is its content blob decoded, a fact's its compact JSON.
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;

  // The node model; every function makes its node on first request.
  const VaultNode* node(NodeId id) const noexcept { return id < nodes_.size() ? &nodes_[id] : nullptr; }
  std::size_t node_count() const noexcept { return nodes_.size(); }
  // The hash a node's state slot stands for (the head's for the head's views).
  const ContentHash& state_of(const VaultNode& made) const noexcept { return state_hashes_[made.state_slot]; }
  const ContentHash& head() const noexcept { return head_; }
  const DecodeOptions& decoding() const noexcept { return decoding_; }
  pobrunsil::Vault& vault() const noexcept { return vault_; }
  NodeId state_node(const ContentHash& hash) const;
  // The state's Entries and Paths nodes; none for a node that is not a State.
  std::optional<std::pair<NodeId, NodeId>> state_dirs(NodeId state) const;
  NodeId entry_node(const ContentHash& state, const EntryId& entry) const;
  NodeId fact_node(const EntryId& entry, std::size_t index) const;
  std::optional<std::vector<NodeId>> cached_children(NodeId node) const;
  std::vector<NodeId> set_children(NodeId node, std::vector<NodeId> children) const;

  // The history views.
  std::shared_ptr<const StateChain> state_chain() const;
  std::shared_ptr<const FactHistory> fact_history() const;
  // The entry's fact of that kind current at the state, or none.
  std::optional<CurrentFact> fact_at(const ContentHash& state, const EntryId& entry, std::string_view kind) const;
  std::shared_ptr<const PathIndex> path_index(const ContentHash& state) const;
  std::vector<std::string> entry_paths(const ContentHash& state, const EntryId& entry) const;
  std::vector<NodeId> path_children(NodeId node) const;
  // The state's record: from the chain when it lies on it, else loaded.
  std::optional<pobrunsil::StateRecord> state_record(const ContentHash& hash) const;
  // True while the index names the head this source stands at.
  bool index_at_head() const;

 private:
  // A node of that kind under `parent`, standing for the state in `slot`.
  static VaultNode made_node(NodeId parent, VaultNodeKind kind, std::uint32_t slot = 0) noexcept {
    VaultNode made;
    made.parent = parent;
    made.kind = kind;
    made.state_slot = slot;
    return made;
  }
  NodeId add_node(const VaultNode& made) const;
  // The state's slot, given on first sight.
  std::uint32_t state_slot(const ContentHash& hash) const;
  // A text kept by the source for a node to view.
  std::string_view keep_text(std::string text) const;
  // The node's listed children; none until listed.
  const std::vector<NodeId>* listed(const VaultNode& made) const noexcept {
    return made.children_slot == 0 ? nullptr : &child_lists_[made.children_slot - 1];
  }
  // The entry node already made for the state in `slot`, or 0.
  NodeId made_entry(std::uint32_t slot, const EntryId& entry) const;
  // The node an entry of that state hangs under, made with the state's node when missing.
  NodeId entries_parent(const ContentHash& state) const;
  // The state a Head or State node stands for.
  ContentHash state_hash(const VaultNode& made) const noexcept { return state_of(made); }
  // The position of a state on the chain, none off it.
  std::optional<std::size_t> position_of(const ContentHash& hash) const;
  bool visible_at(const EntryId& entry, std::size_t position) const;
  std::vector<NodeId> list_entries(const ContentHash& state) const;
  std::vector<NodeId> list_facts(NodeId node) const;
  std::optional<NodeId> fact_state(const VaultNode& fact) const;

  mutable pobrunsil::Vault vault_;
  DecodeOptions decoding_;
  ContentHash head_;
  mutable VaultNodes nodes_;
  mutable std::shared_ptr<const StateChain> chain_;
  mutable std::shared_ptr<const FactHistory> history_;
  // Per state slot: its hash, its State node (0 until made) and its entry nodes. An
  // entries listing made before any other entry node of its state is one run of ids in
  // entry order, found again by a binary search; other entry nodes are kept one by one.
  struct StateNodes {
    NodeId state = 0;
    NodeId run_first = 0;
    std::size_t run_count = 0;
    std::unordered_map<EntryId, NodeId, EntryIdKey> single;
  };
  mutable std::vector<ContentHash> state_hashes_;
  mutable std::vector<StateNodes> state_nodes_;
  mutable std::unordered_map<ContentHash, std::uint32_t, ContentHashKey> state_slots_;
  mutable std::vector<std::vector<NodeId>> child_lists_;
  mutable std::deque<std::string> texts_;  // a deque: the nodes view its strings in place
  struct FactKey {
    std::size_t operator()(const std::pair<EntryId, std::size_t>& key) const noexcept {
      return EntryIdKey{}(key.first) ^ (key.second * 0x9e3779b97f4a7c15ULL);
    }
  };
  mutable std::unordered_map<std::pair<EntryId, std::size_t>, NodeId, FactKey> fact_nodes_;
  mutable std::unordered_map<ContentHash, std::shared_ptr<const PathIndex>, ContentHashKey> path_indexes_;
};

// Opens the vault (bringing its index up to the head) and mounts it at that head.
std::expected<std::shared_ptr<const PobrunsilAdapter>, PobrunsilError> open_pobrunsil_source(std::string_view dir,
                                                                                            DecodeOptions decoding);

// "/" and each label below the root: states by their short hash, facts by their fact's
// short hash; "/?" for an id the source never made.
std::string pobrunsil_node_path(const PobrunsilAdapter& source, NodeId node);

}  // namespace nilvo
