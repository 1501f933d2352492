#pragma once

// The adapter folder: the one interface through which the engine sees a data
// source, and what every source and the engine share around it. A source
// implements `children`, `name` and `parent`, and then only what it can answer
// better than the defaults; an empty answer (none, an empty list, false) means
// that the source offers nothing there and the engine takes its general route.
// Sources never fail here: a failure is reported with `record_source_error` and
// the operation answers empty. Around the interface: the layout of the bits a
// node id packs, the one list of the operations a holder of sources answers
// (`NILVO_ADAPTER_OPERATIONS`), the wrappers that hold a source and forward
// every operation unchanged, the source seen as the reader of literals, the answers read off any
// source's nodes (slash paths, trait filters, the capped count walk), and the
// answers that do not depend on a document's content (bounds-checked parents,
// attribute-name lists, kind words and the catalogue of shared source types).
// Invariants: a node id keeps denoting the same node for the life of its source,
// an id a source never issued gives the empty answer and never a read outside
// the source's tables, and the wrappers add nothing to what they forward.

#include "nilvo-base/src/quantity/quantity.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class Value;
struct Field;
struct OriginRecord;
struct OriginList;
struct ExternalReference;
struct StepEstimate;

// A scalar a source answers where it keeps it, so a reader of many nodes
// makes no Value of each: the Value it stands for is the matching Null,
// Boolean, Integer, Float or Text. `none` says nothing: the caller asks the
// Value-answering operation instead. A text is valid while the source lives.
struct ScalarView {
  enum class Kind : std::uint8_t { none, null, boolean, integer, real, text };
  Kind kind = Kind::none;
  bool flag = false;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

// A node of one source, opaque to everything but the source that issued it; it keeps
// denoting the same node for the life of the source. Sources pack structure into it
// (the mount byte, the graft flag, table numbers, the dataset flag); the constants
// below give the layout and how the ranges are kept apart.
using NodeId = std::uint64_t;

// ---------------------------------------------------------------- the id layout

// How the layers that pack structure into a NodeId share its 64 bits. Each layer
// checks the ids its inner source hands back against its own reserved bits and drops
// one that uses them, so that an id never reaches a node of another layer.

// The mount tree keeps the mount index plus one in the top byte (1-254); 0 is the
// tree's own level, where only id 0 is a node, and 255 is never issued.
inline constexpr unsigned mount_byte_shift = 56;
// The bits left to each mounted source. All of them set is the mount-root alias, so a
// source may issue that id for its root only.
inline constexpr NodeId mount_inner_mask = (NodeId{1} << mount_byte_shift) - 1;
inline constexpr NodeId mount_root_alias = mount_inner_mask;

// A composing source marks grafted nodes with bit 55; its container ids keep bits
// 55-63 clear, so a composed source still fits under a mount.
inline constexpr NodeId graft_flag = NodeId{1} << 55;

// The relational sources keep their table number from bit 44 up. Mounted, a table
// number must stay below the mount byte; composed, below the graft flag as well.
inline constexpr unsigned table_number_shift = 44;
inline constexpr std::uint64_t max_mounted_table_number = 4095;   // bits 44-55
inline constexpr std::uint64_t max_composed_table_number = 2047;  // bits 44-54

// A data arbor marks its nodes with bit 63. It lives only inside a macro run and is
// never mounted, so the overlap with the mount byte never meets.
inline constexpr NodeId dataset_flag = NodeId{1} << 63;

static_assert(((max_mounted_table_number << table_number_shift) >> mount_byte_shift) == 0);
static_assert(((max_composed_table_number << table_number_shift) & ~(graft_flag - 1)) == 0);

// ---------------------------------------------------------------- what a step hands a source

// An outgoing or incoming reference: the label names the kind of reference (a
// relationship type, a key column, a property name), `node` is the other end.
struct Link {
  std::string label;
  NodeId node = 0;

  friend bool operator==(const Link&, const Link&) = default;
};

// A location from which the source's nodes are addressed, with the node standing for it.
struct AnchorLocation {
  std::string location;  // an absolute path, a directory path ending in "/", a URL
  NodeId node = 0;

  friend bool operator==(const AnchorLocation&, const AnchorLocation&) = default;
};

// A node found below a context node, `depth` levels down (1 for a child).
struct DepthPair {
  NodeId node = 0;
  std::uint64_t depth = 0;

  friend bool operator==(const DepthPair&, const DepthPair&) = default;
};

// A child, the id past its subtree's range of ids and its place among its
// parent's children, from 0 (`child_toward`).
struct ChildRange {
  NodeId child = 0;
  NodeId end = 0;
  std::uint64_t place = 0;

