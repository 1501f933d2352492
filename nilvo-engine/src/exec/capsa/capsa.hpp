#pragma once

// The capsa: one element of the pipeline context, and what it carries. A capsa
// stands at a node (its anchor) and holds a topic value, or none when it stands
// for the node itself; beside it go its registers, marks, captures, bound nodes,
// arrived edges and the node set its topic came from. The path walk, the stages
// and the evaluator all read and write capsae; this folder owns their shape,
// the node sets (samples with named parts, shared and never changed once made),
// the snapshot a stage reading its peers sees, the signature "repeat" compares,
// and the node ids and origin records a value is read back into.
// `Context`, the list of capsae a stage takes and gives, is the one meaning of
// "context" in the code: the per-thread run state is the run frame
// (run_frame.hpp), and src/exec/context holds the stages over a whole context.
// A group keeps members that are only a node and perhaps its value as those
// alone, its parts "0", "1", ... as their nodes; both are made in full only
// for a reader that needs them (`MemberList`, `PartList`).
// Invariants: nesting (part lists in part lists, groups in groups) is freed
// through a per-thread queue, never by recursion as deep as the nesting; a part
// list is shared by every copy and never changed; a snapshot's node index is
// built once, on its first lookup, and never re-entrantly.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-syntax/src/walk/walk.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// A named node, filed when a push stage meets a capsa without topic.
struct Mark {
  std::optional<std::string> name;  // unnamed marks count only by position
  NodeId node = 0;

  friend bool operator==(const Mark&, const Mark&) = default;
};

struct NodePart;

// The named parts of a node set. Shared by every copy of the node set that
// carries it; never changed once made. The parts a group lists, "0", "1", ...
// of one node each, may be held as the nodes alone: readers of a part by its
// position read the node, and the parts themselves are made on the first
// dereference.
class PartList {
 public:
  PartList() noexcept = default;
  PartList(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
  PartList(std::shared_ptr<const std::vector<NodePart>> parts) noexcept;  // NOLINT(google-explicit-constructor)
  PartList(const PartList&) noexcept = default;
  PartList(PartList&& other) noexcept;
  PartList& operator=(const PartList&) noexcept = default;
  PartList& operator=(PartList&& other) noexcept;
  ~PartList() = default;
  // Part i (from 0) named i in decimal, the node nodes[i] at `command`.
  static PartList of_nodes(std::vector<NodeId> nodes, std::uint32_t command);

  explicit operator bool() const noexcept { return static_cast<bool>(parts_); }
  const std::vector<NodePart>& operator*() const;
  const std::vector<NodePart>* operator->() const { return &**this; }
  long use_count() const noexcept { return parts_.use_count(); }
  // The list's identity; a list held as nodes may not be made yet.
  const std::vector<NodePart>* get() const noexcept { return parts_.get(); }
  void reset() noexcept;
  friend bool operator==(const PartList& a, const PartList& b) noexcept { return a.parts_ == b.parts_; }

  // Held as nodes: those nodes and their command; else empty.
  std::span<const NodeId> nodes() const noexcept;
  std::uint32_t command() const noexcept;

 private:
  struct ByNodes;
  std::shared_ptr<const std::vector<NodePart>> parts_;
  ByNodes* by_nodes_ = nullptr;  // owned through `parts_`
};

// The nodes a value was computed from: a bounded sample, and named parts (one per
// field of a record a stage built, one per member of an aggregate).
struct NodeSet {
  NodeSample sample;
  PartList parts;  // null reads as the empty list
};

struct NodePart {
  std::string name;
  NodeSet nodes;

  NodePart() = default;
  NodePart(std::string part_name, NodeSet part_nodes);
  NodePart(const NodePart&) = default;
  NodePart(NodePart&&) noexcept = default;
  NodePart& operator=(const NodePart&) = default;
  NodePart& operator=(NodePart&&) noexcept = default;
  // Part lists nest as deep as records and aggregates do: the last owner hands
  // the inner list to a per-thread queue instead of freeing it recursively.
  ~NodePart();
};

// One value filed on a capsa or a path. Also the capture of a sub-query step of a
// path: the nodes it reached, its name, its value, where it ran and the stage.
struct Register {
  NodeSet nodes;
  std::optional<std::string> name;  // absent for an unnamed push
  Value value;
  NodeId anchor = 0;          // the node the push stood at
  std::uint32_t command = 0;  // the stage ordinal when it was filed
};

// A labelled hop: the label names the kind of link, `from` and `to` the nodes in
// the direction the relation points.
struct PathEdge {
  std::string label;
  NodeId from = 0;
  NodeId to = 0;

