#pragma once

// The labelled edge of one hop of a path step: "[child]", "[parent]", "[next]",
// "[prev]", a reference's label, "ref", "a=b".

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

namespace nilvo {

// None when the hop has no labelled edge (an unlabelled reference).
std::optional<PathEdge> hop_edge(const Adapter& source, NodeId current, const PlainStep& step, NodeId reached);

// How an edge hop ("->", "<-", "--") lists one direction's references, reduced
// to the entry for `reached`: without a label selection the first entry to it
// whose label passes the name test; with one, the node's first label when every
// label group holds for the labels of all its entries. None when no entry
// qualifies or the qualifying label is empty.
std::optional<std::string_view> hop_reference_label(std::span<const Link> references, const PlainStep& step,
                                                    NodeId reached);

// Each ancestor of `context` with the node just below it on the climb: the
// parent maps to `context`, the grandparent to the parent, and so on. The climb
// stops at the top, or at a node met before (a source whose parents form a
// cycle).
using AncestorMap = std::unordered_map<NodeId, NodeId, KeyedWordHash>;
AncestorMap ancestor_map_of(const Adapter& source, NodeId context);

}  // namespace nilvo