  friend bool operator==(const ChildRange&, const ChildRange&) = default;
};

// Which references `prefetch` announces.
enum class LinkDirection : std::uint8_t { outgoing = 0, incoming = 1 };

// One predicate of a step as handed to a source. Separate from the syntax tree's
// predicate: sources see only the comparison kind, the property and the literal.
enum class StepPredicateKind : std::uint8_t {
  property_equals = 0,  // the named property equals the value
  other = 1,            // anything else; no default applies it
};

struct StepPredicate {
  StepPredicateKind kind = StepPredicateKind::other;
  std::string property;
  const Value* value = nullptr;  // the literal, owned by the engine; set in every step it builds
};

// A step's first predicate when it compares a bare property with a literal
// ("::price > 10"), for a source whose properties are texts: it holds for a node
// whose property reads as a text `TextComparison::of(op, *literal)` holds for
// (nilvo-engine/src/exec/compare), exactly as the engine would test it.
struct StepComparison {
  std::string property;
  std::uint8_t op = 0;             // the query's CompareOp
  const Value* literal = nullptr;  // owned by the engine
};

// The step the engine asks a source to answer, price or count. The engine owns it.
struct ChildStep {
  std::optional<std::string> name;  // present only when the name test is a literal
  bool descendant = false;          // the whole subtree, not only the children
  std::vector<StepPredicate> predicates;
  std::optional<std::uint64_t> node_cap = std::nullopt;  // pricing may stop counting past this many nodes
  std::optional<std::uint64_t> byte_cap = std::nullopt;  // likewise for bytes read
  std::vector<std::string> traits = {};                  // the step's trait tests
  std::optional<StepComparison> comparison = std::nullopt;  // only in a fast-path request
};

// A whole step answered at once: the hits, and one flag per predicate of the step, in
// its order, true where every hit already satisfies that predicate; `compared`: every
// hit satisfies the request's `comparison` (the step's first predicate).
struct StepAnswer {
  std::vector<DepthPair> hits;
  std::vector<bool> applied;
  bool compared = false;
};

// ---------------------------------------------------------------- the interface

// The 48 operations, in their fixed order. Every operation is const: a source that
// fills caches lazily keeps them in mutable members, single-threaded.
class Adapter {
 public:
  virtual ~Adapter();

  // A number that tells this source object apart from every other one made in the
  // process, copies included; per-run caches key on it together with node ids.
  std::uint64_t source_serial() const noexcept { return serial_; }

