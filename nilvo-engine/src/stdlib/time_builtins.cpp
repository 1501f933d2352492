// The time built-ins: instants read, taken apart in UTC and written in ISO 8601
// or under a "%" pattern; durations read and counted in units; periods read,
// coarsened and anchored.
// An unreadable topic gives Null without a message; the only refusals are the
// locale of strftime, strptime and timex, the grain word of period and the
// missing anchor of time_anchor.

#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/builtin_support.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-time/src/timex/timex.hpp"
#include "nilvo-time/src/timexdata/timexdata.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <variant>

namespace nilvo {

namespace {

// A single Null, the answer for an unreadable topic. timex_of differs: it gives no values at all
// when it has nothing to report.
std::vector<Value> null_time() { return one(Value::null()); }

// Used where a topic was reduced to seconds and nanoseconds. The missing offset makes later
// formatting work on the UTC fields.
Instant instant_without_offset(const SecondsNanos& at) { return Instant{at.seconds, at.nanos, std::nullopt}; }

// An instant passes through untouched and text goes to parse_instant, so an offset in either can
// survive. Other topics go through value_as_instant, which yields only a point in time, and come
// out without an offset.
std::vector<Value> datetime_of(const BuiltinCall& call) {
  const Value& topic = call.topic;
  if (topic.is(ValueTag::Instant)) return one(topic);
  if (topic.is(ValueTag::Text)) {
    std::optional<Instant> read = parse_instant(topic.as_text());
    return one(read ? Value::instant(*read) : Value::null());
  }
  const std::optional<SecondsNanos> at = value_as_instant(topic);
  return one(at ? Value::instant(instant_without_offset(*at)) : Value::null());
}

enum class InstantPart : std::uint8_t { Epoch, Year, Month, Day, Hour, Minute, Second, Weekday };

// Fields are those of the UTC clock, even for an instant that carries an offset; the nanoseconds
// are ignored.
std::vector<Value> instant_part(const BuiltinCall& call, InstantPart part) {
  const std::optional<SecondsNanos> at = value_as_instant(call.topic);
  if (!at) return null_time();
  // Epoch and weekday come straight from the seconds, so they return before the civil date is
  // computed.
  if (part == InstantPart::Epoch) return one(Value::integer(at->seconds));
  if (part == InstantPart::Weekday) return one(Value::integer(iso_weekday_of(at->seconds)));
  const CivilDateTime c = civil_from_epoch_seconds(at->seconds);
  switch (part) {
    case InstantPart::Year: return one(Value::integer(c.year));
    case InstantPart::Month: return one(Value::integer(c.month));
    case InstantPart::Day: return one(Value::integer(c.day));
    case InstantPart::Hour: return one(Value::integer(c.hour));
    case InstantPart::Minute: return one(Value::integer(c.minute));
    // Only Second reaches this branch, as Epoch and Weekday have returned above. A new InstantPart
    // without its own case would silently answer with the seconds.
    default: return one(Value::integer(c.second));
  }
}

// Midnight UTC of the topic's day, as an instant without an offset.
std::vector<Value> date_of(const BuiltinCall& call) {
  const std::optional<SecondsNanos> at = value_as_instant(call.topic);
  if (!at) return null_time();
  // Floor division: the day of an instant before 1970 starts before it.
  const std::int64_t into_day = ((at->seconds % 86'400) + 86'400) % 86'400;
  // For -1, the last second of 1969, into_day is 86399 and start is -86400. Close to the lowest
  // 64-bit value the day's start cannot be represented, and the result is Null.
  std::int64_t start = 0;
  if (__builtin_sub_overflow(at->seconds, into_day, &start)) return null_time();
  return one(Value::instant(Instant{start, 0, std::nullopt}));
}

// The offset is dropped before formatting, so the text is in UTC. strftime, by contrast, writes an
// instant in its own wall clock.
std::vector<Value> isoformat_of(const BuiltinCall& call) {
  const std::optional<SecondsNanos> at = value_as_instant(call.topic);
  if (!at) return null_time();
  return one(Value::text(format_instant(instant_without_offset(*at))));
}

// A year in at least four places, a negative one with its sign inside them (-001).
void append_padded_year(std::int64_t year, std::string& out) {
  char buffer[32];
  // The width is a minimum: longer years are written in full, and the longest 64-bit number with
  // its sign still fits the buffer.
  const int n = std::snprintf(buffer, sizeof buffer, "%04lld", static_cast<long long>(year));
  out.append(buffer, static_cast<std::size_t>(n));
}

// Writes the last two decimal digits, so 7 becomes "07"; a value of 100 or more would lose its
// leading digits.
void append_two_places(std::uint32_t n, std::string& out) {
  out.push_back(static_cast<char>('0' + n / 10 % 10));
  out.push_back(static_cast<char>('0' + n % 10));
}

enum class IsoText : std::uint8_t { Date, Month, Week };

std::vector<Value> iso_text_of(const BuiltinCall& call, IsoText which) {
  const std::optional<SecondsNanos> at = value_as_instant(call.topic);
  if (!at) return null_time();
  std::string out;
  if (which == IsoText::Week) {
    // The year must come from the ISO week, not from the calendar date: 2021-01-01 belongs to
    // 2020-W53.
    const IsoWeek week = iso_week_of(at->seconds);
    append_padded_year(week.year, out);
    out += "-W";
    append_two_places(week.week, out);
    return one(Value::text(std::move(out)));
  }
  const CivilDateTime c = civil_from_epoch_seconds(at->seconds);
  append_padded_year(c.year, out);
  out.push_back('-');
  append_two_places(c.month, out);
  // Month stops after year and month, as in "2024-03"; Date goes on to "2024-03-05".
  if (which == IsoText::Date) {
    out.push_back('-');
    append_two_places(c.day, out);
  }
  return one(Value::text(std::move(out)));
}

// A number of `unit` seconds as a duration; NaN is no time at all and the
// infinities saturate.
Duration duration_of_units(double units, double unit) {
  // The product is tested, not the input, so a finite number whose seconds overflow a double
  // saturates as an infinity does.
  const double t = units * unit;
  if (std::isnan(t)) return Duration{};
  if (std::isinf(t))
    return Duration{t > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min(), 0};
  // A finite product that float_seconds cannot split becomes the zero duration, as NaN does.
  const std::optional<SecondsNanos> split = float_seconds(t);
  return split ? Duration{split->seconds, split->nanos} : Duration{};
}

// Works in both directions: a duration is counted in the unit, while a number of units becomes a
// duration. With a unit of 60, a duration of 90 seconds gives 1.5, and the number 1.5 gives a
// duration of 90 seconds.
std::vector<Value> duration_units(const BuiltinCall& call, double unit) {
  const Value& topic = call.topic;
  if (topic.is(ValueTag::Duration)) {
    const Duration& d = topic.as_duration();
    const double x = (static_cast<double>(d.seconds) + static_cast<double>(d.nanos) / 1e9) / unit;
    // A whole count becomes an integer, so 7200 seconds in hours is 2 and not 2.0. Below 1e15 a
    // double holds whole numbers exactly and the cast stays in range; larger counts remain reals.
    if (std::trunc(x) == x && std::fabs(x) < 1e15) return one(Value::integer(static_cast<std::int64_t>(x)));
    return one(Value::real(x));
  }
  const std::optional<double> x = value_as_f64(topic);
  if (!x) return null_time();
  return one(Value::duration(duration_of_units(*x, unit)));
}

std::vector<Value> duration_reading(const BuiltinCall& call) {
  const Value& topic = call.topic;
  // The direct reading comes first; only text it cannot read is tried as a quantity with a unit.
  if (const std::optional<SecondsNanos> d = value_as_duration(topic))
    return one(Value::duration(Duration{d->seconds, d->nanos}));
  if (!topic.is(ValueTag::Text)) return null_time();
  // The unit reader is built on this parser over the call's source, so the parser has to outlive
  // the reading below.
  const literal_parser units(call.source);
  const std::optional<Duration> read = duration_from_quantity_text(topic.as_text(), duration_unit_reader(units));
  return one(read ? Value::duration(*read) : Value::null());
}

// strftime and strptime: the pattern (ISO 8601 by default) under the month and
// weekday names of the locale's language.
enum class PatternWay : std::uint8_t { Write, Read };

// The first argument is the pattern and the second the locale. Both directions share these
// defaults and the locale check, so they accept the same locales.
std::vector<Value> pattern_time_of(const BuiltinCall& call, PatternWay way) {
  const std::string pattern = text_argument(call.call, 0, "%Y-%m-%dT%H:%M:%S");
  const std::string locale = text_argument(call.call, 1, "");
  const CalendarWords* words = calendar_words_for_locale(locale);
  // The locale is checked before the topic, so an unknown one is reported even when the topic
  // could not be read anyway.
  if (words == nullptr) {
    record_source_error(call.call.name + ": no month and weekday names for locale " + locale + " (shipped: " +
                        std::string(calendar_locales_shipped) + ")");
    return null_time();
  }
  const Value& topic = call.topic;
  if (way == PatternWay::Read) {
    // Reading takes text only: a topic that is already an instant gives Null here, though strftime
    // would accept it.
    if (!topic.is(ValueTag::Text)) return null_time();
    const std::optional<Instant> read = strptime_instant(topic.as_text(), pattern, *words);
    return one(read ? Value::instant(*read) : Value::null());
  }
  // An instant keeps its offset, so the fields written are its wall clock.
  if (topic.is(ValueTag::Instant)) return one(Value::text(strftime_instant(pattern, topic.as_instant(), *words)));
  // Other topics have no offset to keep, so their fields are written in UTC.
  const std::optional<SecondsNanos> at = value_as_instant(topic);
  if (!at) return null_time();
  return one(Value::text(strftime_instant(pattern, instant_without_offset(*at), *words)));
}

// Without an argument the period is returned at the grain it was read with; a grain word asks for
// it at that grain.
std::vector<Value> period_of(const BuiltinCall& call) {
  const std::optional<Period> period = value_as_period(call.topic);
  if (!period) return null_time();
  if (call.call.args.empty()) return one(Value::period(*period));
  const Value* word = literal_of(call.call.args.front());
  // An argument that is not a text literal gives Null quietly. Only a text that names no grain is
  // reported.
  if (word == nullptr || !word->is(ValueTag::Text)) return null_time();
  const std::optional<Grain> grain = grain_from_text(word->as_text());
  if (!grain) {
    record_source_error("period: " + word->as_text() + " is not a grain (year, month, day, hour, minute, second)");
    return null_time();
  }
  // The conversion can fail even for a valid grain word; that gives Null without a message.
  const std::optional<Period> coarser = period_at_grain(*period, *grain);
  return one(coarser ? Value::period(*coarser) : Value::null());
}

// Only a period value has a grain here. Text that period could read is not converted first, so it
// gives Null.
std::vector<Value> grain_of(const BuiltinCall& call) {
  if (!call.topic.is(ValueTag::Period)) return null_time();
  return one(Value::text(std::string(grain_text(call.topic.as_period().grain))));
}

std::vector<Value> time_anchor_of(const BuiltinCall& call) {
  // A missing argument and one without a literal value both end as a null pointer and share the
  // message below. This comes before the topic is looked at, so the message appears whatever the
  // topic is.
  const Value* anchor_value = call.call.args.empty() ? nullptr : literal_of(call.call.args.front());
  if (anchor_value == nullptr) {
    record_source_error("time_anchor takes the anchor \u2014 time_anchor(1899-10-06), time_anchor($.d)");
    return null_time();
  }
  const std::optional<std::string> expression = value_field_text(call.topic);
  if (!expression) return null_time();
  // An anchor that cannot be read as a period is not refused here: it is passed on as an empty
  // optional, and the resolver decides whether the expression gives a period without it.
  const std::optional<Period> resolved =
      timex_value_period(*expression, value_as_period(*anchor_value), /*forward=*/false);
  return one(resolved ? Value::period(*resolved) : Value::null());
}

// timex: the expressions of the topic's text, one record each. The text is
// bounded, since every one of a language's rules scans all of it.
std::vector<Value> timex_of(const BuiltinCall& call) {
  // Unlike the other time built-ins, this one reads topic_text, not the topic value, and may
  // return any number of results. Each early exit returns an empty list, not a Null.
  const std::string locale = text_argument(call.call, 0, "en");
  if (call.topic.is(ValueTag::Null)) return {};
  // The length is checked before recognition starts, so an overlong text costs no scan. A text of
  // exactly the limit is still accepted.
  if (call.topic_text.size() > timex_text_limit) {
    record_source_error("timex: text longer than " + std::to_string(timex_text_limit) + " bytes");
    return {};
  }
  std::optional<std::vector<TimexMatch>> matches = recognize_timex(call.topic_text, locale);
  // No value means the locale has no lists and is reported. A text without time expressions is a
  // different case: an empty list of matches, with no message.
  if (!matches) {
    record_source_error("timex: no time-expression lists for locale " + locale + " (carried: " +
                        std::string(calendar_locales_shipped) + ")");
    return {};
  }
  return timex_records(std::move(*matches));
}

using H = BuiltinHandler;

// Ties each handler to its function. Built-ins that differ only in a part, a unit or a direction
// share one function through a small lambda; the lambdas capture nothing, so they convert to plain
// function pointers and the table can be constexpr.
constexpr BuiltinBinding time_binding_rows[] = {
    {H::Datetime, false, &datetime_of},
    {H::Epoch, false, [](const BuiltinCall& call) { return instant_part(call, InstantPart::Epoch); }},
    {H::Year, false, [](const BuiltinCall& call) { return instant_part(call, InstantPart::Year); }},
    {H::Month, false, [](const BuiltinCall& call) { return instant_part(call, InstantPart::Month); }},
    {H::Day, false, [](const BuiltinCall& call) { return instant_part(call, InstantPart::Day); }},
    {H::Hour, false, [](const BuiltinCall& call) { return instant_part(call, InstantPart::Hour); }},
    {H::Minute, false, [](const BuiltinCall& call) { return instant_part(call, InstantPart::Minute); }},
    {H::Second, false, [](const BuiltinCall& call) { return instant_part(call, InstantPart::Second); }},
    {H::Weekday, false, [](const BuiltinCall& call) { return instant_part(call, InstantPart::Weekday); }},
    {H::Date, false, &date_of},
    {H::Isoformat, false, &isoformat_of},
    {H::Isodate, false, [](const BuiltinCall& call) { return iso_text_of(call, IsoText::Date); }},
    {H::Isomonth, false, [](const BuiltinCall& call) { return iso_text_of(call, IsoText::Month); }},
    {H::Isoweek, false, [](const BuiltinCall& call) { return iso_text_of(call, IsoText::Week); }},
    {H::Seconds, false, [](const BuiltinCall& call) { return duration_units(call, 1); }},
    {H::Minutes, false, [](const BuiltinCall& call) { return duration_units(call, 60); }},
    {H::Hours, false, [](const BuiltinCall& call) { return duration_units(call, 3600); }},
    {H::Days, false, [](const BuiltinCall& call) { return duration_units(call, 86'400); }},
    {H::Duration, false, &duration_reading},
    {H::Strptime, false, [](const BuiltinCall& call) { return pattern_time_of(call, PatternWay::Read); }},
    {H::Strftime, false, [](const BuiltinCall& call) { return pattern_time_of(call, PatternWay::Write); }},
    {H::Period, false, &period_of},
    {H::Grain, false, &grain_of},
    {H::TimeAnchor, false, &time_anchor_of},
    {H::Timex, false, &timex_of},
};

}  // namespace

// The span points at the constant table above, which lasts as long as the program, so callers may
// keep it.
std::span<const BuiltinBinding> time_bindings() noexcept { return time_binding_rows; }

}  // namespace nilvo
