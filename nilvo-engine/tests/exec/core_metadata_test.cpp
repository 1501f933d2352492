#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/prov/provenance.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-base/src/value/value.hpp"

#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::RunFrameScope;
using nilvo::testing::TreeSource;

// The literal text of the answer ("42", "\"c\"", "null", "%(id = 7; ...)"), or "absent".
std::string answer_text(const std::optional<Value>& v) {
  if (!v) return "absent";
  const std::string text = value_to_text(list_value({*v}));  // in a list, texts are quoted
  return text.substr(2, text.size() - 3);
}

// root 0 (unlabelled): 1 "x", 2 "y", 7 "a"; 7: 41 "b", 42 "c"; 41: 50 "only".
TreeSource sample_tree() {
  TreeSource t;
  t.add(1, 0, "x").add(2, 0, "y").add(7, 0, "a").add(41, 7, "b").add(42, 7, "c").add(50, 41, "only");
  t.at(42).traits = {"t1", "t2"};
  t.non_tree = {42};
  return t;
}

struct Expect {
  const char* name;
  const char* want;
};

void check_names(const TreeSource& t, NodeId node, std::initializer_list<Expect> expects) {
  for (const Expect& e : expects) {
    EXPECT_EQ(answer_text(core_metadata(t, node, e.name)), e.want) << node << " :::" << e.name;
  }
}

const char* const empty_origin_record =
    "%(source = null; path = \"/a/c\"; instant = null; \"instant-from\" = null; dpid = null)";

TEST(CoreMetadata, AllNamesOnADeepNode) {
  TreeSource t = sample_tree();
  RunFrameScope run;
  const std::string source_record = empty_origin_record;
  const std::string source_records = "@(" + source_record + ")";
  check_names(t, 42,
              {{"id", "42"},
               {"origin", "42"},
               {"name", "\"c\""},
               {"parent-id", "7"},
               {"parent-name", "\"a\""},
               {"index", "2"},
               {"parent-index", "3"},
               {"depth", "2"},
               {"is-top-level", "false"},
               {"is-root", "false"},
               {"is-leaf", "true"},
               {"n-children", "0"},
               {"n-siblings", "1"},
               {"n-descendants", "0"},
               {"is-first-child", "false"},
               {"is-last-child", "true"},
               {"traits", "@(\"t1\"; \"t2\")"},
               {"is-non-tree", "true"},
               {"id-path", "\"/7/42\""},
               {"index-path", "\"/3/2\""},
               {"name-path", "\"/a/c\""},
               {"source", "null"},
               {"path", "\"/a/c\""},  // no origins: the name path
               {"dpid", "null"},
               {"instant", "null"},
               {"elided", "0"},
               {"provenance", "null"},
               {"%provenance", source_record.c_str()},
               {"@provenance", source_records.c_str()},
               {"%origin", "%(id = 42; command = 0)"},
               {"@origin", "@(%(id = 42; command = 0))"}});
}

TEST(CoreMetadata, RootRootChildAndOnlyChild) {
  TreeSource t = sample_tree();
  RunFrameScope run;
  check_names(t, 0,
              {{"is-root", "true"},
               {"depth", "0"},
               {"is-top-level", "false"},
               {"name", "null"},
               {"index", "null"},
               {"parent-id", "null"},
               {"parent-name", "null"},
               {"parent-index", "null"},
               {"n-siblings", "null"},
               {"is-first-child", "false"},
               {"is-last-child", "false"},
               {"id-path", "\"/\""},
               {"index-path", "\"/\""},
               {"name-path", "\"/\""},
               {"path", "\"/\""},
               {"n-children", "3"},
               {"n-descendants", "6"},
               {"traits", "@()"},
               {"is-non-tree", "false"}});
  check_names(t, 7,
              {{"is-top-level", "true"},
               {"depth", "1"},
               {"parent-index", "null"},  // the root has no index
               {"parent-id", "0"},
               {"parent-name", "null"},  // the root is unlabelled
               {"index", "3"},
               {"is-first-child", "false"},
               {"is-last-child", "true"},
               {"n-descendants", "3"}});
  check_names(t, 1, {{"is-first-child", "true"}, {"is-last-child", "false"}, {"n-siblings", "2"}});
  check_names(t, 50,
              {{"index", "1"},
               {"n-siblings", "0"},
               {"is-first-child", "true"},
               {"is-last-child", "true"},
               {"depth", "3"},
               {"id-path", "\"/7/41/50\""},
               {"index-path", "\"/3/1/1\""},
               {"name-path", "\"/a/b/only\""},
               {"parent-index", "1"}});
}

