/*
 * Checks the steps that bring origin records into readable form: merging two records, writing one
 * as a suffix and joining the suffixes of a list. Merging goes field by field with the first
 * record preferred, except that the instant and its instant_from byte move as one unit. The two
 * text functions give no value, rather than an empty text, when no record has anything to write.
 */
#include "nilvo-engine/src/exec/prov/provenance.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using nilvo::Instant;
using nilvo::OriginRecord;

namespace {

// 2024-05-12T10:30:00Z
constexpr std::int64_t kMay12 = 1715509800;

OriginRecord record(std::optional<std::string> source, std::optional<Instant> instant = std::nullopt,
                    std::optional<std::string> dpid = std::nullopt) {
  OriginRecord r;
  r.source = std::move(source);
  r.instant = instant;
  // Keeps the byte in step with the instant: 1 when there is one, otherwise 255. The merge tests
  // overwrite it where they need to see which record it came from.
  r.instant_from = instant ? 1 : 255;
  r.dpid = std::move(dpid);
  return r;
}

}  // namespace

TEST(MergeOriginRecords, FirstWinsWhereItHasAField) {
  // A time-only record merged into a source-only one gives both.
  const OriginRecord merged = nilvo::merge_origin_records(record(std::nullopt, Instant{kMay12, 0, {}}), record("f"));
  EXPECT_EQ(merged.source, "f");
  EXPECT_EQ(merged.instant, (Instant{kMay12, 0, {}}));
  EXPECT_EQ(merged.instant_from, 1);

  EXPECT_EQ(nilvo::merge_origin_records(record("first"), record("second")).source, "first");

  // An empty text is present and wins over the other side.
  OriginRecord empty_path;
  empty_path.path = "";
  OriginRecord other;
  other.path = "/p";
  other.dpid = "d";
  // Presence decides, not length: the empty path holds against "/p", while the dpid missing on the
  // first side is taken from the other.
  const OriginRecord kept = nilvo::merge_origin_records(empty_path, other);
  EXPECT_EQ(kept.path, "");
  EXPECT_EQ(kept.dpid, "d");
}

TEST(MergeOriginRecords, InstantAndCompanionTravelTogether) {
  OriginRecord first = record("a", Instant{1, 2, std::int16_t{30}});
  first.instant_from = 4;
  OriginRecord second = record("b", Instant{9, 9, {}});
  second.instant_from = 8;
  const OriginRecord from_first = nilvo::merge_origin_records(first, second);
  EXPECT_EQ(from_first.instant, first.instant);
  EXPECT_EQ(from_first.instant_from, 4);

  // A first record without time takes second's time and byte, not its own byte.
  OriginRecord timeless = record("a");
  timeless.instant_from = 3;
  // The time comes from second, so its byte 8 must come too. The 3 of timeless describes no
  // instant and is dropped.
  const OriginRecord from_second = nilvo::merge_origin_records(timeless, second);
  EXPECT_EQ(from_second.instant, second.instant);
  EXPECT_EQ(from_second.instant_from, 8);

  // Neither has a time: second's byte.
  OriginRecord neither = record("b");
  neither.instant_from = 6;
  EXPECT_EQ(nilvo::merge_origin_records(timeless, neither).instant_from, 6);
}

TEST(OriginSuffix, PartsInOrderEachOnlyWhenPresent) {
  struct Case {
    const char* what;
    OriginRecord record;
    std::optional<std::string> expected;
  };
  OriginRecord path_only;
  path_only.path = "/a";
  // A path gives no text of its own. With a time but no source the text starts "?@", with a dpid
  // alone "?#", so the marks still tell the parts apart.
  const std::vector<Case> cases = {
      {"empty record", OriginRecord{}, std::nullopt},
      {"path only", path_only, std::nullopt},
      {"source only", record("data.json"), "?data.json"},
      {"time only", record(std::nullopt, Instant{kMay12, 0, std::int16_t{0}}), "?@2024-05-12T10:30:00Z"},
      {"fraction dropped, offset written", record("s", Instant{kMay12, 250'000'000, std::int16_t{120}}),
       "?s@2024-05-12T12:30:00+02:00"},
      {"dpid only", record(std::nullopt, std::nullopt, "row-7"), "?#row-7"},
      {"all three", record("s", Instant{kMay12, 0, std::int16_t{0}}, "d"), "?s@2024-05-12T10:30:00Z#d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nilvo::origin_suffix(c.record), c.expected) << c.what;
  }
}

TEST(OriginListText, DistinctSuffixesJoinedWithTheLeftOutCount) {
  // Offset 0 is set explicitly, and the time is written with a Z.
  const Instant t{kMay12, 0, std::int16_t{0}};
  OriginRecord path_only;
  path_only.path = "/a";
  struct Case {
    const char* what;
    std::vector<OriginRecord> records;
    std::uint32_t elided;
    std::optional<std::string> expected;
  };
  // Duplicates are judged by the written text, not by the records: 0 and 999 nanos in the same
  // second both give "a@2024-05-12T10:30:00Z" and appear once. The count is added as ";+3" after
  // the texts, so with no text in front of it the result is empty.
  const std::vector<Case> cases = {
      {"nothing", {}, 0, std::nullopt},
      {"left-out count alone gives nothing", {}, 3, std::nullopt},
      {"path-only records give nothing", {path_only, path_only}, 5, std::nullopt},
      {"two sources", {record("a"), record("b")}, 0, "?a;b"},
      {"with left-out count", {record("a")}, 3, "?a;+3"},
      {"duplicates collapse at first place", {record("a"), record("b"), record("a"), path_only, record("c")}, 0,
       "?a;b;c"},
      // Sub-second differences are not written, so they collapse too.
      {"same source and second", {record("a", t), record("a", Instant{kMay12, 999, std::int16_t{0}})}, 0,
       "?a@2024-05-12T10:30:00Z"},
      {"leading marks of a source are dropped", {record("??q"), record("q")}, 0, "?q"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nilvo::origin_list_text(c.records, c.elided), c.expected) << c.what;
  }
}
