/*
 * Reads the window options of a log target and refuses a target that names no bound. Each option
 * is fetched decoded, then checked in the fixed order since, until, limit, whatever order the
 * target wrote them in, and the first failure is returned. Relative durations share one parser,
 * scaled to seconds or milliseconds; the window records just that the form matched, so a caller
 * needing the amount must parse the text again.
 */
#include "nilvo-logs/src/window/window.hpp"

#include "nilvo-logs/src/options/options.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <limits>

namespace nilvo {

namespace {

std::optional<std::int64_t> unit_seconds(char unit) noexcept {
  switch (unit) {
    case 's': return 1;
    case 'm': return 60;
    case 'h': return 3600;
    case 'd': return 86400;
    default: return std::nullopt;
  }
}

bool all_digits(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Works from the end: the last character picks the unit, an optional sign is taken off the front,
// and the rest must be digits. With scale 1000, "-1h" gives -1 times 3600000, so -3600000.
std::optional<std::int64_t> relative_scaled(std::string_view text, std::int64_t scale) noexcept {
  // Two characters at least, so the count below is not empty when its front is read.
  if (text.size() < 2) return std::nullopt;
  const auto unit = unit_seconds(text.back());
  if (!unit) return std::nullopt;
  std::string_view count = text.substr(0, text.size() - 1);
  bool negative = false;
  if (count.front() == '+' || count.front() == '-') {
    negative = count.front() == '-';
    count.remove_prefix(1);
  }
  // After the sign is removed the count can be empty, as in "+h"; that is refused here.
  if (!all_digits(count)) return std::nullopt;
  // Accumulated negatively, so the most negative count reads too.
  std::int64_t value = 0;
  // "12" runs 0, -1, -12. The negative range reaches one further than the positive, which lets
  // -9223372036854775808 through.
  for (const char c : count) {
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, c - '0', &value))
      return std::nullopt;
  }
  // A count without a minus is turned positive here; 9223372036854775808 has no positive
  // counterpart in 64 bits and gives none.
  if (!negative && __builtin_mul_overflow(value, -1, &value)) return std::nullopt;
  std::int64_t factor = 0;
  if (__builtin_mul_overflow(*unit, scale, &factor) || __builtin_mul_overflow(value, factor, &value))
    return std::nullopt;
  return value;
}

bool unsigned_relative(std::string_view text) { return is_relative_duration(text); }
bool signed_seconds(std::string_view text) { return relative_seconds(text).has_value(); }
bool signed_millis(std::string_view text) { return relative_millis(text).has_value(); }

}  // namespace

// Checks the shape without computing a value, so a count far past 64 bits still passes.
bool is_relative_duration(std::string_view text) noexcept {
  return text.size() >= 2 && unit_seconds(text.back()) && all_digits(text.substr(0, text.size() - 1));
}

std::optional<std::int64_t> relative_seconds(std::string_view text) noexcept { return relative_scaled(text, 1); }
std::optional<std::int64_t> relative_millis(std::string_view text) noexcept { return relative_scaled(text, 1000); }

std::optional<std::uint64_t> read_log_limit(std::string_view text) noexcept {
  return read_plus_decimal(text, std::numeric_limits<std::uint64_t>::max());
}

std::string log_bound_message(LogSource source, std::string_view target) {
  std::string out(target);
  switch (source) {
    case LogSource::gcplogs: return out + ": unbounded — a busy project holds more logs than you want to snapshot";
    case LogSource::ddlogs:
      return out + ": unbounded — an org's indexes hold more logs than you want to snapshot";
    case LogSource::cwlogs: return out + ": unbounded — a busy group holds more events than you want to snapshot";
    case LogSource::cflogs:
      return out + ": no since= — the edge keeps a rolling window, name the slice you want";
    case LogSource::azlogs:
      return out + ": unbounded — a busy workspace holds more rows than you want to snapshot";
  }
  return out;
}

std::expected<LogWindow, std::string> read_log_window(std::string_view options, std::string_view target,
                                                      LogSource source, LogRelativeForm relative) {
  // A null form picks the source's default. The signed forms must also fit: 9223372036854776s
  // passes in seconds for cflogs but overflows in milliseconds for cwlogs.
  if (relative == nullptr) {
    relative = source == LogSource::cwlogs   ? signed_millis
               : source == LogSource::cflogs ? signed_seconds
                                             : unsigned_relative;
  }
  LogWindow window;
  window.since = query_option(options, "since");
  // Cloudflare's edge wants a range: the missing since= is said before the rest.
  if (source == LogSource::cflogs && !window.since) return std::unexpected(log_bound_message(source, target));
  if (window.since) {
    window.since_relative = relative(*window.since);
    // The relative form is tried first; when it matches, since_instant stays empty, so readers
    // must look at since_relative before using it.
    if (!window.since_relative) {
      window.since_instant = parse_instant(*window.since);
      if (!window.since_instant)
        return std::unexpected("since=" + *window.since + ": not a duration (30m, 1h, 2d) or an ISO instant");
    }
  }
  window.until = query_option(options, "until");
  // There is no relative form here: until=1h is refused.
  if (window.until) {
    window.until_instant = parse_instant(*window.until);
    if (!window.until_instant) return std::unexpected("until=" + *window.until + ": not an ISO instant");
  }
  if (const auto limit = query_option(options, "limit")) {
    window.limit = read_log_limit(*limit);
    if (!window.limit) return std::unexpected("limit=" + *limit + ": not a number");
  }
  // The bound asks for presence, not size: limit=0 satisfies it, while until= alone leaves the
  // window open at its start and does not.
  if (!window.since && !window.limit) return std::unexpected(log_bound_message(source, target));
  return window;
}

}  // namespace nilvo
