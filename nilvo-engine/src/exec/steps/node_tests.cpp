/*
 * Applies a step's name, trait and childless tests to nodes and to links, and narrows candidate
 * lists with them. Link lists are matched by label first and by the target's traits and childless
 * flag after, while child lists may have either the filters alone or the whole test applied. The
 * narrowing keeps the order of the input and does not remove repeats. Most functions hold no
 * state; only the directed-link cursor remembers its place between calls.
 */
#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-base/src/names/names.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/memo/memo.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <re2/re2.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace nilvo {

namespace {

bool regex_found(const NameTestRegex& test, std::string_view label) {
  // A pattern compiled with the test is used directly, which spares the cache lookup by source
  // text.
  if (test.compiled) return name_regex_matches(*test.compiled, label);
  // A hand-built test carries only its text; a pattern that does not compile
  // matches nothing, as it would have failed the parse.
  const RegexHandle regex = cached_regex(test.source);
  return regex && RE2::PartialMatch(label, *regex);
}

}  // namespace

bool name_matches_pattern(const NameTest& test, std::string_view label) {
  switch (test.kind()) {
    case NameTestKind::Name:
      return std::get<NameTestName>(test.node).name == label;
    case NameTestKind::Glob:
      return glob_matches(std::get<NameTestGlob>(test.node).glob, label);
    case NameTestKind::Regex:
      return regex_found(std::get<NameTestRegex>(test.node), label);
    case NameTestKind::Any:
    case NameTestKind::Dot:
      return true;
  }
  // Reached only by a kind outside the listed ones, which matches nothing.
  return false;
}

bool node_name_matches(const Adapter& source, NodeId node, const NameTest& test) {
  switch (test.kind()) {
    case NameTestKind::Any:
    case NameTestKind::Dot:
      return true;
    case NameTestKind::Name:
      return source.name_is(node, std::get<NameTestName>(test.node).name);
    case NameTestKind::Glob:
    case NameTestKind::Regex:
      break;
  }
  const std::optional<std::string> label = source.name(node);
  // The label is tested for presence first, so a glob that would accept an empty text still
  // refuses an unlabelled node.
  return label && name_matches_pattern(test, *label);
}

bool node_passes_step_filters(const Adapter& source, NodeId node, const PlainStep& step) {
  if (!node_traits_match(source, node, step.traits)) return false;
  return !step.leaf || source.children(node).empty();
}

bool node_passes_step_test(const Adapter& source, NodeId node, const PlainStep& step) {
  return node_name_matches(source, node, step.test) && node_passes_step_filters(source, node, step);
}

bool node_passes_step_test(const Adapter& source, NodeId node, const PlainStep& step,
                           std::span<const NodeId> children) {
  // The name goes first because it is the test most able to spare the trait lookup; the children
  // are already at hand and cost nothing.
  if (!node_name_matches(source, node, step.test)) return false;
  if (!node_traits_match(source, node, step.traits)) return false;
  return !step.leaf || children.empty();
}

namespace {

NodeId candidate_node(NodeId node) { return node; }
NodeId candidate_node(const DepthPair& pair) { return pair.node; }
NodeId candidate_node(const Link& link) { return link.node; }

// Compacts the kept items to the front, order kept; a dropped item is released
// as soon as a later survivor is moved over it, the rest at the end.
template <typename Item, typename Keep>
void retain_in_place(std::vector<Item>& items, Keep keep) {
  // `write` counts the items kept so far and is where the next survivor goes. With a, b, c and b
  // refused, c moves to slot 1 and the list is cut to 2.
  std::size_t write = 0;
  for (std::size_t read = 0; read < items.size(); ++read) {
    if (!keep(candidate_node(items[read]))) continue;
    // The check avoids moving an item onto itself, which could lose the contents of a member such
    // as a string.
    if (write != read) items[write] = std::move(items[read]);
    ++write;
  }
  items.resize(write);
}

}  // namespace

void retain_reference_pairs(const Adapter& source, const PlainStep& step, std::vector<Link>& pairs) {
  // Only the filters run here, so the pairs must already have been matched by name.
  retain_in_place(pairs, [&](NodeId node) { return node_passes_step_filters(source, node, step); });
}

std::optional<DirectedLink> next_directed_reference(DirectedLinkCursor& cursor, const Adapter& source,
                                                    const PlainStep& step) {
  while (cursor.next < cursor.links.size()) {
    // The cursor advances before the test, so a refused link is not looked at again and the next
    // call resumes after the returned one.
    const Link& link = cursor.links[cursor.next++];
    if (node_passes_step_filters(source, link.node, step)) {
      return DirectedLink{link.label, link.node, cursor.outgoing};
    }
  }
  return std::nullopt;
}

std::vector<DirectedLink> collect_directed_references(const Adapter& source, const PlainStep& step,
                                                      std::span<const Link> outgoing, std::span<const Link> incoming) {
  std::vector<DirectedLink> out;
  // Outgoing links are drained before incoming ones, and the flag marks each result with its
  // direction. A node linked both ways appears once for each direction.
  DirectedLinkCursor cursors[] = {{outgoing, true}, {incoming, false}};
  for (DirectedLinkCursor& cursor : cursors) {
    while (auto survivor = next_directed_reference(cursor, source, step)) out.push_back(std::move(*survivor));
  }
  return out;
}

void append_reference_targets(std::span<const Link> survivors, std::vector<NodeId>& out) {
  // Targets are added after what `out` already holds, and a node reached by two links is added
  // twice.
  out.reserve(out.size() + survivors.size());
  for (const Link& link : survivors) out.push_back(link.node);
}

