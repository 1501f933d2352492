// The time built-ins through call_builtin: instants read and taken apart in
// UTC, ISO texts, durations counted in units, the pattern built-ins' locale
// check, periods at a grain and time values anchored.

#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-engine/tests/stdlib/literal_call.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::call_of;
using testing::expect_literal_cases;

// The tag and enough of the payload to tell an offset, a fraction or an
// Integer from a Float.
std::string timed(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Null: return "null";
    case ValueTag::Integer: return "i:" + display_text(v);
    case ValueTag::Float: return "f:" + display_text(v);
    case ValueTag::Text: return "t:" + v.as_text();
    case ValueTag::Instant: {
      const Instant& i = v.as_instant();
      std::string out = "at:" + display_text(v);
      if (i.offset) out += " offset " + std::to_string(*i.offset);
      return out;
    }
    case ValueTag::Duration:
      return "d:" + std::to_string(v.as_duration().seconds) + "s " + std::to_string(v.as_duration().nanos) + "ns";
    case ValueTag::Period: return "p:" + display_text(v) + " " + std::string(grain_text(v.as_period().grain));
    default: return "?" + display_text(v);
  }
}

Value txt(std::string s) { return Value::text(std::move(s)); }
Value whole(std::int64_t n) { return Value::integer(n); }
Value real(double x) { return Value::real(x); }
Value span(std::int64_t seconds, std::uint32_t nanos = 0) { return Value::duration(Duration{seconds, nanos}); }

