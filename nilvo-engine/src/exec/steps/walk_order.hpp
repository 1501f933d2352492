#pragma once

// The descendant walk: an explicit stack instead of recursion, filled so that
// the last entry is the next node in document pre-order.
//
// A source's children are meant to form a tree, but nothing stops one from
// listing an ancestor among a node's children. The walk keeps the chain of
// ancestors beside its stack and never descends into a node already on it,
// recording one source error per walk; a node shared by two parents is not a
// cycle and is visited at each occurrence, so trees answer unchanged.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstdint>
#include <vector>

namespace nilvo {

// Appends the list's nodes last first, so the first is taken next; the list's
// storage is released.
void push_children_reversed(std::vector<NodeId>& stack, std::vector<NodeId> children);

// The same with depth + 1 for every child of a node taken at `depth`.
void push_children_with_depth(std::vector<DepthPair>& stack, std::vector<NodeId> children, std::uint64_t depth);

// Every descendant of `start` that passes the step's node test, in pre-order
// with its depth (1 for a child), once per occurrence; the start node itself is
// not tested. Each node's children are asked once, for the childless flag and
// the descent together.
void collect_descendants_with_depth(const Adapter& source, NodeId start, const PlainStep& step,
                                    std::vector<DepthPair>& out);

// The same walk, the nodes alone.
std::vector<NodeId> descendant_walk(const Adapter& source, NodeId start, const PlainStep& step);

}  // namespace nilvo