void append_reference_targets(std::span<const DirectedLink> survivors, std::vector<NodeId>& out) {
  out.reserve(out.size() + survivors.size());
  for (const DirectedLink& reference : survivors) out.push_back(reference.node);
}

// Without traits or a leaf test the filters hold for every node, and "*" or
// "." names every node: the test would ask the source nothing and drop nothing.
bool step_filters_keep_all(const PlainStep& step) { return step.traits.empty() && !step.leaf; }

bool step_test_keeps_all(const PlainStep& step) {
  const NameTestKind kind = step.test.kind();
  // A wildcard with a trait group or the childless flag still has to be run, as its filters can
  // refuse a node.
  return step_filters_keep_all(step) && (kind == NameTestKind::Any || kind == NameTestKind::Dot);
}

void retain_child_candidates(const Adapter& source, const PlainStep& step, std::vector<NodeId>& candidates) {
  // This form ignores the step's name test, so the candidates must already have been selected by
  // name; the named form below runs the whole test.
  if (step_filters_keep_all(step)) return;
  retain_in_place(candidates, [&](NodeId node) { return node_passes_step_filters(source, node, step); });
}

void retain_child_candidates(const Adapter& source, const PlainStep& step, std::vector<DepthPair>& candidates) {
  if (step_filters_keep_all(step)) return;
  retain_in_place(candidates, [&](NodeId node) { return node_passes_step_filters(source, node, step); });
}

void retain_named_child_candidates(const Adapter& source, const PlainStep& step, std::vector<NodeId>& candidates) {
  // The shortcut needs a wildcard as well as absent filters, since a literal name alone can drop
  // candidates.
  if (step_test_keeps_all(step)) return;
  retain_in_place(candidates, [&](NodeId node) { return node_passes_step_test(source, node, step); });
}

void retain_named_child_candidates(const Adapter& source, const PlainStep& step,
                                   std::vector<DepthPair>& candidates) {
  if (step_test_keeps_all(step)) return;
  retain_in_place(candidates, [&](NodeId node) { return node_passes_step_test(source, node, step); });
}

std::vector<std::uint64_t> marks_named(std::span<const Mark> marks, std::string_view name) {
  std::vector<std::uint64_t> out;
  for (const Mark& mark : marks) {
    // An unnamed mark is skipped even when the name asked for is empty. Nodes come out in mark
    // order, repeats included.
    if (mark.name && *mark.name == name) out.push_back(mark.node);
  }
  return out;
}

std::vector<NodeId> single_step_candidate(const Adapter& source, std::optional<NodeId> node, const PlainStep& step) {
  // An absent node and a refused one both give an empty list, so the caller cannot tell them
  // apart.
  if (!node || !node_passes_step_test(source, *node, step)) return {};
  return {*node};
}

std::vector<const Predicate*> step_predicate_parts(std::span<const StepFilter> parts) {
  std::vector<const Predicate*> out;
  for (const StepFilter& part : parts) {
    // The pointers lead into `parts`, so they are valid only while those parts stay alive and in
    // place. Other kinds of part are left out.
    if (const auto* expr = std::get_if<StepFilterExpr>(&part.node)) out.push_back(&expr->predicate);
  }
  return out;
}

std::vector<Link> references_matching_name(std::span<const Link> references, const PlainStep& step) {
  std::vector<Link> out;
  for (const Link& link : references) {
    // The link's own label is matched here, not the name of the node it leads to.
    if (name_matches_pattern(step.test, link.label)) out.push_back(link);
  }
  return out;
}

std::optional<NodeId> near_step_target(const Adapter& source, NodeId node, AxisKind kind) {
  switch (kind) {
    case AxisKind::Parent:
      return source.parent(node);
    case AxisKind::NextSibling:
      // The offset is counted in the parent's child list: 1 is the place after the node, -1 the
      // place before it.
      return sibling_at_offset(source, node, 1);
    case AxisKind::PrevSibling:
      return sibling_at_offset(source, node, -1);
    default:
      return std::nullopt;
  }
}

std::vector<NodeId> near_step_candidates(const Adapter& source, NodeId node, const PlainStep& step) {
  return single_step_candidate(source, near_step_target(source, node, step.axis.kind), step);
}

std::vector<ReferringPair> referrer_edges(const Adapter& source, const PlainStep& step, NodeId start,
                                          std::span<const NodeId> referrers) {
  std::optional<std::string> named;
  // A property named by the axis labels every edge, without asking the source. When `any_property`
  // is set the name is ignored and each label is looked up.
  if (step.axis.property && !step.axis.any_property) named = step.axis.property;
  std::vector<ReferringPair> out;
  for (NodeId referrer : referrers) {
    // The referrer's name is not tested, only its traits and childless flag. A refused referrer
    // costs no property lookup.
    if (!node_passes_step_filters(source, referrer, step)) continue;
    if (named) {
      out.push_back(ReferringPair{referrer, *named});
      continue;
    }
    // Only the first name counts; a source that knows none gives the generic label.
    std::vector<std::string> properties = source.link_properties(referrer, start);
    // A source answering "owner" and "editor" yields one pair labelled "owner"; an empty answer
    // yields "ref".
    out.push_back(ReferringPair{referrer, properties.empty() ? std::string("ref") : std::move(properties.front())});
  }
  return out;
}

}  // namespace nilvo
