#pragma once

// What the step code asks a source again and again within one run, kept in the
// run frame so that the source answers once: a parent's child list (for the
// position questions, which child a node is and which node stands next to it)
// and a node's outgoing and incoming references (for the hops from one node to
// its several targets and the labelling of their edges).
//
// Child lists live in the frame's child map, keyed by the source's serial and
// the node; references in the frame's two single-entry memo slots, slot a for
// links and slot b for backlinks, so only the node asked about last is kept.
// Lists are immutable once made and handed out shared; an empty answer is kept
// like any other.
//
// The scopes of "=>" and "<--" are kept the same way, one `ScopeMemo` per
// source serial and scope text in the frame's scope memos: the scope's nodes,
// fixed once made, and the indexes the two hops build over them, which only
// grow. No reference into a memo's table is held while a source answers. The
// frame is never held while a source answers: a source may itself ask for
// cached answers. Memos are keyed by the source's serial, never its address,
// so a source made where a dropped one stood never meets the dropped one's
// tables. Everything here lives on the thread that runs the query.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

// One node's children in the source's order, immutable once made. A long list
// builds a first-position index on its first position question, so repeated
// sibling and index answers over a wide parent stay O(1). The index is filled
// lazily through a const handle: lists live on the thread that runs the query.
class ChildList {
 public:
  // Lists at most this long are searched from the front instead of indexed.
  static constexpr std::size_t scan_limit = 16;

  explicit ChildList(std::vector<NodeId> ids);
  ~ChildList();
  ChildList(const ChildList&) = delete;
  ChildList& operator=(const ChildList&) = delete;

  std::span<const NodeId> ids() const noexcept { return ids_; }
  std::size_t size() const noexcept { return ids_.size(); }
  bool empty() const noexcept { return ids_.empty(); }
  NodeId operator[](std::size_t i) const noexcept { return ids_[i]; }

  // The 0-based position of the node's first occurrence; none when absent.
  std::optional<std::size_t> first_position(NodeId node) const;

 private:
  struct Index;
  std::vector<NodeId> ids_;
  mutable std::unique_ptr<Index> index_;
};

// The node's child list for this run: from the frame's cache, else asked of the
// source once and stored (the frame empties a full cache before the store).
ChildListHandle cached_children(const Adapter& source, NodeId node);

// The sibling `offset` places after (negative: before) the node's first
// position in its parent's cached list; none without a parent, when the node is
// not in that list, or past either end.
std::optional<NodeId> sibling_at_offset(const Adapter& source, NodeId node, std::int64_t offset);

// The source's `links` of the node, through the frame's memo slot a, keyed by
// the source's serial and the node. Never null; an empty answer is kept too.
EdgeListHandle references_memo(const Adapter& source, NodeId node);

// The source's `backlinks` of the node, through memo slot b, likewise.
EdgeListHandle referrers_memo(const Adapter& source, NodeId node);

// ---------------------------------------------------------------- scope memos

// One property's values over a scope: positions in the scope's node list under
// the index key of each value (`index_key_text`), and the positions whose value
// has no key, which every probe meets. Nodes without the property are absent.
struct ScopeValueIndex {
  std::unordered_map<std::string, std::vector<std::size_t>, KeyedTextHash, std::equal_to<>> by_key;
  std::vector<std::size_t> unkeyed;
  std::vector<std::optional<Value>> held;  // the value read at each position
};

// Which scope nodes refer to a node: the referring nodes under each target, in
// scope order.
struct ReferenceIndex {
  std::unordered_map<NodeId, std::vector<NodeId>, KeyedWordHash> referrers;
};

// A reference index is kept per key and label: the key names the property
// read, or stands for every field ("\0any") or for the names a source offers
// toward one container ("\0default:" and the parent's id).
struct ReferenceIndexKey {
  std::string key;
  std::optional<std::string> label;
  friend bool operator==(const ReferenceIndexKey&, const ReferenceIndexKey&) = default;
};
struct ReferenceIndexKeyHash {
  HashKeys keys = fresh_hash_keys();
  std::size_t operator()(const ReferenceIndexKey& key) const noexcept;
};

// The key of the any form, and of the none form for a node under `parent`
// (none: the node has no parent, written as the largest id).
std::string any_reference_key();
std::string default_reference_key(std::optional<NodeId> parent);

// The nodes of one scope and what the hops learnt about them. Shared by
// handle on the thread that runs the query; the tables fill lazily behind a
// const handle, each guarded by a flag (entering a busy table throws), so no
// lookup or store of a table ever runs inside another of the same table.
class ScopeMemo {
 public:
  explicit ScopeMemo(std::vector<NodeId> nodes);
  ~ScopeMemo();
  ScopeMemo(const ScopeMemo&) = delete;
  ScopeMemo& operator=(const ScopeMemo&) = delete;

  std::span<const NodeId> scope_nodes() const noexcept { return nodes_; }

  std::shared_ptr<const ScopeValueIndex> value_index(std::string_view property) const;
  void store_value_index(std::string property, std::shared_ptr<const ScopeValueIndex> index) const;

  std::shared_ptr<const ReferenceIndex> reference_index(const ReferenceIndexKey& key) const;
  void store_reference_index(ReferenceIndexKey key, std::shared_ptr<const ReferenceIndex> index) const;

  // "<--"'s verdict whether anything in the scope can point under `parent`,
  // per form (any property, or none named).
  std::optional<bool> reverse_answer(bool any_form, std::optional<NodeId> parent) const;
  void store_reverse_answer(bool any_form, std::optional<NodeId> parent, bool answer) const;

 private:
  struct Tables;
  std::vector<NodeId> nodes_;
  std::unique_ptr<Tables> tables_;
};

// The scope nodes whose `property` may equal the value: those under its index
// key, with the unkeyed ones, in scope order without repeats; every scope node
// when the value has no key. The property's index is built on first use, by
// reading the property of every scope node once. With `values`, a probe
// through the index also gives the value each answered node held, so the
// exact check need not read it again (left empty when every node is answered).
std::vector<NodeId> build_value_index(const Adapter& source, const ScopeMemo& memo, std::string_view property,
                                      const Value& value, std::vector<Value>* values = nullptr);

// Which names a reference index follows from each scope node: the property
// its key names, every `field_names` entry, or the `link_properties` toward
// the node asked about.
enum class ReferencePolicy : std::uint8_t { Named = 0, Any = 1, Declared = 2 };

// The scope nodes that refer to `node` under the index of (key, label), built
// on first use: every scope node is listed under what `resolve` answers for
// each name the policy tries with that label, once per target. The key is the
// property for `Named`, `any_reference_key()` for `Any` and the
// `default_reference_key` of the node's parent for `Declared` (one index per
// container, so the first node asked about stands for its siblings).
std::vector<NodeId> build_reference_index(const Adapter& source, const ScopeMemo& memo, ReferencePolicy policy,
                                          std::string_view key, std::optional<std::string_view> label, NodeId node);

}  // namespace nilvo
