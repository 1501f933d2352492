#pragma once

// The settings every module call builds for its run: the invocation instant
// from a clock, every other option at its default; and the instant's reading.

#include "nilvo-engine/src/exec/run/settings.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <chrono>
#include <functional>

namespace nilvo {

using SystemClockReading = std::function<std::chrono::system_clock::time_point()>;

// Whole seconds and nanoseconds since 1970-01-01T00:00:00Z. Before 1970 the
// whole seconds of the distance, negated, and 0 nanoseconds: 1.5 s before
// gives (-1, 0).
SecondsNanos invocation_instant_of(std::chrono::system_clock::time_point reading) noexcept;

// `now` from one reading of the clock; everything else default (the name
// table with fresh keys).
RunSettings module_call_settings(const SystemClockReading& clock);
// The same with the system clock.
RunSettings module_call_settings();

// What "now()" reads: the current frame's invocation instant as an Instant at
// UTC (offset 0), Null when the run carries none.
Value invocation_instant_value();

}  // namespace nilvo
