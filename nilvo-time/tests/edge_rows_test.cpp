// The edge cases of instants, durations, periods and TIMEX values in one table
// per kind, so a divergence in any of them shows in one place.

#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/timex/timex.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nilvo {
namespace {

// Reads and writes back, so a row shows both whether a text is accepted and its normal form. None
// stands for a refused text.
std::optional<std::string> instant_round_trip(std::string_view text) {
  const std::optional<Instant> read = parse_instant(text);
  if (!read) return std::nullopt;
  return format_instant(*read);
}

// Second 60 is accepted as a leap second and counted on into the next minute, so 23:59:60 on 31
// December becomes midnight of the new year; 61 is refused. A date alone stays a date when written
// back, and an offset is kept and filled up to hours and minutes, "+05" becoming "+05:00". Digits
// after the ninth of a fraction are cut.
TEST(EdgeRows, Instants) {
  const std::optional<std::string> none;
  const std::pair<const char*, std::optional<std::string>> rows[] = {
      {"2024-02-29", "2024-02-29"},
      {"2023-02-29", none},
      {"2024-13-01", none},
      {"2024-00-10", none},
      {"2024-01-00", none},
      {"24-01-01", none},
      {"0000-02-29", "0000-02-29"},
      {"2024-05-12T00:00:00Z", "2024-05-12T00:00:00Z"},
      {"2024-05-12t10:00", none},
      {"2024-05-12 10:00", "2024-05-12T10:00:00"},
      {"2024-05-12T10", none},
      {"2024-05-12T", none},
      {"2016-12-31T23:59:60Z", "2017-01-01T00:00:00Z"},
      {"2016-12-31T23:59:61Z", none},
      {"2024-05-12T10:00:00.1234567891Z", "2024-05-12T10:00:00.123456789Z"},
      {"2024-05-12T10:00:00.Z", none},
      {"2024-05-12T10:00+05", "2024-05-12T10:00:00+05:00"},
      {"2024-05-12T10:00+0530", "2024-05-12T10:00:00+05:30"},
      {"2024-05-12T10:00+05:30", "2024-05-12T10:00:00+05:30"},
      {"2024-05-12T10:00+5:30", none},
      {"2024-05-12T10:00+24:00", none},
      {"2024-05-12T10:00+05:60", none},
      {"2024-05-12T10:00:00+02:00", "2024-05-12T10:00:00+02:00"},
      {"  2024-05-12T10:00Z  ", "2024-05-12T10:00:00Z"},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(instant_round_trip(text), want) << text;
  // The stored seconds are UTC: 10:00 at +02:00 is 08:00, two and a half hours before the 10:30 of
  // the next check. The offset is kept only beside them.
  EXPECT_EQ(parse_instant("2024-05-12T10:00:00+02:00")->seconds, 1'715'500'800);
  EXPECT_EQ(parse_compact_utc_instant("20240512T103000Z"), (Instant{1'715'509'800, 0, 0}));
  // The compact form has to end in a capital Z and use a capital T; without the zone letter it is
  // refused, not taken as UTC.
  EXPECT_EQ(parse_compact_utc_instant("20240512T103000"), std::nullopt);
  EXPECT_EQ(parse_compact_utc_instant("20240512t103000z"), std::nullopt);
}

// Comparing whole optionals lets accepted and refused texts share one table. Note the pair "1h
// 30min" and "90 min": a space may separate components but not a number from its unit.
TEST(EdgeRows, Durations) {
  const std::pair<const char*, std::optional<Duration>> rows[] = {
      {"P1D", Duration{86'400, 0}},   {"p1dt2h", Duration{93'600, 0}},   {"P1Y", std::nullopt},
      {"P1M", std::nullopt},          {"PT", std::nullopt},              {"P", std::nullopt},
      {"P1", std::nullopt},           {"PT1.5S", Duration{1, 500'000'000}}, {"-P1D", Duration{-86'400, 0}},
      {"P1DT", Duration{86'400, 0}},  {"1h30min", Duration{5'400, 0}},   {"1h 30min", Duration{5'400, 0}},
      {"90 min", std::nullopt},       {"5m", std::nullopt},              {"-1h", std::nullopt},
      {"PT0.0000000001S", Duration{0, 0}}, {"PT99999999999999999999S", std::nullopt},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(parse_iso_duration(text), want) << text;
  EXPECT_EQ(format_iso_duration(Duration{86'400, 0}), "P1D");
  EXPECT_EQ(format_iso_duration(Duration{90, 0}), "PT1M30S");
  EXPECT_EQ(format_iso_duration(Duration{0, 0}), "PT0S");
}

// The grain is appended because the text alone can mislead: "202405" looks like a year and a month
// but is read as a year.
std::optional<std::string> period_text(std::string_view text) {
  const std::optional<Period> p = parse_period(text);
  if (!p) return std::nullopt;
  return format_period(*p) + " " + std::string(grain_text(p->grain));
}

TEST(EdgeRows, Periods) {
  const std::optional<std::string> none;
  // Each finer field needs the ones before it, so an hour after a month is refused. A "Z" is
  // accepted after a time and not written back, but refused after a bare date. Second 60 and
  // fractions are refused here, although instants take both.
  const std::pair<const char*, std::optional<std::string>> rows[] = {
      {"2024", "2024 year"},       {"-0044", "-0044 year"},   {"+2024", none},
      {"24", none},                {"1234567", none},         {"202405", "202405 year"},
      {"2024-5", none},            {"2024-05-1", none},       {"2024-13", none},
      {"2024-02-29", "2024-02-29 day"}, {"2023-02-29", none},
      {"2024-05-12T10", "2024-05-12T10 hour"}, {"2024-05-12T10Z", "2024-05-12T10 hour"},
      {"2024-05-12T10:30:15", "2024-05-12T10:30:15 second"}, {"2024-05-12T24", none},
      {"2024-05-12T10:30:60", none}, {"2024-05-12T10:30:15.5", none}, {"2024-05T10", none},
      {"2024-05-12Z", none},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(period_text(text), want) << text;
  // The end is exclusive, the first second after the period. December has to roll into the next
  // year, and February 2024 has to end after its 29th day.
  EXPECT_EQ(period_end(*parse_period("2024-12")), parse_instant("2025-01-01T00:00:00Z")->seconds);
  EXPECT_EQ(period_end(*parse_period("2024-02")), parse_instant("2024-03-01T00:00:00Z")->seconds);
  // Periods of different grain are compared at the coarser one, so a year equals a month inside
  // it. An equal result therefore does not mean the same period.
  EXPECT_EQ(compare_periods(*parse_period("2024"), *parse_period("2024-05")), std::strong_ordering::equal);
  EXPECT_EQ(compare_periods(*parse_period("2023"), *parse_period("2024-01-01")), std::strong_ordering::less);
  // A period can't be made finer: a month does not say which day is meant.
  EXPECT_EQ(period_at_grain(*parse_period("2024-05"), Grain::Day), std::nullopt);
  // The last argument tells whether the instant has a time of day. Midnight alone could not show
  // it, so the same seconds give a day or a second grain.
  EXPECT_EQ(period_of_instant(parse_instant("2024-05-12")->seconds, 0, false).grain, Grain::Day);
  EXPECT_EQ(period_of_instant(parse_instant("2024-05-12")->seconds, 0, true).grain, Grain::Second);
  // Fields finer than the requested grain are not checked: day 30 and hour 25 do no harm for a
  // month, but at day grain 30 February is refused.
  EXPECT_EQ(period_from_civil(2024, 2, 30, 25, 0, 0, Grain::Month), parse_period("2024-02"));
  EXPECT_EQ(period_from_civil(2024, 2, 30, 25, 0, 0, Grain::Day), std::nullopt);
  EXPECT_EQ(period_from_civil(2024, 2, 3, 1, 0, 60, Grain::Second), std::nullopt);
}

// The anchor goes through parse_period as an optional, so an unreadable one would reach the
// resolver as no anchor at all.
std::optional<std::string> resolved(std::string_view value, std::string_view anchor, bool forward = false) {
  const std::optional<Period> p = timex_value_period(value, parse_period(anchor), forward);
  if (!p) return std::nullopt;
  return format_period(*p) + " " + std::string(grain_text(p->grain));
}

// Classification and resolution are separate steps. A value counts as anchored by its form alone:
// "2024-XX-99" passes as anchored here and still resolves to none below, so callers must check the
// second result too.
TEST(EdgeRows, TimexValues) {
  EXPECT_TRUE(std::holds_alternative<Period>(timex_value_grain("2024-05")));
  for (const char* anchored : {"+P1D", "T10", "XXXX-05", "2024-XX-99"})
    EXPECT_TRUE(std::holds_alternative<TimexAnchored>(timex_value_grain(anchored))) << anchored;
  // A count of zero, a lower-case weekday and a duration without components are invalid, and so
  // are components out of order: "+P2D1W" fails where "+P1W2D" is read below.
  for (const char* invalid : {"T25", "tomorrow", "", "+0MO", "+1mo", "+P2D1W", "+PT", "+P"})
    EXPECT_TRUE(std::holds_alternative<TimexInvalid>(timex_value_grain(invalid))) << invalid;
  const std::optional<std::string> none;
  struct Row {
    const char* value;
    const char* anchor;
    bool forward;
    std::optional<std::string> want;
  };
  // An offset needs an anchor at least as fine as its unit, and the result takes the unit's grain,
  // except that a month step from a day stays a day, cut to the month's length: 31 March back one
  // month is 29 February. Weekday steps are strict, so "+1MO" from a Monday is seven days later.
  // With forward set, an open field moves to the next match after the anchor: 25 December seen
  // from the 26th becomes next year's.
  const Row rows[] = {
      {"+P1D", "2024-05-12", false, "2024-05-13 day"},
      {"+P1D", "2024-05-12T10", false, "2024-05-13 day"},
      {"+P1D", "2024-05", false, none},
      {"-P1M", "2024-03-31", false, "2024-02-29 day"},
      {"+P1Y", "2024", false, "2025 year"},
      {"+PT2H", "2024-05-12T23", false, "2024-05-13T01 hour"},
      {"+1MO", "2024-05-13", false, "2024-05-20 day"},
      {"-1MO", "2024-05-13", false, "2024-05-06 day"},
      {"+1TU", "2024-05-13", false, "2024-05-14 day"},
      {"T10:30", "2024-05-12", false, "2024-05-12T10:30 minute"},
      {"T10:30", "2024-05", false, none},
      {"XXXX-12-25", "2024-12-26", false, "2024-12-25 day"},
      {"XXXX-12-25", "2024-12-26", true, "2025-12-25 day"},
      {"XXXX-XX-15", "2024-05-20", true, "2024-06-15 day"},
      {"2024-XX", "2024", false, none},
      {"2024-XX-99", "2024-05-12", false, none},
      {"+P1W2D", "2024-05-12", false, "2024-05-21 day"},
  };
  for (const Row& row : rows) EXPECT_EQ(resolved(row.value, row.anchor, row.forward), row.want) << row.value;
  // Without an anchor a relative value has no period, even though its form is valid.
  EXPECT_EQ(timex_value_period("+P1D", std::nullopt, false), std::nullopt);
}

}  // namespace
}  // namespace nilvo
