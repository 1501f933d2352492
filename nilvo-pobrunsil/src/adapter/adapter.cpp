/*
 * Presents a chain of states, with their entries and facts, as a tree whose nodes are largely made
 * on demand. The methods are const and yet add nodes, so ids depend on the order of calls, and
 * child lists are stored so that a repeated call gives the same ids. Age is measured by position
 * in the state chain: larger positions are older, and a fact is visible in a state when its
 * position is at least the state's. Links, backlinks and resolve are worked out from the same
 * chain and fact history.
 */
#include "nilvo-pobrunsil/src/adapter/adapter.hpp"

#include "pobrunsil/src/lookup/lookup.hpp"

#include <algorithm>

namespace nilvo {

// An entry is visible from its oldest fact onwards. If that fact is at position 3, the entry is
// visible at positions 0 to 3 but not at 4. An entry without facts is visible nowhere.
bool PobrunsilAdapter::visible_at(const EntryId& entry, std::size_t position) const {
  const auto* list = fact_history()->facts_of(entry);
  // Oldest first: the first record has the largest position.
  return list != nullptr && !list->empty() && list->front().position >= position;
}

// The fast path at the end may run only while the state has neither a run nor singly made entry
// nodes, such as those children_named asks for; otherwise an entry would get a second node. A
// state outside the chain gives an empty list.
std::vector<NodeId> PobrunsilAdapter::list_entries(const ContentHash& state) const {
  const auto position = position_of(state);
  if (!position) return {};
  const auto history = fact_history();
  std::vector<NodeId> children;
  const std::uint32_t slot = state_slot(state);
  if (state_nodes_[slot].run_count != 0 || !state_nodes_[slot].single.empty()) {
    for (const auto& [entry, oldest] : history->entries_by_id)
      if (oldest >= *position) children.push_back(entry_node(state, entry));
    return children;
  }
  // No entry of this state has a node yet: they take the next ids in entry order, the
  // same ids one entry_node call each would give, without a lookup or a copy of the name.
  const NodeId parent = entries_parent(state);
  std::size_t count = 0;
  for (const auto& pair : history->entries_by_id) count += pair.second >= *position ? 1 : 0;
  if (count == 0) return children;
  children.reserve(count);
  // Read after entries_parent, which may itself add a node, and before the loop, which adds only
  // entries. The run then has no gaps: with first 40 and count 3 it covers ids 40, 41 and 42.
  const NodeId first = nodes_.size();
  for (const auto& [entry, oldest] : history->entries_by_id) {
    if (oldest < *position) continue;
    VaultNode made = made_node(parent, VaultNodeKind::Entry, slot);
    made.entry = entry;
    // Makes name build the text from the entry id, as no text is stored in the node here.
    made.named_by_id = true;
    children.push_back(add_node(made));
  }
  // Set once all the nodes exist. The nonzero count sends a later call into the entry_node branch
  // above.
  state_nodes_[slot].run_first = first;
  state_nodes_[slot].run_count = count;
  return children;
}

// The id must belong to an existing node, which children has checked. The index handed to
// fact_node is the fact's place in the entry's whole history, not among the visible facts, so the
// same fact is asked for in the same way whichever state lists it, and from links too.
std::vector<NodeId> PobrunsilAdapter::list_facts(NodeId id) const {
  // A copy, because fact_node can add nodes while the entry is still needed, and a pointer into
  // the node storage might not survive that.
  const VaultNode made = *node(id);
  const auto position = position_of(state_of(made));
  if (!position) return {};
  const auto history = fact_history();
  const auto* list = history->facts_of(made.entry);
  if (list == nullptr) return {};
  std::vector<NodeId> children;
  for (std::size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].position >= *position) children.push_back(fact_node(made.entry, i));
  return children;
}

