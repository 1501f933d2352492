/*
 * Reads budget text such as "nodes=1M,bytes=2GiB,strict" into limits and checks that a run over
 * its limit is refused before the source is read. One reader always yields a budget when the text
 * is well formed; the other yields no budget at all for blank text. The last test takes the second
 * reader's result through the run settings into execution.
 */
#include "nilvo-engine/src/plan/plan.hpp"

#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/tests/exec/driver_source.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

TEST(ParseBudget, ReadsEveryField) {
  struct Case {
    const char* text;
    // The initializers below go by position: nodes, bytes, requests, strict. An absent limit is an
    // empty optional, which is not the same as zero.
    Budget budget;
  };
  // Units with an "i" count in steps of 1024, the others in steps of 1000: 2GiB is 2 * 1024^3 =
  // 2147483648, while 10kb is 10000. "rows" sets the nodes limit, a repeated field keeps its last
  // value, and the largest 64-bit number is still accepted.
  const Case cases[] = {
      {"nodes=1M,bytes=2GiB,strict", Budget{1000000, 2147483648ULL, std::nullopt, true}},
      {"", Budget{}},
      {" , ,", Budget{}},
      {"bytes=1KB", Budget{std::nullopt, 1000, std::nullopt, false}},
      {"rows=10", Budget{10, std::nullopt, std::nullopt, false}},
      {"bytes=10kb", Budget{std::nullopt, 10000, std::nullopt, false}},
      {"bytes=10KiB", Budget{std::nullopt, 10240, std::nullopt, false}},
      {"bytes=3 M", Budget{std::nullopt, 3000000, std::nullopt, false}},
      {"bytes=1bb", Budget{std::nullopt, 1, std::nullopt, false}},
      {"nodes=1,nodes=2", Budget{2, std::nullopt, std::nullopt, false}},
      {"requests=4294967295", Budget{std::nullopt, std::nullopt, 4294967295U, false}},
      {"\u2003nodes=5\u00a0", Budget{5, std::nullopt, std::nullopt, false}},  // Unicode blanks trim
      {"nodes=18446744073709551615", Budget{18446744073709551615ULL, std::nullopt, std::nullopt, false}},
      {"bytes=16Ti", Budget{std::nullopt, 17592186044416ULL, std::nullopt, false}},
  };
  for (const auto& c : cases) {
    auto budget = parse_budget(c.text);
    // The assertion must come before the dereference, since a failed parse holds an error and no
    // budget.
    ASSERT_TRUE(budget) << c.text << ": " << budget.error();
    EXPECT_EQ(*budget, c.budget) << c.text;
  }
}

TEST(ParseBudget, Messages) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Overflow is judged after the unit is applied: 20000000T is 2 * 10^19, above the 64-bit maximum
  // of about 1.8 * 10^19, and 5G is above the 32-bit limit for requests. Case matters in places:
  // "strict" must be lower case, and "2ki" is refused although "10kb" is read. A fault in "rows"
  // is reported under "nodes".
  const Case cases[] = {
      {"nodes =5",
       "budget takes nodes=N, bytes=N, requests=N and strict, comma-separated; got 'nodes =5'"},
      {"Strict", "budget takes nodes=N, bytes=N, requests=N and strict, comma-separated; got 'Strict'"},
      {" pages=3 ", "budget takes nodes=N, bytes=N, requests=N and strict, comma-separated; got 'pages=3'"},
      {"nodes=", "budget nodes: a count is needed; got ''"},
      {"nodes=M", "budget nodes: a count is needed; got 'M'"},
      {"nodes=-5", "budget nodes: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got '-5'"},
      {"rows=x", "budget nodes: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got 'x'"},
      {"bytes=1.5M", "budget bytes: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got '1.5M'"},
      {"bytes=2ki", "budget bytes: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got '2ki'"},
      {"nodes=20000000T", "budget nodes: '20000000T' is beyond u64"},
      {"nodes=99999999999999999999", "budget nodes: '99999999999999999999' is beyond u64"},
      {"bytes=18446744073709551616", "budget bytes: '18446744073709551616' is beyond u64"},
      {"requests=5G", "budget requests: '5G' is beyond u32"},
      {"requests= 4294967296", "budget requests: ' 4294967296' is beyond u32"},  // as written after "="
      // The first fault ends the reading.
      {"nodes=x,bytes=y", "budget nodes: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got 'x'"},
  };
  for (const auto& c : cases) {
    auto budget = parse_budget(c.text);
    ASSERT_FALSE(budget) << c.text;
    EXPECT_EQ(budget.error(), c.message) << c.text;
  }
}

TEST(ParseBudgetText, BlankTextMeansNoBudget) {
  struct Case {
    const char* text;
    std::optional<Budget> budget;
  };
  // Blank text gives an empty optional here, where parse_budget gives a budget without limits.
  // "strict" alone sets no limit but still counts as a budget.
  const Case cases[] = {
      {"", std::nullopt},
      {" ,, ", std::nullopt},
      {"nodes=5", Budget{5, std::nullopt, std::nullopt, false}},
      {"strict", Budget{std::nullopt, std::nullopt, std::nullopt, true}},
  };
  for (const auto& c : cases) {
    auto budget = parse_budget_text(c.text);
    ASSERT_TRUE(budget) << c.text;
    EXPECT_EQ(*budget, c.budget) << c.text;
  }
  // Only blank text means no budget; a malformed field is still an error and must not quietly run
  // without limits.
  auto refused = parse_budget_text("nodes=");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "budget nodes: a count is needed; got ''");
}

// Counts every look below the root, so a refusal can show that nothing was read.
class LookCountingSource : public testing::DriverSource {
 public:
  // Mutable because the overridden method is const.
  mutable int children_calls = 0;
  std::vector<NodeId> children(NodeId) const override {
    ++children_calls;
    return {};
  }
};

TEST(ParseBudgetText, ARefusedBudgetReadsNothing) {
  testing::on_fresh_thread([] {
    LookCountingSource source;
    source.estimate = testing::exactly(2);
    RunSettings settings;
    auto budget = parse_budget_text("nodes=1");
    ASSERT_TRUE(budget);
    // The budget must be in the settings before they are handed to both calls below.
    settings.budget = *budget;
    auto prepared = parse_query_for_source("/users/*", DefinitionTable{}, source, settings);
    // Parsing succeeds with the same settings, so the refusal comes from execution.
    ASSERT_TRUE(prepared) << prepared.error().display();
    auto refused = execute_query_on_source(*prepared, source, settings);
    ASSERT_FALSE(refused);
    // The query has two steps and the source is set to estimate 2 nodes, yet the plan's figure is
    // 2 and not 4: node counts are not added up over the steps.
    EXPECT_EQ(refused.error().display(), "refused: the plan estimates 2 nodes; the budget allows 1");
    // Both counters at zero show that the estimate alone decided, before any walk began.
    EXPECT_EQ(source.children_calls, 0);
    EXPECT_EQ(source.root_calls, 0);
  });
}

}  // namespace
}  // namespace nilvo
