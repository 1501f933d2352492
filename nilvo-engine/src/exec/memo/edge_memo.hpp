#pragma once

// A node's outgoing and incoming references, kept for the node asked about
// last: the hops from one node to its several targets, and the labelling of
// their edges, ask the source once per direction.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/context.hpp"

namespace nilvo {

// The source's `links` of the node, through the frame's memo slot a, keyed by
// the source's serial and the node. Never null; an empty answer is kept too.
EdgeListHandle references_memo(const Adapter& source, NodeId node);

// The source's `backlinks` of the node, through memo slot b, likewise.
EdgeListHandle referrers_memo(const Adapter& source, NodeId node);

}  // namespace nilvo
