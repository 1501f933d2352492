#pragma once

// The node arena every log source keeps: 0 the root, then nodes appended as
// they are made, each with its parent (always a smaller id), its label and
// its kind. Entries are the source's own; branches (a group, a table) are
// labelled nodes of the source's own meaning; fields stand for one
// `LogValue` of an entry: an object's members are labelled fields, an
// array's items unlabelled ones, and a scalar has no children. A child list
// is made on first request and stored; ids never change. An id past the
// arena answers none or nothing. Paths read "/entry[n]/member/…" (an array
// item's segment is empty).

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-logs/src/values/values.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

enum class LogNodeKind : std::uint8_t { Root, Branch, Entry, Field };

struct LogNode {
  std::optional<NodeId> parent;
  std::optional<std::string> label;
  LogNodeKind kind = LogNodeKind::Root;
  std::size_t index = 0;            // Entry: the source's entry; Branch: the source's own index
  std::uint64_t ordinal = 0;        // Entry: its 1-based place under its parent
  const LogValue* value = nullptr;  // Field: owned by the source's entries or kept here
  std::optional<std::vector<NodeId>> children;
};

class LogFieldArena {
 public:
  LogFieldArena();

  NodeId push(LogNode node);
  NodeId push_field(NodeId parent, std::optional<std::string> label, const LogValue* value);
  // Keeps a value the source builds for a node (its address stays valid).
  const LogValue* keep(LogValue value);

  const LogNode* node(NodeId id) const noexcept { return id < nodes_.size() ? &nodes_[id] : nullptr; }
  std::size_t size() const noexcept { return nodes_.size(); }
  bool is(NodeId id, LogNodeKind kind) const noexcept { return id < nodes_.size() && nodes_[id].kind == kind; }

  // Entries under `parent`, ordinals from 1, indexes from `first_index` by
  // `index_step` (0: all one index, the ordinal telling them apart); stored
  // as its children.
  void push_entries(NodeId parent, std::size_t first_index, std::size_t count, std::size_t index_step = 1);
  // Stores a list made by the source (the root's, a branch's).
  void set_children(NodeId id, std::vector<NodeId> ids) {
    if (id < nodes_.size()) nodes_[id].children = std::move(ids);
  }
  // One field node per member of an object (or item of an array) under `parent`.
  void push_members(NodeId parent, const LogValue& value, std::vector<NodeId>& into);

  // A node's children, made on first request: fields by their value, other
  // nodes through `make` (called once; the ids it pushes are stored).
  using MakeChildren = std::function<void(NodeId node, std::vector<NodeId>& into)>;
  std::vector<NodeId> children(NodeId id, const MakeChildren& make);

  std::optional<std::string> name(NodeId id) const;
  std::optional<NodeId> parent(NodeId id) const;
  // A field's scalar; none for objects, arrays and other kinds.
  std::optional<Value> field_scalar(NodeId id) const;
  // The scalar of an object field's first member of this name.
  std::optional<Value> field_member(NodeId id, std::string_view name) const;
  // "/" for the root; "/?" for an id past the arena.
  std::string path(NodeId id) const;

 private:
  std::vector<LogNode> nodes_;
  std::deque<LogValue> kept_;
};

// Log entries order by the instant's seconds, then nanoseconds, then an id
// (none first, then byte order); a stable sort keeps the rest as fetched.
bool log_order_before(const Instant& a, const std::optional<std::string>& a_id, const Instant& b,
                      const std::optional<std::string>& b_id) noexcept;

}  // namespace nilvo
