/*
 * Narrows a step's candidates to those whose node passes the step's test, before predicates and
 * positions see them. One compaction template serves bare nodes, depth pairs and links, with small
 * overloads extracting the node to test. References of both directions are instead pulled through
 * a cursor per list, which copies survivors out and leaves the borrowed lists untouched. Once the
 * later stages have run, the append functions reduce the surviving references to their target
 * nodes.
 */
#include "nilvo-engine/src/exec/steps/candidate_filters.hpp"

#include "nilvo-engine/src/exec/steps/node_test.hpp"

#include <utility>

namespace nilvo {

namespace {

// These overloads let the compaction template read the node of an item without knowing its form; a
// new candidate form needs one here.
NodeId candidate_node(NodeId node) { return node; }
NodeId candidate_node(const DepthPair& pair) { return pair.node; }
NodeId candidate_node(const Link& link) { return link.node; }

// Compacts the kept items to the front, order kept; a dropped item is released
// as soon as a later survivor is moved over it, the rest at the end.
template <typename Item, typename Keep>
void retain_in_place(std::vector<Item>& items, Keep keep) {
  // The write position never passes the read position, so no unread item is overwritten. With A,
  // B, C, D and B dropped, C moves to slot 1, D to slot 2, and the resize to 3 cuts the leftover
  // tail.
  std::size_t write = 0;
  for (std::size_t read = 0; read < items.size(); ++read) {
    if (!keep(candidate_node(items[read]))) continue;
    // Until the first drop both positions are equal, and the check spares those items a move onto
    // themselves.
    if (write != read) items[write] = std::move(items[read]);
    ++write;
  }
  items.resize(write);
}

}  // namespace

void retain_reference_pairs(const Adapter& source, const PlainStep& step, std::vector<Link>& pairs) {
  retain_in_place(pairs, [&](NodeId node) { return node_passes_step_filters(source, node, step); });
}

std::optional<DirectedLink> next_directed_reference(DirectedLinkCursor& cursor, const Adapter& source,
                                                    const PlainStep& step) {
  while (cursor.next < cursor.links.size()) {
    // The cursor advances before the test, so a rejected link is not tried again and the next call
    // resumes after the one returned.
    const Link& link = cursor.links[cursor.next++];
    if (node_passes_step_filters(source, link.node, step)) {
      // The label is copied, because the link belongs to a list the cursor only borrows.
      return DirectedLink{link.label, link.node, cursor.outgoing};
    }
  }
  return std::nullopt;
}

std::vector<DirectedLink> collect_directed_references(const Adapter& source, const PlainStep& step,
                                                      std::span<const Link> outgoing, std::span<const Link> incoming) {
  std::vector<DirectedLink> out;
  // The order of this array is what puts outgoing references ahead of incoming ones.
  DirectedLinkCursor cursors[] = {{outgoing, true}, {incoming, false}};
  for (DirectedLinkCursor& cursor : cursors) {
    while (auto survivor = next_directed_reference(cursor, source, step)) out.push_back(std::move(*survivor));
  }
  return out;
}

// Adds behind what the list already holds and removes no repeats, so a node linked twice is
// appended twice.
void append_reference_targets(std::span<const Link> survivors, std::vector<NodeId>& out) {
  out.reserve(out.size() + survivors.size());
  for (const Link& link : survivors) out.push_back(link.node);
}

void append_reference_targets(std::span<const DirectedLink> survivors, std::vector<NodeId>& out) {
  out.reserve(out.size() + survivors.size());
  for (const DirectedLink& reference : survivors) out.push_back(reference.node);
}

void retain_child_candidates(const Adapter& source, const PlainStep& step, std::vector<NodeId>& candidates) {
  retain_in_place(candidates, [&](NodeId node) { return node_passes_step_filters(source, node, step); });
}

void retain_child_candidates(const Adapter& source, const PlainStep& step, std::vector<DepthPair>& candidates) {
  retain_in_place(candidates, [&](NodeId node) { return node_passes_step_filters(source, node, step); });
}

// Runs the full step test, unlike the literal-name variant, whose candidates had their name
// matched by the lookup.
void retain_named_child_candidates(const Adapter& source, const PlainStep& step, std::vector<NodeId>& candidates) {
  retain_in_place(candidates, [&](NodeId node) { return node_passes_step_test(source, node, step); });
}

void retain_named_child_candidates(const Adapter& source, const PlainStep& step,
                                   std::vector<DepthPair>& candidates) {
  retain_in_place(candidates, [&](NodeId node) { return node_passes_step_test(source, node, step); });
}

}  // namespace nilvo
