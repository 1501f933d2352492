/*
 * Checks the mount tree's routing from outside, over hand-built table sources whose ids are chosen
 * so that a wrong or missing tag shows up as another node. Most tests share one pair of sources:
 * they preset an answer on a source by its inner id, ask the tree by tagged id, and compare both
 * the answer and what the source recorded being asked. Dropped ids surface through the pending
 * source error, which is taken after the call that raised it so that it cannot colour a later
 * check. The remaining tests build their own trees for the limits: no mounts, 254 mounts, a root
 * too big to pack, and bounds and estimates drawn from several mounts.
 */
#include "nilvo-mount/src/tree/mount_tree.hpp"

#include "nilvo-mount/tests/mount_tag.hpp"
#include "nilvo-mount/tests/table_source.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::TableSource;
using Ids = std::vector<NodeId>;

using testing::tag;
// The low 56 bits all set, 72057594037927935: it fits the packing as a number but is reserved, so
// only a mount's root may go out under it.
constexpr NodeId alias = mount_root_alias;

ChildStep step_named(std::string name) {
  ChildStep step;
  step.name = std::move(name);
  return step;
}

ChildStep descendant_step() {
  ChildStep step;
  step.descendant = true;
  return step;
}

// The position in `parts` becomes the mount index, so the first pair is tagged tag(0). The mounts
// get no path, which makes origin records fall back to the mount's name. A refused list would
// throw from value().
MountTree make_tree(std::vector<std::pair<std::string, std::shared_ptr<const Adapter>>> parts) {
  std::vector<Mount> mounts;
  for (auto& [name, source] : parts) mounts.push_back(Mount{name, std::nullopt, source});
  return mount_tree_new(std::move(mounts)).value();
}

// Mount a: root 0 (which its source names "top") with x (1, trait t), y (2), and z (3)
// under x. Mount b: root 7 with x (8) and b (9).
class TwoMounts : public ::testing::Test {
 protected:
  // A source error outlives the call that recorded it, so one left by an earlier test would fail
  // the checks here that expect none.
  void SetUp() override { take_source_error(); }
  void TearDown() override { take_source_error(); }

  static std::shared_ptr<TableSource> make_a() {
    auto a = std::make_shared<TableSource>(0, "top");
    a->add(1, 0, "x", {"t"});
    a->add(2, 0, "y");
    a->add(3, 1, "z");
    return a;
  }
  // The root is 7 rather than 0, so code that takes inner id 0 for a mount's root fails here. The
  // child named "b" shares its mount's name, and "x" exists in both mounts, so a lookup at the
  // wrong level or in the wrong mount gives a different id.
  static std::shared_ptr<TableSource> make_b() {
    auto b = std::make_shared<TableSource>(7);
    b->add(8, 7, "x");
    b->add(9, 7, "b");
    return b;
  }
  // Clears both counters, so that a count read afterwards belongs to the calls made since.
  void reset_calls() { a->calls = b->calls = 0; }

  // The order of these members matters: the tree is built from a and b, and members are
  // initialised as declared. The tree shares the two objects, so an answer a test sets on a or b
  // later is seen through the tree at once.
  std::shared_ptr<TableSource> a = make_a();
  std::shared_ptr<TableSource> b = make_b();
  MountTree tree = make_tree({{"a", a}, {"b", b}});
};

TEST_F(TwoMounts, TreeRootHoldsTheMountRootsInOrder) {
  EXPECT_EQ(tree.root(), 0u);
  // tag(0) is 1 << 56, not 0, which keeps node 0 of mount a apart from the tree's own root 0.
  EXPECT_EQ(tree.children(0), (Ids{tag(0) | 0, tag(1) | 7}));
  EXPECT_EQ(tree.children_named(0, "b"), Ids{tag(1) | 7});
  EXPECT_EQ(tree.children_named(0, "a"), Ids{tag(0) | 0});
  EXPECT_TRUE(tree.children_named(0, "B").empty());
  EXPECT_EQ(tree.name(0), std::nullopt);
  EXPECT_EQ(tree.parent(0), std::nullopt);
  // Having no name differs from having an empty one, so even "" does not match.
  EXPECT_FALSE(tree.name_is(0, ""));
  EXPECT_EQ(tree.child_host(0), 0u);
  EXPECT_TRUE(tree.is_attached(0));
  EXPECT_EQ(tree.origin(0), OriginRecord{});
  EXPECT_EQ(tree.origins(0), OriginList{});
}

