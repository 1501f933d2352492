/*
 * Pins the printed form of vault errors, the normalisation of paths and the reading of timestamps,
 * through exact values and messages. None of it touches a vault, and the tests share no state. The
 * time tests go through a helper that reports a failed parse and carries on, so many expectations
 * compare two spellings of one instant, anchored by a few absolute numbers.
 */
#include "pobrunsil/src/error/vault_error.hpp"
#include "pobrunsil/src/path/path.hpp"
#include "pobrunsil/src/time/time.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

namespace nilvo::pobrunsil {
namespace {

// The ends of the nanosecond range, reached in September 1677 and April 2262; times beyond them
// are expected to stop here instead of wrapping.
constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t second = 1'000'000'000;

TEST(VaultErrors, PrintedForms) {
  const std::string h1(64, 'a');
  const std::string h2(64, 'b');
  EXPECT_EQ(VaultError::ambiguous("abcd1234", {h1, h2}).message(),
            "ambiguous prefix abcd1234: matches " + h1 + " " + h2);
  EXPECT_EQ(index_error("no such table: facts").message(), "index error: no such table: facts");
  EXPECT_EQ(index_error("no such table: facts").variant(), VaultError::Variant::Index);
  // Each hash brings its own leading space, so an empty list leaves none after the colon.
  EXPECT_EQ(VaultError::ambiguous("ab", {}).message(), "ambiguous prefix ab: matches");
  EXPECT_EQ(VaultError::not_found("head").message(), "not found: head");
  EXPECT_EQ(VaultError::conflict().message(), "head moved concurrently (conflict)");
  EXPECT_EQ(VaultError::substrate("not found").message(), "substrate error: not found");
  // An I/O error prints the system's text without a prefix, unlike the other kinds.
  EXPECT_EQ(VaultError::io(IoError::from_errno(ENOENT)).message(), "No such file or directory");
}

TEST(VaultPaths, AreNormalisedToNfcAndNothingElse) {
  // An "e" followed by the combining accent U+0301 becomes the single character U+00E9; the next
  // line checks that text already in that form stays as it is.
  EXPECT_EQ(normalize_path("caf" "e\xcc\x81" "/x").value(), "caf\xc3\xa9/x");
  EXPECT_EQ(normalize_path("caf\xc3\xa9/x").value(), "caf\xc3\xa9/x");
  // No case folding, trimming, segment handling or compatibility mapping (the "fi" ligature stays).
  for (const char* kept : {"A/./b", "/a/../B/", " padded ", "\xef\xac\x81"}) {
    EXPECT_EQ(normalize_path(kept).value(), kept);
  }

  // The length must be given: made from the bare literal, the string would be empty and meet the
  // other refusal.
  const auto nul = normalize_path(std::string("\0", 1));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().variant(), VaultError::Variant::Malformed);
  EXPECT_EQ(nul.error().message(), "malformed: path contains NUL");
  EXPECT_EQ(normalize_path(std::string("a\0b", 3)).error().message(), "malformed: path contains NUL");
  EXPECT_EQ(normalize_path("").error().message(), "malformed: empty path");
}

// A failed parse is recorded and yields 0, so the rest of a table still runs.
std::int64_t at(std::string_view text) {
  const auto value = parse_timestamp_ns(text);
  EXPECT_TRUE(value) << text;
  return value.value_or(0);
}

TEST(VaultTimes, ReadAsSaturatingNanoseconds) {
  struct Case {
    const char* text;
    std::int64_t expected;
  };
  // Read by the parser under test; the table ties it to the absolute value 1704067200 seconds.
  const std::int64_t new_year = at("2024-01-01T00:00:00");
  const std::int64_t day = 86400 * second;
  // Offsets are subtracted, so 05:30 at +05:30 is midnight UTC and an offset of -01 moves the time
  // an hour later. Days up to 31 are accepted in any month and roll over: 31 February 2023 is
  // three days past the 28th, hence 3 March. 1900 has no leap day, while 2000 has one. Second 60
  // runs into the next minute. Midnight on 1677-09-21 lies before the lowest value and is clamped,
  // and the cases one nanosecond inside each end show that clamping starts no earlier.
  const Case cases[] = {
      {"1970-01-01", 0},
      {"1970-01-01T00:00:00.000000001Z", 1},
      {"1969-12-31T23:59:59Z", -second},
      {"2024-01-01", 1704067200 * second},
      {"2024-01-01T05:30+05:30", new_year},
      {"2024-01-01T00:00Z", new_year},
      {"2024-01-01T01:00:00+0100", new_year},
      {"2024-01-01T01:00:00+01", new_year},
      {"2023-12-31T19:00:00-05:00", new_year},
      {"2024-01-01+05:00", new_year - 5 * 3600 * second},
      {"2024-1-5", at("2024-01-05")},
      {"2024-1-5T007:05", at("2024-01-05T07:05")},
      {"02024-01-05", at("2024-01-05")},
      // A "-" from the eleventh byte on starts an offset.
      {"2024-01-01-01", new_year + 3600 * second},
      {"2023-02-29", at("2023-03-01")},
      {"2024-02-29", at("2024-03-01") - day},
      {"1900-02-29", at("1900-03-01")},
      {"2000-02-29", at("2000-03-01") - day},
      {"2023-02-31", at("2023-03-03")},
      {"2024-01-01T10:30.5", at("2024-01-01T10:30:00.5")},
      {"2024-01-01T10:30:00.5", new_year + 37800 * second + 500'000'000},
      {"2024-01-01T23:59:60", at("2024-01-02T00:00:00")},
      {"0000-01-01", lowest},
      {"1677-09-21", lowest},
      {"2262-04-12", highest},
      {"2262-04-11T23:47:16.854775807Z", highest},
      {"2262-04-11T23:47:16.854775806Z", highest - 1},
      {"1677-09-21T00:12:43.145224192Z", lowest},
      {"1677-09-21T00:12:43.145224193Z", lowest + 1},
      {"9999999999999999999-01-01T00:00Z", highest},
      {"99999999999999999999999-01-01T00:00Z", highest},
      {"0001-01-01T00:00Z", lowest},
  };
  for (const Case& c : cases) EXPECT_EQ(at(c.text), c.expected) << c.text;
}

TEST(VaultTimes, RefusalsNameTheWholeText) {
  // Days 0 and 32 are refused although day 31 rolls over in a short month, and a fraction may have
  // at most nine digits. The literal with the full-width digit is split because the hex escape
  // would otherwise swallow the "024" after it.
  const char* refused[] = {
      "2024-00-10", "2024-13-01", "2024-01-32", "2024-01-00",
      "2024-01-01T10:30:00.1234567890", "2024-01-01T10:30:00.", "2024-01-01T10:30:00.1.2",
      "2024-01-01T24:00", "2024-01-01T12:60", "2024-01-01T12:00:61", "2024-01-01T10", "2024-01-01T",
      "2024-01-01T01:02:03:04", "1-2-3-4", "2024-01",
      "2024-01-01T00:00+5", "2024-01-01T00:00+0530:00", "2024-01-01T00:00+24:00", "2024-01-01T00:00+05:60",
      "2024-01-01T00:00+05:00Z", "", "Z", "2024-01-01t00:00", "2024-01-01T00:00z", "\xef\xbc\x92" "024-01-01",
      "2024-01-01 00:00", "+2024-01-01", "2024-01-01T-1:00", "2024-01-01T00:00+05-30",
      // The offset is looked for from the eleventh byte on, so a long year leaves a "-" there.
      "9999999999999999999-01-01",
  };
  for (const char* text : refused) {
    const auto result = parse_timestamp_ns(text);
    // Stops the test if a text was read, since the error below exists only after a refusal; the
    // value is printed to show what came out.
    ASSERT_FALSE(result) << text << " gave " << result.value_or(0);
    EXPECT_EQ(result.error().variant(), VaultError::Variant::Malformed);
    EXPECT_EQ(result.error().message(), std::string("malformed: not an ISO-8601 date or date-time: ") + text);
  }
}

}  // namespace
}  // namespace nilvo::pobrunsil
