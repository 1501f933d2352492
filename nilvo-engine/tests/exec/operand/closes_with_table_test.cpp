#include "nilvo-engine/src/exec/operand/closes_with_table.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ClosesWithTable, OnlyTheQuerysOwnLastAggregationStageCounts) {
  const struct {
    const char* query;
    bool closes;
  } cases[] = {
      {"/a @| table", true},
      {"/a @| pretty", true},
      {"/a @| table(\"x\", \"y\")", true},
      {"/a @| sort @| table", true},
      {"/a @| table @| sort", false},
      {"/a | table", false},    // the plain pipe is another stage kind
      {"/a @| tables", false},  // the name is compared whole
      {"/a @| Table", false},
      {"/a", false},
      {"((", false},    // does not parse
      {"/a ~", false},  // does not lex
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(nilvo::query_closes_with_table(c.query), c.closes) << c.query;
}

}  // namespace
