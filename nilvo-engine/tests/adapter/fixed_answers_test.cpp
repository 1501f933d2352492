#include "nilvo-engine/src/adapter/fixed_answers.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace nilvo {
namespace {

using NameViews = std::vector<std::string_view>;

NameViews name_views(std::span<const std::string_view> list) { return NameViews(list.begin(), list.end()); }

constexpr NodeId largest = std::numeric_limits<NodeId>::max();

TEST(FixedAnswers, ArenaParentIsBoundsChecked) {
  const std::vector<std::optional<NodeId>> arena = {std::nullopt, 0, 1};
  struct Case {
    NodeId node;
    std::optional<NodeId> parent;
  };
  for (const Case& c : {Case{0, std::nullopt}, Case{1, 0}, Case{2, 1}, Case{3, std::nullopt},
                        Case{largest, std::nullopt}}) {
    SCOPED_TRACE(c.node);
    EXPECT_EQ(arena_parent(arena, c.node), c.parent);
  }
  EXPECT_EQ(arena_parent({}, 0), std::nullopt);
}

TEST(FixedAnswers, ArenaEntryStopsAtTheEnd) {
  const std::vector<int> arena = {10, 20};
  const std::span<const int> view(arena);
  ASSERT_NE(arena_entry(view, 1), nullptr);
  EXPECT_EQ(*arena_entry(view, 1), 20);
  EXPECT_EQ(arena_entry(view, 2), nullptr);
  EXPECT_EQ(arena_entry(view, largest), nullptr);
}

TEST(FixedAnswers, FlatParentIsTheRootForIssuedIdsOnly) {
  struct Case {
    NodeId node;
    std::optional<NodeId> parent;
  };
  // Root 0 with children 1 to 3.
  for (const Case& c : {Case{0, std::nullopt}, Case{1, 0}, Case{3, 0}, Case{4, std::nullopt},
                        Case{largest, std::nullopt}}) {
    SCOPED_TRACE(c.node);
    EXPECT_EQ(flat_parent(c.node, 4), c.parent);
  }
  EXPECT_EQ(flat_parent(0, 1), std::nullopt);  // a root alone
  EXPECT_EQ(flat_parent(1, 1), std::nullopt);
}

TEST(FixedAnswers, ConstantAttributeNames) {
  EXPECT_EQ(name_views(text_model_metadata_names()), (NameViews{"level", "lang", "form", "n"}));
  EXPECT_EQ(name_views(code_model_metadata_names()),
            (NameViews{"kind", "construct", "start-line", "end-line", "lang", "n-children", "n-params"}));
  EXPECT_EQ(name_views(fs_metadata_names()),
            (NameViews{"size", "modified", "extension", "is-dir", "is-file", "mode", "permissions"}));
  EXPECT_EQ(name_views(git_metadata_names()),
            (NameViews{"short", "hash", "n-parents", "n-changed", "tags", "n-tags", "type", "mode", "size"}));
  EXPECT_EQ(name_views(lines_metadata_names(0)), (NameViews{"n-lines", "n-blank"}));
  EXPECT_EQ(name_views(lines_metadata_names(1)), (NameViews{"n", "blank"}));
  EXPECT_EQ(name_views(lines_metadata_names(largest)), (NameViews{"n", "blank"}));
  // One list, not one per call.
  EXPECT_EQ(text_model_metadata_names().data(), text_model_metadata_names().data());
  EXPECT_EQ(lines_metadata_names(2).data(), lines_metadata_names(7).data());
}

}  // namespace
}  // namespace nilvo
