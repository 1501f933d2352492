// Value provenance: the eleven keys over a value's node sample, the merging of
// records that tell of one origin, the elided total and the run's instants.

#include "nilvo-engine/src/exec/prov/provenance.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::RunFrameScope;
using testing::TreeSource;

// 2024-05-01T12:00:00Z
constexpr std::int64_t may_first_noon = 1714564800;

// The answer as query text ("null", "\"x\"", "%(…)"), or "absent".
std::string provenance_text(const std::optional<Value>& v) {
  // "absent" stands for a key that got no answer at all and keeps it apart from "null", which is
  // an answer.
  if (!v) return "absent";
  const std::string text = value_to_text(list_value({*v}));  // texts are quoted inside a list
  // Cuts off the "@(" and ")" of the enclosing list. "@(null)" has 7 characters, so 4 are taken
  // from position 2, which gives "null".
  return text.substr(2, text.size() - 3);
}

NodeSample provenance_sample(std::initializer_list<NodeRef> refs, std::uint32_t further = 0) {
  NodeSample sample;
  for (const NodeRef& ref : refs) sample.note(ref);
  // Added on top of whatever the sample counted itself while the refs were noted.
  sample.add_further(further);
  return sample;
}

OriginRecord provenance_origin(std::optional<std::string> source, std::optional<std::string> path,
                    std::optional<std::string> dpid, std::optional<Instant> instant, std::uint8_t from = 1) {
  OriginRecord r;
  r.source = std::move(source);
  r.path = std::move(path);
  r.dpid = std::move(dpid);
  r.instant = instant;
  // Without an instant the from argument is ignored and the byte is 255, so a time and its byte
  // cannot disagree in these records.
  r.instant_from = instant ? from : std::uint8_t{255};
  return r;
}

RunSettings noon_and_a_half_settings() {
  RunSettings settings;
  // The half second tells the run's own instant apart from the whole-second instants given to
  // origins.
  settings.now = SecondsNanos{may_first_noon, 500000000};
  return settings;
}

// root 0 > a(1), b(2), c(3).
TreeSource provenance_tree() {
  TreeSource t;
  t.add(1, 0, "a").add(2, 0, "b").add(3, 0, "c");
  return t;
}

// The text is compared with what provenance_text returns, so expected strings carry their own
// quotes: "\"/a\"" is a text, "null" is not.
struct ProvenanceExpect {
  const char* key;
  const char* text;
};

void check_provenance(const TreeSource& t, const NodeSample& sample, std::initializer_list<ProvenanceExpect> expects) {
  // Each key is asked for separately and a mismatch does not end the loop, so one run reports
  // every key that differs.
  for (const ProvenanceExpect& e : expects) {
    EXPECT_EQ(provenance_text(collect_provenance(t, sample, e.key)), e.text) << ":::" << e.key;
  }
}

TEST(ValueProvenance, AnEmptySample) {
  // A named local, so that the frame lasts until the test ends. As a temporary it would be gone
  // before the first key is asked for.
  RunFrameScope frame(noon_and_a_half_settings());
  const TreeSource t = provenance_tree();
  // Keys for one value answer null, keys for a list answer an empty list, and %provenance still
  // gives its record with every field null.
  check_provenance(t, NodeSample{},
        {{"provenance", "null"},
         {"origin", "null"},
         {"%origin", "null"},
         {"@origin", "@()"},
         {"@provenance", "@()"},
         {"%provenance", "%(source = null; path = null; instant = null; \"instant-from\" = null; dpid = null)"},
         {"elided", "0"},
         {"source", "null"},
         {"instant", "null"}});
  // Nodes left out count, but without an entry there is no provenance text.
  check_provenance(t, provenance_sample({}, 7), {{"elided", "7"}, {"provenance", "null"}});
  // Neither call had a node in its sample, so the tree was not asked for origins at all.
  EXPECT_EQ(t.origins_calls, 0);
}

TEST(ValueProvenance, TheTextOfTheExample) {
  RunFrameScope frame(noon_and_a_half_settings());
  TreeSource t = provenance_tree();
  const Instant noon{may_first_noon, 0, std::int16_t{0}};
  // Neither record has a path, yet the path key answers "/a", the place of node 1 in the tree. The
  // second record has a time alone and shows as a part beginning with "@". The 3 is the list's own
  // count, as the sample left nothing out.
  t.at(1).origins = OriginList{{provenance_origin("census", std::nullopt, "r7", noon), provenance_origin(std::nullopt, std::nullopt,
                                                                                  std::nullopt, noon)},
                               3};
  check_provenance(t, provenance_sample({{1, 1}}),
        {{"provenance", "\"?census@2024-05-01T12:00:00Z#r7;@2024-05-01T12:00:00Z;+3\""},
         {"elided", "3"},
         {"source", "\"census\""},
         {"path", "\"/a\""},
         {"dpid", "\"r7\""}});
}