TEST_F(TwoMounts, AnswersInsideAMountCarryItsTag) {
  EXPECT_EQ(tree.children(tag(0) | 1), Ids{tag(0) | 3});
  EXPECT_EQ(tree.children(tag(1) | 7), (Ids{tag(1) | 8, tag(1) | 9}));
  EXPECT_EQ(tree.parent(tag(0) | 3), tag(0) | 1);
  EXPECT_EQ(tree.name(tag(0) | 3), "z");
  EXPECT_EQ(tree.traits(tag(0) | 1), std::vector<std::string>{"t"});
  EXPECT_TRUE(tree.has_trait(tag(0) | 1, "t"));
  EXPECT_FALSE(tree.has_trait(tag(1) | 8, "t"));
  EXPECT_EQ(tree.children_named(tag(1) | 7, "b"), Ids{tag(1) | 9});
  EXPECT_TRUE(tree.is_attached(tag(1) | 9));

  // The targets are inner ids, 3 and 0; the tree has to tag the id within a link and leave the
  // link's name alone.
  a->link_table[1] = {Link{"ref", 3}, Link{"up", 0}};
  EXPECT_EQ(tree.links(tag(0) | 1), (std::vector<Link>{{"ref", tag(0) | 3}, {"up", tag(0) | 0}}));
  a->resolve_answer = 2;
  EXPECT_EQ(tree.resolve(tag(0) | 1, "ref", std::nullopt), tag(0) | 2);
  // Every id above fits in 56 bits, so tagging them must not have reported anything.
  EXPECT_EQ(take_source_error(), std::nullopt);
}

// Every locator names its mount first, a node without parents (reached only
// by reference) as well; a root alone and an unnamed parentless node too.
TEST_F(TwoMounts, LocatorsStartWithTheMountsName) {
  // Node 5 has a name but no parent, and node 4 below has neither. The walk up from node 6 yields
  // "near", then "far", and stops short of the mount's root, so the "/a" in front has to come from
  // the mount itself. Node 4 adds no segment and leaves "/b".
  a->entries[5] = {std::nullopt, "far", {}, {}};
  a->add(6, 5, "near");
  b->entries[4] = {std::nullopt, std::nullopt, {}, {}};
  const std::pair<NodeId, std::string> cases[] = {
      {0, "/"},
      {tag(0) | 0, "/a"},
      {tag(0) | 3, "/a/x/z"},
      {tag(1) | 9, "/b/b"},
      {tag(0) | 5, "/a/far"},
      {tag(0) | 6, "/a/far/near"},
      {tag(1) | 4, "/b"},
  };
  for (const auto& [node, locator] : cases) EXPECT_EQ(mount_tree_locator(tree, node), locator) << node;
}

// The arbor "=>" and "<--" search without a scope: the tree's root, each
// mount's nodes in turn, then the mounts' non-tree nodes.
TEST_F(TwoMounts, TheArborListsMountAfterMount) {
  // Nodes 5 and 6 lie outside their mounts' trees. They follow the tree nodes of both mounts, so 5
  // comes after mount b's node 9 rather than right after mount a's nodes. Within a mount a child
  // precedes its parent's next sibling: 1, 3, 2.
  a->outside = {5};
  b->outside = {6};
  EXPECT_EQ(list_arbor_nodes(tree), (Ids{0, tag(0) | 0, tag(0) | 1, tag(0) | 3, tag(0) | 2, tag(1) | 7, tag(1) | 8,
                                         tag(1) | 9, tag(0) | 5, tag(1) | 6}));
}

