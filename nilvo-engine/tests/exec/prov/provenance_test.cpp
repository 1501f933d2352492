/*
 * Follows origin records on their way to readable text: wrapped into a list, layered under an
 * outer record, merged in pairs, written as a suffix and joined into one text for a whole list.
 * Two rules run through the cases: a field that is present wins even when its text is empty, and
 * an instant is taken over together with its instant_from byte. The last test leaves origin
 * records aside and turns a node sample into a list value. Tables of cases are run in loops, with
 * the what text naming the row that failed.
 */
#include "nilvo-engine/src/exec/prov/provenance.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using nilvo::Instant;
using nilvo::OriginList;
using nilvo::OriginRecord;

namespace {

OriginRecord with_source(std::string source) {
  OriginRecord r;
  r.source = std::move(source);
  return r;
}

OriginRecord at(std::int64_t seconds, std::uint32_t nanos, std::optional<std::int16_t> offset = std::nullopt) {
  OriginRecord r;
  r.instant = Instant{seconds, nanos, offset};
  // Differs from the default 255, so the byte fits a record that has a time.
  r.instant_from = 1;
  return r;
}

// 2024-05-12T10:30:00Z
constexpr std::int64_t kMay12 = 1715509800;

OriginRecord record(std::optional<std::string> source, std::optional<Instant> instant = std::nullopt,
                    std::optional<std::string> dpid = std::nullopt) {
  OriginRecord r;
  r.source = std::move(source);
  r.instant = instant;
  // Tests whether an instant is present, not whether it is nonzero, so a time at second 0 would
  // also get 1. Tests that need another byte overwrite it afterwards.
  r.instant_from = instant ? 1 : 255;
  r.dpid = std::move(dpid);
  return r;
}

}  // namespace

TEST(OriginList, EmptyRecordGivesNoRecordAndAnyOtherGivesItself) {
  // A record without source, instant and dpid yields an empty list rather than a list holding an
  // empty record.
  EXPECT_TRUE(nilvo::origin_list(OriginRecord{}).records.empty());

  // The path alone is not an origin.
  OriginRecord path_only;
  path_only.path = "/a/b";
  EXPECT_TRUE(nilvo::origin_list(path_only).records.empty());

  OriginRecord dpid_only;
  dpid_only.dpid = "";  // present though empty
  std::vector<OriginRecord> singles = {with_source("f.json"), at(10, 0), dpid_only};
  for (const OriginRecord& record : singles) {
    const OriginList list = nilvo::origin_list(record);
    // Fatal on purpose: the next line reads element 0.
    ASSERT_EQ(list.records.size(), 1u);
    EXPECT_EQ(list.records[0], record);
    EXPECT_EQ(list.elided, 0u);
  }
}

TEST(OriginList, LayeredMergesEveryInnerRecordFieldByField) {
  OriginRecord outer = with_source("outer.zip");
  outer.path = "/member.json";
  outer.dpid = "outer-id";
  // Offset and nanos are set here but not in inner_a, so a result mixing the two instants could
  // not equal either of them.
  outer.instant = Instant{100, 5, std::int16_t{60}};
  outer.instant_from = 7;

  OriginRecord inner_a;
  inner_a.path = "/x";
  inner_a.instant = Instant{200, 0, std::nullopt};
  inner_a.instant_from = 3;
  OriginRecord inner_b;
  inner_b.dpid = "b";
  inner_b.instant_from = 9;  // no instant: its companion does not survive

  // The 4 belongs to the inner list. Layering merges record by record and neither adds to this
  // count nor drops it.
  const OriginList layered = nilvo::layered_origin_list(OriginList{{inner_a, inner_b}, 4}, outer);
  ASSERT_EQ(layered.records.size(), 2u);
  EXPECT_EQ(layered.elided, 4u);

  const OriginRecord& a = layered.records[0];
  EXPECT_EQ(a.source, "outer.zip");
  EXPECT_EQ(a.path, "/x");
  EXPECT_EQ(a.dpid, "outer-id");
  EXPECT_EQ(a.instant, (Instant{200, 0, std::nullopt}));
  // The byte follows the inner instant: 3 from inner_a, although outer offers 7.
  EXPECT_EQ(a.instant_from, 3);

  const OriginRecord& b = layered.records[1];
  EXPECT_EQ(b.source, "outer.zip");
  EXPECT_EQ(b.path, "/member.json");
  EXPECT_EQ(b.dpid, "b");
  EXPECT_EQ(b.instant, outer.instant);
  EXPECT_EQ(b.instant_from, 7);
}

TEST(OriginList, LayeredOverNoInnerRecordIsTheOuterAloneWithTheInnerCount) {
  const OriginRecord outer = with_source("mount");
  // With no inner record to merge into, outer itself becomes the single record, and the inner
  // count of 2 stays.
  const OriginList alone = nilvo::layered_origin_list(OriginList{{}, 2}, outer);
  ASSERT_EQ(alone.records.size(), 1u);
  EXPECT_EQ(alone.records[0], outer);
  EXPECT_EQ(alone.elided, 2u);

  OriginRecord path_only;
  // The path does not make this record an origin, so even as the outer record it leaves the list
  // empty.
  path_only.path = "/p";
  const OriginList none = nilvo::layered_origin_list(OriginList{{}, 3}, path_only);
  EXPECT_TRUE(none.records.empty());
  EXPECT_EQ(none.elided, 3u);
}

