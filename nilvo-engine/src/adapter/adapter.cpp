/*
 * Supplies the answers a data source gives when it implements only `children`, `name` and
 * `parent`. Many defaults are constants that offer nothing; the others are built by calling
 * further virtual operations, so an override in a source also changes the defaults that rest on
 * it. `children_named`, for example, reads `children` and `name`, and the child branch of
 * `step_fast_path` reads `children_named`. An override must therefore not call a default that
 * leads back to itself, or the two recurse without end. The free functions and `literal_parser` at
 * the end work on a source from outside through the same operations.
 */
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/hash/hash.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-engine/src/exec/prov/provenance.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_set>
#include <utility>

namespace nilvo {

namespace {

// The membership test of `field_names`: a scan while the list is short, then a set of
// positions into the list (positions, unlike views of the texts, survive its growth).
class DistinctNames {
 public:
  // The hash and the equality point at the same list as `names_`, so the list must outlive this
  // object and stay where it is. Once the index exists, names must be added through `append`, or
  // `contains` will miss them.
  explicit DistinctNames(std::vector<std::string>& names)
      : names_(names), index_(0, PositionHash{&names}, PositionEqual{&names}) {}

  // Not const, because the first call that finds more than eight names builds the index. With
  // eight names it compares each in turn; with nine it inserts positions 0 to 8 once, and later
  // calls cost one hash lookup. A node with very many labelled children thus does not compare
  // every label with all those before it.
  bool contains(std::string_view name) {
    if (!indexed_ && names_.size() <= scan_limit) {
      for (const std::string& n : names_) {
        if (n == name) return true;
      }
      return false;
    }
    if (!indexed_) {
      // Repeated property names are indexed too: equal texts at positions 2 and 5 are two entries,
      // and a lookup by text may stop at either.
      for (std::size_t i = 0; i < names_.size(); ++i) index_.insert(i);
      indexed_ = true;
    }
    // Looks up by text in a set of positions without building a string; this needs
    // `is_transparent` in both the hash and the equality.
    return index_.contains(name);
  }

  // Does not test for a repeat; the caller asks `contains` first. The text must be in the list
  // before its position is inserted, because the hash reads it from there.
  void append(std::string name) {
    names_.push_back(std::move(name));
    if (indexed_) index_.insert(names_.size() - 1);
  }

 private:
  static constexpr std::size_t scan_limit = 8;

  // A position hashes as the text it stands for. The two operators must agree, or a lookup by text
  // would search the wrong bucket.
  struct PositionHash {
    using is_transparent = void;
    const std::vector<std::string>* names;
    KeyedTextHash text;  // the names come from the source
    std::size_t operator()(std::size_t i) const { return text((*names)[i]); }
    std::size_t operator()(std::string_view s) const { return text(s); }
  };
  // Two positions are equal only as numbers, while a text and a position are compared by content.
  struct PositionEqual {
    using is_transparent = void;
    const std::vector<std::string>* names;
    bool operator()(std::size_t a, std::size_t b) const { return a == b; }
    bool operator()(std::string_view s, std::size_t i) const { return s == (*names)[i]; }
    bool operator()(std::size_t i, std::string_view s) const { return (*names)[i] == s; }
  };

