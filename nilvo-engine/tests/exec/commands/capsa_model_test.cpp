// Node samples and sets, part lookups, the snapshot index, record read-back,
// and the teardown of deeply nested capsae and part lists.

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/prov/provenance.hpp"
#include "nilvo-engine/tests/exec/node_samples.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::refs_of;
using testing::RunFrameScope;
using testing::sample_of;
using testing::TreeSource;

NodeSample distinct_refs(NodeId first, std::size_t count, std::uint32_t command = 1) {
  NodeSample sample;
  for (std::size_t i = 0; i < count; ++i) sample.note(NodeRef{first + i, command});
  return sample;
}

TEST(NodeSamples, RepeatsCountOnlyWhileListed) {
  constexpr std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    const char* what;
    NodeSample start;
    NodeSample merged;
    std::size_t listed;
    std::uint32_t further;
  };
  const Case cases[] = {
      {"(n, 1) twice keeps one ref", sample_of({{4, 1}}), sample_of({{4, 1}}), 1, 0},
      {"(n, 2) is another ref", sample_of({{4, 1}}), sample_of({{4, 2}}), 2, 0},
      {"nine distinct refs", distinct_refs(10, 8), sample_of({{99, 1}}), 8, 1},
      {"a repeat of a listed ref in a full sample", distinct_refs(10, 8), sample_of({{10, 1}}), 8, 0},
      {"a new ref into a full sample", distinct_refs(10, 8), sample_of({{99, 1}, {99, 1}}), 8, 1},
      {"further stays at its top", sample_of({}, top), distinct_refs(1, 3), 3, top},
  };
  for (const Case& c : cases) {
    NodeSample sample = c.start;
    sample.merge(c.merged);
    EXPECT_EQ(sample.refs().size(), c.listed) << c.what;
    EXPECT_EQ(sample.further(), c.further) << c.what;
  }
  // 8 new refs with further 3 merged into a full sample with further 1.
  NodeSample target = distinct_refs(100, 8);
  target.add_further(1);
  NodeSample more = distinct_refs(200, 8);
  more.add_further(3);
  target.merge(more);
  EXPECT_EQ(refs_of(target), refs_of(distinct_refs(100, 8)));
  EXPECT_EQ(target.further(), 12u);
  // A ref that arrives while 8 are listed is counted every time it arrives.
  NodeSample full = distinct_refs(10, 8);
  full.note(NodeRef{99, 1});
  full.note(NodeRef{99, 1});
  EXPECT_EQ(full.further(), 2u);
  NodeSample top_sample = sample_of({}, top);
  top_sample.note(NodeRef{1, 1});
  top_sample.add_further(5);
  EXPECT_EQ(top_sample.further(), top);
}

TEST(NodeSets, ConstructorsAndPartLookups) {
  const NodeSet one = node_set_of_node(5, 2);
  EXPECT_EQ(refs_of(one.sample), (std::vector<NodeRef>{{5, 2}}));
  EXPECT_EQ(one.parts, nullptr);
  EXPECT_EQ(node_sample_of_node(5, 2), one.sample);

  const NodeSet inner = node_set_of_positions({node_set_of_node(1, 1)});
  const NodeSet set = node_set_from_parts(
      {NodePart{"a", node_set_of_sample(sample_of({{1, 1}, {2, 1}}))}, NodePart{"b", inner},
       NodePart{"a", node_set_of_node(9, 9)}});
  // The parts' samples, merged in order; the inner part's own parts unvisited.
  EXPECT_EQ(refs_of(set.sample), (std::vector<NodeRef>{{1, 1}, {2, 1}, {9, 9}}));
  ASSERT_NE(set.parts, nullptr);
  ASSERT_EQ(set.parts->size(), 3u);

  const NodeSet first_a = part_named(set, "a");
  EXPECT_EQ(refs_of(first_a.sample), (std::vector<NodeRef>{{1, 1}, {2, 1}}));
  const NodeSet b = part_named(set, "b");
  EXPECT_EQ(b.parts, inner.parts);  // shared, not copied
  const NodeSet missing = part_named(set, "zz");
  EXPECT_EQ(missing.sample, set.sample);
  EXPECT_EQ(missing.parts, nullptr);
  EXPECT_EQ(copy_node_list(set).parts, nullptr);

  const NodeSet positions =
      node_set_of_positions({node_set_of_node(1, 1), node_set_of_sample(distinct_refs(100, 8)), node_set_of_node(1, 1)});
  ASSERT_EQ(positions.parts->size(), 3u);
  EXPECT_EQ((*positions.parts)[2].name, "2");
  EXPECT_EQ(positions.sample.refs().size(), 8u);
  EXPECT_EQ(positions.sample.further(), 1u);  // nine distinct refs in all
  EXPECT_EQ(refs_of(part_at_position(positions, 2).sample), (std::vector<NodeRef>{{1, 1}}));
  EXPECT_EQ(part_at_position(positions, 1).sample.refs().size(), 8u);
}

