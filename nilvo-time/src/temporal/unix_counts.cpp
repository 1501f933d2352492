/*
 * Splits a count since 1970 into whole seconds and a nanosecond fraction; both public functions
 * share one floor division and differ only in their units.
 */
#include "nilvo-time/src/temporal/unix_counts.hpp"

namespace nilvo {

namespace {

Instant floor_instant(std::int64_t count, std::int64_t per_second, std::int64_t nanos_per_unit) noexcept {
  std::int64_t seconds = count / per_second;
  std::int64_t rest = count % per_second;
  // Division truncates toward zero, so -1 ms gives 0 seconds, rest -1; the borrow turns that into
  // second -1 plus 999 ms.
  if (rest < 0) {
    rest += per_second;
    --seconds;
  }
  return Instant{seconds, static_cast<std::uint32_t>(rest * nanos_per_unit), std::nullopt};
}

}  // namespace

Instant instant_from_unix_millis(std::int64_t millis) noexcept { return floor_instant(millis, 1000, 1'000'000); }

Instant instant_from_unix_nanoseconds(std::int64_t nanoseconds) noexcept {
  return floor_instant(nanoseconds, 1'000'000'000, 1);
}

}  // namespace nilvo
