#include "nilvo-engine/src/exec/run/module_call_settings.hpp"

#include "nilvo-engine/src/exec/run/context.hpp"

#include <cstdint>
#include <optional>

namespace nilvo {

SecondsNanos invocation_instant_of(std::chrono::system_clock::time_point reading) noexcept {
  using namespace std::chrono;
  const system_clock::duration since = reading.time_since_epoch();
  // The cast truncates toward zero, which before 1970 is exactly the negated
  // whole seconds of the distance; nothing is negated, so nothing overflows.
  const seconds whole = duration_cast<seconds>(since);
  if (since < system_clock::duration::zero()) return SecondsNanos{static_cast<std::int64_t>(whole.count()), 0};
  // Below one second, so it fits the 32 bits.
  const nanoseconds rest = duration_cast<nanoseconds>(since - whole);
  return SecondsNanos{static_cast<std::int64_t>(whole.count()), static_cast<std::uint32_t>(rest.count())};
}

RunSettings module_call_settings(const SystemClockReading& clock) {
  RunSettings settings;
  settings.now = invocation_instant_of(clock ? clock() : std::chrono::system_clock::now());
  return settings;
}

RunSettings module_call_settings() {
  return module_call_settings([] { return std::chrono::system_clock::now(); });
}

Value invocation_instant_value() {
  const std::optional<SecondsNanos> now = read_run_now();
  if (!now) return Value();
  return Value::instant(Instant{now->seconds, now->nanos, std::int16_t{0}});
}

}  // namespace nilvo