TEST(CoreMetadata, OnlyTheThirtyOneNames) {
  TreeSource t = sample_tree();
  RunFrameScope run;
  for (const char* name : {"ID", "ids", "Depth", "depths", "", "::id", "n-child", "is-first-child ", " id",
                           "provenances", "%name", "@id", "is_root", "n-descendant"}) {
    EXPECT_EQ(core_metadata(t, 42, name), std::nullopt) << "'" << name << "'";
  }
}

TEST(CoreMetadata, PathsLeaveOutUnlabelledAndUnlistedLevels) {
  // root 0: 1 (unlabelled): 2 "leaf"; 3 "stray" names 0 as parent but is not in its list.
  TreeSource t;
  t.add(1, 0, std::nullopt).add(2, 1, "leaf");
  t.at(3).parent = 0;
  t.at(3).name = "stray";
  t.at(4).parent = 3;
  t.at(4).name = "in";
  t.at(3).children = {4};
  RunFrameScope run;
  check_names(t, 2, {{"name-path", "\"/leaf\""}, {"id-path", "\"/1/2\""}, {"index-path", "\"/1/1\""}});
  check_names(t, 4,
              {{"index-path", "\"/1\""},  // 3's level is left out
               {"parent-index", "null"},
               {"index", "1"},
               {"is-last-child", "true"}});
  check_names(t, 3, {{"index", "null"}, {"is-first-child", "false"}, {"is-last-child", "false"}, {"is-root", "false"}});
}

TEST(CoreMetadata, CyclicRelationsEnd) {
  // 1 "A" and 2 "B" are each other's parent and child; 3 "C" is its own; 5 is listed under 4 twice.
  TreeSource t;
  t.at(1) = {2, "A", {2}, {}, {}};
  t.at(2) = {1, "B", {1}, {}, {}};
  t.at(3) = {3, "C", {3}, {}, {}};
  t.add(4, 0, "D").add(5, 4, "E");
  t.at(4).children.push_back(5);
  RunFrameScope run;
  check_names(t, 1,
              {{"depth", "2"},
               {"id-path", "\"/2/1\""},
               {"index-path", "\"/1/1\""},
               {"name-path", "\"/B/A\""},
               {"path", "\"/B/A\""},
               {"n-descendants", "1"}});
  check_names(t, 3,
              {{"depth", "1"}, {"id-path", "\"/3\""}, {"name-path", "\"/C\""}, {"n-descendants", "0"},
               {"is-root", "false"}});
  check_names(t, 4, {{"n-descendants", "1"}, {"n-children", "2"}});  // distinct nodes
}

TEST(CoreMetadata, IdsAreTheSixtyFourBitsReadAsSigned) {
  constexpr NodeId high = (NodeId{200} << 56) | 5;
  TreeSource t;
  t.add(high, 0, "h");
  RunFrameScope run;
  const auto as_signed = std::to_string(static_cast<std::int64_t>(high));
  check_names(t, high,
        {{"id", as_signed.c_str()},
         {"id-path", ("\"/" + std::to_string(high) + "\"").c_str()},  // unsigned in the path
         {"%origin", ("%(id = " + as_signed + "; command = 0)").c_str()}});
}

