#pragma once

// The origin records of one node as the engine reads them: never an empty
// list, every record with a path, and instants as the run's settings ask.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"

namespace nilvo {

// The source's `origins`, then: no record becomes one empty record; a record
// without a path takes the node's name path; with the run's
// `clear_origin_times` only instants taken from the node itself stay, else a
// record without an instant takes the run's `now` (UTC, from access). The
// elided count is the source's.
OriginList node_origins(const Adapter& source, NodeId node);

}  // namespace nilvo