std::vector<NodeId> PobrunsilAdapter::children(NodeId id) const {
  const VaultNode* made = node(id);
  if (made == nullptr) return {};
  switch (made->kind) {
    case VaultNodeKind::Root: return {states_node, head_node, head_entries_node, head_paths_node};
    case VaultNodeKind::Fact: return {};
    case VaultNodeKind::State: {
      const auto dirs = state_dirs(id);
      return {dirs->first, dirs->second};
    }
    case VaultNodeKind::Paths:
    case VaultNodeKind::Dir: return path_children(id);
    default: break;
  }
  // The Head case below calls add_node directly, so without the stored list each call would add
  // two more nodes.
  if (const auto* children = listed(*made)) return *children;
  const VaultNodeKind kind = made->kind;
  const ContentHash state = state_of(*made);
  std::vector<NodeId> list;
  switch (kind) {
    case VaultNodeKind::States:
      for (const pobrunsil::ChainEntry& entry : state_chain()->states) list.push_back(state_node(entry.hash));
      break;
    case VaultNodeKind::Head:
      list.push_back(add_node(made_node(head_node, VaultNodeKind::Entries, state_slot(head_))));
      list.push_back(add_node(made_node(head_node, VaultNodeKind::Paths, state_slot(head_))));
      break;
    case VaultNodeKind::Entries: list = list_entries(state); break;
    case VaultNodeKind::Entry: list = list_facts(id); break;
    default: break;
  }
  return set_children(id, std::move(list));
}

// States and Entries are looked up directly, so asking for one child does not make nodes for the
// whole list. Other kinds compare the name of each child and can return several nodes that share
// it.
std::vector<NodeId> PobrunsilAdapter::children_named(NodeId id, std::string_view wanted) const {
  const VaultNode* made = node(id);
  if (made == nullptr) return {};
  if (made->kind == VaultNodeKind::States) {
    // Against the head this source stands at, never the pinax as it is now.
    auto hash = pobrunsil::resolve_state_ref_at(vault_.store, head_, wanted);
    if (!hash) return {};
    return {state_node(*hash)};
  }
  if (made->kind == VaultNodeKind::Entries) {
    const ContentHash state = state_of(*made);
    auto entry = pobrunsil::parse_entry_id(wanted);
    if (!entry) return {};
    bool exists = false;
    if (state == head_ && index_at_head()) {
      exists = pobrunsil::resolve_target(vault_, wanted).has_value();
    } else if (const auto position = position_of(state)) {
      exists = visible_at(*entry, *position);
    }
    // Tested before entry_node, so a well-formed id that the state does not have adds no node.
    if (!exists) return {};
    return {entry_node(state, *entry)};
  }
  std::vector<NodeId> found;
  for (NodeId child : children(id))
    if (name(child) == wanted) found.push_back(child);
  return found;
}

std::optional<std::string> PobrunsilAdapter::name(NodeId id) const {
  const VaultNode* made = node(id);
  if (made == nullptr) return std::nullopt;
  switch (made->kind) {
    case VaultNodeKind::Root: return std::nullopt;
    case VaultNodeKind::States: return "states";
    case VaultNodeKind::Head: return "head";
    case VaultNodeKind::Entries: return "entries";
    case VaultNodeKind::Paths: return "paths";
    case VaultNodeKind::State: return bropelik::hash_to_hex(state_of(*made));
    case VaultNodeKind::Dir: {
      // The text holds the path, and the name is its last part: "a/b/c" gives "c", and "a" without
      // a slash stays "a".
      const std::size_t slash = made->text.rfind('/');
      return std::string(slash == std::string_view::npos ? made->text : made->text.substr(slash + 1));
    }
    case VaultNodeKind::Entry: return made->named_by_id ? pobrunsil::entry_id_text(made->entry) : std::string(made->text);
    case VaultNodeKind::Fact: {
      const EntryId entry = made->entry;
      const std::size_t index = made->fact_index;
      const FactRecord* fact = fact_history()->fact(entry, index);
      return fact != nullptr ? bropelik::hash_to_hex(fact->hash) : std::to_string(index);
    }
  }
  return std::nullopt;
}

std::optional<NodeId> PobrunsilAdapter::parent(NodeId id) const {
  const VaultNode* made = node(id);
  if (made == nullptr || made->kind == VaultNodeKind::Root) return std::nullopt;
  return made->parent;
}