TEST(CoreMetadata, TreeNamesUseTheCacheAndNeverReadOrigins) {
  TreeSource t = sample_tree();
  RunFrameScope run;
  for (const char* name : {"index", "parent-index", "is-first-child", "is-last-child", "index-path"}) {
    core_metadata(t, 42, name);
  }
  EXPECT_EQ(t.children_calls, 2);  // 7's list and the root's, each once
  for (const char* name : {"id", "origin", "%origin", "@origin", "name", "depth", "traits", "name-path"}) {
    core_metadata(t, 42, name);
  }
  EXPECT_EQ(t.origins_calls, 0);
  core_metadata(t, 42, "path");
  EXPECT_EQ(t.origins_calls, 1);
}

constexpr std::int64_t may_day = 1714564800;  // 2024-05-01T12:00:00Z

OriginRecord origin_record(std::optional<std::string> source, std::optional<std::string> path,
                    std::optional<std::string> dpid, std::optional<Instant> instant, std::uint8_t from) {
  return OriginRecord{std::move(source), std::move(path), std::move(dpid), instant, from};
}

TEST(CoreMetadata, OriginNamesReadTheNodeOrigins) {
  TreeSource t = sample_tree();
  // The second instant is later by its fraction alone.
  t.at(42).origins = OriginList{{origin_record("census", std::nullopt, "r7", Instant{may_day, 0, 0}, 1),
                                 origin_record(std::nullopt, "/given", std::nullopt, Instant{may_day, 500, 0}, 0)},
                                3};
  RunFrameScope run;
  check_names(t, 42,
              {{"source", "\"census\""},
               {"path", "\"/a/c\""},
               {"dpid", "\"r7\""},
               {"instant", "2024-05-01T12:00:00.0000005Z"},
               {"elided", "3"},
               {"provenance", "\"?census@2024-05-01T12:00:00Z#r7;@2024-05-01T12:00:00Z;+3\""},
               {"%provenance",
                "%(source = \"census\"; path = \"/a/c\"; instant = 2024-05-01T12:00:00Z; "
                "\"instant-from\" = \"source\"; dpid = \"r7\")"}});
  // Each record in order; the list's own literal form is a table of them.
  const std::optional<Value> all = core_metadata(t, 42, "@provenance");
  ASSERT_TRUE(all && all->is(ValueTag::List));
  ASSERT_EQ(all->as_list().size(), 2u);
  EXPECT_EQ(answer_text(all->as_list()[0]), answer_text(core_metadata(t, 42, "%provenance")));
  EXPECT_EQ(answer_text(all->as_list()[1]),
            "%(source = null; path = \"/given\"; instant = 2024-05-01T12:00:00.0000005Z; \"instant-from\" = \"node\"; "
            "dpid = null)");
}

TEST(NodeOrigins, EmptyListBecomesOneRecordWithTheNamePathComputedOnce) {
  TreeSource t = sample_tree();
  RunFrameScope run;
  const OriginList alone = node_origins(t, 42);
  ASSERT_EQ(alone.records.size(), 1u);
  EXPECT_EQ(alone.records[0], origin_record(std::nullopt, "/a/c", std::nullopt, std::nullopt, 255));
  EXPECT_EQ(alone.elided, 0u);

  t.at(42).origins = OriginList{{OriginRecord{}, origin_record("s", "/kept", std::nullopt, std::nullopt, 255),
                                 origin_record("s2", std::nullopt, std::nullopt, std::nullopt, 255)},
                                9};
  const int names_before = t.name_calls;
  const OriginList filled = node_origins(t, 42);
  EXPECT_EQ(t.name_calls - names_before, 2);  // one walk of two labelled levels
  ASSERT_EQ(filled.records.size(), 3u);
  EXPECT_EQ(filled.records[0].path, "/a/c");
  EXPECT_EQ(filled.records[1].path, "/kept");
  EXPECT_EQ(filled.records[2].path, "/a/c");
  EXPECT_EQ(filled.elided, 9u);
}