  friend bool operator==(const PathEdge&, const PathEdge&) = default;
};

struct Capsa;

// The members a capsa carries (a group's). They are capsae of their own, or,
// for members that are only a node and perhaps its value (a walk's ends),
// kept as those alone: a group of a million rows holds their ids, not a
// million capsae. Such members are made capsae the first time a reader asks
// for them (`capsae`, `take`); readers that need no capsa ask for the parts.
class MemberList {
 public:
  MemberList() noexcept;
  MemberList(std::vector<Capsa> capsae);  // NOLINT(google-explicit-constructor): a context is a member list
  MemberList(const MemberList& other);
  MemberList(MemberList&&) noexcept;
  MemberList& operator=(const MemberList& other);
  MemberList& operator=(MemberList&&) noexcept;
  ~MemberList();

  // Members that are a node each, with its value when `topics` is not empty
  // (then one per node, and each member's nodes are its node at `command`).
  static MemberList of_nodes(std::vector<NodeId> nodes, std::vector<Value> topics, std::uint32_t command);

  bool empty() const noexcept;
  std::size_t size() const noexcept;
  // The members as capsae, made on the first call.
  std::span<const Capsa> capsae() const;
  // The same, moved out; the list is left empty.
  std::vector<Capsa> take();
  // `each(member)` for each member in order, made one at a time; the list is
  // left empty.
  void drain(const std::function<void(Capsa)>& each);
  void push_back(Capsa member);
  void clear() noexcept;

  // Members not made capsae yet: their nodes, their values (empty when they
  // hold none) and the command their node sets name. All empty once made.
  std::span<const NodeId> nodes() const noexcept;
  std::span<const Value> topics() const noexcept;
  std::uint32_t command() const noexcept;
  // The members' anchors in order, made or not.
  std::vector<NodeId> anchors() const;
  // `visit(i, member)` for each member in order, as the capsa it stands for,
  // without making the list's capsae: a held member is lent through one
  // probe, valid for that call only.
  template <class Visit>
  void visit(Visit&& visit) const;

 private:
  struct Store;
  std::unique_ptr<Store> store_;
};

struct Capsa {
  std::vector<Register> registers = {};  // oldest first
  NodeSet nodes = {};                    // where the topic came from; empty for a node capsa
  MemberList piped = {};                 // members carried inside this one (a group's)
  std::vector<std::string> captures = {};  // groups of the last match, "$1" first
  std::vector<std::pair<std::string, std::string>> named_captures = {};
  std::vector<Mark> marks = {};          // oldest first
  std::vector<BoundNode> bound = {};     // "$$N" reads entry N-1
  std::vector<PathEdge> edges = {};      // the edges the node was reached by, in order
  std::optional<Value> topic;            // absent: the capsa stands for its node
  NodeId anchor = 0;                     // the node the capsa stands at, also when it holds a value