TEST_F(TwoMounts, AllOnesInnerIdIsTheMountRoot) {
  // Both spellings must give the same answers, although the source has no node with the alias as
  // its id: the tree turns it into the source's root before asking.
  for (NodeId id : {tag(0) | 0, tag(0) | alias}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(tree.name(id), "a");  // not the source's own "top"
    EXPECT_TRUE(tree.name_is(id, "a"));
    EXPECT_FALSE(tree.name_is(id, "top"));
    EXPECT_EQ(tree.parent(id), 0u);
    EXPECT_EQ(tree.children(id), (Ids{tag(0) | 1, tag(0) | 2}));
    EXPECT_TRUE(tree.is_attached(id));
    // The answer uses the root's real id whichever spelling was asked, since root 0 fits and needs
    // no alias.
    EXPECT_EQ(tree.child_host(id), tag(0) | 0);
  }
  EXPECT_EQ(tree.name(tag(1) | alias), "b");
  EXPECT_EQ(tree.children(tag(1) | alias), (Ids{tag(1) | 8, tag(1) | 9}));
}

TEST_F(TwoMounts, IdsOfNoMountAnswerEmptyAndAskNoSource) {
  // Four ways to miss: byte 3 means index 2, one past the last mount; byte 255 is not issued, with
  // a plain inner id or with the alias; and 5 has a zero top byte without being the root.
  const NodeId strays[] = {NodeId{3} << 56, (NodeId{255} << 56) | 1, (NodeId{255} << 56) | alias, 5};
  for (NodeId id : strays) {
    SCOPED_TRACE(id);
    reset_calls();
    EXPECT_EQ(tree.name(id), std::nullopt);
    EXPECT_FALSE(tree.name_is(id, ""));
    EXPECT_TRUE(tree.children(id).empty());
    EXPECT_TRUE(tree.children_named(id, "x").empty());
    EXPECT_EQ(tree.parent(id), std::nullopt);
    EXPECT_TRUE(tree.traits(id).empty());
    EXPECT_FALSE(tree.is_attached(id));
    EXPECT_EQ(tree.resolve(id, "ref", std::nullopt), std::nullopt);
    // The second node is a real one, but the first decides which mount answers, and it belongs to
    // none.
    EXPECT_EQ(tree.may_link(id, tag(0) | 1), std::nullopt);
    EXPECT_EQ(tree.step_fast_path(id, step_named("x")), std::nullopt);
    EXPECT_EQ(tree.origin(id), OriginRecord{});
    EXPECT_EQ(tree.origins(id), OriginList{});
    // An empty answer alone could come from a source that did not know the id; the zero count
    // shows that the tree turned it away first.
    EXPECT_EQ(a->calls + b->calls, 0);
  }
}

TEST_F(TwoMounts, LookupByValueGoesToTheMountTheScopeNames) {
  // The table has no nodes 4 and 5. The tree tags the ids a source answers without looking them
  // up.
  a->lookup_answer = Ids{4, 5};
  const Value value = Value::text("v");
  // None of these three reaches a source: "/a" leaves nothing after the mount's name, "/ab/x"
  // merely begins with the letter of mount a, and "a/x" lacks the leading slash.
  EXPECT_EQ(tree.lookup_by_value("/a", "k", value), std::nullopt);
  EXPECT_EQ(tree.lookup_by_value("/ab/x", "k", value), std::nullopt);
  EXPECT_EQ(tree.lookup_by_value("a/x", "k", value), std::nullopt);
  EXPECT_TRUE(a->lookup_paths.empty());

  EXPECT_EQ(tree.lookup_by_value("/a/x", "k", value), (Ids{tag(0) | 4, tag(0) | 5}));
  // The source sees the scope without the mount's segment but with its slash, as a path from its
  // own root.
  EXPECT_EQ(a->lookup_paths, std::vector<std::string>{"/x"});
  // The named mount decides: its none is the answer, no other mount is tried.
  EXPECT_EQ(tree.lookup_by_value("/b/q/r", "k", value), std::nullopt);
  EXPECT_EQ(b->lookup_paths, std::vector<std::string>{"/q/r"});
  EXPECT_EQ(a->lookup_paths.size(), 1u);
}

