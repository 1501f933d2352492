// The time built-ins through call_builtin: instants read and taken apart in
// UTC, ISO texts, durations counted in units, texts written and read under a
// pattern with a locale's names, periods at a grain and time values anchored.

#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"
#include "nilvo-time/src/timex/timex.hpp"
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
using testing::RunFrameScope;
using testing::take_frame_error;
using testing::TreeSource;
using testing::value_makers::f;
using testing::value_makers::i;
using testing::value_makers::t;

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

Value span(std::int64_t seconds, std::uint32_t nanos = 0) { return Value::duration(Duration{seconds, nanos}); }

TEST(TimeBuiltins, InstantsReadAndTakenApartInUtc) {
  const Value written = t("2024-05-12T10:30:00+02:00");
  expect_literal_cases({
      {"datetime", written, {}, "at:2024-05-12T10:30:00+02:00 offset 120"},
      {"datetime", i(0), {}, "at:1970-01-01"},
      {"datetime", t("2024-05-12 10:30"), {}, "at:2024-05-12T10:30:00"},
      {"datetime", t("yesterday"), {}, "null"},
      {"datetime", Value::boolean(true), {}, "null"},
      // An instant passes as it is, its offset kept.
      {"datetime", *parse_instant("2024-05-12T10:30:00-05:00").transform(Value::instant), {},
       "at:2024-05-12T10:30:00-05:00 offset -300"},
      {"hour", written, {}, "i:8"},
      {"minute", written, {}, "i:30"},
      {"year", t("2024-05-12"), {}, "i:2024"},
      {"month", t("2024-05-12"), {}, "i:5"},
      {"day", t("2024-05-12"), {}, "i:12"},
      {"second", f(59.9), {}, "i:59"},
      {"isoformat", written, {}, "t:2024-05-12T08:30:00"},
      {"isoformat", f(1.25), {}, "t:1970-01-01T00:00:01.25"},
      {"isoformat", i(86'400), {}, "t:1970-01-02"},
      {"epoch", f(1.9), {}, "i:1"},
      {"epoch", f(-0.5), {}, "i:-1"},
      {"epoch", written, {}, "i:1715502600"},
      // A period stands for its start.
      {"epoch", Value::period(*parse_period("1970-01-02")), {}, "i:86400"},
      {"epoch", t("PT1H"), {}, "null"},
      // Flooring, not truncation toward zero, before 1970.
      {"date", t("1969-12-31T23:00:00Z"), {}, "at:1969-12-31"},
      {"date", written, {}, "at:2024-05-12"},
      {"date", i(std::numeric_limits<std::int64_t>::min()), {}, "null"},
      {"weekday", t("1970-01-01"), {}, "i:4"},
      {"weekday", t("2024-05-12"), {}, "i:7"},
      {"weekday", i(-1), {}, "i:3"},
      {"isoweek", t("2021-01-03"), {}, "t:2020-W53"},
      {"isoweek", t("2024-12-30"), {}, "t:2025-W01"},
      {"isodate", written, {}, "t:2024-05-12"},
      {"isomonth", written, {}, "t:2024-05"},
      // A negative year keeps its sign inside the four places.
      {"isodate", i(-62'198'755'200), {}, "t:-001-01-01"},
      {"isomonth", i(-62'198'755'200), {}, "t:-001-01"},
      {"isodate", t("x"), {}, "null"},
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
      {"hours", f(1.5), {}, "d:5400s 0ns"},
      {"minutes", t("2"), {}, "d:120s 0ns"},
      {"seconds", f(-1.5), {}, "d:-2s 500000000ns"},
      // Just below zero: the fraction carries into the seconds.
      {"seconds", f(-1e-17), {}, "d:0s 0ns"},
      {"seconds", t("nan"), {}, "d:0s 0ns"},
      {"days", f(1e300), {}, "d:" + std::to_string(most) + "s 0ns"},
      {"days", t("-inf"), {}, "d:" + std::to_string(least) + "s 0ns"},
      // A text is read as a number here, never as a duration.
      {"hours", t("PT90M"), {}, "null"},
      {"days", t("soon"), {}, "null"},
      {"duration", i(90), {}, "d:90s 0ns"},
      {"duration", f(0.25), {}, "d:0s 250000000ns"},
      {"duration", t("PT1H30M"), {}, "d:5400s 0ns"},
      {"duration", t("1.5h"), {}, "d:5400s 0ns"},
      {"td", t("90 min"), {}, "d:5400s 0ns"},
      {"duration", t("-5 min"), {}, "null"},
      {"duration", t("5 kg"), {}, "null"},
      {"duration", t("min"), {}, "d:60s 0ns"},
      {"duration", span(3, 7), {}, "d:3s 7ns"},
      {"duration", Value::boolean(false), {}, "null"},
  }, &timed);
}

TEST(TimeBuiltins, PatternBuiltinsCheckTheirLocale) {
  const std::string shipped = " (shipped: en, zh, es, ar, pt, ru, ja, de, fr, tr, it)";
  const Value day = t("2024-05-12");
  expect_literal_cases({
      {"strftime", day, {t("%Y"), t("xx")}, "null", "strftime: no month and weekday names for locale xx" + shipped},
      {"tfmt", day, {t("%Y"), t("eng")}, "null", "tfmt: no month and weekday names for locale eng" + shipped},
      {"tp", day, {t("%Y"), t("Klingon")}, "null", "tp: no month and weekday names for locale Klingon" + shipped},
      // A known language counts however its tag is written.
      {"strftime", day, {t("%B %Y"), t("pt-BR")}, "t:maio 2024"},
      {"strptime", t("12 мая 2024"), {t("%d %B %Y"), t(" RU_ru.UTF-8")}, "at:2024-05-12"},
      {"strftime", day, {i(5)}, "t:2024-05-12T00:00:00", "strftime: argument 1 must be text, not a number"},
  }, &timed);
}

TEST(TimeBuiltins, PatternBuiltinsWriteAndRead) {
  const Value written = Value::instant(Instant{1'715'500'800, 0, 120});  // 2024-05-12T10:00:00+02:00
  expect_literal_cases({
      // The default pattern; an instant is written at its own wall clock.
      {"tfmt", written, {}, "t:2024-05-12T10:00:00"},
      {"strftime", written, {t("%H:%M %z")}, "t:10:00 +0200"},
      {"strftime", written, {t("%s")}, "t:1715500800"},
      {"strftime", t("2024-05-12"), {t("%d %B %Y"), t("ru")}, "t:12 мая 2024"},
      {"strftime", t("2024-05-12"), {t("%B %Y"), t("ru")}, "t:май 2024"},
      {"strftime", t("2024-05-12"), {t("%A, %d. %B %Y"), t("de")}, "t:Sonntag, 12. Mai 2024"},
      // Other topics go through the instant reading, in UTC.
      {"strftime", t("2024-05-12T10:00:00+02:00"), {t("%H %Z")}, "t:08 UTC"},
      {"strftime", i(0), {t("%F %a")}, "t:1970-01-01 Thu"},
      {"strftime", t("soon"), {t("%Y")}, "null"},
      {"strftime", Value::boolean(true), {t("%Y")}, "null"},
      {"strptime", t("7 may 2024"), {t("%d %b %Y"), t("en")}, "at:2024-05-07"},
      {"tp", t("12/31/99"), {t("%D")}, "at:1999-12-31"},
      {"strptime", t("2024-05-12T10:00:00"), {}, "at:2024-05-12T10:00:00"},
      {"strptime", t("2024-05-12T10:00:00+0200"), {t("%FT%T%z")}, "at:2024-05-12T10:00:00+02:00 offset 120"},
      {"strptime", t("2024-02-30"), {t("%F")}, "null"},
      {"strptime", i(1'715'500'800), {t("%s")}, "null"},
      {"strptime", t("9999999999999999999"), {t("%s")}, "null"},
  }, &timed);
}

TEST(TimeBuiltins, PeriodsAndGrains) {
  const std::string not_a_grain = " is not a grain (year, month, day, hour, minute, second)";
  const std::string anchor_call = "time_anchor takes the anchor \u2014 time_anchor(1899-10-06), time_anchor($.d)";
  Fields timex_record;
  record_push_field(timex_record, "text", t("tomorrow"));
  record_push_field(timex_record, "value", t("+P1D"));
  const Value anchor = t("2024-05-12");
  expect_literal_cases({
      {"period", i(2024), {}, "p:2024 year"},
      {"period", t("2024-05"), {}, "p:2024-05 month"},
      {"period", t("2024-05"), {t("day")}, "null"},
      {"period", t("2024-05-12"), {t("year")}, "p:2024 year"},
      {"period", t("2024-05-12T10:30:00Z"), {t("month")}, "p:2024-05 month"},
      {"period", t("2024-05-12"), {t("week")}, "null", "period: week" + not_a_grain},
      {"period", t("2024-05-12"), {i(3)}, "null"},
      {"period", t("soon"), {t("week")}, "null"},
      // An instant at plain UTC midnight is a day, any other a second.
      {"period", *parse_instant("2024-05-12").transform(Value::instant), {}, "p:2024-05-12 day"},
      {"period", *parse_instant("2024-05-12T10:30:00").transform(Value::instant), {},
       "p:2024-05-12T10:30:00 second"},
      {"grain", Value::period(*parse_period("2024-05")), {}, "t:month"},
      {"grain", t("2024-05"), {}, "null"},
      {"time_anchor", t("+P1D"), {anchor}, "p:2024-05-13 day"},
      {"time_anchor", Value::record(timex_record), {anchor}, "p:2024-05-13 day"},
      {"time_anchor", t("XXXX-12-25"), {t("2024-12-26")}, "p:2024-12-25 day"},
      // Without a readable anchor, only what stands alone resolves.
      {"time_anchor", t("XXXX-12-25"), {t("whenever")}, "null"},
      {"time_anchor", t("2023-01-02"), {Value()}, "p:2023-01-02 day"},
      {"time_anchor", t("+P1D"), {}, "null", anchor_call},
      {"time_anchor", Value::record({}), {anchor}, "null"},
  }, &timed);
}

// timex answers one record per expression, and no results at all (not a
// Null) on a null topic, under a locale without lists and for a text past the
// bound.
TEST(TimeBuiltins, TimexRecordsTheExpressionsOfTheText) {
  const std::string carried = " (carried: en, zh, es, ar, pt, ru, ja, de, fr, tr, it)";
  struct TimexCase {
    Value topic;
    std::vector<Value> operands;
    std::vector<std::string> records;
    std::optional<std::string> message;
  };
  const std::string too_long(timex_text_limit + 1, 'a');
  const TimexCase cases[] = {
      {Value(), {}, {}, std::nullopt},
      {Value(), {t("xx")}, {}, std::nullopt},
      {t("on 12 May"), {t("xx")}, {}, "timex: no time-expression lists for locale xx" + carried},
      {t("on 12 May"), {}, {"%(text = \"12 May\"; at = 3; kind = \"date\"; value = \"XXXX-05-12\"; grain = \"day\")"}, std::nullopt},
      {t("am 12. Mai"), {t("de_DE.UTF-8")},
       {"%(text = \"12. Mai\"; at = 3; kind = \"date\"; value = \"XXXX-05-12\"; grain = \"day\")"}, std::nullopt},
      {t("on 12 May"), {Value()}, {"%(text = \"12 May\"; at = 3; kind = \"date\"; value = \"XXXX-05-12\"; grain = \"day\")"}, std::nullopt},
      {t("We met on 3 May 2024 and again two weeks later."), {t("en")},
       {"%(text = \"3 May 2024\"; at = 10; kind = \"date\"; value = \"2024-05-03\"; grain = \"day\")",
        "%(text = \"two weeks later\"; at = 31; kind = \"relative\"; value = \"+P2W\"; grain = null)"},
       std::nullopt},
      {t("nothing to see"), {}, {}, std::nullopt},
      {t(too_long), {}, {}, "timex: text longer than 16777216 bytes"},
      // A locale that is no text is refused and English stands in.
      {t("on 12 May"), {i(7)}, {"%(text = \"12 May\"; at = 3; kind = \"date\"; value = \"XXXX-05-12\"; grain = \"day\")"},
       "timex: argument 1 must be text, not a number"},
  };
  TreeSource source;
  for (const TimexCase& c : cases) {
    SCOPED_TRACE(display_text(c.topic).substr(0, 60) + " with " + std::to_string(c.operands.size()));
    RunFrameScope frame;
    std::vector<std::string> records;
    for (const Value& v : call_builtin(call_of("timex", c.operands), c.topic, source)) records.push_back(display_text(v));
    EXPECT_EQ(records, c.records);
    EXPECT_EQ(take_frame_error(), c.message);
  }
}

}  // namespace
}  // namespace nilvo
