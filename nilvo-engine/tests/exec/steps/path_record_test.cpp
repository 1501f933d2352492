/*
 * Checks how path records are keyed, merged and copied. Paths with equal keys collapse into the
 * first of them, which keeps its own marks and register origins and takes in the node samples of
 * the ones dropped. Register values enter the key by their display text, or by count and digest
 * once a list is long. The copy function is checked on its own at the end and also builds the
 * variants for the key test, where a change to a copy must not reach the record it was taken from.
 */
#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-engine/src/exec/register/register.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/node_samples.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::value_makers::integers;
using testing::reg;

// Leaves marks, edge and registers empty, so paths built here differ only in what a test adds. The
// current node is not derived from the visited list, so the two can be varied independently.
PathRecord path_at(NodeId current, std::vector<NodeId> visited) {
  PathRecord path;
  path.visited = std::move(visited);
  path.current = current;
  return path;
}

// The second part of each pair is fixed at 1, so entries of two samples are equal exactly when
// their node ids are.
NodeSample sample_of_nodes(std::vector<NodeId> nodes, std::uint32_t further = 0) {
  NodeSample s;
  for (NodeId n : nodes) s.note(NodeRef{n, 1});
  s.add_further(further);
  return s;
}

TEST(DisplayKeyText, LongListsKeyByCountAndDigest) {
  const Value fifteen = integers(1, 15);
  EXPECT_EQ(display_key_text(fifteen), display_text(fifteen));
  EXPECT_FALSE(display_key_text(fifteen).starts_with("@list:"));
  // Sixteen elements is where the key switches from the full text to the short form. The digest is
  // spelled out, so a change in how content is hashed or printed fails here.
  EXPECT_EQ(display_key_text(integers(1, 16)), "@list:16:90bffe69ebcf4906");
  // Both lists have 16 elements, so the digest alone keeps the keys apart.
  EXPECT_NE(display_key_text(integers(1, 16)), display_key_text(integers(2, 17)));
  // The key follows the display, not the type, so the integer 1 and the text "1" count as equal.
  EXPECT_EQ(display_key_text(Value::integer(1)), display_key_text(Value::text("1")));
}

// Each case changes one aspect of the same first path and states whether the pair still merges.
// Marks and a register's anchor and command are outside the key; the edge, visited nodes, current
// node, and register names, values and number are inside it.
TEST(DedupPaths, WhatTheKeyHoldsAndWhatItIgnores) {
  struct Case {
    const char* what;
    PathRecord second;
    bool merges;
  };
  PathRecord first = path_at(3, {1, 2, 3});
  first.last_edge = PathEdge{"[child]", 2, 3};
  first.marks = {{"m", 1}};
  first.registers.push_back(reg("v", Value::integer(1)));

  std::vector<Case> cases;
  auto variant = [&](const char* what, bool merges, auto change) {
    // Each variant starts from a fresh copy, so changes do not pile up from case to case and the
    // first path stays as the reference.
    PathRecord p = copy_path_record(first);
    change(p);
    cases.push_back({what, std::move(p), merges});
  };
  variant("other marks", true, [](PathRecord& p) { p.marks = {{"x", 3}, {std::nullopt, 2}}; });
  variant("value displaying alike", true, [](PathRecord& p) { p.registers[0].value = Value::text("1"); });
  variant("other origin", true, [](PathRecord& p) {
    p.registers[0].anchor = 9;
    p.registers[0].command = 4;
  });
  variant("other edge label", false, [](PathRecord& p) { p.last_edge->label = "[next]"; });
  variant("other edge start", false, [](PathRecord& p) { p.last_edge->from = 1; });
  variant("no edge", false, [](PathRecord& p) { p.last_edge.reset(); });
  variant("other visited", false, [](PathRecord& p) { p.visited = {1, 3}; });
  // The visited list is unchanged here, so the current node must be part of the key by itself.
  variant("other current", false, [](PathRecord& p) { p.current = 2; });
  variant("unnamed register", false, [](PathRecord& p) { p.registers[0].name.reset(); });
  variant("empty register name", false, [](PathRecord& p) { p.registers[0].name = ""; });
  variant("other value", false, [](PathRecord& p) { p.registers[0].value = Value::integer(2); });
  // Even a register holding a default value makes the path distinct.
  variant("one register more", false, [](PathRecord& p) { p.registers.push_back(reg("w", Value())); });
  variant("long list value", false, [](PathRecord& p) { p.registers[0].value = integers(1, 16); });

  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PathRecord> in;
    in.push_back(copy_path_record(first));
    in.push_back(std::move(c.second));
    std::vector<PathRecord> out = dedup_paths(std::move(in));
    ASSERT_EQ(out.size(), c.merges ? 1u : 2u);
    // In the merging cases the second path may carry other marks or anchor 9; neither may
    // overwrite what the first one had.
    EXPECT_EQ(out[0].marks, first.marks);  // the first path survives whole
    EXPECT_EQ(out[0].registers[0].anchor, 0u);
  }
}

TEST(DedupPaths, OrderOfFirstOccurrence) {
  EXPECT_TRUE(dedup_paths({}).empty());
  std::vector<PathRecord> in;
  for (NodeId n : {5, 2, 5, 9, 2, 7}) in.push_back(path_at(n, {n}));
  std::vector<PathRecord> out = dedup_paths(std::move(in));
  std::vector<NodeId> ends;
  for (const PathRecord& p : out) ends.push_back(p.current);
  // The repeats of 5 and 2 vanish, and the rest keep their input order instead of being sorted.
  EXPECT_EQ(ends, (std::vector<NodeId>{5, 2, 9, 7}));
}