TEST_F(TwoMounts, MatchByValueStaysInTheSourceNodesMount) {
  a->lookup_answer = Ids{2};
  // The scope and the node must name the same mount. The source then gets the rest of the path and
  // the inner id, recorded as "/q 1".
  EXPECT_EQ(tree.match_by_value("/a/q", "k", std::nullopt, tag(0) | 1), Ids{tag(0) | 2});
  EXPECT_EQ(a->match_calls, std::vector<std::string>{"/q 1"});
  // The scope names mount b while the node lies in mount a; the tree's root below lies in no
  // mount. Both give none without a call to either source.
  EXPECT_EQ(tree.match_by_value("/b/q", "k", std::nullopt, tag(0) | 1), std::nullopt);
  EXPECT_EQ(tree.match_by_value("/a/q", "k", std::nullopt, 0), std::nullopt);
  EXPECT_EQ(a->match_calls.size(), 1u);
  EXPECT_TRUE(b->match_calls.empty());
}

TEST_F(TwoMounts, InnerIdsThatDoNotFitAreDroppedAndReported) {
  // Bit 56, the tag of mount b over a small id, and the alias for a node that is not
  // the root: none may leave the tree, and none may turn into a node of mount b.
  a->entries[2].children = {4, NodeId{1} << 56, tag(1) | 3, alias, 5};
  // The ids that fit keep their order once the gaps are closed. Tagged blindly, 1 << 56 would
  // vanish into mount a's own byte and come out as its root.
  EXPECT_EQ(tree.children(tag(0) | 2), (Ids{tag(0) | 4, tag(0) | 5}));
  // Three ids were dropped, and the report names the first of them, 2^56.
  EXPECT_EQ(take_source_error(), "mount: node id 72057594037927936 of mount 'a' does not fit in 56 bits");

  // The alias is below 2^56, but mount b's root is 7, so handing it out would turn a different
  // node into the root.
  b->resolve_answer = alias;
  EXPECT_EQ(tree.resolve(tag(1) | 8, "ref", std::nullopt), std::nullopt);
  EXPECT_EQ(take_source_error(), "mount: node id 72057594037927935 of mount 'b' does not fit in 56 bits");

  // A link whose target is dropped goes as a whole, its name included, and the good link moves up
  // into its place.
  a->link_table[1] = {Link{"bad", NodeId{1} << 60}, Link{"good", 2}};
  EXPECT_EQ(tree.links(tag(0) | 1), (std::vector<Link>{{"good", tag(0) | 2}}));
  EXPECT_TRUE(take_source_error().has_value());

  // Ids that fit add no error.
  EXPECT_EQ(tree.children(tag(1) | 7).size(), 2u);
  EXPECT_EQ(take_source_error(), std::nullopt);
}

// The appending form retags only what the source appended: the ids already in
// the list stay as they were, even one that would not fit a mount.
TEST_F(TwoMounts, NamedChildrenAppendedKeepTheListsHead) {
  // Would be dropped if it came from a source. It survives only if the retagging starts behind the
  // ids already in the list.
  const NodeId held = NodeId{1} << 60;
  a->add(4, 2, "x");
  a->add(5, 2, "w");
  a->add(6, 2, "x");
  // The id that does not fit carries the wanted name and sits between 4 and 6 in the child list
  // set next, so 6 has to move down over the gap without touching the head.
  a->entries[NodeId{1} << 56] = testing::Entry{2, "x", {}, {}};
  a->entries[2].children = {4, NodeId{1} << 56, 5, 6};
  const auto appended = [&](NodeId node, std::string_view name) {
    Ids out{held};
    tree.children_named_into(node, name, out);
    return out;
  };
  EXPECT_EQ(appended(tag(0) | 2, "x"), (Ids{held, tag(0) | 4, tag(0) | 6}));
  EXPECT_EQ(take_source_error(), "mount: node id 72057594037927936 of mount 'a' does not fit in 56 bits");
  EXPECT_EQ(tree.children_named(tag(0) | 2, "x"), (Ids{tag(0) | 4, tag(0) | 6}));
  // The call above dropped the same id and reported it again. Taking that error here leaves the
  // last check to speak for the calls that follow.
  take_source_error();
  // At the tree's root the names compared are the mounts'; on the next line the same name finds
  // mount b's child 9 instead.
  EXPECT_EQ(appended(0, "b"), (Ids{held, tag(1) | 7}));
  EXPECT_EQ(appended(tag(1) | 7, "b"), (Ids{held, tag(1) | 9}));
  EXPECT_EQ(appended(tag(1) | 7, "none"), Ids{held});
  EXPECT_EQ(appended(tag(5) | 1, "x"), Ids{held});
  EXPECT_EQ(take_source_error(), std::nullopt);
}

