/*
 * Checks how origin records are wrapped into a list, layered under an outer record and reduced to
 * a first record or a latest instant. The helpers build records that carry one piece of
 * information and leave the rest at its default, so a case shows which field decided the result.
 * The elided count travels beside the records of a list and has to come through layering
 * unchanged. The tests share no state and need no order among themselves.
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
  // The companion byte is set together with the instant, to a value other than the 255 of an empty
  // record.
  r.instant_from = 1;
  return r;
}

}  // namespace

TEST(OriginList, EmptyRecordGivesNoRecordAndAnyOtherGivesItself) {
  EXPECT_TRUE(nilvo::origin_list(OriginRecord{}).records.empty());

  // The path alone is not an origin.
  OriginRecord path_only;
  path_only.path = "/a/b";
  EXPECT_TRUE(nilvo::origin_list(path_only).records.empty());

  OriginRecord dpid_only;
  dpid_only.dpid = "";  // present though empty
  // One record for each field that makes an origin on its own: source, instant and dpid.
  std::vector<OriginRecord> singles = {with_source("f.json"), at(10, 0), dpid_only};
  for (const OriginRecord& record : singles) {
    const OriginList list = nilvo::origin_list(record);
    // A wrong size has to stop the test here, since indexing an empty vector below would be
    // undefined.
    ASSERT_EQ(list.records.size(), 1u);
    EXPECT_EQ(list.records[0], record);
    EXPECT_EQ(list.elided, 0u);
  }
}

TEST(OriginList, LayeredMergesEveryInnerRecordFieldByField) {
  OriginRecord outer = with_source("outer.zip");
  outer.path = "/member.json";
  outer.dpid = "outer-id";
  outer.instant = Instant{100, 5, std::int16_t{60}};
  outer.instant_from = 7;

  OriginRecord inner_a;
  inner_a.path = "/x";
  // No offset here while the outer instant has 60, so a merge that filled gaps inside an instant
  // would show up in a.instant.
  inner_a.instant = Instant{200, 0, std::nullopt};
  inner_a.instant_from = 3;
  OriginRecord inner_b;
  inner_b.dpid = "b";
  inner_b.instant_from = 9;  // no instant: its companion does not survive

  const OriginList layered = nilvo::layered_origin_list(OriginList{{inner_a, inner_b}, 4}, outer);
  ASSERT_EQ(layered.records.size(), 2u);
  EXPECT_EQ(layered.elided, 4u);

  const OriginRecord& a = layered.records[0];
  EXPECT_EQ(a.source, "outer.zip");
  EXPECT_EQ(a.path, "/x");
  EXPECT_EQ(a.dpid, "outer-id");
  EXPECT_EQ(a.instant, (Instant{200, 0, std::nullopt}));
  EXPECT_EQ(a.instant_from, 3);

  const OriginRecord& b = layered.records[1];
  EXPECT_EQ(b.source, "outer.zip");
  EXPECT_EQ(b.path, "/member.json");
  EXPECT_EQ(b.dpid, "b");
  // inner_b has no instant, so the outer one comes in whole and brings its byte along: 7, not the
  // 9 set on inner_b.
  EXPECT_EQ(b.instant, outer.instant);
  EXPECT_EQ(b.instant_from, 7);
}

TEST(OriginList, LayeredOverNoInnerRecordIsTheOuterAloneWithTheInnerCount) {
  const OriginRecord outer = with_source("mount");
  const OriginList alone = nilvo::layered_origin_list(OriginList{{}, 2}, outer);
  ASSERT_EQ(alone.records.size(), 1u);
  EXPECT_EQ(alone.records[0], outer);
  EXPECT_EQ(alone.elided, 2u);

  OriginRecord path_only;
  // An outer record with nothing but a path adds no record, yet the inner count of 3 is still
  // passed on.
  path_only.path = "/p";
  const OriginList none = nilvo::layered_origin_list(OriginList{{}, 3}, path_only);
  EXPECT_TRUE(none.records.empty());
  EXPECT_EQ(none.elided, 3u);
}

TEST(OriginList, FirstOriginCopiesTheFirstOrGivesTheEmptyRecord) {
  const std::vector<OriginRecord> records = {with_source("one"), with_source("two")};
  EXPECT_EQ(nilvo::first_origin(records), records[0]);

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
  // Offsets take no part in the ordering: at second 10 the offsets 60 and none tie, and the record
  // further back in the list supplies the answer, offset included. Nanos count upwards from the
  // second even below zero, so -5 with 999'999'999 lies just under -4 and loses to 0.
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
