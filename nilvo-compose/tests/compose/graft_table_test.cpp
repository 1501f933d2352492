#include "nilvo-compose/tests/compose/compose_fixtures.hpp"

namespace nilvo::compose_tests {
namespace {

using archive_tests::zip_bytes;

TEST(GraftIdentities, InternOnceAndLeaveContainerIdsAlone) {
  auto container = counting_container();
  const NodeId doc = container->add(0, "a.json", R"({"x": {"y": 1}, "z": [1, 2]})");
  const NodeId other = container->add(0, "b.txt", "plain words");
  CountedCompose composed(container);

  const std::vector<NodeId> top = composed.children(doc);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0], graft_flag);
  EXPECT_EQ(top[1], graft_flag + 1);
  EXPECT_EQ(composed.name(top[0]), "x");
  EXPECT_EQ(composed.parent(top[0]), doc);  // a top-level node's parent is the host

  const GraftRef x = *composed.graft_of(top[0]);
  EXPECT_EQ(x.slot, 0u);
  const std::size_t pairs = composed.interned_count();
  EXPECT_EQ(composed.graft_id(0, x.node), top[0]);  // a repeat
  EXPECT_EQ(composed.interned_count(), pairs);

  // The model's root is the host, and the host is a container id.
  const Graft graft = *composed.graft_at(0);
  EXPECT_EQ(composed.graft_id(0, graft.model.model->root()), doc);
  EXPECT_FALSE(composed.graft_of(doc).has_value());
  EXPECT_FALSE(composed.graft_id(7, 1).has_value());  // a slot that names no graft

  // A flagged number never issued goes to the container unchanged.
  const NodeId unissued = graft_flag | 40;
  EXPECT_FALSE(composed.graft_of(unissued).has_value());
  const int asked = container->name_calls;
  EXPECT_EQ(composed.name(unissued), std::nullopt);
  EXPECT_EQ(container->name_calls, asked + 1);
  EXPECT_TRUE(composed.children(unissued).empty());

  EXPECT_TRUE(composed.container_ids(top).empty());
  const std::vector<NodeId> mixed = {top[1], other, top[0], doc, unissued};
  EXPECT_EQ(composed.container_ids(mixed), (std::vector<NodeId>{other, doc, unissued}));

  // Deeper nodes and links come out as composed ids of the same slot.
  const std::vector<NodeId> below = composed.children(top[0]);
  ASSERT_EQ(below.size(), 1u);
  EXPECT_EQ(below[0], graft_flag + 2);
  EXPECT_EQ(composed.parent(below[0]), top[0]);
  const std::vector<Link> links =
      composed.graft_links(0, {Link{"to", graft.model.model->root()}, Link{"in", composed.graft_of(below[0])->node}});
  EXPECT_EQ(links, (std::vector<Link>{Link{"to", doc}, Link{"in", below[0]}}));
}

class GraftPaths : public ComposeFiles {};

TEST_F(GraftPaths, OneBangPerGraftCrossed) {
  write("a.json", R"({"m": {"k": [true]}})");
  write("outer.zip", zip_bytes({{"dir/a.json", R"({"n": [1, {"deep": 2}]})"}}));
  auto composed = compose_dir();
  const std::string root = dir_.string();

  const NodeId a = fs_node(*composed, "a.json");
  EXPECT_EQ(composed->node_path(a), root + "/a.json");
  const NodeId m = *child_named(*composed, a, "m");
  const NodeId key = *child_named(*composed, m, "k");
  EXPECT_EQ(composed->node_path(key), root + "/a.json!/m/k");

  const std::size_t interned = composed->interned_count();
  const NodeId outer = fs_node(*composed, "outer.zip");
  const NodeId dir = *child_named(*composed, outer, "dir");
  EXPECT_EQ(composed->node_path(dir), root + "/outer.zip!/dir");
  const NodeId inner = *child_named(*composed, dir, "a.json");
  const NodeId n = *child_named(*composed, inner, "n");
  const NodeId second = composed->children(n).at(1);
  const NodeId deep = *child_named(*composed, second, "deep");
  EXPECT_EQ(composed->node_path(deep), root + "/outer.zip!/dir/a.json!/n/1/deep");
  EXPECT_EQ(composed->parent(*composed->parent(deep)), n);
  // The archive's nodes keep ids its own source interned: none is kept here.
  EXPECT_EQ(composed->interned_count(), interned);
  const GraftRef in_archive = *composed->graft_of(deep);
  EXPECT_EQ(composed->graft_at(in_archive.slot)->model.kind, GraftKind::archive);
  EXPECT_EQ(composed->graft_id(in_archive.slot, in_archive.node), deep);
  EXPECT_EQ(composed->name(deep), "deep");
}

}  // namespace
}  // namespace nilvo::compose_tests
