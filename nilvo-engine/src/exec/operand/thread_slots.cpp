#include "nilvo-engine/src/exec/operand/services.hpp"

#include <ctime>
#include <utility>

namespace nilvo {

HostObject::~HostObject() = default;

namespace {

thread_local std::optional<SecondsNanos> pinned_instant;
thread_local HostHandle thread_host;

}  // namespace

std::optional<SecondsNanos> pinned_time() { return pinned_instant; }

std::int64_t now_unix_seconds() {
  if (pinned_instant) return pinned_instant->seconds;
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(now.tv_sec);
}

HostHandle host_object() { return thread_host; }

void set_pinned_time(std::optional<SecondsNanos> instant) { pinned_instant = instant; }

void set_host_object(HostHandle host) { thread_host = std::move(host); }

}  // namespace nilvo