  // 1. The root node; node 0 by default.
  virtual NodeId root() const;
  // 2. The node's children in the source's order.
  virtual std::vector<NodeId> children(NodeId node) const = 0;
  // 3. The node's label; none for unlabelled nodes.
  virtual std::optional<std::string> name(NodeId node) const = 0;
  // 4. The parent; none for the root and for ids the source never issued.
  virtual std::optional<NodeId> parent(NodeId node) const = 0;
  // 5. The node's kind words.
  virtual std::vector<std::string> traits(NodeId node) const;
  // 6. One named property.
  virtual std::optional<Value> property(NodeId node, std::string_view name) const;
  // 7. All scalar properties in the source's order.
  virtual std::vector<Field> properties(NodeId node) const;
  // 8. Whether a walk of the whole arbor is allowed (value matching and reverse
  // resolution without a scope need it).
  virtual bool walks_for_references() const;
  // 9. Whether `from` can refer to `to`; none when the source cannot tell.
  virtual std::optional<bool> may_link(NodeId from, NodeId to) const;
  // 10. The properties of `from` that may lead to `to`: every one that leads to any sibling of `to` (memo.cpp).
  virtual std::vector<std::string> link_properties(NodeId from, NodeId to) const;
  // 10a. Whether the two answers above depend on `to` (its container) at all:
  // when they do not, one index of the references serves every node a reverse
  // hop asks about. True for a source whose answers name the target's container.
  virtual bool links_depend_on_target() const;
  // 11. Asked when a reference step names no label: whether the property holds
  // references without declaring their target, so the step must name one.
  virtual bool needs_reference_label(NodeId node, std::string_view property) const;
  // 12. The label to use when a reference step from this node names none.
  virtual std::optional<std::string> reference_label(NodeId node) const;
  // 13. The locations the source's nodes are addressed from.
  virtual std::vector<AnchorLocation> path_anchors() const;
  // 14. The distinct field names of the node's record view.
  virtual std::vector<std::string> field_names(NodeId node) const;
  // 15. Whether the source declares references at all.
  virtual bool defines_references() const;
  // 16. Scoped value match: the nodes under the scope (a path from "/") whose property
  // equals the value.
  virtual std::optional<std::vector<NodeId>> lookup_by_value(std::string_view scope_path, std::string_view property,
                                                             const Value& value) const;
  // 17. Scoped reverse resolution '<--(/scope/*::y)': the nodes under the scope (a path
  // from "/") whose property, followed with the label, refers to the node. ('=>' asks 16.)
  virtual std::optional<std::vector<NodeId>> match_by_value(std::string_view scope_path, std::string_view property,
                                                            std::optional<std::string_view> label,
                                                            NodeId node) const;
  // 18. Nodes a walk from the root does not reach but a whole-arbor walk must visit.
  virtual std::vector<NodeId> non_tree_nodes() const;
  // 19. The node whose children stand for this node's children; applied before every
  // child step.
  virtual NodeId child_host(NodeId node) const;
  // 20. The children whose label equals the name, in order.
  virtual std::vector<NodeId> children_named(NodeId node, std::string_view name) const;
  // 21. Whether the node's label equals the text.
  virtual bool name_is(NodeId node, std::string_view text) const;
  // 22. Whether the word is one of the node's traits.
  virtual bool has_trait(NodeId node, std::string_view word) const;
  // 23. The value the node stands for in comparisons and output.
  virtual std::optional<Value> default_value(NodeId node) const;
  // 24. A built-in attribute of the node.
  virtual std::optional<Value> metadata(NodeId node, std::string_view name) const;
  // 25. The names `metadata` answers for the node; a list the source keeps, not built
  // per call.
  virtual std::span<const std::string_view> metadata_names(NodeId node) const;
  // 26. Outgoing references.
  virtual std::vector<Link> links(NodeId node) const;
  // 27. Incoming references.
  virtual std::vector<Link> backlinks(NodeId node) const;
  // 28. Follows the reference in the property to a node of this source; the label is
  // the one written in the step ("*" admits any).
  virtual std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                        std::optional<std::string_view> label) const;
  // 29. A reference in the property that leaves the source.
  virtual std::optional<ExternalReference> external_reference(NodeId node, std::string_view property,
                                                              std::optional<std::string_view> label) const;
  // 30. A fragment identifier to a node; tree sources ignore the base.
  virtual std::optional<NodeId> resolve_fragment(NodeId base, std::string_view fragment) const;
  // 31. The name of the property that carries the node's reference.
  virtual std::optional<std::string> reference_property(NodeId node) const;
  // 32. The label that travels with the reference in the property.
  virtual std::optional<std::string> reference_label_of(NodeId node, std::string_view property) const;
  // 33. A property of one reference edge.
  virtual std::optional<Value> link_property(NodeId from, std::string_view label, NodeId to,
                                             std::string_view property) const;
  // 34. A document address (URL or path, optional "#" fragment) to a node.
  virtual std::optional<NodeId> resolve_address(std::string_view address) const;
  // 35. Reverse resolution: the nodes whose property (any reference property when none)
  // refers to the node.
  virtual std::optional<std::vector<NodeId>> referrers_of(NodeId node, std::optional<std::string_view> property,
                                                          std::optional<std::string_view> label) const;
  // 36. The descendants that have the trait.
  virtual std::optional<std::vector<DepthPair>> descendants_with_trait(NodeId node, std::string_view word) const;
  // 37. The descendants named `name` whose property equals the value.
  virtual std::optional<std::vector<DepthPair>> descendants_where(NodeId node, std::string_view name,
                                                                  std::string_view property,
                                                                  const Value& value) const;
  // 38. A whole step at once.
  virtual std::optional<StepAnswer> step_fast_path(NodeId node, const ChildStep& step) const;
  // 39. Which predicates of the step the source would apply at the node the path names.
  virtual std::optional<std::vector<bool>> pushable_predicates(std::span<const std::string> path,
                                                               const ChildStep& step) const;
  // 40. What the step yields at the node the path names.
  virtual std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep& step) const;
  // 41. The number of results of the step, without walking it.
  virtual std::optional<std::uint64_t> child_count(NodeId node, const ChildStep& step) const;
  // 42. The nodes of the context and the names a stage will read.
  virtual void prefetch_fields(std::span<const NodeId> nodes, std::span<const std::string> names) const;
  // 43. References of these nodes in one direction are about to be followed.
  virtual void prefetch(std::span<const NodeId> nodes, LinkDirection direction) const;
  // 44. The ceiling of quantified steps when the run sets none.
  virtual std::uint32_t quantifier_hint() const;
  // 45. Where the node came from.
  virtual OriginRecord origin(NodeId node) const;
  // 46. Whether the id stands for a node of the source.
  virtual bool is_attached(NodeId node) const;
  // 47. All origin records of the node.
  virtual OriginList origins(NodeId node) const;
  // 48. A literal of the query read as this source reads units: the factor (the
  // magnitude of one unit in base units) and the canonical unit.
  virtual std::optional<UnitResolution> parse_literal(std::string_view text) const;

  // Beyond the 48: what lets the walk skip work no answer needs.
  // Whether the nodes reached from the root form a tree: each has one parent, no
  // child list holds a node twice, no walk down meets a node again. A child or
  // descendant step from a de-duplicated frontier then cannot reach a path twice,
  // and '//' needs no cycle set.
  virtual bool is_tree() const;
  // The node's children as `children` answers them. A source that keeps them in one
  // run returns a view of its own storage, valid while the source lives; the default
  // fills `scratch` and views it.
  virtual std::span<const NodeId> children_view(NodeId node, std::vector<NodeId>& scratch) const;
  // The children `children_named` answers, appended to `out`, so a walk can keep
  // one list for every hop; the default asks `children_named`.
  virtual void children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const;
  // The node's `name` appended to `out`, true when it has one; a source that keeps
  // its labels in place writes them without a string per call. The default asks `name`.
  virtual bool name_into(NodeId node, std::string& out) const;
  // `name_into` for a node whose parent the caller has just found: a source that
  // reads a label off the parent (an item's place) need not find it again. The
  // default asks `name_into`.
  virtual bool name_under_into(NodeId node, NodeId parent, std::string& out) const;
  // For a source whose ids number each subtree as one range, its top first
  // (pre-order): the child of `node` whose range holds `target`, the id past
  // that range and the child's place. `end` is the id past `node`'s range, or
  // any later one (the source narrows it); `from`, a place the caller knows is
  // not past that child's (0 when it knows none), where the source may start
  // looking. Lets a writer of many paths go down from an ancestor it holds over
  // child runs the walk has just read, instead of up from each node through
  // records nothing else reads. None where the source keeps no such order or no
  // child's range holds `target`; the default answers none.
  virtual std::optional<ChildRange> child_toward(NodeId node, NodeId end, NodeId target, std::uint64_t from) const;
  // `name_under_into` for a node whose place among the parent's children the
  // caller has just found (`child_toward`); the default asks `name_under_into`.
  virtual bool name_at_into(NodeId node, NodeId parent, std::uint64_t place, std::string& out) const;
  // The walk will visit these nodes next, the first soonest: a source may
  // start bringing what it keeps of them near. It answers nothing and changes
  // no answer; the default does nothing.
  virtual void warm(std::span<const NodeId> upcoming) const;
  // The children of each node in turn, appended to `out` in one call: those
  // `children_named` answers for `name`, or, without a name, every child as
  // `children_view` answers. A source answers only where that is what a child
  // hop finds from each node (each node is its own child host and the source
  // answers no child step through `step_fast_path`); it may bring the nodes
  // near as it goes, as `warm` would. False, with nothing appended, leaves the
  // walk to hop node by node; the default answers false.
  virtual bool children_of_each(std::span<const NodeId> nodes, std::optional<std::string_view> name,
                                std::vector<NodeId>& out) const;
  // Two child hops in one pass: the children `name` labels of every child of
  // each node in turn, as `children_of_each` without a name and then with
  // `name` over its answer would append them, without the list between. A
  // source answers only where both hops would (each node and each child is its
  // own child host); the answer is the source's, never the nodes': false on
  // one call, false on all, and nothing appended. The default answers false.
  virtual bool named_grandchildren_of_each(std::span<const NodeId> nodes, std::string_view name,
                                           std::vector<NodeId>& out) const;
  // Whether each node is its own child host (`child_host` answers the node),
  // asked once for a run of nodes so a walk need not ask node by node; the
  // default asks `child_host` of each.
  virtual bool hosts_own_children(std::span<const NodeId> nodes) const;
  // The text `property` answers as a Text for the node and name, viewed in the
  // source's own storage (valid while the source lives), so a condition over
  // many nodes reads it without a copy. None says nothing: the property may be
  // absent or of another kind, or the source keeps no such text; the caller then
  // asks `property`. The default answers none.
  virtual std::optional<std::string_view> property_text(NodeId node, std::string_view name) const;
  // `default_value` and `property` as views in the source's storage, for one
  // that keeps a scalar as such (a list, a record or a value made on request
  // answers none). A view is exactly the Value the operation answers; none
  // says nothing (the caller asks the operation). The defaults: none for the
  // node's value, and for a property the `property_text` view.
  virtual ScalarView default_scalar(NodeId node) const;
  virtual ScalarView property_scalar(NodeId node, std::string_view name) const;

 protected:
  Adapter() noexcept;
  // A copy is another source object: it takes a serial of its own.
  Adapter(const Adapter&) noexcept;
  Adapter& operator=(const Adapter&) noexcept { return *this; }

 private:
  std::uint64_t serial_;
};

