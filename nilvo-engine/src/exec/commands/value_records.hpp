#pragma once

// Node ids read back from values, and the records through which a value
// reports where it came from.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace nilvo {

// Appends the ids a value names, in document order: an Integer is an id (its
// 64 bits, so a negative one gives its two's-complement pattern; callers keep
// only ids the source's `is_attached` accepts), a Record is replaced by its
// first field named "id", a List gives its elements' ids in order, anything
// else gives nothing. Deep values are walked without recursion.
void node_ids_of_value(const Value& value, std::vector<NodeId>& out);

// The ids without repeats, each at its first occurrence, order kept.
std::vector<NodeId> distinct_nodes(std::vector<NodeId> ids);

// "source", "path", "instant", "instant-from" ("node", "source", "access"; else
// Null) and "dpid", each Null when the record lacks it.
Value make_source_record(const OriginRecord& record);

// "id" (the node's 64 bits read as signed) and "command".
Value make_step_record(NodeId node, std::uint32_t command);

// One source record per origin record, in order.
Value collect_source_records(std::span<const OriginRecord> records);

}  // namespace nilvo
