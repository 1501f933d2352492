#pragma once

// The window of a log mount: since=, until= and limit=, read in that order
// with one set of messages, then the bound rule that keeps every mount to a
// slice the service can hand over at once. Relative durations are a count
// and one of the units s, m, h, d; products past 64 bits give none.

#include "nilvo-time/src/temporal/temporal.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// Digits (at least one) and one lower-case unit; no sign, no space.
bool is_relative_duration(std::string_view text) noexcept;
// An optional sign, digits and a unit, in seconds or milliseconds; none past 64 bits.
std::optional<std::int64_t> relative_seconds(std::string_view text) noexcept;
std::optional<std::int64_t> relative_millis(std::string_view text) noexcept;
// An optional "+" and decimal digits within 64 unsigned bits.
std::optional<std::uint64_t> read_log_limit(std::string_view text) noexcept;

// The log sources, each with its own relative form of since= and its bound.
enum class LogSource : std::uint8_t { gcplogs, ddlogs, cwlogs, cflogs, azlogs };

struct LogWindow {
  std::optional<std::string> since;  // decoded, as written
  bool since_relative = false;       // in the source's relative form
  std::optional<Instant> since_instant;
  std::optional<std::string> until;
  std::optional<Instant> until_instant;
  std::optional<std::uint64_t> limit;
};

// Whether a since= text is in a source's relative form (Azure reads its own).
using LogRelativeForm = bool (*)(std::string_view text);

// The three options and then the bound, the first failure deciding; the
// failure is the bare text each source puts inside its target error.
std::expected<LogWindow, std::string> read_log_window(std::string_view options, std::string_view target,
                                                      LogSource source, LogRelativeForm relative = nullptr);

// "{target}: unbounded — …" or, for Cloudflare, "{target}: no since= — …".
std::string log_bound_message(LogSource source, std::string_view target);

}  // namespace nilvo
