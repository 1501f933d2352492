#pragma once

// Small routines over the origin lists that sources answer with.

#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <span>

namespace nilvo {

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

}  // namespace nilvo