// Taken in one pass, the parts at a run of positions are those of the lookup
// one at a time: the first of a name, only names written as decimal numbers
// are, the positions wrapping in 64 bits.
TEST(NodeSets, PartsAtPositionsAgreeWithTheirLookupOneByOne) {
  std::vector<NodePart> parts;
  const char* names[] = {"1", "01", "1", "x", "18446744073709551615", "0", "+2", "2", "18446744073709551616"};
  for (std::size_t i = 0; i < std::size(names); ++i) parts.emplace_back(names[i], node_set_of_node(10 + i, 1));
  NodeSet set = node_set_from_parts(std::move(parts));
  for (const std::uint64_t first : {std::uint64_t{0}, std::uint64_t{1}, UINT64_MAX}) {
    SCOPED_TRACE(first);
    const std::vector<NodeSet> run = parts_at_positions(set, first, 5);
    ASSERT_EQ(run.size(), 5u);
    for (std::uint64_t i = 0; i < 5; ++i) {
      const NodeSet one = part_at_position(set, first + i);
      EXPECT_EQ(refs_of(run[i].sample), refs_of(one.sample)) << i;
      EXPECT_EQ(run[i].parts.get(), one.parts.get()) << i;
    }
  }
  // Position 1 is the first part named "1"; position 3 has none and takes the set's own references.
  const std::vector<NodeSet> run = parts_at_positions(set, 0, 4);
  EXPECT_EQ(refs_of(run[1].sample), (std::vector<NodeRef>{{10, 1}}));
  EXPECT_EQ(refs_of(run[3].sample), refs_of(set.sample));
  EXPECT_TRUE(parts_at_positions(NodeSet{}, 0, 2).size() == 2u);
  EXPECT_TRUE(parts_at_positions(set, 0, 0).empty());
}

// A group's parts held as its members' nodes read as the parts made from
// those nodes would: the merged sample, lookups by name and by a run of
// positions, and the parts themselves once dereferenced.
TEST(NodeSets, PartsHeldAsNodesReadAsTheMadeParts) {
  const std::vector<NodeId> nodes = {7, 3, 7, 12, 20, 21, 22, 23, 24, 25};
  std::vector<NodeSet> sets;
  for (const NodeId node : nodes) sets.push_back(node_set_of_node(node, 4));
  const NodeSet made = node_set_of_positions(std::move(sets));
  const NodeSet held = node_set_of_node_positions(nodes, 4);
  ASSERT_EQ(held.parts.nodes().size(), nodes.size());
  EXPECT_EQ(refs_of(held.sample), refs_of(made.sample));
  EXPECT_EQ(held.sample.further(), made.sample.further());
  for (const char* name : {"0", "2", "9", "10", "01", "x", "", "+1", "18446744073709551615"}) {
    SCOPED_TRACE(name);
    const NodeSet a = part_named(held, name);
    const NodeSet b = part_named(made, name);
    EXPECT_EQ(refs_of(a.sample), refs_of(b.sample));
    EXPECT_EQ(a.sample.further(), b.sample.further());
    EXPECT_FALSE(a.parts);
  }
  for (const std::uint64_t first : {std::uint64_t{0}, std::uint64_t{8}, UINT64_MAX}) {
    SCOPED_TRACE(first);
    const std::vector<NodeSet> a = parts_at_positions(held, first, 4);
    const std::vector<NodeSet> b = parts_at_positions(made, first, 4);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(refs_of(a[i].sample), refs_of(b[i].sample)) << i;
  }
  const NodeSet copy = held;  // shares the list, made or not
  const std::vector<NodePart>* identity = held.parts.get();
  ASSERT_EQ(held.parts->size(), made.parts->size());
  for (std::size_t i = 0; i < made.parts->size(); ++i) {
    EXPECT_EQ((*held.parts)[i].name, (*made.parts)[i].name);
    EXPECT_EQ(refs_of((*held.parts)[i].nodes.sample), refs_of((*made.parts)[i].nodes.sample));
  }
  EXPECT_EQ(copy.parts.get(), identity);
  EXPECT_EQ(copy.parts->size(), nodes.size());
}