TEST(ValueProvenance, NodesOfADocumentWithoutOrigins) {
  RunFrameScope frame(noon_and_a_half_settings());
  const TreeSource t = provenance_tree();
  const NodeSample two = provenance_sample({{1, 1}, {2, 1}});
  // Nodes without origins fall back on their place in the tree and the run's instant, marked
  // "access". The instant key keeps the half second that the provenance text drops. Both nodes
  // give the same text, so it appears once, while the single-value keys answer for the first node.
  check_provenance(t, two,
        {{"provenance", "\"?@2024-05-01T12:00:00Z\""},
         {"instant", "2024-05-01T12:00:00.5Z"},
         {"path", "\"/a\""},
         {"%provenance",
          "%(source = null; path = \"/a\"; instant = 2024-05-01T12:00:00.5Z; \"instant-from\" = \"access\"; "
          "dpid = null)"},
         {"origin", "1"},
         {"%origin", "%(id = 1; command = 1)"}});
  const std::optional<Value> all = collect_provenance(t, two, "@provenance");
  ASSERT_TRUE(all && all->is(ValueTag::List));
  EXPECT_EQ(all->as_list().size(), 2u);  // two paths, two origins

  // One node under two ordinals: two steps, one origin.
  const NodeSample twice = provenance_sample({{3, 1}, {3, 2}});
  // (A list of like records is written as a table.)
  check_provenance(t, twice, {{"@origin", "@%(@(id; command); %(3; 1); %(3; 2))"}});
  // Both steps lead to node 3, so path and instant are equal and the two records fall together.
  const std::optional<Value> merged = collect_provenance(t, twice, "@provenance");
  ASSERT_TRUE(merged && merged->is(ValueTag::List));
  EXPECT_EQ(merged->as_list().size(), 1u);
}

TEST(ValueProvenance, RecordsOfOneOriginMergeKeepingTheFirstTextsAndTheLaterInstant) {
  RunFrameScope frame(noon_and_a_half_settings());
  TreeSource t = provenance_tree();
  const Instant t1{may_first_noon, 0, std::int16_t{0}};
  // One minute later than t1 and with another offset, hence written as 14:01:00+02:00.
  const Instant t2{may_first_noon + 60, 0, std::int16_t{120}};
  t.at(1).origins = OriginList{{provenance_origin("s", "/x", "d", t1, 0)}, 0};
  t.at(2).origins = OriginList{{provenance_origin("s", "/y", "d", t2, 1)}, 0};
  // Source and dpid agree, so the differing paths do not keep the records apart. The path stays
  // "/x" from the first record, while the later instant replaces the earlier one along with its
  // byte: 1 reads "source", 0 would read "node".
  check_provenance(t, provenance_sample({{1, 1}, {2, 1}}),
        {{"@provenance",
          "@(%(source = \"s\"; path = \"/x\"; instant = 2024-05-01T14:01:00+02:00; \"instant-from\" = \"source\"; "
          "dpid = \"d\"))"}});
  // Equal instants keep the first record's offset and "instant-from".
  t.at(2).origins = OriginList{{provenance_origin("s", "/y", "d", Instant{may_first_noon, 0, std::int16_t{120}}, 1)}, 0};
  check_provenance(t, provenance_sample({{1, 1}, {2, 1}}),
        {{"@provenance",
          "@(%(source = \"s\"; path = \"/x\"; instant = 2024-05-01T12:00:00Z; \"instant-from\" = \"node\"; "
          "dpid = \"d\"))"}});

  // A dpid stands where a record has one, the path where it has none; the
  // two meet as texts.
  t.at(1).origins = OriginList{{provenance_origin("s", "k", std::nullopt, std::nullopt)}, 0};
  t.at(2).origins = OriginList{{provenance_origin("s", "/z", "k", std::nullopt)}, 0};
  t.at(3).origins = OriginList{{provenance_origin("s", "/w", std::nullopt, std::nullopt)}, 0};
  const std::optional<Value> meets = collect_provenance(t, provenance_sample({{1, 1}, {2, 1}, {3, 1}}), "@provenance");
  ASSERT_TRUE(meets && meets->is(ValueTag::List));
  // Under source "s", nodes 1 and 2 both go by "k", one through its path and the other through its
  // dpid. Node 3 goes by "/w", which leaves two origins.
  EXPECT_EQ(meets->as_list().size(), 2u);
}

TEST(ValueProvenance, TheElidedTotalSaturatesAndKeysAreExact) {
  RunSettings settings;  // no invocation instant: records without one stay without
  RunFrameScope frame(std::move(settings));
  TreeSource t = provenance_tree();
  t.at(1).origins = OriginList{{}, 10};
  // 4294967290 and the 10 of node 1 exceed 32 bits. The total has to stop at 4294967295, where
  // plain unsigned addition would wrap round to 4.
  const NodeSample sample = provenance_sample({{1, 1}}, 4294967290u);
  check_provenance(t, sample, {{"elided", "4294967295"}, {"provenance", "null"}, {"instant", "null"}});
  // Near misses of real keys, differing in case, prefix or a trailing blank. They get no answer at
  // all, not a null.
  for (const char* key : {"Source", "%source", "@path", "%origin ", "", "%%provenance"}) {
    EXPECT_FALSE(collect_provenance(t, sample, key)) << key;
  }
}

TEST(ValueProvenance, OnlyNodeInstantsWhenTheRunClearsTheOthers) {
  RunSettings settings = noon_and_a_half_settings();
  settings.clear_origin_times = true;
  RunFrameScope frame(std::move(settings));
  TreeSource t = provenance_tree();
  t.at(1).origins = OriginList{{provenance_origin("s", std::nullopt, std::nullopt, Instant{may_first_noon, 0, std::int16_t{0}}, 1)}, 0};
  // The instant with byte 1 is cleared, and node 2, which has no origins, does not get the run's
  // instant either, although settings.now is set.
  check_provenance(t, provenance_sample({{1, 1}, {2, 1}}), {{"instant", "null"}, {"provenance", "\"?s\""}});
  t.at(2).origins = OriginList{{provenance_origin("s", std::nullopt, "n", Instant{may_first_noon, 0, std::int16_t{0}}, 0)}, 0};
  // Byte 0 marks a node's own instant, which survives. The instant key passes over the first
  // record, now without a time, and answers from the second.
  check_provenance(t, provenance_sample({{1, 1}, {2, 1}}), {{"instant", "2024-05-01T12:00:00Z"}, {"provenance", "\"?s;s@2024-05-01T12:00:00Z#n\""}});
}

}  // namespace
}  // namespace nilvo