std::vector<std::string> PobrunsilAdapter::traits(NodeId id) const {
  const VaultNode* made = node(id);
  if (made == nullptr) return {};
  switch (made->kind) {
    case VaultNodeKind::Head: return {"state", "head"};
    case VaultNodeKind::State: {
      const ContentHash hash = state_of(*made);
      std::vector<std::string> words{"state"};
      if (hash == head_) words.emplace_back("head");
      // The first state of the chain has no previous one. In a chain of one state, that state
      // carries all three words.
      if (const auto record = state_record(hash); record && !record->previous) words.emplace_back("genesis");
      return words;
    }
    case VaultNodeKind::Dir: return {"dir"};
    case VaultNodeKind::Entry: {
      const ContentHash state = state_of(*made);
      const EntryId entry = made->entry;
      std::vector<std::string> words{"entry"};
      if (entry_paths(state, entry).empty()) words.emplace_back("orphan");
      const auto history = fact_history();
      // An entry counts as changed only in a state that itself added a fact for it, not in later
      // states that still show the fact.
      if (const auto added = history->added_by_state.find(state); added != history->added_by_state.end() &&
          std::any_of(added->second.begin(), added->second.end(), [&](const auto& pair) { return pair.first == entry; }))
        words.emplace_back("changed");
      return words;
    }
    case VaultNodeKind::Fact: return {"fact"};
    default: return {};
  }
}

bool PobrunsilAdapter::walks_for_references() const { return false; }
bool PobrunsilAdapter::defines_references() const { return true; }

// Turns the fact's position into the state that added it. A position past the end of the chain
// gives no state.
std::optional<NodeId> PobrunsilAdapter::fact_state(const VaultNode& fact) const {
  const FactRecord* record = fact_history()->fact(fact.entry, fact.fact_index);
  if (record == nullptr) return std::nullopt;
  const auto chain = state_chain();
  if (record->position >= chain->states.size()) return std::nullopt;
  return state_node(chain->states[record->position].hash);
}

std::vector<Link> PobrunsilAdapter::links(NodeId id) const {
  const VaultNode* made = node(id);
  if (made == nullptr) return {};
  std::vector<Link> out;
  if (made->kind == VaultNodeKind::Head || made->kind == VaultNodeKind::State) {
    const ContentHash hash = state_hash(*made);
    const auto record = state_record(hash);
    if (!record) return {};
    if (record->previous) out.push_back({"previous", state_node(*record->previous)});
    // The fact history is asked for only when the state's record says it added facts.
    if (!record->added_facts.empty()) {
      const auto history = fact_history();
      if (const auto added = history->added_by_state.find(hash); added != history->added_by_state.end())
        for (const auto& [entry, index] : added->second) out.push_back({"added", fact_node(entry, index)});
    }
    return out;
  }
  if (made->kind == VaultNodeKind::Fact) {
    // Copied because fact_state can add a state node before the entry is read below.
    const VaultNode fact = *made;
    if (const auto state = fact_state(fact)) out.push_back({"state", *state});
    // Leads to the entry under the head, even when the fact was added by a much older state.
    out.push_back({"entry", entry_node(head_, fact.entry)});
  }
  return out;
}

std::vector<Link> PobrunsilAdapter::backlinks(NodeId id) const {
  const VaultNode* made = node(id);
  if (made == nullptr || (made->kind != VaultNodeKind::Head && made->kind != VaultNodeKind::State)) return {};
  const ContentHash hash = state_hash(*made);
  const auto chain = state_chain();
  const auto position = chain->position(hash);
  // The newer neighbour is one position lower, so position 2 is linked from position 1. Position 0
  // has none, and the test also keeps the unsigned subtraction from wrapping.
  if (!position || *position == 0) return {};
  return {{"previous", state_node(chain->states[*position - 1].hash)}};
}

// Follows the single-valued links to the same targets as links does. The "added" links can be many
// and are given by links alone.
std::optional<NodeId> PobrunsilAdapter::resolve(NodeId id, std::string_view property,
                                                std::optional<std::string_view>) const {
  const VaultNode* made = node(id);
  if (made == nullptr) return std::nullopt;
  if ((made->kind == VaultNodeKind::Head || made->kind == VaultNodeKind::State) && property == "previous") {
    const auto record = state_record(state_hash(*made));
    if (!record || !record->previous) return std::nullopt;
    return state_node(*record->previous);
  }
  if (made->kind == VaultNodeKind::Fact) {
    const VaultNode fact = *made;
    if (property == "state") return fact_state(fact);
    if (property == "entry") return entry_node(head_, fact.entry);
  }
  return std::nullopt;
}

// One more than the number of states, but at least 32: 10 states give 32 and 100 give 101.
std::uint32_t PobrunsilAdapter::quantifier_hint() const {
  const std::size_t n = state_chain()->states.size();
  return static_cast<std::uint32_t>(std::max<std::size_t>(32, n + 1));
}

}  // namespace nilvo