  std::vector<std::string>& names_;
  std::unordered_set<std::size_t, PositionHash, PositionEqual> index_;
  bool indexed_ = false;
};

}  // namespace

Adapter::Adapter() noexcept : serial_(new_source_serial()) {}
// Takes a new serial instead of the other object's; with a shared one, cached answers keyed by
// serial and node id would pass from one source to the other.
Adapter::Adapter(const Adapter&) noexcept : serial_(new_source_serial()) {}
Adapter::~Adapter() = default;

// Constant defaults.

NodeId Adapter::root() const { return 0; }

std::vector<std::string> Adapter::traits(NodeId) const { return {}; }

std::optional<Value> Adapter::property(NodeId, std::string_view) const { return std::nullopt; }

std::vector<Field> Adapter::properties(NodeId) const { return {}; }

bool Adapter::walks_for_references() const { return true; }

bool Adapter::needs_reference_label(NodeId, std::string_view) const { return false; }

std::optional<std::string> Adapter::reference_label(NodeId) const { return std::nullopt; }

std::vector<AnchorLocation> Adapter::path_anchors() const { return {}; }

bool Adapter::defines_references() const { return true; }

std::optional<std::vector<NodeId>> Adapter::lookup_by_value(std::string_view, std::string_view, const Value&) const {
  return std::nullopt;
}

std::optional<std::vector<NodeId>> Adapter::match_by_value(std::string_view, std::string_view,
                                                           std::optional<std::string_view>, NodeId) const {
  return std::nullopt;
}

std::vector<NodeId> Adapter::non_tree_nodes() const { return {}; }

NodeId Adapter::child_host(NodeId node) const { return node; }

std::optional<Value> Adapter::default_value(NodeId) const { return std::nullopt; }

std::optional<Value> Adapter::metadata(NodeId, std::string_view) const { return std::nullopt; }

std::span<const std::string_view> Adapter::metadata_names(NodeId) const { return {}; }

std::vector<Link> Adapter::links(NodeId) const { return {}; }

std::vector<Link> Adapter::backlinks(NodeId) const { return {}; }

std::optional<NodeId> Adapter::resolve(NodeId, std::string_view, std::optional<std::string_view>) const {
  return std::nullopt;
}

std::optional<ExternalReference> Adapter::external_reference(NodeId, std::string_view,
                                                             std::optional<std::string_view>) const {
  return std::nullopt;
}

std::optional<NodeId> Adapter::resolve_fragment(NodeId, std::string_view) const { return std::nullopt; }

std::optional<std::string> Adapter::reference_property(NodeId) const { return std::nullopt; }

std::optional<std::string> Adapter::reference_label_of(NodeId, std::string_view) const { return std::nullopt; }

std::optional<Value> Adapter::link_property(NodeId, std::string_view, NodeId, std::string_view) const {
  return std::nullopt;
}

std::optional<NodeId> Adapter::resolve_address(std::string_view) const { return std::nullopt; }

std::optional<std::vector<NodeId>> Adapter::referrers_of(NodeId, std::optional<std::string_view>,
                                                         std::optional<std::string_view>) const {
  return std::nullopt;
}

std::optional<std::vector<DepthPair>> Adapter::descendants_with_trait(NodeId, std::string_view) const {
  return std::nullopt;
}

std::optional<std::vector<DepthPair>> Adapter::descendants_where(NodeId, std::string_view, std::string_view,
                                                                 const Value&) const {
  return std::nullopt;
}

std::optional<std::vector<bool>> Adapter::pushable_predicates(std::span<const std::string>, const ChildStep&) const {
  return std::nullopt;
}

std::optional<StepEstimate> Adapter::estimate_step(std::span<const std::string>, const ChildStep&) const {
  return std::nullopt;
}

std::optional<std::uint64_t> Adapter::child_count(NodeId, const ChildStep&) const { return std::nullopt; }

void Adapter::prefetch_fields(std::span<const NodeId>, std::span<const std::string>) const {}

void Adapter::prefetch(std::span<const NodeId>, LinkDirection) const {}

std::uint32_t Adapter::quantifier_hint() const { return 32; }

OriginRecord Adapter::origin(NodeId) const { return OriginRecord{}; }

// Defaults that ask the source's own answers.

std::optional<bool> Adapter::may_link(NodeId from, NodeId) const {
  // A node with a reference property may refer to any target. Without one the answer is none
  // rather than false, since the source may hold references this default does not see.
  if (reference_property(from)) return true;
  return std::nullopt;
}

std::vector<std::string> Adapter::link_properties(NodeId from, NodeId) const {
  std::vector<std::string> names;
  if (auto property = reference_property(from)) names.push_back(std::move(*property));
  return names;
}

// The answers above never look at `to`.
bool Adapter::links_depend_on_target() const { return false; }

// Wraps the single record, so a source that overrides only `origin` answers both operations
// consistently.
OriginList Adapter::origins(NodeId node) const { return origin_list(origin(node)); }

std::optional<UnitResolution> Adapter::parse_literal(std::string_view text) const { return parse_quantity(text); }

// The cautious answer: a source that wrongly claimed to be a tree would make the walk drop its
// guards against repeated nodes and cycles.
bool Adapter::is_tree() const { return false; }

std::span<const NodeId> Adapter::children_view(NodeId node, std::vector<NodeId>& scratch) const {
  // The returned view points into `scratch`, so it ends when the caller changes or destroys that
  // list, including by passing it to the next call.
  scratch = children(node);
  return scratch;
}

// Property names as they come (repeats kept), then the reference property and each
// child label once, at its first occurrence.
std::vector<std::string> Adapter::field_names(NodeId node) const {
  std::vector<std::string> names;
  {
    std::vector<Field> fields = properties(node);
    names.reserve(fields.size());
    for (Field& field : fields) names.push_back(std::move(field.name));
  }
  // From here on repeats are left out. Properties a, a, b with the reference property b and
  // children labelled c, a, c give a, a, b, c.
  DistinctNames distinct(names);
  if (auto reference = reference_property(node)) {
    if (!distinct.contains(*reference)) distinct.append(std::move(*reference));
  }
  for (NodeId child : children(node)) {
    std::optional<std::string> label = name(child);
    // A child without a label adds nothing, while an empty label counts as a name.
    if (label && !distinct.contains(*label)) distinct.append(std::move(*label));
  }
  return names;
}

std::vector<NodeId> Adapter::children_named(NodeId node, std::string_view name) const {
  return retain_children_named(*this, children(node), name);
}

void Adapter::warm(std::span<const NodeId>) const {}

bool Adapter::children_of_each(std::span<const NodeId>, std::optional<std::string_view>, std::vector<NodeId>&) const {
  return false;
}

bool Adapter::named_grandchildren_of_each(std::span<const NodeId>, std::string_view, std::vector<NodeId>&) const {
  return false;
}

bool Adapter::hosts_own_children(std::span<const NodeId> nodes) const {
  // Stops at the first node whose children are hosted elsewhere; an empty run gives true.
  return std::all_of(nodes.begin(), nodes.end(), [this](NodeId node) { return child_host(node) == node; });
}

std::optional<std::string_view> Adapter::property_text(NodeId, std::string_view) const { return std::nullopt; }

ScalarView Adapter::default_scalar(NodeId) const { return {}; }

ScalarView Adapter::property_scalar(NodeId node, std::string_view name) const {
  ScalarView view;
  // Kind `none` means only that no text view is offered, so the caller must still ask `property`.
  // An empty text is an answer and gets kind `text`.
  if (const std::optional<std::string_view> text = property_text(node, name)) {
    view.kind = ScalarView::Kind::text;
    view.text = *text;
  }
  return view;
}

void Adapter::children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const {
  const std::vector<NodeId> named = children_named(node, name);
  out.insert(out.end(), named.begin(), named.end());
}

// The result, not the growth of `out`, tells whether there is a label: an empty label returns true
// and appends nothing. On false `out` is unchanged.
bool Adapter::name_into(NodeId node, std::string& out) const {
  std::optional<std::string> label = name(node);
  if (!label) return false;
  out += *label;
  return true;
}

bool Adapter::name_under_into(NodeId node, NodeId, std::string& out) const { return name_into(node, out); }

std::optional<ChildRange> Adapter::child_toward(NodeId, NodeId, NodeId, std::uint64_t) const { return std::nullopt; }

// Drops the place and passes the parent on; `name_under_into` then drops the parent. A source that
// overrides a link further down this chain is therefore reached from here too.
bool Adapter::name_at_into(NodeId node, NodeId parent, std::uint64_t, std::string& out) const {
  return name_under_into(node, parent, out);
}

bool Adapter::name_is(NodeId node, std::string_view text) const {
  std::optional<std::string> label = name(node);
  // A node without a label does not match, not even against an empty text.
  return label && *label == text;
}

bool Adapter::has_trait(NodeId node, std::string_view word) const {
  for (const std::string& trait : traits(node)) {
    if (trait == word) return true;
  }
  return false;
}

// Answers a step whose name test is a literal, and leaves any other to the engine. A child step
// always gets an answer here, even one without hits; a descendant step gets one only if the source
// offers a lookup for it.
std::optional<StepAnswer> Adapter::step_fast_path(NodeId node, const ChildStep& step) const {
  if (!step.name) return std::nullopt;
  const std::size_t n = step.predicates.size();
  if (step.descendant) {
    // Only the first predicate can be handed to the source, and only with a value to dereference.
    // For an equality followed by another predicate the flags become true, false, so the engine
    // still tests the second one.
    if (n >= 1 && step.predicates.front().kind == StepPredicateKind::property_equals &&
        step.predicates.front().value != nullptr) {
      const StepPredicate& first = step.predicates.front();
      if (auto hits = descendants_where(node, *step.name, first.property, *first.value)) {
        StepAnswer answer{std::move(*hits), std::vector<bool>(n, false)};
        answer.applied.front() = true;
        return answer;
      }
    }
    // Asks with the step's name as the trait word. No predicate took part, so every flag stays
    // false and the engine must test them all.
    if (auto hits = descendants_with_trait(node, *step.name)) {
      return StepAnswer{std::move(*hits), std::vector<bool>(n, false)};
    }
    return std::nullopt;
  }
  const std::vector<NodeId> ids = children_named(node, *step.name);
  StepAnswer answer;
  answer.hits.reserve(ids.size());
  // Children are one level down, hence depth 1. `compared` keeps its false, so a comparison in the
  // step is still to be tested.
  for (NodeId id : ids) answer.hits.push_back(DepthPair{id, 1});
  answer.applied.assign(n, false);
  return answer;
}

// An id the source never issued answers none from a bounds-checked `parent` and `name`,
// so the test needs no fault guard.
bool Adapter::is_attached(NodeId node) const {
  // The root comes first because it has no parent and may have no label. The parent test then
  // finds unlabelled children, and the name test finds nodes that have a label but hang under no
  // parent.
  if (node == root()) return true;
  if (parent(node)) return true;
  return name(node).has_value();
}

std::vector<NodeId> retain_children_named(const Adapter& source, std::vector<NodeId> ids, std::string_view name) {
  std::size_t write = 0;
  for (std::size_t read = 0; read < ids.size(); ++read) {
    const std::optional<std::string> label = source.name(ids[read]);
    // `write` never passes `read`, so no id is overwritten before it is read. For ids 4, 7, 9
    // labelled a, b, a and the name a, 9 moves to the second place and the list is cut to 4, 9.
    if (label && *label == name) ids[write++] = ids[read];
  }
  ids.resize(write);
  return ids;
}


// ---------------------------------------------------------------- the source as literal reader

std::optional<UnitResolution> literal_parser::operator()(std::string_view text) const {
  return source_->parse_literal(text);
}

std::optional<UnitResolution> literal_parser::resolve(std::string_view unit_text) const {
  // The same reading as the call operator, reached through the `UnitResolver` interface.
  return source_->parse_literal(unit_text);
}

// The order matters to a caller that tries the names in turn: "order_id" gives "orders" before
// "order", and "id", which has no underscore, gives "ids" and "id". A given label is used as
// written, with no ending removed and no plural added.
std::vector<std::string> reference_candidates(std::string_view property, std::optional<std::string_view> label) {
  if (label) return {std::string(*label)};
  std::string_view stem = property;
  if (stem.size() > 2 && stem.ends_with("_id")) stem.remove_suffix(3);
  return {std::string(stem) + "s", std::string(stem)};
}

}  // namespace nilvo
