#pragma once

// Counts since 1970 as Instants without an offset: floor division, the
// remainder (never negative) as the fraction, for every 64-bit count. The
// log sources read their services' millisecond and nanosecond stamps so.

#include "nilvo-time/src/temporal/temporal.hpp"

#include <cstdint>

namespace nilvo {

Instant instant_from_unix_millis(std::int64_t millis) noexcept;
Instant instant_from_unix_nanoseconds(std::int64_t nanoseconds) noexcept;

}  // namespace nilvo