// Keeps, in order and in the same storage, the ids whose `name` equals `name`.
std::vector<NodeId> retain_children_named(const Adapter& source, std::vector<NodeId> ids, std::string_view name);

// The texts of every line at or below `node` of a page-text tree, depth-first in
// child order and joined by "\n"; none when no line is below. `line_text(id)` is
// the line's text or null for another node, `children(id)` its child list. An
// explicit stack keeps deep trees off the call stack, and a child that does not
// come after its parent is skipped, so a damaged table cannot loop.
template <class LineText, class Children>
std::optional<std::string> joined_lines_below(NodeId node, std::size_t count, LineText line_text,
                                              Children children) {
  std::string joined;
  bool any = false;
  std::vector<NodeId> stack{node};
  while (!stack.empty()) {
    const NodeId at = stack.back();
    stack.pop_back();
    if (at >= count) continue;
    if (const std::string* text = line_text(at)) {
      if (any) joined += '\n';
      joined += *text;
      any = true;
      continue;
    }
    const std::vector<NodeId>& kids = children(at);
    for (auto child = kids.rbegin(); child != kids.rend(); ++child)
      if (*child > at) stack.push_back(*child);
  }
  if (!any) return std::nullopt;
  return joined;
}

// ---------------------------------------------------------------- the wrappers

