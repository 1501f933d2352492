// The run's output cap over a real document and the whole walk: the text
// built-ins of one run, and the writer of its lines, count against one cap.
// The cap is set small through the run settings, as only tests do.

#include "nilvo-open/src/facade/facade.hpp"

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

std::string users_named_ab(int count) {
  std::string text = "{\"users\": [";
  for (int k = 0; k < count; ++k) text += k == 0 ? "{\"name\": \"ab\"}" : ", {\"name\": \"ab\"}";
  return text + "]}";
}

// The query's lines as the facade writes them, under a run capped at `limit`.
std::expected<std::vector<std::string>, std::string> capped_lines(int users, std::string_view query,
                                                                 std::uint64_t limit) {
  auto document = open_text(users_named_ab(users), "json");
  if (!document) return std::unexpected(document.error().message);
  RunSettings settings;
  settings.output_limit = limit;
  auto prepared = parse_query_for_source(query, {}, document->adapter(), settings);
  if (!prepared) return std::unexpected(prepared.error().display());
  auto outcome = execute_query_on_source(*prepared, document->adapter(), settings);
  if (!outcome) return std::unexpected(outcome.error().display());
  return lines_of_values(std::move(std::get<ValueRows>(outcome->rows).values), *outcome->output);
}

TEST(RunOutputCap, ManyModestRepeatsOfOneRunAreRefusedAtTheCap) {
  // 64 texts of 200 bytes: each far below its own limit, together past the run's.
  EXPECT_EQ(capped_lines(64, "/users/*::name | repeat(100)", 10000),
            std::unexpected(std::string("refused: repeat(100): the run's output would exceed 10000 bytes")));

  // Under the cap nothing changes; the lines written count as well, so the
  // same texts that were made within the cap may not all be written.
  auto fine = capped_lines(25, "/users/*::name | repeat(100)", 10000);
  ASSERT_TRUE(fine.has_value()) << fine.error();
  ASSERT_EQ(fine->size(), 25u);
  std::string expected;
  for (int n = 0; n < 100; ++n) expected += "ab";
  EXPECT_EQ(fine->front(), expected);
  EXPECT_EQ(capped_lines(50, "/users/*::name | repeat(100)", 10000),
            std::unexpected(std::string("the result's lines: the run's output would exceed 10000 bytes")));

  // Every run starts from nothing: the runs before left no count behind.
  EXPECT_TRUE(capped_lines(25, "/users/*::name | repeat(100)", 10000).has_value());
  // Without a setting, the cap is the named constant.
  EXPECT_EQ(RunSettings{}.output_limit, run_output_limit);
  EXPECT_EQ(run_output_limit, 1073741824u);
}

TEST(RunOutputCap, TheModuleCallsKeepTheirAnswersUnderTheDefaultCap) {
  auto lines = query_text_lines("/users/*::name | repeat(3)", users_named_ab(2), "json");
  ASSERT_TRUE(lines.has_value()) << lines.error().message;
  EXPECT_EQ(*lines, (std::vector<std::string>{"ababab", "ababab"}));
}

}  // namespace
}  // namespace nilvo
