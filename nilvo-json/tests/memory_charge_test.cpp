#include "nilvo-json/src/tree/json_tree.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

std::string repeated(std::string_view head, std::string_view unit, std::size_t times, std::string_view tail) {
  std::string text(head);
  for (std::size_t i = 0; i < times; ++i) text += unit;
  text += tail;
  return text;
}

// Each reading, on a dense text, passes a small budget as its tree is built and
// says so with the budget's message alone (no place: no byte caused it); the
// same text reads under a budget that holds it, and a budget opened around the
// reading is the one it is charged to.
TEST(MemoryCharge, DenseTextsAreRefusedAsTheyBuild) {
  constexpr std::uint64_t small = 1 << 20;
  const std::string json = repeated("[", "1,", 200000, "1]");
  const std::string lines = repeated("", "[1,1,1,1,1,1,1,1]\n", 40000, "");
  const std::string yaml = repeated("", "- 1\n", 100000, "");
  const std::string toml = repeated("a = [", "1, ", 100000, "1]\n");
  const auto json_error = [](std::string_view text, bool by_lines) -> std::string {
    auto got = by_lines ? parse_json_lines_tree(text, false) : parse_json_tree_text(text, false);
    return got ? "(read)" : got.error().text();
  };
  const auto document_error = [&](std::string_view kind) -> std::string {
    auto got = kind == "yaml" ? parse_yaml_document(yaml, false) : parse_toml_document(toml, false);
    return got ? "(read)" : got.error();
  };
  {
    const DocumentMemorySetting setting(small);
    EXPECT_EQ(json_error(json, false), document_memory_message(small));
    EXPECT_EQ(json_error(lines, true), document_memory_message(small));
    EXPECT_EQ(document_error("yaml"), document_memory_message(small));
    EXPECT_EQ(document_error("toml"), document_memory_message(small));
  }
  {
    const DocumentMemorySetting setting(std::uint64_t{256} << 20);
    EXPECT_EQ(json_error(json, false), "(read)");
    EXPECT_EQ(json_error(lines, true), "(read)");
    EXPECT_EQ(document_error("yaml"), "(read)");
    EXPECT_EQ(document_error("toml"), "(read)");
  }
  {
    const MemoryBudget outer(small);
    EXPECT_EQ(json_error(json, false), document_memory_message(small));
    EXPECT_TRUE(memory_budget_refused());
    EXPECT_EQ(outer.held(), 0);  // the builder's charge went back with it
  }
}

// What a reading charged goes back with its builder once the tree is handed
// back; its peak shows the nodes were counted as they were made.
TEST(MemoryCharge, AReadingsChargeGoesBackWithItsBuilder) {
  const std::string json = repeated("[", "1,", 100000, "1]");
  const MemoryBudget outer(std::uint64_t{64} << 20);
  ASSERT_TRUE(parse_json_tree_text(json, false).has_value());
  EXPECT_EQ(outer.held(), 0);
  EXPECT_GT(outer.peak(), 100000 * 11);  // a node's payload, tag and label, at the least
}

}  // namespace
}  // namespace nilvo