  Capsa() = default;
  Capsa(const Capsa&) = default;
  Capsa(Capsa&&) noexcept = default;
  Capsa& operator=(const Capsa&) = default;
  Capsa& operator=(Capsa&&) noexcept = default;
  // Groups nest capsae in capsae: members are freed through a per-thread queue,
  // never by recursion as deep as the nesting.
  ~Capsa();
};

using Context = std::vector<Capsa>;

// A capsa at the anchor, holding the topic when one is given, with every list
// empty and an empty node set.
Capsa new_capsa(NodeId anchor, std::optional<Value> topic);
// The capsa a walk makes for one of its ends: a node capsa, or the projected
// value with that node alone at `command` as its nodes.
Capsa end_capsa(NodeId node, std::optional<Value> topic, std::uint32_t command);

// The topics of a context in order, Null for a capsa without one; everything
// else the capsae hold is released as each is read.
std::vector<Value> result_topics(Context context);

// `sample` with every capsa's nodes merged in, in context order: a node
// capsa's anchor at the running stage, a value capsa's own sample.
NodeSample merge_context_sample(NodeSample sample, const Context& context);

// ---------------------------------------------------------------- node sets

// The small constructors and lookups of node sets that every stage body uses,
// and the node lookups beside them. Sampling itself is `NodeSample::note` and
// `NodeSample::merge` of the run frame.

// One reference (node, command), further 0, no parts.
NodeSet node_set_of_node(NodeId node, std::uint32_t command);
NodeSample node_sample_of_node(NodeId node, std::uint32_t command);
// The sample kept as it is, with no parts.
NodeSet node_set_of_sample(NodeSample sample);
// The references and count of `set`; its parts are not carried.
NodeSet copy_node_list(const NodeSet& set);
// The parts' samples merged in order (their own parts are not visited); the
// result carries the parts, shared from then on.
NodeSet node_set_from_parts(std::vector<NodePart> parts);
// Set i (from 0) as the part named first + i in decimal.
std::vector<NodePart> parts_by_position(std::vector<NodeSet> sets, std::uint64_t first);
// Parts named "0", "1", ... after the position of each set.
NodeSet node_set_of_positions(std::vector<NodeSet> sets);
// The same of one node each at `command` (node_set_of_node), held as the nodes.
NodeSet node_set_of_node_positions(std::vector<NodeId> nodes, std::uint32_t command);

template <class Visit>
void MemberList::visit(Visit&& visit) const {
  const std::span<const NodeId> held = nodes();
  if (held.empty()) {
    const std::span<const Capsa> made = capsae();
    for (std::size_t i = 0; i < made.size(); ++i) visit(i, made[i]);
    return;
  }
  // The probe is what `capsae` would make of member i (`end_capsa`).
  const std::span<const Value> values = topics();
  Capsa probe;
  for (std::size_t i = 0; i < held.size(); ++i) {
    probe.anchor = held[i];
    if (!values.empty()) {
      probe.topic = values[i];
      probe.nodes = node_set_of_node(held[i], command());
    }
    visit(i, std::as_const(probe));
  }
}

// The first part with that name (byte for byte): its references, its parts
// shared. Without one, the set's own references with no parts.
NodeSet part_named(const NodeSet& set, std::string_view name);
NodeSet part_at_position(const NodeSet& set, std::uint64_t position);
// `part_at_position` at first, first + 1, ... for `count` positions, in one
// pass over the parts.
std::vector<NodeSet> parts_at_positions(const NodeSet& set, std::uint64_t first, std::size_t count);

// Mode 0 keeps every node; mode 1 those of the least rank; any other mode
// those of the greatest. Order is kept.
std::vector<NodeId> resolution_candidates(const std::vector<std::pair<NodeId, std::uint64_t>>& candidates,
                                          std::uint8_t mode);

// How many other children the node's parent has; none without a parent.
std::optional<std::uint64_t> sibling_count(const Adapter& source, NodeId node);

// The pattern compiled as a glob; a pattern that does not compile matches nothing.
bool glob_matches(std::string_view name, std::string_view pattern);

// ---------------------------------------------------------------- the snapshot

// The copy of the incoming context that a stage reading other capsae sees
// ("@*", peer registers), with an index from anchor to positions built on the
// first lookup.

struct SnapshotIndex;  // anchor -> 0-based positions, in context order

struct ContextSnapshot {
  Context capsae;

  ContextSnapshot();
  explicit ContextSnapshot(Context copied);
  ContextSnapshot(ContextSnapshot&&) noexcept;
  ContextSnapshot& operator=(ContextSnapshot&&) noexcept;
  ContextSnapshot(const ContextSnapshot&) = delete;
  ContextSnapshot& operator=(const ContextSnapshot&) = delete;
  ~ContextSnapshot();

  // Lookup state: the index once built, and whether a build is under way.
  mutable std::unique_ptr<SnapshotIndex> index;
  mutable bool building = false;
};

// A deep copy of the context (part lists stay shared).
ContextSnapshot take_context_snapshot(const Context& context);

// The 0-based positions of the capsae standing at the node, in order; empty
// when none does. The first call builds the index.
std::span<const std::size_t> capsae_at_node(const ContextSnapshot& snapshot, NodeId node);

// ---------------------------------------------------------------- the signature

// What a round of "repeat" compares to see whether the context still changes:
// per capsa its topic, its node and the latest value of each named register.

struct SignatureEntry {
  std::optional<Value> topic;
  NodeId node = 0;
  Fields named_registers;  // first-filed order, latest value of each name
};

using ContextSignature = std::vector<SignatureEntry>;

ContextSignature context_signature(const Context& context);

// Same length; per entry the same node, both topics absent or equal values,
// and the same names in the same order with equal values.
bool signatures_equal(const ContextSignature& a, const ContextSignature& b);

// ---------------------------------------------------------------- values and nodes

// Node ids read back from values, and the records through which a value
// reports where it came from.

// Appends the ids a value names, in document order: an Integer is an id (its
// 64 bits, so a negative one gives its two's-complement pattern; callers keep
// only ids the source's `is_attached` accepts), a Record is replaced by its
// first field named "id", a List gives its elements' ids in order, anything
// else gives nothing. Deep values are walked without recursion.
void node_ids_of_value(const Value& value, std::vector<NodeId>& out);

// The ids without repeats, each at its first occurrence, order kept.
std::vector<NodeId> distinct_nodes(std::vector<NodeId> ids);

// "source", "path", "instant", "instant-from" ("node", "source", "access"; else
// Null) and "dpid", each Null when the record lacks it.
Value make_source_record(const OriginRecord& record);

// "id" (the node's 64 bits read as signed) and "command".
Value make_step_record(NodeId node, std::uint32_t command);

// One source record per origin record, in order.
Value collect_source_records(std::span<const OriginRecord> records);

}  // namespace nilvo
