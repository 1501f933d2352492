// The node sets a run gathers over a tree are held to the memory budget of the
// run: a walk past it is refused with the budget's message, whichever route it
// takes (a tree's walk without a cycle set, or the general one), and counts as
// before within it.

#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace nilvo::testing {
namespace {

class WideTree : public TreeSource {
 public:
  WideTree(bool tree, NodeId count) : tree_(tree) {
    for (NodeId id = 1; id <= count; ++id) add(id, 0, "p");
  }
  bool is_tree() const override { return tree_; }

 private:
  bool tree_;
};

TEST(NodeSetBudget, AWalkPastTheRunsBudgetIsRefusedWithItsMessage) {
  on_fresh_thread([] {
    for (const bool tree : {true, false}) {
      const WideTree source(tree, 200'000);
      for (const char* text : {"//* @| count", "//*"}) {
        auto query = parse_text(text);
        ASSERT_TRUE(query) << text;
        {
          const DocumentMemorySetting setting(std::uint64_t{1} << 20);
          run_query(*query, source, RunSettings{});
          EXPECT_EQ(take_source_error(), "the document needs more than 1048576 bytes of memory") << text << tree;
        }
        auto rows = run_query(*query, source, RunSettings{});
        EXPECT_EQ(take_source_error(), std::nullopt) << text << tree;
        if (const auto* values = std::get_if<ValueRows>(&rows)) {
          ASSERT_EQ(values->values.size(), 1u);
          EXPECT_EQ(values->values.front().as_int(), 200'000);
        } else {
          EXPECT_EQ(std::get<NodeRows>(rows).nodes.size(), 200'000u) << tree;
        }
      }
    }
  });
}

// Over a source that is no tree every path of the frontier keeps its arrival:
// some hundred bytes a path, where the walk's candidates take sixteen.
TEST(NodeSetBudget, TheFrontierAWalkLeavesIsChargedWhileItLives) {
  on_fresh_thread([] {
    const WideTree source(false, 200'000);
    for (const char* text : {"//* @| count", "//*", "/*/.. @| count"}) {
      auto query = parse_text(text);
      ASSERT_TRUE(query) << text;
      {
        // The candidates and the stack fit; the frontier does not.
        const DocumentMemorySetting setting(std::uint64_t{8} << 20);
        run_query(*query, source, RunSettings{});
        EXPECT_EQ(take_source_error(), "the document needs more than 8388608 bytes of memory") << text;
      }
      const DocumentMemorySetting setting(std::uint64_t{64} << 20);
      auto rows = run_query(*query, source, RunSettings{});
      EXPECT_EQ(take_source_error(), std::nullopt) << text;
      if (const auto* values = std::get_if<ValueRows>(&rows)) {
        ASSERT_EQ(values->values.size(), 1u);
        EXPECT_EQ(values->values.front().as_int(), std::string_view(text).starts_with("//") ? 200'000 : 1) << text;
      } else {
        EXPECT_EQ(std::get<NodeRows>(rows).nodes.size(), 200'000u) << text;
      }
    }
  });
}

}  // namespace
}  // namespace nilvo::testing
