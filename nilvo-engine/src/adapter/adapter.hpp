#pragma once

// The one interface through which the engine sees a data source. A source
// implements `children`, `name` and `parent`, and then only what it can answer
// better than the defaults; an empty answer (none, an empty list, false) means
// that the source offers nothing there and the engine takes its general route.
// Sources never fail here: a failure is reported with `record_source_error` and
// the operation answers empty.

#include "nilvo-base/src/quantity/quantity.hpp"

#include <cstdint>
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

// A node of one source, opaque to everything but the source that issued it; it keeps
// denoting the same node for the life of the source. Sources pack structure into it
// (the mount byte, the graft flag, table numbers, the dataset flag); node_bits.hpp
// gives the layout and how the ranges are kept apart.
using NodeId = std::uint64_t;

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

// The step the engine asks a source to answer, price or count. The engine owns it.
struct ChildStep {
  std::optional<std::string> name;  // present only when the name test is a literal
  bool descendant = false;          // the whole subtree, not only the children
  std::vector<StepPredicate> predicates;
  std::optional<std::uint64_t> node_cap = std::nullopt;  // pricing may stop counting past this many nodes
  std::optional<std::uint64_t> byte_cap = std::nullopt;  // likewise for bytes read
  std::vector<std::string> traits = {};                  // the step's trait tests
};

// A whole step answered at once: the hits, and one flag per predicate of the step, in
// its order, true where every hit already satisfies that predicate.
struct StepAnswer {
  std::vector<DepthPair> hits;
  std::vector<bool> applied;
};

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
  // 10. The properties of `from` whose references may lead to `to`.
  virtual std::vector<std::string> link_properties(NodeId from, NodeId to) const;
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
  // 17. Value match '=>' from a source node: the nodes under the scope whose target
  // property equals the source node's matching value.
  virtual std::optional<std::vector<NodeId>> match_by_value(std::string_view scope_path,
                                                            std::string_view target_property,
                                                            std::optional<std::string_view> source_property,
                                                            NodeId source_node) const;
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

}  // namespace nilvo
