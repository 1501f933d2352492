#include "nilvo-pobrunsil/src/adapter/adapter.hpp"

#include <algorithm>

namespace nilvo {

std::string short_hash(const ContentHash& hash) { return bropelik::hash_to_hex(hash).substr(0, 12); }

PobrunsilAdapter::PobrunsilAdapter(pobrunsil::Vault vault, DecodeOptions decoding)
    : vault_(std::move(vault)), decoding_(std::move(decoding)), head_(vault_.head) {
  nodes_.push_back(vault_node(std::nullopt, VaultNodeKind::Root));
  nodes_.push_back(vault_node(0, VaultNodeKind::States));
  nodes_.push_back(vault_node(0, VaultNodeKind::Head));
  nodes_.push_back(vault_node(0, VaultNodeKind::Entries, head_));
  nodes_.push_back(vault_node(0, VaultNodeKind::Paths, head_));
}

std::expected<std::shared_ptr<const PobrunsilAdapter>, PobrunsilError> open_pobrunsil_source(std::string_view dir,
                                                                                            DecodeOptions decoding) {
  // The head is the one the index was synchronised to: no second read of the pinax.
  auto vault = pobrunsil::open_vault(dir);
  if (!vault) return std::unexpected(PobrunsilError::vault(std::move(vault.error())));
  return std::make_shared<const PobrunsilAdapter>(std::move(*vault), std::move(decoding));
}

NodeId PobrunsilAdapter::add_node(VaultNode made) const {
  nodes_.push_back(std::move(made));
  return nodes_.size() - 1;
}

NodeId PobrunsilAdapter::state_node(const ContentHash& hash) const {
  if (const auto found = state_nodes_.find(hash); found != state_nodes_.end()) return found->second;
  const NodeId id = add_node(vault_node(states_node, VaultNodeKind::State, hash));
  state_nodes_.emplace(hash, id);
  return id;
}

std::optional<std::pair<NodeId, NodeId>> PobrunsilAdapter::state_dirs(NodeId state) const {
  const VaultNode* made = node(state);
  if (made == nullptr || made->kind != VaultNodeKind::State) return std::nullopt;
  if (made->children && made->children->size() >= 2) return std::pair((*made->children)[0], (*made->children)[1]);
  const ContentHash hash = made->state;
  const NodeId entries = add_node(vault_node(state, VaultNodeKind::Entries, hash));
  const NodeId paths = add_node(vault_node(state, VaultNodeKind::Paths, hash));
  nodes_[state].children = std::vector<NodeId>{entries, paths};
  return std::pair(entries, paths);
}

NodeId PobrunsilAdapter::entry_node(const ContentHash& state, const EntryId& entry) const {
  const auto key = std::pair(state, entry);
  if (const auto found = entry_nodes_.find(key); found != entry_nodes_.end()) return found->second;
  NodeId parent = head_entries_node;
  if (state != head_) parent = state_dirs(state_node(state))->first;
  const NodeId id = add_node(vault_node(parent, VaultNodeKind::Entry, state, pobrunsil::entry_id_text(entry), entry));
  entry_nodes_.emplace(key, id);
  return id;
}

NodeId PobrunsilAdapter::fact_node(const EntryId& entry, std::size_t index) const {
  const auto key = std::pair(entry, index);
  if (const auto found = fact_nodes_.find(key); found != fact_nodes_.end()) return found->second;
  const NodeId parent = entry_node(head_, entry);
  const NodeId id =
      add_node(vault_node(parent, VaultNodeKind::Fact, ContentHash{}, std::string(), entry, index));
  fact_nodes_.emplace(key, id);
  return id;
}

std::optional<std::vector<NodeId>> PobrunsilAdapter::cached_children(NodeId id) const {
  const VaultNode* made = node(id);
  if (made == nullptr) return std::nullopt;
  return made->children;
}

std::vector<NodeId> PobrunsilAdapter::set_children(NodeId id, std::vector<NodeId> children) const {
  if (id < nodes_.size()) nodes_[id].children = children;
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
    case VaultNodeKind::State: return short_hash(made.state);
    case VaultNodeKind::Dir: {
      const std::size_t slash = made.text.rfind('/');
      return slash == std::string::npos ? made.text : made.text.substr(slash + 1);
    }
    case VaultNodeKind::Entry: return made.text;
    case VaultNodeKind::Fact: {
      const FactRecord* fact = source.fact_history()->fact(made.entry, made.fact_index);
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
  for (std::optional<NodeId> at = id; at && *at != 0; at = source.node(*at)->parent)
    labels.push_back(path_label(source, *source.node(*at)));
  std::string path;
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) path += "/" + *it;
  return path.empty() ? "/" : path;
}

}  // namespace nilvo
