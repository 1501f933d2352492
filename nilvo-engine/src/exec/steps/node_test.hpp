#pragma once

// The node test of a path step: its name test, its trait groups, its childless
// flag, in that order, each asked of the source only when the earlier passed.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <span>

namespace nilvo {

// The trait groups (`node_traits_match`), then the childless flag; the name is
// taken as matched. Children are asked only for a childless step whose traits held.
bool node_passes_step_filters(const Adapter& source, NodeId node, const PlainStep& step);

// The whole test: `node_name_matches` first, so a refused name costs no trait
// or child lookup.
bool node_passes_step_test(const Adapter& source, NodeId node, const PlainStep& step);

// The same, for a caller that already holds the node's children (a walk that
// descends anyway): they answer the childless flag without a second lookup.
bool node_passes_step_test(const Adapter& source, NodeId node, const PlainStep& step,
                           std::span<const NodeId> children);

}  // namespace nilvo