// Members held as nodes become, when a reader asks, the capsae the walk
// would have made: a node capsa, or the value with its node at the walk's
// command.
TEST(MemberLists, NodesBecomeTheWalksCapsaeWhenRead) {
  MemberList plain = MemberList::of_nodes({5, 6}, {}, 3);
  const MemberList before = plain;  // a copy keeps the nodes
  EXPECT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain.anchors(), (std::vector<NodeId>{5, 6}));
  const std::span<const Capsa> made = plain.capsae();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[1].anchor, 6u);
  EXPECT_FALSE(made[1].topic.has_value());
  EXPECT_TRUE(made[1].nodes.sample.empty());
  EXPECT_TRUE(plain.nodes().empty()) << "made once";
  EXPECT_EQ(before.nodes().size(), 2u);
  plain.push_back(new_capsa(8, Value::integer(1)));
  EXPECT_EQ(plain.anchors(), (std::vector<NodeId>{5, 6, 8}));

  MemberList valued = MemberList::of_nodes({5, 6}, {Value::integer(1), Value::text("x")}, 3);
  const std::vector<Capsa> taken = valued.take();
  EXPECT_TRUE(valued.empty());
  ASSERT_EQ(taken.size(), 2u);
  ASSERT_TRUE(taken[1].topic.has_value());
  EXPECT_EQ(taken[1].topic->as_text(), "x");
  EXPECT_EQ(refs_of(taken[1].nodes.sample), (std::vector<NodeRef>{{6, 3}}));

  EXPECT_THROW(MemberList::of_nodes({5, 6}, {Value::integer(1)}, 3), std::logic_error);
  EXPECT_TRUE(MemberList::of_nodes({}, {}, 3).empty());
}

TEST(ResolutionCandidates, ModesKeepAllTheLeastOrTheGreatest) {
  const std::vector<std::pair<NodeId, std::uint64_t>> ranked = {{10, 3}, {20, 1}, {30, 1}};
  const std::pair<std::uint8_t, std::vector<NodeId>> cases[] = {
      {0, {10, 20, 30}}, {1, {20, 30}}, {2, {10}}, {7, {10}}};
  for (const auto& [mode, expected] : cases) {
    EXPECT_EQ(resolution_candidates(ranked, mode), expected) << int(mode);
    EXPECT_TRUE(resolution_candidates({}, mode).empty());
  }
}

TEST(NodeIdsOfValue, RecordsIdsAndTheTwosComplementOfNegatives) {
  Fields with_id;
  with_id.push_back(Field{"id", Value::integer(5)});
  with_id.push_back(Field{"command", Value::integer(2)});
  Fields without_id;
  without_id.push_back(Field{"x", Value::integer(1)});
  List items;
  items.push_back(Value::record(std::move(with_id)));
  items.push_back(Value::integer(-3));
  items.push_back(Value::record(std::move(without_id)));
  std::vector<NodeId> ids;
  node_ids_of_value(list_value(std::move(items)), ids);
  EXPECT_EQ(ids, (std::vector<NodeId>{5, 18446744073709551613ull}));

  // A step record of an id with the top bit set reads back to that id.
  const NodeId high = (NodeId{1} << 63) + 4;
  std::vector<NodeId> back;
  node_ids_of_value(make_step_record(high, 3), back);
  EXPECT_EQ(back, std::vector<NodeId>{high});
}