TEST(NodeOrigins, TheRunStampsItsNowAsAnAccessInstant) {
  TreeSource t = sample_tree();
  t.at(42).origins = OriginList{{origin_record("a", std::nullopt, std::nullopt, std::nullopt, 255),
                                 origin_record("b", std::nullopt, std::nullopt, Instant{5, 0, std::nullopt}, 1)},
                                0};
  RunSettings settings;
  settings.now = SecondsNanos{may_day, 7};
  RunFrameScope run(settings);
  const OriginList list = node_origins(t, 42);
  ASSERT_EQ(list.records.size(), 2u);
  EXPECT_EQ(list.records[0].instant, (Instant{may_day, 7, std::int16_t{0}}));
  EXPECT_EQ(list.records[0].instant_from, 2);
  EXPECT_EQ(list.records[1].instant, (Instant{5, 0, std::nullopt}));  // its own instant stays
  EXPECT_EQ(list.records[1].instant_from, 1);

  // A node without origins gets the access instant too.
  check_names(t, 7,
              {{"instant", "2024-05-01T12:00:00.000000007Z"},
               {"provenance", "\"?@2024-05-01T12:00:00Z\""},
               {"%provenance",
                "%(source = null; path = \"/a\"; instant = 2024-05-01T12:00:00.000000007Z; "
                "\"instant-from\" = \"access\"; dpid = null)"}});
}

TEST(NodeOrigins, ClearedOriginTimesKeepOnlyNodeInstants) {
  TreeSource t = sample_tree();
  t.at(42).origins = OriginList{{origin_record("n", std::nullopt, std::nullopt, Instant{1, 0, 0}, 0),
                                 origin_record("s", std::nullopt, std::nullopt, Instant{2, 0, 0}, 1),
                                 origin_record("x", std::nullopt, std::nullopt, Instant{3, 0, 0}, 2),
                                 origin_record("none", std::nullopt, std::nullopt, std::nullopt, 255)},
                                0};
  RunSettings settings;
  settings.now = SecondsNanos{may_day, 0};  // set, yet never stamped
  settings.clear_origin_times = true;
  RunFrameScope run(settings);
  const OriginList list = node_origins(t, 42);
  ASSERT_EQ(list.records.size(), 4u);
  EXPECT_EQ(list.records[0].instant, (Instant{1, 0, std::int16_t{0}}));
  EXPECT_EQ(list.records[0].instant_from, 0);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(list.records[i].instant, std::nullopt) << i;
    EXPECT_EQ(list.records[i].instant_from, 255) << i;
  }
  check_names(t, 7, {{"instant", "null"}});
}

TEST(ValueRecords, SourceAndStepRecords) {
  const char* const words[] = {"\"node\"", "\"source\"", "\"access\"", "null", "null"};
  const std::uint8_t bytes[] = {0, 1, 2, 3, 255};
  for (std::size_t i = 0; i < 5; ++i) {
    const Value r = make_source_record(origin_record("s", "/p", "d", Instant{0, 0, 0}, bytes[i]));
    EXPECT_EQ(answer_text(r), std::string("%(source = \"s\"; path = \"/p\"; instant = 1970-01-01T00:00:00Z; ") +
                            "\"instant-from\" = " + words[i] + "; dpid = \"d\")");
  }
  EXPECT_EQ(answer_text(make_step_record(std::numeric_limits<NodeId>::max(), 4'000'000'000u)),
            "%(id = -1; command = 4000000000)");
  EXPECT_EQ(answer_text(collect_source_records({})), "@()");

  // A step record reads back as its node.
  std::vector<NodeId> ids;
  node_ids_of_value(make_step_record(std::numeric_limits<NodeId>::max(), 3), ids);
  EXPECT_EQ(ids, std::vector<NodeId>{std::numeric_limits<NodeId>::max()});
}

}  // namespace
}  // namespace nilvo