TEST(TimeBuiltins, InstantsReadAndTakenApartInUtc) {
  const Value written = txt("2024-05-12T10:30:00+02:00");
  expect_literal_cases({
      {"datetime", written, {}, "at:2024-05-12T10:30:00+02:00 offset 120"},
      {"datetime", whole(0), {}, "at:1970-01-01"},
      {"datetime", txt("2024-05-12 10:30"), {}, "at:2024-05-12T10:30:00"},
      {"datetime", txt("yesterday"), {}, "null"},
      {"datetime", Value::boolean(true), {}, "null"},
      // An instant passes as it is, its offset kept.
      {"datetime", *parse_instant("2024-05-12T10:30:00-05:00").transform(Value::instant), {},
       "at:2024-05-12T10:30:00-05:00 offset -300"},
      {"hour", written, {}, "i:8"},
      {"minute", written, {}, "i:30"},
      {"year", txt("2024-05-12"), {}, "i:2024"},
      {"month", txt("2024-05-12"), {}, "i:5"},
      {"day", txt("2024-05-12"), {}, "i:12"},
      {"second", real(59.9), {}, "i:59"},
      {"isoformat", written, {}, "t:2024-05-12T08:30:00"},
      {"isoformat", real(1.25), {}, "t:1970-01-01T00:00:01.25"},
      {"isoformat", whole(86'400), {}, "t:1970-01-02"},
      {"epoch", real(1.9), {}, "i:1"},
      {"epoch", real(-0.5), {}, "i:-1"},
      {"epoch", written, {}, "i:1715502600"},
      // A period stands for its start.
      {"epoch", Value::period(*parse_period("1970-01-02")), {}, "i:86400"},
      {"epoch", txt("PT1H"), {}, "null"},
      // Flooring, not truncation toward zero, before 1970.
      {"date", txt("1969-12-31T23:00:00Z"), {}, "at:1969-12-31"},
      {"date", written, {}, "at:2024-05-12"},
      {"date", whole(std::numeric_limits<std::int64_t>::min()), {}, "null"},
      {"weekday", txt("1970-01-01"), {}, "i:4"},
      {"weekday", txt("2024-05-12"), {}, "i:7"},
      {"weekday", whole(-1), {}, "i:3"},
      {"isoweek", txt("2021-01-03"), {}, "t:2020-W53"},
      {"isoweek", txt("2024-12-30"), {}, "t:2025-W01"},
      {"isodate", written, {}, "t:2024-05-12"},
      {"isomonth", written, {}, "t:2024-05"},
      // A negative year keeps its sign inside the four places.
      {"isodate", whole(-62'198'755'200), {}, "t:-001-01-01"},
      {"isomonth", whole(-62'198'755'200), {}, "t:-001-01"},
      {"isodate", txt("x"), {}, "null"},
  }, &timed);
}

TEST(TimeBuiltins, DurationsInUnits) {
  const std::int64_t most = std::numeric_limits<std::int64_t>::max();
  const std::int64_t least = std::numeric_limits<std::int64_t>::min();
  expect_literal_cases({
      // A duration counted in a unit: whole counts as Integers.
      {"hours", span(5400), {}, "f:1.5"},
      {"minutes", span(5400), {}, "i:90"},
      {"seconds", span(1, 500'000'000), {}, "f:1.5"},
      {"days", span(-86'400), {}, "i:-1"},
      {"seconds", span(most), {}, "f:9.223372036854776e+18"},
      // A number of units makes a duration in floor form.
      {"hours", real(1.5), {}, "d:5400s 0ns"},
      {"minutes", txt("2"), {}, "d:120s 0ns"},
      {"seconds", real(-1.5), {}, "d:-2s 500000000ns"},
      // Just below zero: the fraction carries into the seconds.
      {"seconds", real(-1e-17), {}, "d:0s 0ns"},
      {"seconds", txt("nan"), {}, "d:0s 0ns"},
      {"days", real(1e300), {}, "d:" + std::to_string(most) + "s 0ns"},
      {"days", txt("-inf"), {}, "d:" + std::to_string(least) + "s 0ns"},
      // A text is read as a number here, never as a duration.
      {"hours", txt("PT90M"), {}, "null"},
      {"days", txt("soon"), {}, "null"},
      {"duration", whole(90), {}, "d:90s 0ns"},
      {"duration", real(0.25), {}, "d:0s 250000000ns"},
      {"duration", txt("PT1H30M"), {}, "d:5400s 0ns"},
      {"duration", txt("1.5h"), {}, "d:5400s 0ns"},
      {"td", txt("90 min"), {}, "d:5400s 0ns"},
      {"duration", txt("-5 min"), {}, "null"},
      {"duration", txt("5 kg"), {}, "null"},
      {"duration", txt("min"), {}, "d:60s 0ns"},
      {"duration", span(3, 7), {}, "d:3s 7ns"},
      {"duration", Value::boolean(false), {}, "null"},
  }, &timed);
}

TEST(TimeBuiltins, PatternBuiltinsCheckTheirLocale) {
  const std::string shipped = " (shipped: en, zh, es, ar, pt, ru, ja, de, fr, tr, it)";
  const Value day = txt("2024-05-12");
  expect_literal_cases({
      {"strftime", day, {txt("%Y"), txt("xx")}, "null", "strftime: no month and weekday names for locale xx" + shipped},
      {"tfmt", day, {txt("%Y"), txt("eng")}, "null", "tfmt: no month and weekday names for locale eng" + shipped},
      {"tp", day, {txt("%Y"), txt("Klingon")}, "null", "tp: no month and weekday names for locale Klingon" + shipped},
      // A known language, however its tag is written, waits for the names.
      {"strftime", day, {txt("%Y"), txt("pt-BR")}, "null", "not yet supported: built-in 'strftime'"},
      {"strptime", day, {txt("%Y"), txt(" RU_ru.UTF-8")}, "null", "not yet supported: built-in 'strptime'"},
      {"tfmt", day, {}, "null", "not yet supported: built-in 'tfmt'"},
      {"strftime", day, {whole(5)}, "null", "strftime: argument 1 must be text, not a number"},
  }, &timed);
}

TEST(TimeBuiltins, PeriodsAndGrains) {
  const std::string not_a_grain = " is not a grain (year, month, day, hour, minute, second)";
  const std::string anchor_call = "time_anchor takes the anchor \u2014 time_anchor(1899-10-06), time_anchor($.d)";
  Fields timex_record;
  record_push_field(timex_record, "text", txt("tomorrow"));
  record_push_field(timex_record, "value", txt("+P1D"));
  const Value anchor = txt("2024-05-12");
  expect_literal_cases({
      {"period", whole(2024), {}, "p:2024 year"},
      {"period", txt("2024-05"), {}, "p:2024-05 month"},
      {"period", txt("2024-05"), {txt("day")}, "null"},
      {"period", txt("2024-05-12"), {txt("year")}, "p:2024 year"},
      {"period", txt("2024-05-12T10:30:00Z"), {txt("month")}, "p:2024-05 month"},
      {"period", txt("2024-05-12"), {txt("week")}, "null", "period: week" + not_a_grain},
      {"period", txt("2024-05-12"), {whole(3)}, "null"},
      {"period", txt("soon"), {txt("week")}, "null"},
      // An instant at plain UTC midnight is a day, any other a second.
      {"period", *parse_instant("2024-05-12").transform(Value::instant), {}, "p:2024-05-12 day"},
      {"period", *parse_instant("2024-05-12T10:30:00").transform(Value::instant), {},
       "p:2024-05-12T10:30:00 second"},
      {"grain", Value::period(*parse_period("2024-05")), {}, "t:month"},
      {"grain", txt("2024-05"), {}, "null"},
      {"time_anchor", txt("+P1D"), {anchor}, "p:2024-05-13 day"},
      {"time_anchor", Value::record(timex_record), {anchor}, "p:2024-05-13 day"},
      {"time_anchor", txt("XXXX-12-25"), {txt("2024-12-26")}, "p:2024-12-25 day"},
      // Without a readable anchor, only what stands alone resolves.
      {"time_anchor", txt("XXXX-12-25"), {txt("whenever")}, "null"},
      {"time_anchor", txt("2023-01-02"), {Value()}, "p:2023-01-02 day"},
      {"time_anchor", txt("+P1D"), {}, "null", anchor_call},
      {"time_anchor", Value::record({}), {anchor}, "null"},
  }, &timed);
}

}  // namespace
}  // namespace nilvo