TEST(NodeOrigins, TheRootsPathIsASlash) {
  TreeSource tree(0);
  tree.add(1, 0, "a").add(2, 1, std::string("c"));
  RunFrameScope run;
  const std::pair<NodeId, const char*> cases[] = {{0, "/"}, {2, "/a/c"}};
  for (const auto& [node, path] : cases) {
    const OriginList origins = node_origins(tree, node);
    ASSERT_EQ(origins.records.size(), 1u);
    EXPECT_EQ(origins.records[0].path, std::optional<std::string>(path)) << node;
  }
}

TEST(NodeLookups, SiblingsAndGlobs) {
  TreeSource tree(0);
  tree.add(1, 0, "a").add(2, 0, "b").add(3, 0, "c").add(4, 1, "d");
  tree.add(10, 4, "e").add(11, 4, "e").add(12, 4, "e").add(13, 4, "e").add(14, 4, "e");
  const std::pair<NodeId, std::optional<std::uint64_t>> siblings[] = {
      {2, 2}, {4, 0}, {12, 4}, {0, std::nullopt}, {77, std::nullopt}};
  for (const auto& [node, expected] : siblings) EXPECT_EQ(sibling_count(tree, node), expected) << node;

  const std::tuple<const char*, const char*, bool> globs[] = {
      {"report.txt", "*.txt", true}, {"report.txt", "*.md", false}, {"ab", "a?", true}, {"a", "a?", false}};
  for (const auto& [name, pattern, expected] : globs) {
    EXPECT_EQ(glob_matches(std::string_view(name), std::string_view(pattern)), expected) << name << " " << pattern;
  }
}

TEST(ContextSnapshot, IndexesAnchorsInOrderOnce) {
  Context context;
  for (NodeId anchor : {4, 5, 4, 6}) context.push_back(new_capsa(anchor, std::nullopt));
  context[1].topic = Value::integer(1);
  const ContextSnapshot snapshot = take_context_snapshot(context);
  EXPECT_EQ(snapshot.index, nullptr);  // nothing built until a lookup
  const std::pair<NodeId, std::vector<std::size_t>> cases[] = {{4, {0, 2}}, {5, {1}}, {6, {3}}, {9, {}}};
  for (const auto& [node, expected] : cases) {
    const auto found = capsae_at_node(snapshot, node);
    EXPECT_EQ(std::vector<std::size_t>(found.begin(), found.end()), expected) << node;
  }
  const SnapshotIndex* built = snapshot.index.get();
  capsae_at_node(snapshot, 4);
  EXPECT_EQ(snapshot.index.get(), built);
  // The copy is deep: changing the context leaves the snapshot as it was.
  context[1].topic = Value::integer(2);
  ASSERT_TRUE(snapshot.capsae[1].topic.has_value());
  EXPECT_EQ(snapshot.capsae[1].topic->as_int(), 1);
}

TEST(CapsaTeardown, DeepNestingFreesWithoutDeepRecursion) {
  constexpr int depth = 200000;  // far deeper than any stack frame per level allows
  Capsa top = new_capsa(0, std::nullopt);
  for (int level = 0; level < depth; ++level) {
    Capsa outer = new_capsa(0, std::nullopt);
    outer.piped.push_back(std::move(top));
    top = std::move(outer);
  }
  PartList parts;
  for (int level = 0; level < depth; ++level) {
    std::vector<NodePart> holder;
    holder.emplace_back("p", NodeSet{NodeSample{}, std::move(parts)});
    parts = std::make_shared<const std::vector<NodePart>>(std::move(holder));
  }
  top.nodes.parts = parts;
  Capsa holder = new_capsa(1, Value::integer(1));
  holder.nodes.parts = std::move(parts);
  {
    const Capsa copy = holder;  // a copy shares the part list
    EXPECT_EQ(copy.nodes.parts, holder.nodes.parts);
    EXPECT_EQ(holder.nodes.parts.use_count(), 3);
  }
  top = Capsa();  // the member chain goes, the shared list stays with its holder
  EXPECT_EQ(holder.nodes.parts.use_count(), 1);
  EXPECT_EQ((*holder.nodes.parts)[0].name, "p");
  holder = Capsa();  // then the last owner frees the part chain
  EXPECT_EQ(holder.nodes.parts, nullptr);
}

}  // namespace
}  // namespace nilvo