TEST(MountTree, RootThatDoesNotFitIsHandedOutAsTheAlias) {
  take_source_error();
  // Combined with mount 0's byte as it stands, this root would get the top byte 0x11 and read as a
  // node of mount 16.
  const NodeId big = NodeId{1} << 60;
  auto source = std::make_shared<TableSource>(big, "big");
  source->add(1, big, "k");
  MountTree tree = make_tree({{"m", source}});
  EXPECT_EQ(tree.children(0), Ids{tag(0) | alias});
  EXPECT_EQ(tree.name(tag(0) | alias), "m");
  EXPECT_EQ(tree.children(tag(0) | alias), Ids{tag(0) | 1});
  // The source answers 1 << 60 as the parent. It equals the source's root, so it goes out as the
  // alias, where another id of that size would be dropped and reported.
  EXPECT_EQ(tree.parent(tag(0) | 1), tag(0) | alias);
  EXPECT_EQ(take_source_error(), std::nullopt);
}

TEST(MountTree, AtMost254Mounts) {
  auto shared = std::make_shared<TableSource>(0);
  std::vector<Mount> mounts;
  for (int i = 0; i < 254; ++i) mounts.push_back(Mount{"m" + std::to_string(i), std::nullopt, shared});
  // Passes a copy, because the same list is extended to 255 and used again below.
  std::expected<MountTree, std::string> full = mount_tree_new(mounts);
  ASSERT_TRUE(full.has_value());
  const Ids roots = full->children(0);
  ASSERT_EQ(roots.size(), 254u);
  // Index 253 plus one gives the top byte 254, the highest in use; its inner id is 0.
  EXPECT_EQ(roots.back(), NodeId{254} << 56);
  EXPECT_EQ(full->name(roots.back()), "m253");
  EXPECT_EQ(full->parent(roots.back()), 0u);
  EXPECT_NE(mount_tree_get_mount(*full, 253), nullptr);
  EXPECT_EQ(mount_tree_get_mount(*full, 254), nullptr);

  // A refused list is released with every source in it.
  mounts.push_back(Mount{"m254", std::nullopt, shared});
  std::weak_ptr<TableSource> watch = shared;
  shared.reset();
  // The accepted tree holds the source too. Replacing it with an error destroys it, and with
  // `shared` reset the list is the last owner, so the expiry below depends on the refusal alone.
  full = std::unexpected(std::string());
  std::expected<MountTree, std::string> over = mount_tree_new(std::move(mounts));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), "255 mounts; at most 254 can be mounted together");
  EXPECT_TRUE(watch.expired());
}

TEST(MountTree, ZeroMounts) {
  MountTree tree = make_tree({});
  EXPECT_TRUE(tree.children(0).empty());
  EXPECT_EQ(tree.quantifier_hint(), 32u);
  EXPECT_TRUE(tree.walks_for_references());
  EXPECT_FALSE(tree.defines_references());
  // A sum over no mounts is none rather than an estimate of zero.
  EXPECT_EQ(tree.estimate_step({}, descendant_step()), std::nullopt);
  EXPECT_TRUE(tree.path_anchors().empty());
  EXPECT_EQ(tree.resolve_address("x"), std::nullopt);
  EXPECT_FALSE(tree.parse_literal("5 m").has_value());
  EXPECT_FALSE(tree.is_attached(tag(0)));
  EXPECT_EQ(mount_tree_get_mount(tree, 0), nullptr);
}

