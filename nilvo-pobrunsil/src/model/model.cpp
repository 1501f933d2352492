/*
 * Builds the node tree of a mounted vault on demand and turns nodes back into readable paths.
 * Making a node appends it and returns its position as its id; side tables keyed by state, entry
 * and fact then find it again, so that a repeated request gives the same id. Parents are made
 * before the nodes under them. Id 0 is the root, which lets 0 stand for "not made yet" in those
 * tables.
 */
#include "nilvo-pobrunsil/src/adapter/adapter.hpp"

#include <algorithm>

namespace nilvo {

std::string short_hash(const ContentHash& hash) { return bropelik::hash_to_hex(hash).substr(0, 12); }

// The head is read from the member, as the parameter has already been moved from; this relies on
// the vault being declared before the head in the class.
PobrunsilAdapter::PobrunsilAdapter(pobrunsil::Vault vault, DecodeOptions decoding)
    : vault_(std::move(vault)), decoding_(std::move(decoding)), head_(vault_.head) {
  state_slot(head_);  // slot 0, the one every node starts with
  // The order of these pushes fixes the ids that the class's node constants name. The head's
  // entries and paths hang directly under the root, not under the head node.
  nodes_.push_back(made_node(0, VaultNodeKind::Root));
  nodes_.push_back(made_node(0, VaultNodeKind::States));
  nodes_.push_back(made_node(0, VaultNodeKind::Head));
  nodes_.push_back(made_node(0, VaultNodeKind::Entries));
  nodes_.push_back(made_node(0, VaultNodeKind::Paths));
}

std::expected<std::shared_ptr<const PobrunsilAdapter>, PobrunsilError> open_pobrunsil_source(std::string_view dir,
                                                                                            DecodeOptions decoding) {
  // The head is the one the index was synchronised to: no second read of the pinax.
  auto vault = pobrunsil::open_vault(dir);
  if (!vault) return std::unexpected(PobrunsilError::vault(std::move(vault.error())));
  return std::make_shared<const PobrunsilAdapter>(std::move(*vault), std::move(decoding));
}

NodeId PobrunsilAdapter::add_node(const VaultNode& made) const {
  nodes_.push_back(made);
  return nodes_.size() - 1;
}

std::uint32_t PobrunsilAdapter::state_slot(const ContentHash& hash) const {
  // The candidate slot is the current table size and is used only when the hash is new. Both
  // tables grow together, so one slot indexes both, and a reference into either may not survive a
  // new state.
  const auto [found, added] = state_slots_.try_emplace(hash, static_cast<std::uint32_t>(state_hashes_.size()));
  if (added) {
    state_hashes_.push_back(hash);
    state_nodes_.emplace_back();
  }
  return found->second;
}

std::string_view PobrunsilAdapter::keep_text(std::string text) const { return texts_.emplace_back(std::move(text)); }

NodeId PobrunsilAdapter::state_node(const ContentHash& hash) const {
  const std::uint32_t slot = state_slot(hash);
  if (state_nodes_[slot].state != 0) return state_nodes_[slot].state;
  const NodeId id = add_node(made_node(states_node, VaultNodeKind::State, slot));
  state_nodes_[slot].state = id;
  return id;
}

std::optional<std::pair<NodeId, NodeId>> PobrunsilAdapter::state_dirs(NodeId state) const {
  const VaultNode* made = node(state);
  if (made == nullptr || made->kind != VaultNodeKind::State) return std::nullopt;
  // The list stored below puts the entries node at 0 and the paths node at 1, and this reads them
  // back by those places.
  if (const auto* children = listed(*made); children != nullptr && children->size() >= 2)
    return std::pair((*children)[0], (*children)[1]);
  const std::uint32_t slot = made->state_slot;
  const NodeId entries = add_node(made_node(state, VaultNodeKind::Entries, slot));
  const NodeId paths = add_node(made_node(state, VaultNodeKind::Paths, slot));
  set_children(state, std::vector<NodeId>{entries, paths});
  return std::pair(entries, paths);
}

NodeId PobrunsilAdapter::made_entry(std::uint32_t slot, const EntryId& entry) const {
  const StateNodes& at = state_nodes_[slot];
  // With entries A, B, C and D at ids 100 to 103, a search for C narrows the range from 0..4 to
  // 0..2 and then to 2..2, and so returns 102.
  if (at.run_count != 0) {
    // The run is in entry order, its ids consecutive.
    std::size_t low = 0, high = at.run_count;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (nodes_[at.run_first + middle].entry < entry) low = middle + 1;
      else high = middle;
    }
    // An entry that sorts after the whole run leaves low at the run's count, so the bound is
    // tested before the node is read.
    if (low < at.run_count && nodes_[at.run_first + low].entry == entry) return at.run_first + low;
  }
  const auto found = at.single.find(entry);
  return found == at.single.end() ? 0 : found->second;
}

