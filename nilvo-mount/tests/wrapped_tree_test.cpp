/*
 * Checks that reading a mount tree through a wrapper or a literal parser gives what the tree
 * itself gives. Both tests mount two table sources, the first under tag 0 and the second under tag
 * 1, and compare answers for tagged ids. The sources stay shared with the test, so a scripted
 * answer can change after the tree is built.
 */
#include "nilvo-mount/src/tree/mount_tree.hpp"

#include "nilvo-mount/tests/mount_tag.hpp"
#include "nilvo-mount/tests/table_source.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::TableSource;
using testing::tag;

std::shared_ptr<const MountTree> two_mounts(std::shared_ptr<TableSource> a, std::shared_ptr<TableSource> b) {
  std::vector<Mount> mounts{Mount{"a", std::nullopt, a}, Mount{"b", std::nullopt, b}};
  return std::make_shared<const MountTree>(mount_tree_new(std::move(mounts)).value());
}

TEST(WrappedMountTree, AnswersExactlyAsTheTree) {
  auto a = std::make_shared<TableSource>(0, "top");
  a->add(1, 0, "x");
  a->add(2, 1, "y");
  auto b = std::make_shared<TableSource>(7);
  b->add(8, 7, "x");
  std::shared_ptr<const MountTree> tree = two_mounts(a, b);
  const SourceWrapper wrapper(tree);

  // Re-tagged once, by the tree, not again by the wrapper.
  const NodeId ids[] = {0,          tag(0),      tag(0) | 1, tag(0) | 2, tag(0) | mount_root_alias,
                        tag(1) | 7, tag(1) | 8,  tag(2),     5};
  // The ids cover the tree's own root, nodes of both mounts, the root alias, a tag with no mount
  // behind it (2, when just 0 and 1 exist) and a bare 5, so missing nodes must agree too.
  for (NodeId id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(wrapper.children(id), tree->children(id));
    EXPECT_EQ(wrapper.name(id), tree->name(id));
    EXPECT_EQ(wrapper.parent(id), tree->parent(id));
    EXPECT_EQ(wrapper.children_named(id, "x"), tree->children_named(id, "x"));
    EXPECT_EQ(wrapper.is_attached(id), tree->is_attached(id));
    EXPECT_EQ(wrapper.origin(id), tree->origin(id));
  }
  // Literal values, because the loop above would also pass if wrapper and tree were wrong in the
  // same way. The second mount's root is its own id 7 under tag 1.
  EXPECT_EQ(wrapper.children(0), (std::vector<NodeId>{tag(0) | 0, tag(1) | 7}));
  EXPECT_EQ(wrapper.children(tag(0) | 1), std::vector<NodeId>{tag(0) | 2});
}

TEST(WrappedMountTree, LiteralParserReadsThroughTheMountsInOrder) {
  auto a = std::make_shared<TableSource>();
  auto b = std::make_shared<TableSource>();
  b->literal_answer = UnitResolution{1000, "m"};
  std::shared_ptr<const MountTree> tree = two_mounts(a, b);
  const literal_parser reader(*tree);
  std::optional<UnitResolution> read = reader("km");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->factor, 1000);
  EXPECT_EQ(read->unit, "m");
  EXPECT_EQ(reader.resolve("km")->unit, "m");
  // Now both mounts have an answer and the earlier one wins, "s" over "m". The same reader is
  // asked again, so it must not hold on to its first result for "km".
  a->literal_answer = UnitResolution{1, "s"};
  EXPECT_EQ(reader("km")->unit, "s");
}

}  // namespace
}  // namespace nilvo