TEST(MountTree, QuantifierHintIsTheLargestOfTheMounts) {
  auto five = std::make_shared<TableSource>();
  five->hint = 5;
  auto seven = std::make_shared<TableSource>();
  seven->hint = 7;
  // The largest hint stands once in second and once in first place, so taking the first or the
  // last mount's hint would fail one of the two lines.
  EXPECT_EQ(make_tree({{"a", five}, {"b", seven}}).quantifier_hint(), 7u);
  EXPECT_EQ(make_tree({{"a", seven}, {"b", five}}).quantifier_hint(), 7u);
}

// A quantified group over the tree takes the largest hint as its bound unless
// the run sets its own.
TEST(MountTree, AGroupIsBoundByTheLargestHintOrTheRunsBound) {
  auto five = std::make_shared<TableSource>();
  five->hint = 5;
  five->add(1, 0, "n");
  auto forty = std::make_shared<TableSource>();
  forty->hint = 40;
  forty->add(1, 0, "n");
  forty->add(2, 1, "n");
  const MountTree tree = make_tree({{"a", five}, {"b", forty}});
  // The ceiling 40 equals the larger hint and exceeds the smaller, so the group is accepted only
  // if the tree answers 40 and not 5.
  std::optional<Query> query = testing::parse_text("/*/n{1;40}");
  ASSERT_TRUE(query);
  // A view into the parsed query, which has to stay alive while the steps are walked.
  std::span<const Step> steps(query->branches.at(0).steps);
  const struct {
    std::optional<std::uint64_t> run_bound;
    std::size_t ends;
    std::optional<std::string> error;
  } cases[] = {
      {std::nullopt, 3, std::nullopt},
      {10, 0, "the pattern's explicit ceiling (40) exceeds the quantifier bound (10); raise --quantifier-bound"},
  };
  for (const auto& c : cases) {
    RunSettings settings;
    settings.quantifier_bound = c.run_bound;
    push_run_frame(std::move(settings));
    // a/n, b/n and b/n/n.
    EXPECT_EQ(walk_step(steps, tree, tree.root(), EvalEnv{}, {}, {}).size(), c.ends);
    pop_run_frame();  // the run's error moves to the base frame, where it is taken
    EXPECT_EQ(take_source_error(), c.error);
  }
}

TEST_F(TwoMounts, LinksBetweenMounts) {
  // Inside one mount the source is asked with the inner ids, 1 and 3, and its false comes back as
  // it is.
  a->may_link_answer = false;
  EXPECT_EQ(tree.may_link(tag(0) | 1, tag(0) | 3), false);
  EXPECT_EQ(a->link_pairs, (std::vector<std::pair<NodeId, NodeId>>{{1, 3}}));

  // Across mounts, or to the root: whether the source names a reference property.
  a->references[1] = "href";
  EXPECT_EQ(tree.may_link(tag(0) | 1, tag(1) | 8), true);
  EXPECT_EQ(tree.may_link(tag(0) | 1, 0), true);
  EXPECT_EQ(tree.link_properties(tag(0) | 1, tag(1) | 8), std::vector<std::string>{"href"});
  // Node 2 has no reference property in its source, so across mounts the answer is none, not
  // false.
  EXPECT_EQ(tree.may_link(tag(0) | 2, tag(1) | 8), std::nullopt);
  EXPECT_TRUE(tree.link_properties(tag(0) | 2, tag(1) | 8).empty());
  EXPECT_EQ(tree.may_link(0, tag(0) | 1), std::nullopt);
  // Still the one pair from the first question: links that leave the mount were answered without
  // asking about inner ids.
  EXPECT_EQ(a->link_pairs.size(), 1u);
  EXPECT_TRUE(b->link_pairs.empty());
}

