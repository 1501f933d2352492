/*
 * Checks how a timex value string is classified and how it becomes a concrete period. One test
 * sorts strings into three outcomes: a Period, a value that needs an anchor, or an invalid value.
 * The other resolves each table row against an optional anchor and a direction flag, then compares
 * the printed result. Anchors go through parse_period and results through format_period and
 * grain_text, so a fault in those shows up here too.
 */
#include "nilvo-time/src/timex/timex.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {
namespace {

// A bad anchor is a non-fatal failure that names the text; the default Period lets the remaining
// rows run.
Period anchor_period(std::string_view text) {
  const std::optional<Period> got = parse_period(text);
  EXPECT_TRUE(got.has_value()) << text;
  return got.value_or(Period{});
}

// The grain is appended so that a row checks the precision as well as the date.
std::string timex_shown(const std::optional<Period>& period) {
  if (!period) return "none";
  return format_period(*period) + " " + std::string(grain_text(period->grain));
}

TEST(TimexClasses, PeriodsAnchoredAndInvalid) {
  const TimexClass month = timex_value_grain("2024-05");
  ASSERT_TRUE(std::holds_alternative<Period>(month));
  EXPECT_EQ(std::get<Period>(month), anchor_period("2024-05"));
  // Classification does not reject day 99; the table below shows that value resolving to none.
  for (std::string_view anchored : {"+P1D", "T10", "XXXX-05", "2024-XX-99", "-1FR", "19XX", "+P1W2D"})
    EXPECT_TRUE(std::holds_alternative<TimexAnchored>(timex_value_grain(anchored))) << anchored;
  // Units must run from large to small: "+P1W2D" is accepted above, "+P2D1W" is not. Zero counts,
  // fractions and lower-case letters are invalid too.
  for (std::string_view invalid : {"T25", "tomorrow", "", "+0MO", "+1mo", "+P", "+PT", "+P2D1W", "+P1.5D", "+P1d"})
    EXPECT_TRUE(std::holds_alternative<TimexInvalid>(timex_value_grain(invalid))) << invalid;
}

TEST(TimexPeriods, ResolvedAgainstTheAnchor) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> anchor;
    bool forward;
    std::string_view want;
  };
  // Month steps clamp to the month's length: 31 March less one month is 29 February 2024. Weekday
  // steps do not count the anchor's own day: from Monday 13 May, "+1MO" is the 20th, and "-2FR"
  // passes the 10th to reach the 3rd.
  const std::vector<Case> cases = {
      {"+P1D", "2024-05-12", false, "2024-05-13 day"},
      {"+P1D", "2024-05-12T10", false, "2024-05-13 day"},
      {"+P1D", "2024-05", false, "none"},
      {"+P1D", std::nullopt, false, "none"},
      {"-P1M", "2024-03-31", false, "2024-02-29 day"},
      {"+P1Y", "2024", false, "2025 year"},
      {"+PT2H", "2024-05-12T23", false, "2024-05-13T01 hour"},
      {"+PT1H", "2024-05-12", false, "none"},
      {"+P1W2D", "2024-05-12", false, "2024-05-21 day"},
      {"-PT90M", "2024-05-12T10:00", false, "2024-05-12T08:30 minute"},
      {"+1MO", "2024-05-13", false, "2024-05-20 day"},
      {"-1MO", "2024-05-13", false, "2024-05-06 day"},
      {"+1TU", "2024-05-13", false, "2024-05-14 day"},
      {"-2FR", "2024-05-13", false, "2024-05-03 day"},
      {"+1MO", "2024-05", false, "none"},
      {"T10:30", "2024-05-12", false, "2024-05-12T10:30 minute"},
      {"T10:30", "2024-05", false, "none"},
      {"XXXX-12-25", "2024-12-26", false, "2024-12-25 day"},
      {"XXXX-12-25", "2024-12-26", true, "2025-12-25 day"},
      {"XXXX-12-25", "2024-12-25T10", true, "2024-12-25 day"},  // a candidate holding the anchor counts
      {"XXXX-XX-15", "2024-05-20", true, "2024-06-15 day"},
      {"XXXX-02-29", "2025-03-01", true, "2028-02-29 day"},
      {"XXXX-05", "2024-09-01", false, "2024-05 month"},
      {"2024-XX", "2024", false, "none"},
      {"2024-XX-99", "2024-05-01", true, "none"},
      {"2024-XX-31", "2024-12-01", true, "2024-12-31 day"},
      {"2024-XX-10", "2024-12-20", true, "none"},  // past December without a year to advance
      {"19XX-05", "2024-05-01", false, "none"},
      {"2024-05-12", std::nullopt, false, "2024-05-12 day"},
      // Counts that overflow give none, never a wrapped date.
      {"+P4611686018427387904Y", "2024-05-12", false, "none"},
      {"+P9223372036854775807D", "2024-05-12", false, "none"},
      {"+P99999999999999999999D", "2024-05-12", false, "none"},
      {"+P1000000Y", "2024", false, "none"},
      {"+4294967295MO", "2024-05-13", false, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " against " + std::string(c.anchor.value_or("nothing")));
    // The explicit wrap gives both arms of the conditional one type.
    const std::optional<Period> anchor = c.anchor ? std::optional<Period>(anchor_period(*c.anchor)) : std::nullopt;
    EXPECT_EQ(timex_shown(timex_value_period(c.text, anchor, c.forward)), c.want);
  }
}

}  // namespace
}  // namespace nilvo
