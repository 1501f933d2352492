/*
 * Checks the parsing of table constraints from the bottom up: splitting text around quotes,
 * reading column names and table references, then combining these into bounds and rules. The last
 * test passes the output of split_words straight to parse_table_constraints, so quoting has to
 * survive the first step for the second to see whole words. Malformed input is expected to give
 * nullopt at each parsing level.
 */
#include "tulm/src/table/table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using Views = std::vector<std::string_view>;

TEST(TableWords, Splitting) {
  // A trailing separator leaves an empty last piece and empty input gives one empty piece, whereas
  // split_words drops blank runs altogether.
  EXPECT_EQ(split_outside_quotes("a|b|", '|'), (Views{"a", "b", ""}));
  EXPECT_EQ(split_outside_quotes("", '|'), (Views{""}));
  EXPECT_EQ(split_outside_quotes("\"a|b\"|c", '|'), (Views{"\"a|b\"", "c"}));
  EXPECT_EQ(split_words("  min=1 \t\"a b\"=! x  "), (Views{"min=1", "\"a b\"=!", "x"}));
  // A doubled quote inside quotes keeps the run open.
  EXPECT_EQ(split_words("\"a \"\" b\" c"), (Views{"\"a \"\" b\"", "c"}));
  EXPECT_TRUE(split_words(" \t ").empty());
}

TEST(TableWords, ColumnNamesAndReferences) {
  EXPECT_EQ(parse_column_name("\"a\"\"b\"", false), "a\"b");
  EXPECT_EQ(parse_column_name("\"\"", false), std::nullopt);
  // An unquoted min is refused as a column unless the flag allows it, because min=1 is a bound in
  // a constraint list; quoting the name lifts the conflict.
  EXPECT_EQ(parse_column_name("min", false), std::nullopt);
  EXPECT_EQ(parse_column_name("min", true), "min");
  EXPECT_EQ(parse_column_name("\"min\"", false), "min");
  EXPECT_EQ(parse_column_name("_x1", false), "_x1");
  EXPECT_EQ(parse_column_name("1x", false), std::nullopt);

  EXPECT_EQ(parse_table_reference("/a/@t/*::min"), (TableReference{"/a/@t", "min"}));
  EXPECT_EQ(parse_table_reference("/a/b/@rows/*::id"), (TableReference{"/a/b/@rows", "id"}));
  for (const char* refused : {"/*::id", "/a/@t/*::", "/a/*::id", "/@t/b/*::id", "/a//@t/*::id", "a/@t/*::id",
                              "/@/*::id", "/a/@t"}) {
    EXPECT_EQ(parse_table_reference(refused), std::nullopt) << refused;
  }
}

TEST(TableWords, Constraints) {
  auto read = parse_table_constraints(split_words(
      "min=1 max=500 isbn=! title=!,year=! shelf=/library/@shelves/*::id|room=/rooms/@all/*::code"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->min, 1U);
  EXPECT_EQ(read->max, 500U);
  // A comma joins columns into one composite key, so title and year are unique together. A bar
  // joins alternatives inside a single rule, so shelf and room share one entry.
  const std::vector<ConstraintRule> rules{
      {UniqueKey{{"isbn"}}},
      {UniqueKey{{"title", "year"}}},
      {Reference{"shelf", {"/library/@shelves", "id"}}, Reference{"room", {"/rooms/@all", "code"}}},
  };
  EXPECT_EQ(read->rules, rules);

  // A repeated bound is not an error; the last one wins.
  auto later = parse_table_constraints({"min=1", "min=7"});
  ASSERT_TRUE(later);
  EXPECT_EQ(later->min, 7U);
  EXPECT_EQ(parse_table_constraints({"max=18446744073709551615"})->max, 18446744073709551615ULL);

  // One bad part refuses the whole list: in "a=!,b" the b lacks its own =!, and the first bound is
  // 2^64, one past the largest value accepted.
  for (const Views& refused : {Views{"min=18446744073709551616"}, Views{"min=x"}, Views{"min="}, Views{"a=!,b"},
                               Views{"min=!"}, Views{"a=/t/*::x"}, Views{"a=b=/@t/*::x"}, Views{"a|"}}) {
    EXPECT_EQ(parse_table_constraints(refused), std::nullopt) << refused.front();
  }
}

}  // namespace
}  // namespace nilvo