TEST_F(TwoMounts, StepFastPathAtTheRootPicksMountsByName) {
  const Value one = Value::integer(1);
  ChildStep step = step_named("b");
  // The predicate points at `one`, which must outlive the step.
  step.predicates.push_back(StepPredicate{StepPredicateKind::property_equals, "k", &one});
  std::optional<StepAnswer> answer = tree.step_fast_path(0, step);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->hits, (std::vector<DepthPair>{{tag(1) | 7, 1}}));
  // The hit was picked by name alone. The false tells the caller that the predicate on "k" has not
  // been tested yet.
  EXPECT_EQ(answer->applied, std::vector<bool>{false});
  step.descendant = true;
  // Descendant steps, and on the next line a step without a name, get no fast answer at the root;
  // none is not the same as an answer with no hits.
  EXPECT_EQ(tree.step_fast_path(0, step), std::nullopt);
  EXPECT_EQ(tree.step_fast_path(0, ChildStep{}), std::nullopt);
}

TEST_F(TwoMounts, EstimatesByPath) {
  const StepEstimate at_a{CountRange{10, 20}, 1, CountRange{1, 5}, CostClass::local, Exactness::exact};
  const StepEstimate at_b{std::nullopt, 2, CountRange{0, 3}, CostClass::memory, Exactness::bound};
  a->estimate = at_a;
  b->estimate = at_b;

  // Segments: the named mount with the rest, its answer unchanged.
  const std::vector<std::string> into_b{"b", "q", "r"};
  // The first segment picks the mount and is removed, so the source sees {"q", "r"}.
  EXPECT_EQ(tree.estimate_step(into_b, ChildStep{}), at_b);
  EXPECT_EQ(b->estimate_paths, (std::vector<std::vector<std::string>>{{"q", "r"}}));
  const std::vector<std::string> nowhere{"c"};
  EXPECT_EQ(tree.estimate_step(nowhere, ChildStep{}), std::nullopt);

  // The tree's own children: the mounts, known exactly.
  const StepEstimate all{CountRange{0, 0}, 0, CountRange{2, 2}, CostClass::memory, Exactness::exact};
  EXPECT_EQ(tree.estimate_step({}, ChildStep{}), all);
  std::optional<StepEstimate> named = tree.estimate_step({}, step_named("a"));
  ASSERT_TRUE(named.has_value());
  // A name narrows the count to between 0 and 1, even though a mount called "a" exists.
  EXPECT_EQ(named->nodes, (CountRange{0, 1}));

  // The whole tree: the mounts' answers summed; one none makes the whole none.
  const ChildStep deep = descendant_step();
  // With these two answers the sum is bytes 10 to 20 from mount a alone, 3 requests, 1 to 8 nodes,
  // local and bound.
  EXPECT_EQ(tree.estimate_step({}, deep), combine_estimates(at_a, at_b));
  b->estimate = std::nullopt;
  EXPECT_EQ(tree.estimate_step({}, deep), std::nullopt);
}

TEST(CombineEstimates, FieldByField) {
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const std::uint32_t top32 = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    StepEstimate a, b, sum;
  };
  // In the last case each end is added on its own: the low ends 1 and 2 give 3, while the high
  // ends top and 1 stay at top instead of wrapping to 0. The requests, top32 - 1 and 5, stop at
  // top32.
  const Case cases[] = {
      {{CountRange{1, 2}, 3, CountRange{4, 5}, CostClass::memory, Exactness::exact},
       {CountRange{10, 20}, 30, CountRange{40, 50}, CostClass::remote, Exactness::bound},
       {CountRange{11, 22}, 33, CountRange{44, 55}, CostClass::remote, Exactness::bound}},
      // Absent sides take the other; absent on both stays absent.
      {{std::nullopt, std::nullopt, CountRange{0, 1}, CostClass::local, Exactness::guess},
       {CountRange{7, 8}, std::nullopt, CountRange{0, 1}, CostClass::memory, Exactness::exact},
       {CountRange{7, 8}, std::nullopt, CountRange{0, 2}, CostClass::local, Exactness::guess}},
      {{std::nullopt, 4, CountRange{}, CostClass::memory, Exactness::exact},
       {std::nullopt, std::nullopt, CountRange{}, CostClass::memory, Exactness::exact},
       {std::nullopt, 4, CountRange{}, CostClass::memory, Exactness::exact}},
      // Every sum saturates, each end on its own.
      {{CountRange{1, top}, top32 - 1, CountRange{top - 1, top}, CostClass::memory, Exactness::exact},
       {CountRange{2, 1}, 5, CountRange{5, 0}, CostClass::memory, Exactness::exact},
       {CountRange{3, top}, top32, CountRange{top, top}, CostClass::memory, Exactness::exact}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(combine_estimates(c.a, c.b), c.sum);
    // Swapping the sides must not change the result, so the order of the mounts cannot matter to a
    // sum.
    EXPECT_EQ(combine_estimates(c.b, c.a), c.sum);
  }
}

