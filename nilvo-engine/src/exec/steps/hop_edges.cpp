/*
 * Rebuilds the edge by which a hop arrived at a node, given both ends and the step. Tree axes get
 * fixed bracketed labels, link axes search the memoised references or referrers for a label, and
 * the remaining axes take theirs from the axis's property. Apart from the link axes, nothing here
 * tests that the step really leads to the node, so the caller must pass a pair the hop produced.
 * Climbs towards the root record the nodes met, so a cyclic parent relation still ends.
 */
#include "nilvo-engine/src/exec/steps/hop_edges.hpp"

#include "nilvo-engine/src/exec/memo/memo.hpp"
#include "nilvo-engine/src/exec/steps/name_tests.hpp"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// The nodes a climb has met. Most climbs are short, so a few are scanned in
// place before a hash set takes over.
class MetNodes {
 public:
  // False when the node was met before.
  bool add(NodeId node) {
    // A filled set means the switch has happened; the short list is no longer consulted.
    if (!many_.empty()) return many_.insert(node).second;
    for (NodeId seen : few_) {
      if (seen == node) return false;
    }
    if (few_.size() < few_limit) {
      few_.push_back(node);
      return true;
    }
    // The 17th distinct node lands here. The sixteen already met must move over with it, or a
    // cycle back to one of them would go unnoticed.
    many_.insert(few_.begin(), few_.end());
    return many_.insert(node).second;
  }

 private:
  static constexpr std::size_t few_limit = 16;
  std::vector<NodeId> few_;
  std::unordered_set<NodeId, KeyedWordHash> many_;
};

// The last node of the climb from `current` before `target`: the node whose
// parent is the target, else the topmost node reached.
NodeId node_below_on_climb(const Adapter& source, NodeId current, NodeId target) {
  MetNodes met;
  met.add(current);
  NodeId node = current;
  for (;;) {
    const std::optional<NodeId> parent = source.parent(node);
    // With parents c to b to a, a climb from c towards a returns b, and towards b returns c
    // itself.
    if (!parent || *parent == target || !met.add(*parent)) return node;
    node = *parent;
  }
}

bool alternative_holds(std::span<const Link> references, const LabelTest& alternative, NodeId reached) {
  bool some = false;
  for (const Link& link : references) {
    if (link.node == reached && name_matches_pattern(alternative.test, link.label)) {
      some = true;
      break;
    }
  }
  // A negated alternative holds when no entry leading to the node matches; entries to other nodes
  // don't count.
  return some != alternative.negated;
}

// Groups are joined by "and", the alternatives inside one by "or"; an empty group therefore fails.
bool label_groups_hold(std::span<const Link> references, const PlainStep& step, NodeId reached) {
  for (const std::vector<LabelTest>& group : step.labels) {
    bool holds = false;
    for (const LabelTest& alternative : group) {
      if (alternative_holds(references, alternative, reached)) {
        holds = true;
        break;
      }
    }
    if (!holds) return false;
  }
  return true;
}

std::optional<PathEdge> reference_edge(EdgeListHandle references, const PlainStep& step, NodeId current,
                                       NodeId reached, bool outgoing) {
  // The label is a view into the list, so the edge takes its own copy.
  const std::optional<std::string_view> label = hop_reference_label(*references, step, reached);
  if (!label) return std::nullopt;
  if (outgoing) return PathEdge{std::string(*label), current, reached};
  return PathEdge{std::string(*label), reached, current};
}

}  // namespace

std::optional<std::string_view> hop_reference_label(std::span<const Link> references, const PlainStep& step,
                                                    NodeId reached) {
  if (step.labels.empty()) {
    for (const Link& link : references) {
      if (link.node == reached && !link.label.empty() && name_matches_pattern(step.test, link.label)) {
        return std::string_view(link.label);
      }
    }
    return std::nullopt;
  }
  // The node's entries gather into one item labelled by its first entry.
  const Link* first = nullptr;
  for (const Link& link : references) {
    if (link.node == reached) {
      first = &link;
      break;
    }
  }
  // The groups may be met by a later entry while the label still comes from the first: entries "a"
  // then "b" under a group asking for "b" give "a". An empty first label gives none.
  if (first == nullptr || first->label.empty() || !label_groups_hold(references, step, reached)) return std::nullopt;
  return std::string_view(first->label);
}

std::optional<PathEdge> hop_edge(const Adapter& source, NodeId current, const PlainStep& step, NodeId reached) {
  const Axis& axis = step.axis;
  switch (axis.kind) {
    case AxisKind::Children:
    case AxisKind::Descendants:
    case AxisKind::WholeArbor:
      // A descendant may lie several levels down, so the edge starts at its real parent; `current`
      // stands in only when it has none.
      return PathEdge{"[child]", source.parent(reached).value_or(current), reached};
    case AxisKind::Parent:
      return PathEdge{"[parent]", current, reached};
    case AxisKind::Ancestors:
      return PathEdge{"[parent]", node_below_on_climb(source, current, reached), reached};
    case AxisKind::NextSibling:
    case AxisKind::FollowingSiblings:
      return PathEdge{"[next]", current, reached};
    case AxisKind::PrevSibling:
    case AxisKind::PrecedingSiblings:
      return PathEdge{"[prev]", current, reached};
    case AxisKind::LinksOut:
      return reference_edge(references_memo(source, current), step, current, reached, true);
    case AxisKind::LinksIn:
      return reference_edge(referrers_memo(source, current), step, current, reached, false);
    case AxisKind::LinksBoth:
      // An outgoing reference wins when the nodes are linked both ways.
      if (auto edge = reference_edge(references_memo(source, current), step, current, reached, true)) return edge;
      return reference_edge(referrers_memo(source, current), step, current, reached, false);
    case AxisKind::Resolve:
      return PathEdge{axis.property.value_or("ref"), current, reached};
    case AxisKind::ReverseResolve: {
      std::optional<std::string> label;
      // A step open to any property ignores a named one and asks the source which property refers.
      if (axis.property && !axis.any_property) {
        label = axis.property;
      } else {
        label = source.reference_property(reached);
      }
      return PathEdge{label ? std::move(*label) : std::string("ref"), reached, current};
    }
    case AxisKind::ValueMatch:
      // Property "k" and target "v" give the label "k=v"; without a property the label starts at
      // the "=".
      return PathEdge{axis.property.value_or("") + "=" + axis.target, current, reached};
  }
  return std::nullopt;
}

// Maps each ancestor to the node just below it on the climb: parents c to b to a give b→c and a→b
// for context c. The context itself is never a key.
AncestorMap ancestor_map_of(const Adapter& source, NodeId context) {
  AncestorMap below;
  MetNodes met;
  met.add(context);
  NodeId node = context;
  for (;;) {
    const std::optional<NodeId> parent = source.parent(node);
    if (!parent || !met.add(*parent)) return below;
    below.emplace(*parent, node);
    node = *parent;
  }
}

}  // namespace nilvo
