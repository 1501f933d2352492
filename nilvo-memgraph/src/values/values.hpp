#pragma once

// Bolt property values as engine values, in one pass over the decoded
// PackStream: Null, Boolean, Integer and String keep their kind; a finite
// Float stays a Float, NaN and the infinities become Null; Bytes a List of
// Integers; a List its converted elements; a Map, node, relationship or point
// the Text of its compact JSON (points as sr_id, x, y[, z]); dates, times and
// date-times ISO 8601 Text (offsets +HH:MM, a zone id by its offset at the
// instant, through ICU); a Duration the pair [seconds, nanoseconds], months
// counted as 2629800 s and days as 86400 s, saturating. A temporal value that
// makes no valid date, time, offset or zone leaves the property out.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-memgraph/src/bolt/packstream.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nilvo {

inline constexpr std::uint8_t bolt_node_tag = 0x4E;
inline constexpr std::uint8_t bolt_relationship_tag = 0x52;
inline constexpr std::uint8_t bolt_unbound_relationship_tag = 0x72;

// Loads the time zone rules the zone ids are read with; the reason when they
// cannot be had (the Memgraph source refuses to open without them).
std::expected<void, std::string> load_zone_rules();

// The value as an engine value; nothing when some part cannot be rendered.
std::optional<Value> bolt_property_value(const BoltValue& value);

// The properties map of a node or relationship structure, or null.
const BoltValue* bolt_properties(const BoltValue& entity);

// The named property of a node or relationship, converted; nothing when the
// property is missing or cannot be rendered.
std::optional<std::pair<std::string, Value>> read_bolt_property(const BoltValue& entity, std::string_view name);

}  // namespace nilvo

// The offset in seconds of `zone` at the instant (UTC seconds, or local ones
// with `local`); false for a zone ICU does not know (src/values/zone.cpp).
extern "C" bool nilvo_zone_offset(const char* zone, std::size_t size, std::int64_t seconds, bool local,
                                  std::int64_t* offset) noexcept;
