#pragma once

// The node test applied to a step's gathered candidates before its predicates
// and positions: reference pairs of one direction, references of both
// directions pulled one survivor at a time, and child candidates. Every filter
// works in place and keeps the survivors in the order they came.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/steps/candidate_tests.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace nilvo {

// Keeps the pairs whose target passes the trait groups and the childless flag;
// the label is tested elsewhere (it is the reference's, not the node's name).
void retain_reference_pairs(const Adapter& source, const PlainStep& step, std::vector<Link>& pairs);

// A position in one borrowed reference list, and which side its survivors come from.
struct DirectedLinkCursor {
  std::span<const Link> links;
  bool outgoing = true;
  std::size_t next = 0;
};

// The next pair of the cursor's list whose target passes, with its side; none
// once the list is exhausted.
std::optional<DirectedLink> next_directed_reference(DirectedLinkCursor& cursor, const Adapter& source,
                                                    const PlainStep& step);

// The survivors of both lists in one pass, outgoing first: a target reached both
// ways stands twice, its outgoing occurrence first.
std::vector<DirectedLink> collect_directed_references(const Adapter& source, const PlainStep& step,
                                                      std::span<const Link> outgoing, std::span<const Link> incoming);

// The targets, in order, for after the step's predicates and positions ran.
void append_reference_targets(std::span<const Link> survivors, std::vector<NodeId>& out);
void append_reference_targets(std::span<const DirectedLink> survivors, std::vector<NodeId>& out);

// Candidates from a lookup by literal name, which already matched the name:
// the trait groups and the childless flag only.
void retain_child_candidates(const Adapter& source, const PlainStep& step, std::vector<NodeId>& candidates);
void retain_child_candidates(const Adapter& source, const PlainStep& step, std::vector<DepthPair>& candidates);

// Candidates of any other name test: the whole node test.
void retain_named_child_candidates(const Adapter& source, const PlainStep& step, std::vector<NodeId>& candidates);
void retain_named_child_candidates(const Adapter& source, const PlainStep& step,
                                   std::vector<DepthPair>& candidates);

}  // namespace nilvo
