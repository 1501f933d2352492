/*
 * Pins how text and counts become an Instant, which holds UTC seconds, nanoseconds that are never
 * negative and an optional offset in minutes, and how format_instant writes it back. An absent
 * offset and an offset of zero are different values: the first can be written as a bare date, the
 * second ends in Z. The tables cover accepted and refused texts, a sweep over the years 0 to 9999
 * proves that writing and parsing are inverse, and the remaining tests take in the compact form,
 * values that may be plain text, and Unix counts.
 */
#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/temporal/unix_counts.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace nilvo {
namespace {

// Expected seconds are sums from this midnight. An offset is subtracted from the wall clock:
// 10:00+02:00 is may12 + 8 * 3600, and 10:00-05:30 is may12 + 15 * 3600 + 1800.
constexpr std::int64_t may12 = 1'715'472'000;  // 2024-05-12T00:00:00Z

struct ParseCase {
  std::string_view text;
  std::int64_t seconds;
  std::uint32_t nanos;
  std::optional<std::int16_t> offset;
};

TEST(ParseInstant, Accepts) {
  // A text without a zone is taken as UTC but keeps nullopt. "-00:00" reads as offset 0, like "Z".
  // Year 0 is a leap year, so its 29 February lies 31 + 28 = 59 days after 1 January.
  const ParseCase cases[] = {
      {"2024-05-12", may12, 0, std::nullopt},
      {"2024-02-29", 1'709'164'800, 0, std::nullopt},
      {"0000-02-29", -62'167'219'200 + 59 * 86'400, 0, std::nullopt},
      {"0001-01-01", -62'135'596'800, 0, std::nullopt},
      {"9999-12-31T23:59:59", 253'402'300'799, 0, std::nullopt},
      {"2024-05-12T10:30", may12 + 37'800, 0, std::nullopt},
      {"2024-05-12 10:30", may12 + 37'800, 0, std::nullopt},
      {"2024-05-12T10:30:15", may12 + 37'815, 0, std::nullopt},
      {"2024-05-12T00:00:00Z", may12, 0, 0},
      {"2024-05-12T00:00:00z", may12, 0, 0},
      {"2024-05-12T10:00:00+02:00", may12 + 8 * 3600, 0, 120},
      {"2024-05-12T10:00+05", may12 + 5 * 3600, 0, 300},
      {"2024-05-12T10:00+0530", may12 + 4 * 3600 + 1800, 0, 330},
      {"2024-05-12T10:00+05:30", may12 + 4 * 3600 + 1800, 0, 330},
      {"2024-05-12T10:00-05:30", may12 + 15 * 3600 + 1800, 0, -330},
      {"2024-05-12T10:00-00:00", may12 + 10 * 3600, 0, 0},
      {"2024-05-12T10:00+23:59", may12 + 10 * 3600 - 23 * 3600 - 59 * 60, 0, 23 * 60 + 59},
      {"2024-05-12T10:00:00.5Z", may12 + 36'000, 500'000'000, 0},
      {"2024-05-12T10:00:00.000000001Z", may12 + 36'000, 1, 0},
      {"2024-05-12T10:00:00.1234567891Z", may12 + 36'000, 123'456'789, 0},  // truncated, not rounded
      {"2024-05-12T10:00:00.999999999999", may12 + 36'000, 999'999'999, std::nullopt},
      {"2024-05-12T10:00:00.25+01:00", may12 + 32'400, 250'000'000, 60},
      {"  2024-05-12T10:00Z  ", may12 + 36'000, 0, 0},
      {"\u00a02024-05-12T10:00Z\u3000", may12 + 36'000, 0, 0},  // Unicode White_Space, not only ASCII
      {"2016-12-31T23:59:60Z", 1'483'228'800, 0, 0},            // leap second counts into the next day
      {"2024-05-12T23:59:60+01:00", may12 + 86'400 - 3600, 0, 60},
  };
  for (const ParseCase& c : cases) {
    const auto got = parse_instant(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, (Instant{c.seconds, c.nanos, c.offset})) << c.text;
  }
  // The leap second isn't kept: both texts give 1483228800, so formatting can never bring 23:59:60
  // back.
  EXPECT_EQ(parse_instant("2016-12-31T23:59:60Z"), parse_instant("2017-01-01T00:00:00Z"));
}

TEST(ParseInstant, Refuses) {
  // The zone letter may be lower case, but the separator "t" may not. A zone needs a time before
  // it, so "2024-05-12Z" fails, and a time needs at least hours and minutes. Each field has a
  // fixed number of digits, and a fraction needs a dot with at least one digit after it.
  const std::string_view cases[] = {
      "",
      "2023-02-29",
      "2024-13-01",
      "2024-00-10",
      "2024-01-00",
      "2024-04-31",
      "24-01-01",
      "2024/01/01",
      "2024-1-01",
      "+2024-01-01",
      "2024-05-12t10:00",
      "2024-05-12_10:00",
      "2024-05-12T",
      "2024-05-12T10",
      "2024-05-12T1:00",
      "2024-05-12T10:0",
      "2024-05-12T10-00",
      "2024-05-12T24:00",
      "2024-05-12T10:60",
      "2024-05-12T10:00:61",
      "2024-05-12T10:00:6",
      "2024-05-12T10:00:",
      "2024-05-12T10:00:00.",
      "2024-05-12T10:00:00.Z",
      "2024-05-12T10:00:00,5Z",
      "2024-05-12Z",
      "2024-05-12+02:00",
      "2024-05-12T10:00+5:30",
      "2024-05-12T10:00+24:00",
      "2024-05-12T10:00+05:60",
      "2024-05-12T10:00+053",
      "2024-05-12T10:00+05:3",
      "2024-05-12T10:00+05:30:00",
      "2024-05-12T10:00ZZ",
      "2024-05-12T10:00Z x",
      "2024-05-12T10:00 Z",
      "2024-05-12T10:00UTC",
      "\xef\xbc\x92\x30\x32\x34-05-12",  // a full-width digit is not a digit
  };
  for (std::string_view text : cases) EXPECT_FALSE(parse_instant(text).has_value()) << text;
}

// Only a string with an upper-case T that reads as an instant becomes one: a
// bare date (which parse_instant takes) and a word stay text.
TEST(InstantOrText, NeedsTheTAndAnInstant) {
  const std::pair<std::string_view, bool> cases[] = {
      {"2011-01-26T19:01:12Z", true}, {"2011-01-26", false}, {"Tea", false},
      {"2011-01-26t19:01:12Z", false}, {"T", false}, {"", false},
  };
  for (const auto& [text, instant] : cases) {
    const auto read = instant_or_text(text);
    EXPECT_EQ(std::holds_alternative<Instant>(read), instant) << text;
    // The fallback is the text unchanged, not a trimmed or partly read form.
    if (!instant) EXPECT_EQ(std::get<std::string_view>(read), text);
  }
}

TEST(FormatInstant, Examples) {
  struct Case {
    Instant instant;
    std::string_view text;
  };
  // The time is left out only at midnight with no fraction and no offset; one nanosecond or a zero
  // offset brings it back. Trailing zeros of a fraction are dropped, so 500,000,000 becomes ".5".
  // The sign counts in the four-character year, hence "-005".
  const Case cases[] = {
      {{may12, 0, std::nullopt}, "2024-05-12"},
      {{may12, 0, 0}, "2024-05-12T00:00:00Z"},
      {{may12, 1, std::nullopt}, "2024-05-12T00:00:00.000000001"},
      {{may12 + 37'800, 0, std::nullopt}, "2024-05-12T10:30:00"},
      {{may12 + 8 * 3600, 0, 120}, "2024-05-12T10:00:00+02:00"},
      {{may12 + 15 * 3600 + 1800, 500'000'000, -330}, "2024-05-12T10:00:00.5-05:30"},
      {{may12 - 3600, 0, 60}, "2024-05-12T00:00:00+01:00"},  // midnight on its own wall clock
      {{days_from_civil(5, 1, 1) * 86'400, 0, std::nullopt}, "0005-01-01"},
      {{days_from_civil(-5, 3, 1) * 86'400, 0, std::nullopt}, "-005-03-01"},
      {{days_from_civil(-1234, 3, 1) * 86'400, 0, std::nullopt}, "-1234-03-01"},
      {{days_from_civil(12'345, 6, 7) * 86'400 + 1, 0, std::nullopt}, "12345-06-07T00:00:01"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_instant(c.instant), c.text);
}

TEST(FormatInstant, WallClockSaturatesAtTheLimits) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  // Adding 3,600 seconds to the maximum would overflow, so the clock stays at 15:30:07, the UTC
  // time of the maximum itself, while the offset is still written.
  EXPECT_EQ(format_instant({max, 0, 60}), "292277026596-12-04T15:30:07+01:00");
  // Thirteen characters cover the sign and the twelve digits of the year.
  EXPECT_EQ(format_instant({min, 0, -60}).substr(0, 13), format_instant({min, 0, std::nullopt}).substr(0, 13));
  // Offsets past what a text can carry still write every digit.
  EXPECT_EQ(format_instant({0, 0, std::numeric_limits<std::int16_t>::min()}), "1969-12-09T05:52:00-546:08");
}

TEST(InstantText, RoundTripsEveryFourDigitYear) {
  // Years take these in turn through year % 5; those divisible by 5 get no extra value.
  const std::optional<std::int16_t> offsets[] = {std::nullopt, 0, 330, -720, 23 * 60 + 59};
  for (std::int64_t year = 0; year <= 9999; ++year) {
    const std::int64_t jan1 = days_from_civil(year, 1, 1) * 86'400;
    const std::int64_t feb_end = days_from_civil(year, 2, days_in_month(year, 2)) * 86'400;
    const std::int64_t dec31 = days_from_civil(year, 12, 31) * 86'400;
    std::vector<Instant> values = {
        {jan1, 0, std::nullopt},
        {feb_end + 3'723, 120'000'000, std::nullopt},
        {dec31 + 86'399, 999'999'999, std::nullopt},
    };
    // With an offset the wall clock must stay inside the four-digit years.
    const std::optional<std::int16_t> off = offsets[year % 5];
    // The wall clock is midnight on 2 January whatever the offset, because the offset is
    // subtracted here and added again when writing. Using the year as nanoseconds gives fractions
    // with many leading zeros, such as ".000002024".
    if (off) values.push_back({jan1 + 86'400 - *off * 60, static_cast<std::uint32_t>(year), off});
    for (const Instant& value : values) {
      const std::string text = format_instant(value);
      const auto back = parse_instant(text);
      // ASSERT ends the test at the first bad text, since a general mistake would otherwise be
      // reported for thousands of years.
      ASSERT_TRUE(back.has_value()) << text;
      ASSERT_EQ(*back, value) << text;
    }
  }
}

// The compact form has one fixed shape with capital T and Z and no surrounding space. Its offset
// is 0, not absent. Second 60 rolls into the next day as above, while hour 24 and minute 60 are
// refused.
TEST(CompactUtcInstant, Reads) {
  EXPECT_EQ(parse_compact_utc_instant("20240512T103000Z"), (Instant{may12 + 37'800, 0, 0}));
  EXPECT_EQ(parse_compact_utc_instant("20161231T235960Z"), (Instant{1'483'228'800, 0, 0}));
  const std::string_view refused[] = {
      "20240512T103000",  "20240512t103000z", "20240512T103000z", "2024-05-12T10:30Z", "20240512T103000Z ",
      "20240230T103000Z", "20241312T103000Z", "20240512T243000Z", "20240512T106000Z", "20240512T103061Z",
      "2024051aT103000Z", " 20240512T103000Z",
  };
  for (std::string_view text : refused) EXPECT_FALSE(parse_compact_utc_instant(text).has_value()) << text;
}

// Floor division: a count before 1970 keeps a non-negative fraction, even at
// the ends of the 64-bit range.
TEST(UnixCountInstant, FloorsWithNonNegativeFraction) {
  // -1001 ms is -2 s plus 999 ms. Truncation would leave -1 s and a remainder of -1 ms, which the
  // unsigned nanos can't hold.
  const std::tuple<std::int64_t, std::int64_t, std::uint32_t> millis[] = {
      {0, 0, 0}, {1500, 1, 500'000'000}, {-1, -1, 999'000'000}, {-1000, -1, 0}, {-1001, -2, 999'000'000},
      {INT64_MIN, -9'223'372'036'854'776, 192'000'000}, {INT64_MAX, 9'223'372'036'854'775, 807'000'000},
  };
  for (const auto& [count, seconds, nanos] : millis)
    EXPECT_EQ(instant_from_unix_millis(count), (Instant{seconds, nanos, std::nullopt})) << count;
  const std::tuple<std::int64_t, std::int64_t, std::uint32_t> nanoseconds[] = {
      {-1, -1, 999'999'999}, {1'000'000'001, 1, 1}, {-1'000'000'001, -2, 999'999'999},
      {INT64_MIN, -9'223'372'037, 145'224'192}, {INT64_MAX, 9'223'372'036, 854'775'807},
  };
  for (const auto& [count, seconds, nanos] : nanoseconds)
    EXPECT_EQ(instant_from_unix_nanoseconds(count), (Instant{seconds, nanos, std::nullopt})) << count;
  // Shows why the floor matters: one millisecond before 1970 belongs to the last second of 1969.
  EXPECT_EQ(format_instant(instant_from_unix_millis(-1)), "1969-12-31T23:59:59.999");
}

}  // namespace
}  // namespace nilvo