TEST(OriginList, FirstOriginCopiesTheFirstOrGivesTheEmptyRecord) {
  const std::vector<OriginRecord> records = {with_source("one"), with_source("two")};
  EXPECT_EQ(nilvo::first_origin(records), records[0]);

  // An empty list is valid input and is answered with a default record, in which 255 goes with the
  // missing instant.
  const OriginRecord empty = nilvo::first_origin({});
  EXPECT_EQ(empty, OriginRecord{});
  EXPECT_FALSE(empty.instant);
  EXPECT_EQ(empty.instant_from, 255);
}

TEST(OriginList, LatestOriginKeyOrdersBySecondsThenNanosAndLaterWinsTies) {
  struct Case {
    const char* what;
    std::vector<OriginRecord> records;
    std::optional<Instant> expected;
  };
  // Only seconds and nanos are compared, the offset is just carried along. Among {9 s,
  // 999'999'999}, {10 s, 0} and {9 s, 1} the second wins on seconds alone, although its nanos are
  // the smallest.
  const std::vector<Case> cases = {
      {"empty list", {}, std::nullopt},
      {"no record has an instant", {with_source("a"), OriginRecord{}}, std::nullopt},
      {"records without instant are skipped", {with_source("a"), at(5, 0), with_source("b")}, Instant{5, 0, {}}},
      {"seconds decide before nanos", {at(9, 999'999'999), at(10, 0), at(9, 1)}, Instant{10, 0, {}}},
      {"nanos decide on equal seconds", {at(10, 7), at(10, 3)}, Instant{10, 7, {}}},
      {"negative seconds order below zero", {at(0, 0), at(-5, 999'999'999)}, Instant{0, 0, {}}},
      {"equal instants: the later record's offset", {at(10, 0, std::int16_t{60}), at(10, 0, std::nullopt)},
       Instant{10, 0, std::nullopt}},
      {"equal instants the other way round", {at(10, 0, std::nullopt), at(10, 0, std::int16_t{-300})},
       Instant{10, 0, std::int16_t{-300}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nilvo::latest_origin_key(c.records), c.expected) << c.what;
  }
}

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
  // The path is present on both sides, so the empty one of the first record stays. The dpid is
  // missing there, so "d" is filled in from other.
  const OriginRecord kept = nilvo::merge_origin_records(empty_path, other);
  EXPECT_EQ(kept.path, "");
  EXPECT_EQ(kept.dpid, "d");
}

TEST(MergeOriginRecords, InstantAndCompanionTravelTogether) {
  OriginRecord first = record("a", Instant{1, 2, std::int16_t{30}});
  // Four different bytes (4, 8, 3 and 6) are used in this test, so the result tells which record a
  // byte came from.
  first.instant_from = 4;
  OriginRecord second = record("b", Instant{9, 9, {}});
  second.instant_from = 8;
  const OriginRecord from_first = nilvo::merge_origin_records(first, second);
  EXPECT_EQ(from_first.instant, first.instant);
  EXPECT_EQ(from_first.instant_from, 4);

  // A first record without time takes second's time and byte, not its own byte.
  OriginRecord timeless = record("a");
  // A byte without an instant, which record() does not produce. Were it kept by the merge, the
  // result would be 3 instead of 8.
  timeless.instant_from = 3;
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
  // The text is "?", the source, "@" with the time, "#" with the dpid. The offset is in minutes
  // and shifts the written clock time: 10:30 UTC with 120 becomes 12:30:00+02:00, while offset 0
  // is written as Z.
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
  const Instant t{kMay12, 0, std::int16_t{0}};
  OriginRecord path_only;
  path_only.path = "/a";
  struct Case {
    const char* what;
    std::vector<OriginRecord> records;
    std::uint32_t elided;
    std::optional<std::string> expected;
  };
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

namespace nilvo {
namespace {

TEST(OriginStepRecords, OneRecordPerSampledNodeInOrder) {
  NodeSample sample;
  sample.note(NodeRef{7, 1});
  sample.note(NodeRef{9, 2});
  const Value two = origin_step_records(sample);
  // The tag is checked first, because as_list() is meant for a value that is a list.
  ASSERT_TRUE(two.is(ValueTag::List));
  ASSERT_EQ(two.as_list().size(), 2u);
  EXPECT_EQ(value_to_text(two.as_list()[0]), "%(id = 7; command = 1)");
  EXPECT_EQ(value_to_text(two.as_list()[1]), "%(id = 9; command = 2)");

  // An empty sample gives an empty list, not a null.
  EXPECT_EQ(value_to_text(origin_step_records(NodeSample{})), "@()");

  // A full sample: the count beyond it adds no record.
  NodeSample full;
  // Ten nodes are noted, the sample keeps the first eight and only counts the other two. The last
  // record is therefore node 8, not node 10.
  for (NodeId id = 1; id <= 10; ++id) full.note(NodeRef{id, 3});
  ASSERT_EQ(full.further(), 2u);
  Value records = origin_step_records(full);
  ASSERT_TRUE(records.is(ValueTag::List));
  ASSERT_EQ(records.as_list().size(), 8u);
  EXPECT_EQ(value_to_text(records.as_list().back()), "%(id = 8; command = 3)");
}

}  // namespace
}  // namespace nilvo