// The operations a source that holds or routes to other sources answers, listed
// once: X(return type, name, (parameters), (arguments)). The forwarding wrapper,
// the composing source, the mount tree and the query arbor declare them all from
// this table, so an operation added here is added to each of them.
#define NILVO_ADAPTER_OPERATIONS(X) \
  X(NodeId, root, (), ()) \
  X(std::vector<NodeId>, children, (NodeId node), (node)) \
  X(std::optional<std::string>, name, (NodeId node), (node)) \
  X(std::optional<NodeId>, parent, (NodeId node), (node)) \
  X(std::vector<std::string>, traits, (NodeId node), (node)) \
  X(std::optional<Value>, property, (NodeId node, std::string_view name), (node, name)) \
  X(std::vector<Field>, properties, (NodeId node), (node)) \
  X(bool, walks_for_references, (), ()) \
  X(std::optional<bool>, may_link, (NodeId from, NodeId to), (from, to)) \
  X(std::vector<std::string>, link_properties, (NodeId from, NodeId to), (from, to)) \
  X(bool, needs_reference_label, (NodeId node, std::string_view property), (node, property)) \
  X(std::optional<std::string>, reference_label, (NodeId node), (node)) \
  X(std::vector<AnchorLocation>, path_anchors, (), ()) \
  X(std::vector<std::string>, field_names, (NodeId node), (node)) \
  X(bool, defines_references, (), ()) \
  X(std::optional<std::vector<NodeId>>, lookup_by_value, (std::string_view scope_path, std::string_view property, const Value& value), (scope_path, property, value)) \
  X(std::optional<std::vector<NodeId>>, match_by_value, (std::string_view scope_path, std::string_view property, std::optional<std::string_view> label, NodeId node), (scope_path, property, label, node)) \
  X(std::vector<NodeId>, non_tree_nodes, (), ()) \
  X(NodeId, child_host, (NodeId node), (node)) \
  X(std::vector<NodeId>, children_named, (NodeId node, std::string_view name), (node, name)) \
  X(bool, name_is, (NodeId node, std::string_view text), (node, text)) \
  X(bool, has_trait, (NodeId node, std::string_view word), (node, word)) \
  X(std::optional<Value>, default_value, (NodeId node), (node)) \
  X(std::optional<Value>, metadata, (NodeId node, std::string_view name), (node, name)) \
  X(std::span<const std::string_view>, metadata_names, (NodeId node), (node)) \
  X(std::vector<Link>, links, (NodeId node), (node)) \
  X(std::vector<Link>, backlinks, (NodeId node), (node)) \
  X(std::optional<NodeId>, resolve, (NodeId node, std::string_view property, std::optional<std::string_view> label), (node, property, label)) \
  X(std::optional<ExternalReference>, external_reference, (NodeId node, std::string_view property, std::optional<std::string_view> label), (node, property, label)) \
  X(std::optional<NodeId>, resolve_fragment, (NodeId base, std::string_view fragment), (base, fragment)) \
  X(std::optional<std::string>, reference_property, (NodeId node), (node)) \
  X(std::optional<std::string>, reference_label_of, (NodeId node, std::string_view property), (node, property)) \
  X(std::optional<Value>, link_property, (NodeId from, std::string_view label, NodeId to, std::string_view property), (from, label, to, property)) \
  X(std::optional<NodeId>, resolve_address, (std::string_view address), (address)) \
  X(std::optional<std::vector<NodeId>>, referrers_of, (NodeId node, std::optional<std::string_view> property, std::optional<std::string_view> label), (node, property, label)) \
  X(std::optional<std::vector<DepthPair>>, descendants_with_trait, (NodeId node, std::string_view word), (node, word)) \
  X(std::optional<std::vector<DepthPair>>, descendants_where, (NodeId node, std::string_view name, std::string_view property, const Value& value), (node, name, property, value)) \
  X(std::optional<StepAnswer>, step_fast_path, (NodeId node, const ChildStep& step), (node, step)) \
  X(std::optional<std::vector<bool>>, pushable_predicates, (std::span<const std::string> path, const ChildStep& step), (path, step)) \
  X(std::optional<StepEstimate>, estimate_step, (std::span<const std::string> path, const ChildStep& step), (path, step)) \
  X(std::optional<std::uint64_t>, child_count, (NodeId node, const ChildStep& step), (node, step)) \
  X(void, prefetch_fields, (std::span<const NodeId> nodes, std::span<const std::string> names), (nodes, names)) \
  X(void, prefetch, (std::span<const NodeId> nodes, LinkDirection direction), (nodes, direction)) \
  X(std::uint32_t, quantifier_hint, (), ()) \
  X(OriginRecord, origin, (NodeId node), (node)) \
  X(bool, is_attached, (NodeId node), (node)) \
  X(OriginList, origins, (NodeId node), (node)) \
  X(std::optional<UnitResolution>, parse_literal, (std::string_view text), (text))

#define NILVO_DECLARE_ADAPTER_OPERATION(R, name, params, args) R name params const override;

// The common base of the wrappers that hold a source: every operation is asked of the
// inner source, unchanged. A wrapper overrides only what it answers differently.
class ForwardingAdapter : public Adapter {
 public:
  const Adapter& inner() const noexcept { return *inner_; }

  NILVO_ADAPTER_OPERATIONS(NILVO_DECLARE_ADAPTER_OPERATION)
  // Not in the table: the routing sources answer it themselves.
  bool links_depend_on_target() const override;

 protected:
  // `inner` must outlive the wrapper; the derived class owns it.
  explicit ForwardingAdapter(const Adapter& inner) noexcept : inner_(&inner) {}
  ForwardingAdapter(const ForwardingAdapter&) = default;
  ForwardingAdapter& operator=(const ForwardingAdapter&) = default;
  ~ForwardingAdapter() override;