TEST_F(TwoMounts, PrefetchAsksEachMountOnceWithItsInnerIds) {
  // The mounts are interleaved on purpose: the ids must be gathered into one call per mount, in
  // their given order. The alias reaches mount a as its real root 0, while the tree's root and the
  // id of no mount are left out.
  const Ids nodes{tag(0) | 1, 0, tag(1) | 8, tag(0) | alias, NodeId{3} << 56, tag(1) | 9};
  tree.prefetch(nodes, LinkDirection::outgoing);
  EXPECT_EQ(a->prefetched, std::vector<Ids>{(Ids{1, 0})});
  EXPECT_EQ(b->prefetched, std::vector<Ids>{(Ids{8, 9})});
  // Nothing here belongs to a mount, so no source is called, not even with an empty list.
  tree.prefetch(Ids{0}, LinkDirection::incoming);
  EXPECT_EQ(a->prefetched.size(), 1u);
  EXPECT_EQ(b->prefetched.size(), 1u);
}

TEST_F(TwoMounts, OriginsTakeTheMountRecordWhereTheSourceHasNothing) {
  // The source knows just the dpid. The tree keeps it and fills the empty source and path from the
  // mount's record, where "a" stands in for the target the mount does not have.
  a->origin_answer.dpid = "d1";
  OriginRecord expected;
  expected.source = "a";
  expected.path = "/x/z";
  expected.dpid = "d1";
  EXPECT_EQ(tree.origin(tag(0) | 3), expected);

  // A field the source did fill wins over the mount's.
  a->origin_answer.source = "inner.json";
  EXPECT_EQ(tree.origin(tag(0) | 3).source, "inner.json");

  OriginRecord inner;
  inner.source = "inner";
  // The gaps are filled record by record: the first keeps its own source and gains the path, the
  // second takes both from the mount.
  a->origins_answer = OriginList{{inner, OriginRecord{}}, 2};
  const OriginList list = tree.origins(tag(0) | 3);
  ASSERT_EQ(list.records.size(), 2u);
  EXPECT_EQ(list.records[0].source, "inner");
  EXPECT_EQ(list.records[0].path, "/x/z");
  EXPECT_EQ(list.records[1].source, "a");
  EXPECT_EQ(list.elided, 2u);

  // Nothing from the source: the mount-level record alone, the elided count kept.
  b->origins_answer = OriginList{{}, 3};
  OriginRecord mount_level;
  mount_level.source = "b";
  mount_level.path = "/";
  EXPECT_EQ(tree.origins(tag(1) | alias), (OriginList{{mount_level}, 3}));
}

TEST_F(TwoMounts, MountsAskedInTurnStopAtTheFirstAnswer) {
  b->address_answer = 9;
  EXPECT_EQ(tree.resolve_address("doc#x"), tag(1) | 9);
  // Mount b still has its answer 9, but mount a comes first in mount order and now has one of its
  // own.
  a->address_answer = 2;
  EXPECT_EQ(tree.resolve_address("doc#x"), tag(0) | 2);

  b->literal_answer = UnitResolution{2, "m"};
  std::optional<UnitResolution> literal = tree.parse_literal("5 q");
  ASSERT_TRUE(literal.has_value());
  EXPECT_EQ(literal->unit, "m");
  // The first mount's reading is taken whole, unit and factor together, and b's is not mixed in.
  a->literal_answer = UnitResolution{3, "s"};
  literal = tree.parse_literal("5 q");
  ASSERT_TRUE(literal.has_value());
  EXPECT_EQ(literal->unit, "s");
  EXPECT_EQ(literal->factor, 3);
}

}  // namespace
}  // namespace nilvo