TEST(DedupPaths, LongListsAreKeyedByContent) {
  // Two lists with equal elements are one key, whatever their handles.
  std::vector<PathRecord> in;
  for (int i = 0; i < 3; ++i) {
    PathRecord p = path_at(1, {1});
    // Each pass builds its own list, so these three can merge only by comparing content. The
    // fourth list also has 20 elements but different ones, which gives the second survivor.
    p.registers.push_back(reg("l", integers(1, 20)));
    in.push_back(std::move(p));
  }
  PathRecord other = path_at(1, {1});
  other.registers.push_back(reg("l", integers(2, 21)));
  in.push_back(std::move(other));
  EXPECT_EQ(dedup_paths(std::move(in)).size(), 2u);

  // One shared list in many paths is hashed once.
  const Value shared = integers(1, 40);
  std::vector<PathRecord> many;
  for (NodeId n = 1; n <= 50; ++n) {
    // Each path ends at a different node, so none merge and all 50 keys are needed.
    PathRecord p = path_at(n, {n});
    p.registers.push_back(reg("l", shared));
    many.push_back(std::move(p));
  }
  // The counter is a running total that earlier hashing may have raised, so only the difference is
  // meaningful. The shared list must not have been hashed before this point, or the difference
  // would be 0.
  const std::uint64_t before = content_hash_compute_count();
  EXPECT_EQ(dedup_paths(std::move(many)).size(), 50u);
  EXPECT_EQ(content_hash_compute_count() - before, 1u);
}

// A dropped duplicate's samples join the kept path's, register by register:
// new pairs while there is room for 8, then only the count, all saturating.
TEST(DedupPaths, SamplesOfDroppedDuplicatesMerge) {
  auto with_samples = [](NodeSample a, NodeSample b) {
    PathRecord p = path_at(1, {1});
    p.registers.push_back(reg("a", Value::integer(1)));
    p.registers.push_back(reg("b", Value::integer(2)));
    p.registers[0].nodes.sample = a;
    p.registers[1].nodes.sample = b;
    return p;
  };
  const auto kept_parts = std::make_shared<const std::vector<NodePart>>(std::vector<NodePart>{NodePart{"k", {}}});
  std::vector<PathRecord> in;
  // The first path holds 1 to 5 and counts 2 further. The second adds 6, 7 and 8, then its own
  // count of 3 and one more for node 9, making 6. The third brings the largest count there is, so
  // the sum must stay at that maximum instead of wrapping round to a small number.
  in.push_back(with_samples(sample_of_nodes({1, 2, 3, 4, 5}, 2), sample_of_nodes({})));
  in[0].registers[0].nodes.parts = kept_parts;
  // 4 and 5 are held already; 6, 7 and 8 fill the sample; 9 only counts.
  in.push_back(with_samples(sample_of_nodes({4, 5, 6, 7, 8, 9}, 3), sample_of_nodes({20})));
  in.back().registers[0].nodes.parts = std::make_shared<const std::vector<NodePart>>();
  in.push_back(with_samples(sample_of_nodes({1}, std::numeric_limits<std::uint32_t>::max()), sample_of_nodes({20}, 1)));

  std::vector<PathRecord> out = dedup_paths(std::move(in));
  ASSERT_EQ(out.size(), 1u);
  const NodeSample& a = out[0].registers[0].nodes.sample;
  ASSERT_EQ(a.refs().size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(a.refs()[i], (NodeRef{i + 1, 1}));
  EXPECT_EQ(a.further(), std::numeric_limits<std::uint32_t>::max());
  // Shared pointers compare by address, so the kept path must still have its very own part list;
  // the duplicate's empty list neither replaces it nor is merged in.
  EXPECT_EQ(out[0].registers[0].nodes.parts, kept_parts);
  // The second register merged with the second registers only.
  EXPECT_EQ(out[0].registers[1].nodes.sample, sample_of_nodes({20}, 1));
}

TEST(CopyPathRecord, DeepButThePartListStaysShared) {
  PathRecord path = path_at(2, {1, 2});
  path.marks = {{"m", 1}};
  path.last_edge = PathEdge{"ref", 1, 2};
  path.registers.push_back(reg("v", integers(1, 3)));
  path.registers[0].nodes.sample = sample_of_nodes({1});
  path.registers[0].nodes.parts = std::make_shared<const std::vector<NodePart>>();

  PathRecord copy = copy_path_record(path);
  EXPECT_EQ(copy.visited, path.visited);
  EXPECT_EQ(copy.marks, path.marks);
  EXPECT_EQ(copy.last_edge, path.last_edge);
  EXPECT_EQ(copy.current, path.current);
  EXPECT_EQ(copy.registers[0].nodes.sample, path.registers[0].nodes.sample);
  // This compares pointers, not contents: both records refer to one part list, which is const and
  // so cannot be changed through either.
  EXPECT_EQ(copy.registers[0].nodes.parts, path.registers[0].nodes.parts);

  // From here only the copy is changed, and the original must keep its two visited nodes, its
  // mark, its sample and its three list elements.
  copy.visited.push_back(3);
  copy.marks.clear();
  copy.registers[0].nodes.sample.note(NodeRef{5, 1});
  // Writing through the copy's value must not show in the original, even if the two values shared
  // storage until now.
  copy.registers[0].value.mutable_list().push_back(Value::integer(4));
  EXPECT_EQ(path.visited.size(), 2u);
  EXPECT_EQ(path.marks.size(), 1u);
  EXPECT_EQ(path.registers[0].nodes.sample, sample_of_nodes({1}));
  EXPECT_EQ(path.registers[0].value.as_list().size(), 3u);
}

}  // namespace
}  // namespace nilvo
