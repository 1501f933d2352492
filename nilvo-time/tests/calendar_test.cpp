/*
 * Pins down civil-date arithmetic on signed 64-bit seconds and days counted from 1970-01-01, with
 * ISO weekdays and weeks on top of it. One test walks over three thousand years day by day against
 * a simple successor, and the others fix known dates, the ends of the 64-bit range and the cases
 * that must be refused. The plain conversions saturate when a result does not fit, while the
 * checked ones return nothing. The last test covers reducing a locale tag to its language.
 */
#include "nilvo-time/src/temporal/temporal.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace nilvo {
namespace {

constexpr std::int64_t day = 86'400;

// Walks the calendar one day at a time with a naive successor and checks the
// closed-form conversions, the weekday and the ISO week against it.
TEST(Calendar, DayByDayAgreesWithNaiveSuccessor) {
  // The walk runs from -801 to 2401, so it crosses year 0 and several full 400-year leap cycles on
  // both sides of it.
  std::int64_t year = -801, prev_week_year = 0;
  std::uint32_t month = 1, d = 1, prev_week = 0, prev_weekday = 0;
  std::int64_t days = days_from_civil(year, month, d);
  bool first = true;
  while (year <= 2401) {
    // 45'296 is 12 * 3600 + 34 * 60 + 56. A time inside the day shows that days before 1970 round
    // down: truncation toward zero would give a wrong date and time there.
    const CivilDateTime c = civil_from_epoch_seconds(days * day + 45'296);  // 12:34:56
    ASSERT_EQ(c, (CivilDateTime{year, month, d, 12, 34, 56})) << "days " << days;
    ASSERT_EQ(days_from_civil(year, month, d), days);

    const std::uint32_t weekday = iso_weekday_of(days * day);
    // The week is asked for at the last second of the day and the weekday at the first, so both
    // ends of a day must map to that day.
    const IsoWeek week = iso_week_of(days * day + day - 1);
    if (!first) {
      // Sunday wraps to Monday: 7 % 7 + 1 is 1, while 3 % 7 + 1 is 4.
      ASSERT_EQ(weekday, prev_weekday % 7 + 1) << "days " << days;
      if (weekday != 1) {
        ASSERT_EQ(week, (IsoWeek{prev_week_year, prev_week})) << "days " << days;
      } else if (week.week != 1) {
        ASSERT_EQ(week, (IsoWeek{prev_week_year, prev_week + 1})) << "days " << days;
      } else {
        // Week 1 starts: the previous year ended with week 52 or 53.
        ASSERT_EQ(week.year, prev_week_year + 1) << "days " << days;
        ASSERT_TRUE(prev_week == 52 || prev_week == 53) << "days " << days;
      }
    }
    prev_weekday = weekday;
    prev_week = week.week;
    prev_week_year = week.year;
    first = false;

    ++days;
    // The successor takes its month lengths from days_in_month, so the walk is only as independent
    // as that function, which has its own test below. From 2024-02-29, d becomes 30, passes 29,
    // and the date turns to 1 March.
    if (++d > days_in_month(year, month)) {
      d = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
}

TEST(Calendar, Anchors) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11'017);
  EXPECT_EQ(days_from_civil(1, 1, 1), -719'162);
  EXPECT_EQ(days_from_civil(0, 1, 1), -719'528);  // year 0 is a leap year
  EXPECT_EQ(days_from_civil(0, 3, 1), -719'468);
  // One second before the epoch belongs to the previous day: day -1 with 86'399 seconds left over,
  // not day 0 with a negative time.
  EXPECT_EQ(civil_from_epoch_seconds(-1), (CivilDateTime{1969, 12, 31, 23, 59, 59}));
  EXPECT_EQ(civil_from_epoch_seconds(-day), (CivilDateTime{1969, 12, 31, 0, 0, 0}));
  EXPECT_EQ(civil_from_epoch_seconds(951'782'400), (CivilDateTime{2000, 2, 29, 0, 0, 0}));
}

TEST(Calendar, ExtremeSecondsRoundTrip) {
  for (std::int64_t s : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                         std::numeric_limits<std::int64_t>::min() + 86'399}) {
    const CivilDateTime c = civil_from_epoch_seconds(s);
    // The sum needs 128 bits. The smallest second lies within day -106'751'991'167'301, and the
    // midnight of that day is already below the 64-bit range, so the product alone would overflow
    // before the time of day brings it back.
    const __int128 back = static_cast<__int128>(days_from_civil(c.year, c.month, c.day)) * day + c.hour * 3600 +
                          c.minute * 60 + c.second;
    EXPECT_TRUE(back == s) << s;
    EXPECT_GE(iso_weekday_of(s), 1u);
    EXPECT_LE(iso_weekday_of(s), 7u);
  }
  EXPECT_EQ(civil_from_epoch_seconds(std::numeric_limits<std::int64_t>::max()),
            (CivilDateTime{292'277'026'596, 12, 4, 15, 30, 7}));
  // Absurd fields saturate instead of overflowing.
  EXPECT_EQ(days_from_civil(std::numeric_limits<std::int64_t>::max(), 12, 31), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(days_from_civil(std::numeric_limits<std::int64_t>::min(), 1, 1), std::numeric_limits<std::int64_t>::min());
}

// The mail readers' day count: days past or before the month count on, and
// what leaves 64 bits is none instead of saturating.
TEST(Calendar, CheckedDaysAndZones) {
  constexpr auto big = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(checked_days_from_civil(2003, 1, 32), days_from_civil(2003, 2, 1));
  EXPECT_EQ(checked_days_from_civil(2001, 2, 29), days_from_civil(2001, 3, 1));
  EXPECT_EQ(checked_days_from_civil(1970, 1, 0), -1);
  EXPECT_EQ(checked_days_from_civil(1970, 1, -364), -365);
  // Only the day may run past its month; month 0 gives none, although day 0 above is simply the
  // day before the first.
  EXPECT_EQ(checked_days_from_civil(1970, 0, 1), std::nullopt);
  EXPECT_EQ(checked_days_from_civil(big, 12, 31), std::nullopt);
  EXPECT_EQ(checked_days_from_civil(1970, 3, big), std::nullopt);
  // The arguments are days, hours, minutes, seconds and the zone offset, and the offset is
  // subtracted: 86'400 + 3600 + 60 + 1 - 3600.
  EXPECT_EQ(checked_civil_seconds(1, 1, 1, 1, 3600), 86'400 + 61);
  EXPECT_EQ(checked_civil_seconds(big / 86'400 + 1, 0, 0, 0, 0), std::nullopt);
  // Subtracting the smallest offset would give 2^63, one more than the largest 64-bit value.
  EXPECT_EQ(checked_civil_seconds(0, 0, 0, 0, std::numeric_limits<std::int64_t>::min()), std::nullopt);
  // Minutes are added without a limit of 59, so "+0160" is 3600 + 60 * 60 = 7200. A text without a
  // sign, such as "GMT" or the empty one, counts as zero, but a sign must be followed by a
  // readable number.
  const std::pair<std::string_view, std::optional<std::int64_t>> zones[] = {
      {"+0200", 7200}, {"-0130", -5400}, {"+0160", 7200}, {"GMT", 0}, {"", 0},
      {"+", std::nullopt}, {"+02x0", std::nullopt}, {"+9223372036854775807", std::nullopt},
  };
  for (const auto& [zone, seconds] : zones) EXPECT_EQ(numeric_zone_seconds(zone), seconds) << zone;
}

TEST(Calendar, LeapYearsAndMonthLengths) {
  struct Case {
    std::int64_t year;
    bool leap;
  };
  // The negative years check that the rule of 4, 100 and 400 holds below zero too: -100 is a
  // common year and -400 a leap year.
  for (const Case& c : {Case{2024, true}, Case{2023, false}, Case{2000, true}, Case{1900, false}, Case{0, true},
                        Case{-4, true}, Case{-1, false}, Case{-100, false}, Case{-400, true}}) {
    EXPECT_EQ(is_leap_year(c.year), c.leap) << c.year;
    EXPECT_EQ(days_in_month(c.year, 2), c.leap ? 29u : 28u) << c.year;
  }
  EXPECT_EQ(days_in_month(2024, 1), 31u);
  EXPECT_EQ(days_in_month(2024, 4), 30u);
  EXPECT_EQ(days_in_month(2024, 12), 31u);
  // A month outside 1..12 has length 0, so callers can tell it from a real month.
  EXPECT_EQ(days_in_month(2024, 0), 0u);
  EXPECT_EQ(days_in_month(2024, 13), 0u);
}

TEST(Calendar, WeekdaysAndIsoWeeksAtYearBoundaries) {
  EXPECT_EQ(iso_weekday_of(0), 4u);  // Thursday
  EXPECT_EQ(iso_weekday_of(-1), 3u);
  EXPECT_EQ(iso_weekday_of(-3 * day), 1u);

  struct Case {
    std::int64_t year;
    std::uint32_t month, day;
    IsoWeek week;
    std::uint32_t weekday;
  };
  // An ISO week belongs to the year that holds its Thursday. 2008-12-29 is a Monday whose Thursday
  // is 1 January 2009, hence week 1 of 2009, while 2005-01-01 is a Saturday still in week 53 of
  // 2004.
  const Case cases[] = {
      {2004, 12, 31, {2004, 53}, 5}, {2005, 1, 1, {2004, 53}, 6}, {2005, 1, 2, {2004, 53}, 7},
      {2005, 1, 3, {2005, 1}, 1},    {2007, 1, 1, {2007, 1}, 1},  {2008, 12, 28, {2008, 52}, 7},
      {2008, 12, 29, {2009, 1}, 1},  {2010, 1, 3, {2009, 53}, 7}, {2010, 1, 4, {2010, 1}, 1},
      {2020, 12, 31, {2020, 53}, 4}, {2021, 1, 3, {2020, 53}, 7}, {2024, 12, 29, {2024, 52}, 7},
      {2024, 12, 30, {2025, 1}, 1},  {2027, 1, 1, {2026, 53}, 5}, {1969, 12, 28, {1969, 52}, 7},
      {1969, 12, 29, {1970, 1}, 1},  {1, 1, 1, {1, 1}, 1},
  };
  for (const Case& c : cases) {
    const std::int64_t s = days_from_civil(c.year, c.month, c.day) * day;
    EXPECT_EQ(iso_week_of(s), c.week) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(iso_week_of(s + day - 1), c.week) << "end of " << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(iso_weekday_of(s), c.weekday) << c.year << "-" << c.month << "-" << c.day;
  }
}

}  // namespace
}  // namespace nilvo

namespace nilvo {
namespace {

// Surrounding spaces, letter case and whatever follows '-', '_', '.' or '@' do not matter, and the
// empty tag is accepted. The language part must match whole: "eng" and "english" are not taken for
// "en".
TEST(CalendarLocales, TagsCountByTheirLanguage) {
  for (const char* tag : {"", "en", "EN", " en_US ", "pt-BR", "ru_RU.UTF-8", "de@euro", "zh.GB18030", "it"})
    EXPECT_TRUE(has_calendar_words(tag)) << "'" << tag << "'";
  for (const char* tag : {"xx", "eng", "nl", "e n", "english"}) EXPECT_FALSE(has_calendar_words(tag)) << "'" << tag << "'";
  EXPECT_EQ(normalize_locale_tag(" Pt_BR.UTF-8"), "pt");
}

}  // namespace
}  // namespace nilvo