 private:
  const Adapter* inner_;
};

// The handle in which every opened source is shared: copies see the same source, which
// stays open (connections, child processes, caches) until the last copy goes and is
// then released once. The handle answers each operation by asking the source and adds
// nothing: no cache, no check, no re-tagging of ids. Single-threaded like the sources
// it holds: a handle and its copies stay on the thread that opened the source.
class SharedSource final : public ForwardingAdapter {
 public:
  // `source` must not be null.
  explicit SharedSource(std::shared_ptr<const Adapter> source) noexcept;
  // Copying adds one share; there is no moved-from state, so a move is a copy.
  SharedSource(const SharedSource& other) noexcept;
  SharedSource& operator=(const SharedSource& other) noexcept;
  ~SharedSource() override;

  // The held source as a share of its own, for holders that outlive this handle.
  const std::shared_ptr<const Adapter>& share() const noexcept { return source_; }

  // These wrappers answer `children`, `children_named`, `child_host` and `name` as the
  // source does, so they keep its tree, its view, its named children, its child hosts
  // and its labels.
  bool is_tree() const override;
  std::span<const NodeId> children_view(NodeId node, std::vector<NodeId>& scratch) const override;
  void children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const override;
  bool name_into(NodeId node, std::string& out) const override;
  bool name_under_into(NodeId node, NodeId parent, std::string& out) const override;
  std::optional<ChildRange> child_toward(NodeId node, NodeId end, NodeId target, std::uint64_t from) const override;
  bool name_at_into(NodeId node, NodeId parent, std::uint64_t place, std::string& out) const override;
  void warm(std::span<const NodeId> upcoming) const override;
  bool children_of_each(std::span<const NodeId> nodes, std::optional<std::string_view> name,
                        std::vector<NodeId>& out) const override;
  bool named_grandchildren_of_each(std::span<const NodeId> nodes, std::string_view name,
                                   std::vector<NodeId>& out) const override;
  bool hosts_own_children(std::span<const NodeId> nodes) const override;
  std::optional<std::string_view> property_text(NodeId node, std::string_view name) const override;
  ScalarView default_scalar(NodeId node) const override;
  ScalarView property_scalar(NodeId node, std::string_view name) const override;

 private:
  std::shared_ptr<const Adapter> source_;
};

// A source read from decoded text, with what decoding found. At the inner root,
// `metadata` answers "encoding" (the charset label) and "replaced" (how many
// undecodable sequences were replaced); everything else, `metadata_names`
// included, is the inner source's answer.
class EncodingAdapter final : public ForwardingAdapter {
 public:
  // `inner` must not be null.
  EncodingAdapter(std::string charset, std::unique_ptr<const Adapter> inner, std::uint64_t replaced) noexcept;
  ~EncodingAdapter() override;

  const std::string& charset() const noexcept { return charset_; }
  std::uint64_t replaced() const noexcept { return replaced_; }

  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  bool is_tree() const override;
  std::span<const NodeId> children_view(NodeId node, std::vector<NodeId>& scratch) const override;
  void children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const override;
  bool name_into(NodeId node, std::string& out) const override;
  bool name_under_into(NodeId node, NodeId parent, std::string& out) const override;
  std::optional<ChildRange> child_toward(NodeId node, NodeId end, NodeId target, std::uint64_t from) const override;
  bool name_at_into(NodeId node, NodeId parent, std::uint64_t place, std::string& out) const override;
  void warm(std::span<const NodeId> upcoming) const override;
  bool children_of_each(std::span<const NodeId> nodes, std::optional<std::string_view> name,
                        std::vector<NodeId>& out) const override;
  bool named_grandchildren_of_each(std::span<const NodeId> nodes, std::string_view name,
                                   std::vector<NodeId>& out) const override;
  bool hosts_own_children(std::span<const NodeId> nodes) const override;
  std::optional<std::string_view> property_text(NodeId node, std::string_view name) const override;
  ScalarView default_scalar(NodeId node) const override;
  ScalarView property_scalar(NodeId node, std::string_view name) const override;

 private:
  std::string charset_;
  std::unique_ptr<const Adapter> owned_;  // what `inner()` answers through
  std::uint64_t replaced_;
};

// The engine's hold on any source that is not one of its concrete kinds: one owned
// handle, every operation forwarded unchanged. The wrapper adds nothing: no
// re-tagging, no cache, no check, no defaults of its own.
class SourceWrapper final : public ForwardingAdapter {
 public:
  // `source` must not be null (a `std::unique_ptr` converts). The handle may share
  // the source with other holders.
  explicit SourceWrapper(std::shared_ptr<const Adapter> source) noexcept;
  // The handle's source is held directly: the handle itself forwards unchanged, so
  // skipping it changes no answer and saves one indirect call per operation.
  explicit SourceWrapper(const SharedSource& source) noexcept;

  SourceWrapper(const SourceWrapper& other) noexcept;
  SourceWrapper& operator=(const SourceWrapper& other) noexcept;
  ~SourceWrapper() override;

  const std::shared_ptr<const Adapter>& held() const noexcept { return source_; }

