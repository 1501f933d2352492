#pragma once

// Where values come from: the origin records sources answer with, read for one
// node as the engine needs them, combined across layered sources, and written
// as the short provenance text of a result.
//
// A node's origins are never an empty list and every record has a path; its
// instants follow the run's settings. An instant never parts from its
// companion byte, which says how the instant was obtained. Records are merged
// field by field, the first record's field winning; a layered source fills its
// inner records from the outer one, and the inner elided count is kept. The
// provenance text names the second, not the fraction, and lists each distinct
// suffix once, in first-seen order.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

// A node's origins.

// The source's `origins`, then: no record becomes one empty record; a record
// without a path takes the node's name path; with the run's
// `clear_origin_times` only instants taken from the node itself stay, else a
// record without an instant takes the run's `now` (UTC, from access). The
// elided count is the source's.
OriginList node_origins(const Adapter& source, NodeId node);

// Value provenance (":::key" after a value): the answer under `key` for the
// nodes a value came from, its sample. "origin", "%origin" and "@origin" tell
// the sampled nodes with their stage ordinals. The others read each sampled
// node's origins and merge records of one origin (same source, same dpid or
// else path) into the first, which takes the later instant: "source", "path"
// and "dpid" of the first record, "instant" the latest, "elided" what the
// sample and the sources left out (saturating), "provenance" the text of all,
// "%provenance" the first record with the latest instant, "@provenance" every
// record. A key that is none of these eleven, in any other case or prefix,
// answers none.
std::optional<Value> collect_provenance(const Adapter& source, const NodeSample& sample, std::string_view key);

// The "@origin" list of a value: one `make_step_record` per sampled node, in
// the sample's order. Nodes counted beyond the sample add nothing.
Value origin_step_records(const NodeSample& sample);

// Origin lists.

// The default answer of `origins`: the record alone, or no record when it is empty.
OriginList origin_list(OriginRecord record);

// An inner source's origins seen through an outer layer that knows `outer` for the
// same node: each inner record filled from a copy of `outer`; with no inner record,
// `outer` alone. The inner elided count is kept either way.
OriginList layered_origin_list(OriginList inner, OriginRecord outer);

// A copy of the first record; the empty record for an empty list.
OriginRecord first_origin(std::span<const OriginRecord> records);

// The latest instant by seconds, then nanoseconds; among equal ones the later record's
// (its offset is the one kept). None when no record has an instant.
std::optional<Instant> latest_origin_key(std::span<const OriginRecord> records);
// The record holding that instant; null when no record has one.
const OriginRecord* latest_origin_record(std::span<const OriginRecord> records);

// Each of source, path and dpid from `first` when it has it, else from `second`; the
// instant and its companion byte travel together, from `first` when it has an instant.
OriginRecord merge_origin_records(OriginRecord first, OriginRecord second);

// The provenance text.

// "?source@time#dpid" with each part only when present; none without source, time and dpid.
std::optional<std::string> origin_suffix(const OriginRecord& record);

// "?a;b" over the distinct suffixes in first-seen order, then ";+N" for N left-out
// origins; none when no record gives a suffix, whatever `elided` says.
std::optional<std::string> origin_list_text(std::span<const OriginRecord> records, std::uint32_t elided);

}  // namespace nilvo
