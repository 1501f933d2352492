/*
 * Checks periods, each a UTC start in seconds together with a grain from year down to second. Text
 * becomes a period through parse_period and returns through format_period, while period_from_civil
 * builds one from separate fields under the same year limits. On top of these come the end of a
 * period, comparison by overlap, coarsening to another grain and the conversion from an instant.
 * Expected starts are computed from calendar fields by at, and p parses texts that are known to be
 * valid.
 */
#include "nilvo-time/src/temporal/temporal.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace nilvo {
namespace {

// Adds the time to the day count without checking ranges, so an expected value depends on the
// caller passing a real date and time. Negative years are allowed.
std::int64_t at(std::int64_t y, std::uint32_t m, std::uint32_t d, std::uint32_t h = 0, std::uint32_t mi = 0,
                std::uint32_t s = 0) {
  return days_from_civil(y, m, d) * 86'400 + h * 3600 + mi * 60 + s;
}

// A text that doesn't parse is recorded as a failure and replaced by a default Period, so later
// checks in the same test still run.
Period p(std::string_view text) {
  const auto got = parse_period(text);
  EXPECT_TRUE(got.has_value()) << text;
  return got.value_or(Period{});
}

TEST(GrainWords, RoundTripAndExactMatch) {
  for (Grain g : {Grain::Year, Grain::Month, Grain::Day, Grain::Hour, Grain::Minute, Grain::Second})
    EXPECT_EQ(grain_from_text(grain_text(g)), g);
  EXPECT_EQ(grain_text(Grain::Minute), "minute");
  // The word must match exactly: no plural, abbreviation, capital or surrounding space is
  // accepted.
  for (std::string_view bad : {"Year", "years", "", "min", " day"}) EXPECT_FALSE(grain_from_text(bad)) << bad;
  EXPECT_LT(Grain::Year, Grain::Second);  // coarser is smaller
}

TEST(PeriodFromCivil, ResetsFinerFieldsBeforeChecking) {
  // Day 30 and hour 25 would both be invalid, but month grain replaces them with the first day and
  // hour 0 before the check, which leaves 2024-02-01.
  EXPECT_EQ(period_from_civil(2024, 2, 30, 25, 0, 0, Grain::Month), (Period{at(2024, 2, 1), Grain::Month}));
  EXPECT_EQ(period_from_civil(2024, 0, 0, 99, 99, 99, Grain::Year), (Period{at(2024, 1, 1), Grain::Year}));
  EXPECT_EQ(period_from_civil(2024, 5, 12, 10, 30, 99, Grain::Minute), (Period{at(2024, 5, 12, 10, 30), Grain::Minute}));
  // The outermost accepted years are -999,999 and 999,999, which is also the six-digit limit of
  // the text form.
  EXPECT_EQ(period_from_civil(-999'999, 1, 1, 0, 0, 0, Grain::Year), (Period{at(-999'999, 1, 1), Grain::Year}));
  EXPECT_EQ(period_from_civil(999'999, 12, 31, 23, 59, 59, Grain::Second),
            (Period{at(999'999, 12, 31, 23, 59, 59), Grain::Second}));

  // Only fields that the grain keeps can cause a refusal. Second 60 fails here, although
  // parse_instant takes it. The minimum 64-bit year must be turned away by the range check before
  // any day arithmetic could overflow, and a grain outside the six values is refused rather than
  // treated as a second.
  struct Refused {
    std::int64_t year;
    std::uint32_t month, day, hour, minute, second;
    Grain grain;
  };
  const Refused refused[] = {
      {2024, 2, 30, 0, 0, 0, Grain::Day},     {2023, 2, 29, 0, 0, 0, Grain::Day},
      {2024, 0, 1, 0, 0, 0, Grain::Month},    {2024, 13, 1, 0, 0, 0, Grain::Month},
      {2024, 1, 0, 0, 0, 0, Grain::Day},      {2024, 1, 1, 24, 0, 0, Grain::Hour},
      {2024, 1, 1, 0, 60, 0, Grain::Minute},  {2024, 12, 31, 23, 59, 60, Grain::Second},
      {1'000'000, 1, 1, 0, 0, 0, Grain::Year}, {-1'000'000, 1, 1, 0, 0, 0, Grain::Year},
      {std::numeric_limits<std::int64_t>::min(), 1, 1, 0, 0, 0, Grain::Year},
      {2024, 1, 1, 0, 0, 0, static_cast<Grain>(6)},
  };
  for (const Refused& r : refused)
    EXPECT_FALSE(period_from_civil(r.year, r.month, r.day, r.hour, r.minute, r.second, r.grain))
        << r.year << "-" << r.month << "-" << r.day << " " << r.hour << ":" << r.minute << ":" << r.second;
}

TEST(ParsePeriod, AcceptsEachGrain) {
  struct Case {
    std::string_view text;
    Period period;
  };
  // A run of four to six digits is a year, so "202405" is the year 202405 and not May 2024. The
  // hour may stand without minutes, which parse_instant refuses. A closing Z is allowed once a
  // time is present and changes nothing, since starts are UTC anyway.
  const Case cases[] = {
      {"2024", {at(2024, 1, 1), Grain::Year}},
      {"0000", {at(0, 1, 1), Grain::Year}},
      {"-0044", {at(-44, 1, 1), Grain::Year}},
      {"12345", {at(12'345, 1, 1), Grain::Year}},
      {"202405", {at(202'405, 1, 1), Grain::Year}},
      {"-999999", {at(-999'999, 1, 1), Grain::Year}},
      {"2024-05", {at(2024, 5, 1), Grain::Month}},
      {"-0044-03", {at(-44, 3, 1), Grain::Month}},
      {"2024-02-29", {at(2024, 2, 29), Grain::Day}},
      {"2024-05-12", {at(2024, 5, 12), Grain::Day}},
      {"2024-05-12T10", {at(2024, 5, 12, 10), Grain::Hour}},
      {"2024-05-12T10Z", {at(2024, 5, 12, 10), Grain::Hour}},
      {"2024-05-12T10:30", {at(2024, 5, 12, 10, 30), Grain::Minute}},
      {"2024-05-12T10:30:15", {at(2024, 5, 12, 10, 30, 15), Grain::Second}},
      {"2024-05-12T10:30:15Z", {at(2024, 5, 12, 10, 30, 15), Grain::Second}},
  };
  for (const Case& c : cases) {
    const auto got = parse_period(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.period) << c.text;
  }
}

TEST(ParsePeriod, Refuses) {
  // Stricter than parse_instant in several ways: no surrounding spaces, no space in place of the
  // T, no fraction and no second 60. The T needs a full date before it, so "2024-05T10" fails.
  const std::string_view cases[] = {
      "", "24", "+2024", "2024000", "20x4", " 2024", "2024 ", "--2024", "2024-", "2024-5", "2024-05-1",
      "2024-13", "2024-00", "2023-02-29", "2024-04-31", "2024-05-12-01", "2024T10", "2024-05T10",
      "2024-05-12T", "2024-05-12TZ", "2024-05-12T24", "2024-05-12T1", "2024-05-12T10:3", "2024-05-12T10:30:60",
      "2024-05-12T10:30:15.5", "2024-05-12T10:30:15:00", "2024-05-12T10ZZ", "2024-05-12Z", "2024-05-12t10",
      "2024-05-12 10", "1000000",
  };
  for (std::string_view text : cases) EXPECT_FALSE(parse_period(text).has_value()) << text;
}

// The grain comes from how many fields are written, not from their values: "00:00:00" is a second,
// while "10" is an hour.
TEST(ParseTimeOfDay, Forms) {
  EXPECT_EQ(parse_time_of_day("10"), (TimeOfDay{10, 0, 0, Grain::Hour}));
  EXPECT_EQ(parse_time_of_day("10:30"), (TimeOfDay{10, 30, 0, Grain::Minute}));
  EXPECT_EQ(parse_time_of_day("23:59:59"), (TimeOfDay{23, 59, 59, Grain::Second}));
  EXPECT_EQ(parse_time_of_day("00:00:00"), (TimeOfDay{0, 0, 0, Grain::Second}));
  for (std::string_view bad :
       {"", "1", "24", "10:", "10:3", "10:60", "10:30:", "10:30:60", "10:30:15.5", "10:30:15:00", "10-30", "1a",
        "10:3a", " 10", "10.30"})
    EXPECT_FALSE(parse_time_of_day(bad).has_value()) << bad;
}

TEST(FormatPeriod, RoundTripsAtEveryGrain) {
  // The years sit on both sides of the places where the text changes: the sign at 0, the fifth
  // digit at 10,000 and the outer limits, with 1969 and 1970 around the start of the count.
  const std::int64_t years[] = {-999'999, -10'000, -2024, -44, -1, 0, 1, 44, 1969, 1970, 2024, 9999, 10'000, 202'405,
                                999'999};
  for (std::int64_t year : years) {
    for (Grain g : {Grain::Year, Grain::Month, Grain::Day, Grain::Hour, Grain::Minute, Grain::Second}) {
      // The last day of February and a late time give every field a value that differs from its
      // reset value, so a field kept or dropped at the wrong grain would show.
      const auto period = period_from_civil(year, 2, days_in_month(year, 2), 23, 59, 58, g);
      ASSERT_TRUE(period.has_value()) << year;
      const std::string text = format_period(*period);
      // Only the text is passed on, so its length and shape must carry the grain as well as the
      // start.
      EXPECT_EQ(parse_period(text), period) << text;
    }
  }
}

TEST(FormatPeriod, Texts) {
  // The minus stands outside the four digits here, giving "-0044". format_instant counts the sign
  // in the width instead and writes "-005" for year -5, so the two can't share their year
  // formatting.
  EXPECT_EQ(format_period({at(-44, 1, 1), Grain::Year}), "-0044");
  EXPECT_EQ(format_period({at(-12'345, 1, 1), Grain::Year}), "-12345");
  EXPECT_EQ(format_period({at(44, 1, 1), Grain::Year}), "0044");
  EXPECT_EQ(format_period({at(2024, 5, 1), Grain::Month}), "2024-05");
  EXPECT_EQ(format_period({at(2024, 5, 12), Grain::Day}), "2024-05-12");
  EXPECT_EQ(format_period({at(2024, 5, 12, 10), Grain::Hour}), "2024-05-12T10");
  EXPECT_EQ(format_period({at(2024, 5, 12, 10, 30), Grain::Minute}), "2024-05-12T10:30");
  EXPECT_EQ(format_period({at(2024, 5, 12, 10, 30, 15), Grain::Second}), "2024-05-12T10:30:15");
  // An unaligned start (from an instant) writes the fields down to its grain.
  EXPECT_EQ(format_period({at(2024, 5, 12, 10, 30, 15), Grain::Month}), "2024-05");
}

// The end is exclusive, the first second after the period: "2024-12" ends at the start of 2025.
// Year -1 runs straight into year 0. February depends on the century rule, with 28 days in 1900
// and 29 in 2000.
TEST(PeriodEnd, CalendarLengths) {
  EXPECT_EQ(period_end(p("2024")), at(2025, 1, 1));
  EXPECT_EQ(period_end(p("-0001")), at(0, 1, 1));
  EXPECT_EQ(period_end(p("2024-12")), at(2025, 1, 1));
  EXPECT_EQ(period_end(p("2024-02")), at(2024, 3, 1));
  EXPECT_EQ(period_end(p("2023-02")), at(2023, 3, 1));
  EXPECT_EQ(period_end(p("1900-02")), at(1900, 3, 1));
  EXPECT_EQ(period_end(p("2000-02")), at(2000, 3, 1));
  EXPECT_EQ(period_end(p("2024-04")), at(2024, 5, 1));
  EXPECT_EQ(period_end(p("2024-02-29")), at(2024, 3, 1));
  EXPECT_EQ(period_end(p("2024-12-31T23")), at(2025, 1, 1));
  EXPECT_EQ(period_end(p("2024-12-31T23:59")), at(2025, 1, 1));
  EXPECT_EQ(period_end(p("2024-12-31T23:59:59")), at(2025, 1, 1));
  // A month or year uses only the year and month of an unaligned start.
  EXPECT_EQ(period_end({at(2024, 5, 12, 10), Grain::Month}), at(2024, 6, 1));
  EXPECT_EQ(period_end({at(2024, 5, 12, 10), Grain::Year}), at(2025, 1, 1));
  // At the top of the range the end saturates.
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  // One second more would overflow, so start and end coincide here and the period looks empty.
  EXPECT_EQ(period_end({max, Grain::Second}), max);
  EXPECT_EQ(period_end({max - 10, Grain::Year}), max);
}

// Equal means that the periods overlap, not that they are the same, so the relation isn't
// transitive: 2024 is equal to both 2024-04 and 2024-05, yet 2024-04 is less than 2024-05. It
// can't serve as a sort order for mixed grains. Periods that merely touch don't overlap, so
// 2024-12-31T23:59:59 is less than 2025.
TEST(ComparePeriods, OrderByOverlap) {
  using std::strong_ordering;
  struct Case {
    std::string_view a, b;
    strong_ordering order;
  };
  const Case cases[] = {
      {"2024", "2024-05", strong_ordering::equal},
      {"2024", "2024-05-12", strong_ordering::equal},
      {"2023", "2024-01-01", strong_ordering::less},
      {"2024-01-01", "2023", strong_ordering::greater},
      {"2024-04", "2024-05-12", strong_ordering::less},
      {"2024-05-12T10", "2024-05-12", strong_ordering::equal},
      {"2024-05-12T10", "2024-05-12T09:59", strong_ordering::greater},
      {"2024-05-12T09:59:59", "2024-05-12T10", strong_ordering::less},
      {"2024-12-31T23:59:59", "2025", strong_ordering::less},
      {"2024-05-12", "2024-05-12", strong_ordering::equal},
  };
  for (const Case& c : cases) EXPECT_EQ(compare_periods(p(c.a), p(c.b)), c.order) << c.a << " vs " << c.b;
  // A period at the very top still overlaps itself.
  const Period top{std::numeric_limits<std::int64_t>::max(), Grain::Second};
  // Start and saturated end are the same number, so a test of start < end alone would find no
  // overlap and make the period differ from itself.
  EXPECT_EQ(compare_periods(top, top), strong_ordering::equal);
}

// Going finer gives nullopt, because a month doesn't say which day is meant. Going coarser moves
// the start back to the beginning of the wider period. Starts before 1970 are negative and must
// still move back: 1969-12-31T23:59:59 is -1 and belongs to 31 December, not to 1 January.
TEST(PeriodAtGrain, CoarsensAndNeverRefines) {
  EXPECT_EQ(period_at_grain(p("2024-05"), Grain::Day), std::nullopt);
  EXPECT_EQ(period_at_grain(p("2024-05-12T10:30"), Grain::Year), p("2024"));
  EXPECT_EQ(period_at_grain(p("2024-05-12T10"), Grain::Month), p("2024-05"));
  EXPECT_EQ(period_at_grain(p("2024-05-12"), Grain::Day), p("2024-05-12"));
  // A period from an instant starts inside its grain: coarsening aligns it.
  EXPECT_EQ(period_at_grain(Period{at(1969, 12, 31, 23, 59, 59), Grain::Second}, Grain::Day), p("1969-12-31"));
  EXPECT_EQ(period_at_grain(p("-0044-03-15T12"), Grain::Year), p("-0044"));
}

// The third argument says whether an offset was given. A day results only if the count is a
// multiple of 86,400, the nanoseconds are 0 and there was no offset; anything else is a single
// second. The rule holds below zero as well: -86,400 is a day, -1 is not.
TEST(PeriodOfInstant, DayOnlyForPlainUtcMidnight) {
  const std::int64_t midnight = at(2024, 5, 12);
  EXPECT_EQ(period_of_instant(midnight, 0, false), (Period{midnight, Grain::Day}));
  EXPECT_EQ(period_of_instant(midnight, 0, true), (Period{midnight, Grain::Second}));
  EXPECT_EQ(period_of_instant(midnight, 1, false), (Period{midnight, Grain::Second}));
  EXPECT_EQ(period_of_instant(midnight + 1, 0, false), (Period{midnight + 1, Grain::Second}));
  EXPECT_EQ(period_of_instant(-86'400, 0, false), (Period{-86'400, Grain::Day}));
  EXPECT_EQ(period_of_instant(-1, 0, false), (Period{-1, Grain::Second}));

  const auto date = parse_instant("2024-05-12");
  const auto utc = parse_instant("2024-05-12T00:00:00Z");
  ASSERT_TRUE(date && utc);
  // Both texts have the same seconds and nanoseconds, so the presence of the offset alone decides
  // between a whole day and one second.
  EXPECT_EQ(period_of_instant(date->seconds, date->nanos, date->offset.has_value()).grain, Grain::Day);
  EXPECT_EQ(period_of_instant(utc->seconds, utc->nanos, utc->offset.has_value()).grain, Grain::Second);
}

}  // namespace
}  // namespace nilvo