  bool is_tree() const override;
  std::span<const NodeId> children_view(NodeId node, std::vector<NodeId>& scratch) const override;
  void children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const override;
  bool name_into(NodeId node, std::string& out) const override;
  bool name_under_into(NodeId node, NodeId parent, std::string& out) const override;
  std::optional<ChildRange> child_toward(NodeId node, NodeId end, NodeId target, std::uint64_t from) const override;
  bool name_at_into(NodeId node, NodeId parent, std::uint64_t place, std::string& out) const override;
  void warm(std::span<const NodeId> upcoming) const override;
  bool children_of_each(std::span<const NodeId> nodes, std::optional<std::string_view> name,
                        std::vector<NodeId>& out) const override;
  bool named_grandchildren_of_each(std::span<const NodeId> nodes, std::string_view name,
                                   std::vector<NodeId>& out) const override;
  bool hosts_own_children(std::span<const NodeId> nodes) const override;
  std::optional<std::string_view> property_text(NodeId node, std::string_view name) const override;
  ScalarView default_scalar(NodeId node) const override;
  ScalarView property_scalar(NodeId node, std::string_view name) const override;

 private:
  std::shared_ptr<const Adapter> source_;
};

// ---------------------------------------------------------------- the source as literal reader

// A source seen as the reader of literals: built-in calls and unit splitting read a
// literal exactly as the source they run on would. Holds only a reference: the
// source must outlive it.
class literal_parser final : public UnitResolver {
 public:
  explicit literal_parser(const Adapter& source) noexcept : source_(&source) {}

  // The source's `parse_literal`.
  std::optional<UnitResolution> operator()(std::string_view text) const;
  std::optional<UnitResolution> resolve(std::string_view unit_text) const override;

  const Adapter& source() const noexcept { return *source_; }

 private:
  const Adapter* source_;
};

// ---------------------------------------------------------------- answers read off the nodes

// Whether a name path writes the name of the node at the top (the one without a
// parent): a document's locator does (a wrapped source's root named "top" puts
// "/top" first), the node path of metadata and provenance never does.
enum class NamePathRoot : std::uint8_t { unnamed, named };

// The slash path of a node, written from names alone: the labels of the node and
// its ancestors below the root (the root's too under `named`), root side first.
// Unnamed nodes add nothing, a slash inside a label is not escaped, and a node
// without a named node on its way up gives "/".
// Stops at a node already passed, so a source whose parent relation has a cycle
// still gives an answer (the names up to the repeat).
std::string node_path_text(const Adapter& source, NodeId node, NamePathRoot root = NamePathRoot::unnamed);

// The same paths for many nodes in a row: on a tree source the labels of the
// ancestors a node shares with the one before are not asked again (results in
// document order share all but their last steps); other sources go through
// `node_path_text` each time. The view lasts until the next call.
// Where the source answers `child_toward`, a path goes down from the deepest
// node of the last chain whose range holds the new node, over the child runs a
// walk has just read, and no parent is looked up from its child's records
// (read by nothing else, and far apart in a large tree); elsewhere, and under
// `PathRoad::climb`, it climbs by `parent`. Both roads write the same text.
enum class PathRoad : std::uint8_t { any = 0, climb = 1 };

class NodePathWriter {
 public:
  NodePathWriter(const Adapter& source, NamePathRoot root, PathRoad road = PathRoad::any) noexcept;
  std::string_view path(NodeId node);

 private:
  // The nodes from the top of the kept chain down to `node` into `up_`, the
  // deepest first, and how much of the chain stays; false when the source
  // answers no step down (nothing changed then).
  bool descend(NodeId node, std::size_t& kept);
  bool climb(NodeId node, std::size_t& kept);

  const Adapter* source_;
  NamePathRoot root_;
  bool tree_;
  bool descends_;                   // the source has answered every step down so far
  std::string text_;
  std::vector<NodeId> chain_;       // the last node's ancestors, root first, and the node
  std::vector<std::size_t> ends_;   // through each of them: the length of `text_`, whether labelled
  std::vector<ChildRange> ranges_;  // through each of them, while descending: its range and place
  std::vector<ChildRange> up_;      // scratch: node first, each with its range and place when descending
};

// Testing a node against a trait filter in conjunctive normal form: every clause must
// hold; a clause holds when one of its literals does. Literals: a word (the node has
// that trait), "!word" (it lacks it), "*" (it has some trait), "!*" (it has none), and
// the empty text, which asks `has_trait` with the empty word.
// `has_any_trait`: whether `traits` of the node is non-empty, asked once by the caller
// for the whole filter.
bool trait_clause_holds(const Adapter& source, NodeId node, bool has_any_trait,
                        std::span<const std::string> clause);

// The whole filter (a step's `TraitFilter`); clauses in order, the first that fails
// ends the test. `traits` is asked at most once, and only when a clause uses "*" or "!*".
bool node_traits_match(const Adapter& source, NodeId node, std::span<const std::vector<std::string>> filter);

// The one capped count walk that answers `estimate_step` for the in-memory document
// trees: from the root down a path of names, then a count of the children or of all
// descendants, stopped past the step's node cap and after a fixed visit budget.

