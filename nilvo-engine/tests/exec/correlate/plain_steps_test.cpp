/*
 * Parses short queries, hands the steps of the first branch to plain_steps_of_path and checks when
 * it lends a list of PlainStep pointers and when it gives none. A single step of another kind,
 * wherever it stands, costs the whole list, while a path without steps gives an empty one. The
 * pointers aim into the query's own steps, so the parsed Query has to outlive them.
 */
#include "nilvo-engine/src/exec/correlate/plain_steps.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::parse_text;

// The names of the steps the check lends, or "none".
std::string steps_text(const std::optional<std::vector<const PlainStep*>>& steps) {
  // No list prints as "none" and an empty list as "[]", so the two outcomes stay apart in a
  // failure message.
  if (!steps) return "none";
  std::string out = "[";
  for (const PlainStep* step : *steps) {
    if (out.size() > 1) out += ",";
    const auto* name = std::get_if<NameTestName>(&step->test.node);
    out += name != nullptr ? name->name : "?";
  }
  return out + "]";
}

TEST(PlainStepsOfPath, ParsedPaths) {
  struct Row {
    const char* query;
    const char* want;
  };
  const Row rows[] = {
      {"/a/b/c", "[a,b,c]"},
      {"/a//b", "[a,b]"},
      {"/a/*[::k = 1]/c", "[a,?,c]"},  // predicates keep a step plain
      {"/a .m/b", "none"},             // a mark between two steps
      {"/a/b .m", "none"},             // a mark at the end
      {"/a/{3}/b", "none"},            // a quantified group
      {"/a->(x)/b", "none"},           // a label selection
  };
  for (const Row& row : rows) {
    std::optional<Query> query = parse_text(row.query);
    ASSERT_TRUE(query && !query->branches.empty()) << row.query;
    EXPECT_EQ(steps_text(plain_steps_of_path(query->branches.front().steps)), row.want) << row.query;
  }
}

TEST(PlainStepsOfPath, BorrowsTheStepsAndTakesAnEmptyPath) {
  std::optional<Query> query = parse_text("/a/b/c");
  ASSERT_TRUE(query);
  const std::vector<Step>& segments = query->branches.front().steps;
  auto steps = plain_steps_of_path(segments);
  ASSERT_TRUE(steps);
  ASSERT_EQ(steps->size(), 3u);
  // Compares addresses, not contents: a list of equal copies would fail here.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*steps)[i], std::get_if<PlainStep>(&segments[i].node));

  std::vector<Step> none;
  auto empty = plain_steps_of_path(none);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  std::vector<Step> pushed;
  pushed.push_back(Step{ExprPushStep{Expr(ExprLiteral{Value::integer(1)}), std::nullopt}});
  EXPECT_FALSE(plain_steps_of_path(pushed));
}

}  // namespace
}  // namespace nilvo
