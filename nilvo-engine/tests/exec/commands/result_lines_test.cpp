// The text lines of a value result, and the label filter that child steps by
// name and node paths rely on.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using Strings = std::vector<std::string>;

// Each call starts a new tally at the full run limit, so cases do not use up each other's room. If
// the lines were refused, value() would throw and the test would fail there.
Strings result_lines_of(std::vector<Value> values) {
  OutputTally output(run_output_limit);
  return lines_of_values(std::move(values), output).value();
}

TEST(ResultLines, AnEmptyResultHasNoLines) { EXPECT_TRUE(result_lines_of({}).empty()); }

TEST(ResultLines, EachValueGivesItsTextInOrder) {
  Fields fields;
  fields.push_back(Field{"a", Value::integer(1)});
  fields.push_back(Field{"b", Value::null()});
  // The same kind of value is written differently at the top and inside another: Null alone is an
  // empty line but "null" in a record, and a text alone is bare but quoted in a list. The real 2.0
  // is written without a fraction.
  std::vector<Value> values;
  values.push_back(Value::null());
  values.push_back(Value::integer(7));
  values.push_back(Value::real(2.0));
  values.push_back(list_value({Value::integer(1), Value::text("a")}));
  values.push_back(Value::record(std::move(fields)));
  values.push_back(Value::text("plain"));
  EXPECT_EQ(result_lines_of(std::move(values)),
            (Strings{"", "7", "2", "@(1; \"a\")", "%(a = 1; b = null)", "plain"}));
}

// Entries follow values, not line feeds: the table's text holds two line feeds and is still one
// string in the result.
TEST(ResultLines, ATableIsOneTextOverSeveralLines) {
  TableData table;
  table.header = std::vector<std::string>{"a", "b"};
  table.rows.push_back({Value::integer(1), Value::integer(2)});
  table.rows.push_back({Value::integer(3), Value::integer(4)});
  std::vector<Value> values;
  values.push_back(table_value(std::move(table)));
  EXPECT_EQ(result_lines_of(std::move(values)), (Strings{"#(@(a; b);\n  %(1; 2);\n  %(3; 4))"}));
}

TEST(ResultLines, ASharedListIsLeftIntactForItsOtherHolder) {
  // Moving a value out of the result must not change a list another value shares.
  const Value kept = list_value({Value::integer(1), Value::integer(2)});
  // Both elements are copies of kept, so three holders share one list while the function consumes
  // its own values.
  std::vector<Value> values{kept, kept};
  EXPECT_EQ(result_lines_of(std::move(values)), (Strings{"@(1; 2)", "@(1; 2)"}));
  EXPECT_EQ(kept.as_list().size(), 2u);
}

TEST(ResultLines, EveryLineCountsAgainstTheRunsOutput) {
  // A shared list is one value but its text is written once per holder.
  const Value shared = list_value(std::vector<Value>(100, Value::text("abcdefgh")));
  const std::size_t line_bytes = value_to_text(shared).size();

  // Room for the three texts and nothing more. That this suffices shows that no line feed is
  // counted between them.
  OutputTally exact(3 * line_bytes);
  ASSERT_TRUE(lines_of_values({shared, shared, shared}, exact).has_value());
  EXPECT_EQ(exact.used(), 3 * line_bytes);

  OutputTally short_of_it(3 * line_bytes - 1);
  EXPECT_EQ(lines_of_values({shared, shared, shared}, short_of_it),
            std::unexpected("the result's lines: the run's output would exceed " + std::to_string(3 * line_bytes - 1) +
                            " bytes"));
  // The third text is one byte too long for what is left, and a refused text is not counted, so
  // the tally stays at the two that fit.
  EXPECT_EQ(short_of_it.used(), 2 * line_bytes);
}

// The one-buffer writer against the lines: the same texts at the same ends,
// after what the buffer held, and the same refusal at the same count.
TEST(ResultLines, OneBufferHoldsTheSameLines) {
  TableData table;
  table.header = std::vector<std::string>{"a"};
  table.rows.push_back({Value::integer(1)});
  const Value shared = list_value({Value::integer(1), Value::text("a")});
  const std::vector<Value> values{Value::null(), Value::text(""),   Value::real(-0.0), shared, shared,
                                  Value::text("\xE6\x9D\xB1"), table_value(std::move(table)), Value::integer(7)};
  const std::vector<std::string> lines = result_lines_of(values);
  std::string text = "held";
  // The list of ends begins with the length of "held", so line i lies between ends[i] and ends[i +
  // 1], and there is one more end than there are lines. The first value, Null, has an empty text,
  // so its end is 4 again.
  std::vector<std::size_t> ends{4};
  OutputTally output(run_output_limit);
  ASSERT_TRUE(write_lines_of_values(values, output, text, ends).has_value());
  ASSERT_EQ(ends.size(), lines.size() + 1);
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(text.substr(ends[i], ends[i + 1] - ends[i]), lines[i]) << i;
  EXPECT_EQ(text.size(), ends.back());
  EXPECT_EQ(shared.as_list().size(), 2u);

  // The shared list takes 9 bytes and occurs twice, so each of these limits ends in a refusal. The
  // first two values take no bytes, which lets even a limit of 0 pass them and fail at the third.
  // Both writers must stop with the same error and count.
  for (std::size_t limit : {std::size_t{0}, std::size_t{9}, std::size_t{10}}) {
    OutputTally as_lines(limit);
    OutputTally as_buffer(limit);
    std::string into;
    std::vector<std::size_t> at;
    const auto listed = lines_of_values(values, as_lines);
    const auto written = write_lines_of_values(values, as_buffer, into, at);
    EXPECT_EQ(listed.has_value(), written.has_value()) << limit;
    if (!listed && !written) EXPECT_EQ(listed.error(), written.error()) << limit;
    EXPECT_EQ(as_lines.used(), as_buffer.used()) << limit;
  }
}

class LabelFilter : public ::testing::Test {
 protected:
  LabelFilter() {
    // The labels differ from "a" by case, by a trailing space or by being empty. Node 6 has an
    // empty label and node 7 has none, so a filter for "" must keep 6 and leave out 7.
    source.add(1, 0, "a").add(2, 0, "b").add(3, 0, "a").add(4, 0, "A").add(5, 0, "a ").add(6, 0, "");
    source.add(7, 0, std::nullopt);
  }
  std::vector<NodeId> all() const { return {0, 1, 2, 3, 4, 5, 6, 7}; }

  testing::TreeSource source;
};

TEST_F(LabelFilter, KeepsEveryExactMatchInOrder) {
  EXPECT_EQ(retain_children_named(source, {1, 2, 3}, "a"), (std::vector<NodeId>{1, 3}));
  // No folding or trimming; the unlabelled root and node 7 never match.
  const std::vector<std::pair<std::string, std::vector<NodeId>>> cases = {
      {"a", {1, 3}}, {"A", {4}}, {"a ", {5}}, {"", {6}}, {"b", {2}}, {"c", {}},
  };
  for (const auto& [label, kept] : cases) EXPECT_EQ(retain_children_named(source, all(), label), kept) << label;
  EXPECT_TRUE(retain_children_named(source, {}, "a").empty());
}

}  // namespace
}  // namespace nilvo