// The most nodes one walk takes from its stack.
inline constexpr std::uint64_t count_walk_visit_budget = 2'000'000;

// What the walk reads of a tree: its child lists and its node names.
class CountWalkTree {
 public:
  virtual ~CountWalkTree();
  virtual NodeId walk_root() const = 0;
  // Appends the node's children, in order, to `out`.
  virtual void walk_children(NodeId node, std::vector<NodeId>& out) const = 0;
  virtual bool walk_name_is(NodeId node, std::string_view name) const = 0;
  // A tree that measures bytes gets a byte range, the byte cap and no requests in
  // its answer; the document trees measure none.
  virtual bool walk_measures_bytes() const { return false; }
  virtual std::uint64_t walk_bytes(NodeId) const { return 0; }
};

// None when a path segment selects no child or several.
std::optional<StepEstimate> estimate_tree_step(const CountWalkTree& tree, std::span<const std::string> path,
                                               const ChildStep& step);

// ---------------------------------------------------------------- fixed answers

// Answers that do not depend on a document's content, shared by the sources that give
// them: bounds-checked parent lookups and the constant lists of built-in attribute names.
// An id a source never issued (stale, read from a value, of another source) must give
// the empty answer and never a read outside the source's tables.

// The arena entry that `node` indexes, or null for an id at or past the arena's end.
template <class Entry>
const Entry* arena_entry(std::span<const Entry> arena, NodeId node) noexcept {
  return node < arena.size() ? &arena[static_cast<std::size_t>(node)] : nullptr;
}

// The parent stored for `node` in an arena of optional parents, one per node and
// indexed by id; none for the root and for ids at or past the end.
std::optional<NodeId> arena_parent(std::span<const std::optional<NodeId>> parents, NodeId node) noexcept;

// A flat source of `node_count` nodes (the root 0 and its direct children 1 to
// `node_count` - 1): none for the root and for ids past the last node, else 0.
std::optional<NodeId> flat_parent(NodeId node, std::uint64_t node_count) noexcept;

// Built-in attribute names, the same for every node of the model.
std::span<const std::string_view> text_model_metadata_names() noexcept;
std::span<const std::string_view> code_model_metadata_names() noexcept;
std::span<const std::string_view> fs_metadata_names() noexcept;
std::span<const std::string_view> git_metadata_names() noexcept;
// The lines source: the root counts lines, every other node is one line.
std::span<const std::string_view> lines_metadata_names(NodeId node) noexcept;

// Kind words: the short lower-case word a source type is shown by ("xml", "sqlite",
// "tree-sitter"), derived from the type's qualified name, and the catalogue of the
// source types that are held behind a shared handle.

// The package whose name stands last in the qualified name decides, so a wrapper type
// is named after the source it wraps: "nilvo_compose::ComposeAdapter<nilvo_fs::FsAdapter>"
// gives "fs". A few packages share a word ("nilvo_cbor" gives "json").
std::string source_kind_word(std::string_view qualified_name);

// Every source type states its qualified name as `T::qualified_type_name`, e.g.
// "nilvo_fs::FsAdapter" (the package with "_" for "-", the module path, the type, a type
// argument in angle brackets).
template <class T>
std::string source_kind_word_of() {
  return source_kind_word(T::qualified_type_name);
}

// A source type's answer to one of the three capability questions: a constant, or
// computed by the type itself.
enum class CatalogueAnswer : std::uint8_t { no, yes, own };

struct CatalogueRow {
  std::string_view type;            // "ComposeAdapter<FsAdapter>"
  std::string_view package;         // "nilvo-compose"
  std::string_view qualified_name;  // "nilvo_compose::ComposeAdapter<nilvo_fs::FsAdapter>"
  std::string_view kind_word;       // "fs"
  CatalogueAnswer walks_for_references;
  CatalogueAnswer defines_references;
  CatalogueAnswer needs_reference_label;
};

// The source types held behind a shared handle, one row each.
std::span<const CatalogueRow> source_catalogue();

// The tables a reference from a property may name, for sources whose
// references follow the "_id" naming habit: the label alone when one is
// given; else the property less a final "_id" (only past two bytes) with "s"
// after it, then that stem itself ("customer_id": "customers", "customer").
std::vector<std::string> reference_candidates(std::string_view property, std::optional<std::string_view> label);

// An arena source's node path: "/" and the labels of the node's labelled
// ancestors (itself included), root first, unescaped. `parent_of(id)` answers
// the parent or none, `label_of(id)` a pointer to the label or null; the walk
// stops after `node_count` steps, so a cycle cannot hold it.
template <class ParentOf, class LabelOf>
std::string labelled_node_path(NodeId node, std::size_t node_count, ParentOf parent_of, LabelOf label_of) {
  std::vector<const std::string*> labels;
  std::optional<NodeId> at = node;
  for (std::size_t steps = 0; at && steps < node_count; ++steps) {
    if (const std::string* label = label_of(*at)) labels.push_back(label);
    at = parent_of(*at);
  }
  std::string path;
  for (auto label = labels.rbegin(); label != labels.rend(); ++label) path.append("/").append(**label);
  return path.empty() ? "/" : path;
}

}  // namespace nilvo