NodeId PobrunsilAdapter::entries_parent(const ContentHash& state) const {
  // Entries of the head state always hang under the root's entries node, even when the head also
  // has a node under the states.
  return state == head_ ? head_entries_node : state_dirs(state_node(state))->first;
}

NodeId PobrunsilAdapter::entry_node(const ContentHash& state, const EntryId& entry) const {
  const std::uint32_t slot = state_slot(state);
  // The lookup comes first because a second node for the same entry and state would give it two
  // ids.
  if (const NodeId made = made_entry(slot, entry); made != 0) return made;
  VaultNode made = made_node(entries_parent(state), VaultNodeKind::Entry, slot);
  made.entry = entry;
  made.named_by_id = true;
  const NodeId id = add_node(made);
  state_nodes_[slot].single.emplace(entry, id);
  return id;
}

NodeId PobrunsilAdapter::fact_node(const EntryId& entry, std::size_t index) const {
  const auto key = std::pair(entry, index);
  if (const auto found = fact_nodes_.find(key); found != fact_nodes_.end()) return found->second;
  // A fact hangs under its entry at the head, whichever state it is reached from, so each pair of
  // entry and index has one node.
  VaultNode made = made_node(entry_node(head_, entry), VaultNodeKind::Fact);
  made.entry = entry;
  made.fact_index = static_cast<std::uint32_t>(index);
  const NodeId id = add_node(made);
  fact_nodes_.emplace(key, id);
  return id;
}

std::optional<std::vector<NodeId>> PobrunsilAdapter::cached_children(NodeId id) const {
  const VaultNode* made = node(id);
  if (made == nullptr) return std::nullopt;
  // An empty list means the node was listed and has no children; none means it was not listed yet.
  if (const auto* children = listed(*made)) return *children;
  return std::nullopt;
}

std::vector<NodeId> PobrunsilAdapter::set_children(NodeId id, std::vector<NodeId> children) const {
  // An id that was never made gets its list handed back without being stored.
  if (id >= nodes_.size()) return children;
  if (nodes_[id].children_slot != 0) {
    child_lists_[nodes_[id].children_slot - 1] = children;
  } else {
    child_lists_.push_back(children);
    // Taken after the push, so slots count from 1 and 0 keeps meaning "not listed": the first list
    // gets slot 1 and is read back at place 0.
    nodes_[id].children_slot = static_cast<std::uint32_t>(child_lists_.size());
  }
  return children;
}

namespace {

// The label a node shows in its path.
std::string path_label(const PobrunsilAdapter& source, const VaultNode& made) {
  switch (made.kind) {
    case VaultNodeKind::Root: return "";
    case VaultNodeKind::States: return "states";
    case VaultNodeKind::Head: return "head";
    case VaultNodeKind::Entries: return "entries";
    case VaultNodeKind::Paths: return "paths";
    case VaultNodeKind::State: return short_hash(source.state_of(made));
    case VaultNodeKind::Dir: {
      // The node holds the whole directory path, of which only the last segment is shown:
      // "docs/img" gives "img", and a text without a slash is shown whole.
      const std::size_t slash = made.text.rfind('/');
      return std::string(slash == std::string_view::npos ? made.text : made.text.substr(slash + 1));
    }
    case VaultNodeKind::Entry: return made.named_by_id ? pobrunsil::entry_id_text(made.entry) : std::string(made.text);
    case VaultNodeKind::Fact: {
      const FactRecord* fact = source.fact_history()->fact(made.entry, made.fact_index);
      // A fact the history does not hold is labelled by its index.
      return fact != nullptr ? short_hash(fact->hash) : std::to_string(made.fact_index);
    }
  }
  return "";
}

}  // namespace

std::string pobrunsil_node_path(const PobrunsilAdapter& source, NodeId id) {
  if (source.node(id) == nullptr) return "/?";
  std::vector<std::string> labels;
  // Parents are always made before their children, so the walk ends at the root.
  for (NodeId at = id; at != 0; at = source.node(at)->parent)
    labels.push_back(path_label(source, *source.node(at)));
  std::string path;
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) path += "/" + *it;
  return path.empty() ? "/" : path;
}

}  // namespace nilvo
