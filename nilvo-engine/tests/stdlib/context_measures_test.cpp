// The computations behind the context stages: standard scores, outline
// numbers, ranks, the paired and label measures and the time text of a value.

#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using MaybeNumbers = std::vector<std::optional<double>>;
// Used as an input only. A NaN never compares equal to anything, so the tables expect "null" texts
// or ranks where it goes in.
constexpr double quiet_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

// Floats as written by `number_text`, Nulls as "null".
std::vector<std::string> score_texts(const std::vector<Value>& values) {
  std::vector<std::string> out;
  // The Null check comes before `as_float`, so a Null score is written out and never read as a
  // number. Comparing texts pins the exact double as well as the position of each Null.
  for (const Value& v : values) out.push_back(v.is_null() ? "null" : number_text(v.as_float()));
  return out;
}

std::string measure_text(const Value& v) { return v.is_null() ? "null" : number_text(v.as_float()); }

// A score is the distance from the mean in standard deviations. For 1, 2, 3 the mean is 2; the
// population variance is 2/3, so 3 scores 1 / 0.8165 = 1.2247, while the sample variance is 1 and
// 3 scores exactly 1.
TEST(StandardScores, OverThePresentNumbers) {
  struct Case {
    MaybeNumbers numbers;
    // True divides the squared distances by n - 1, false by n.
    bool sample;
    std::vector<std::string> want;
  };
  // Absent numbers keep their place as Null and stay out of the mean: 1, absent, 3 has mean 2 and
  // deviation 1, giving -1, null, 1. With no spread (5, 5, 5, or a lone 7) there is nothing to
  // divide by, so the scores are Null. A single infinity or NaN turns the whole column Null,
  // finite entries included.
  const std::vector<Case> cases = {
      {{1, 2, 3}, false, {"-1.224744871391589", "0", "1.224744871391589"}},
      {{1, 2, 3}, true, {"-1", "0", "1"}},
      {{1, 2}, true, {"-0.7071067811865475", "0.7071067811865475"}},
      {{5, 5, 5}, false, {"null", "null", "null"}},
      {{7, std::nullopt}, false, {"null", "null"}},
      {{1, std::nullopt, 3}, false, {"-1", "null", "1"}},
      {{1, infinite}, false, {"null", "null"}},
      {{1, quiet_nan, 3}, false, {"null", "null", "null"}},
      {{}, false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(score_texts(standard_scores(c.numbers, c.sample)), c.want);
}

// Depth is the level minus the shallowest level in the whole list, so a later entry affects
// earlier ones: in 3, 1 the first entry already has depth 2 and is numbered 1.1.1.
TEST(OutlineNumbers, DepthsAndCounters) {
  using Levels = std::vector<std::optional<std::int64_t>>;
  struct Case {
    Levels levels;
    std::vector<std::string> numbers;
    std::vector<std::uint64_t> depths;
  };
  // A jump over levels fills the skipped counters with 1: after "2" at depth 0, an entry at depth
  // 2 becomes 2.1.1. Entries without a level count as depth 0 and are simply numbered in turn.
  const std::vector<Case> cases = {
      {{2, 3, 3, 2, 4}, {"1", "1.1", "1.2", "2", "2.1.1"}, {0, 1, 1, 0, 2}},
      {{1, 2, 2, 1, 3}, {"1", "1.1", "1.2", "2", "2.1.1"}, {0, 1, 1, 0, 2}},
      {{3, 1}, {"1.1.1", "2"}, {2, 0}},
      {{std::nullopt, std::nullopt, std::nullopt}, {"1", "2", "3"}, {0, 0, 0}},
      {{0, 1, 2, 2, 1, 2}, {"1", "1.1", "1.1.1", "1.1.2", "1.2", "1.2.1"}, {0, 1, 2, 2, 1, 2}},
      {{0, 100}, {"1", std::string("1") + [] {
                      // Builds the expected text of 65 parts: the leading 1 and one ".1" for each
                      // of the 64 depths below it.
                      std::string s;
                      for (int k = 0; k < 64; ++k) s += ".1";
                      return s;
                    }()},
       {0, 64}},  // held at 64 below the shallowest
  };
  for (const Case& c : cases) {
    const std::vector<OutlineNumber> got = outline_numbers(c.levels);
    std::vector<std::string> numbers;
    std::vector<std::uint64_t> depths;
    for (const OutlineNumber& n : got) {
      numbers.push_back(n.number);
      depths.push_back(n.depth);
    }
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(depths, c.depths);
  }
  // After 1.2.3, level 1 gives 1.3, then level 2 gives 1.3.1.
  const std::vector<OutlineNumber> back = outline_numbers(Levels{0, 1, 1, 2, 2, 2, 1, 2});
  // The deepest counter has reached 3 here. Going up to 1.3 must drop it, or the next deeper entry
  // would continue as 1.3.4 instead of starting at 1.3.1.
  EXPECT_EQ(back[5].number, "1.2.3");
  EXPECT_EQ(back[6].number, "1.3");
  EXPECT_EQ(back[7].number, "1.3.1");
}

// Ranks start at 1 and are returned in input order. Equal numbers share the mean of the places
// they fill: the two 20s fill places 2 and 3, so both get 2.5.
TEST(AverageRanks, StableTotalOrderWithIeeeTies) {
  EXPECT_EQ(average_ranks(std::vector<double>{10, 20, 20, 30}), (std::vector<double>{1, 2.5, 2.5, 4}));
  // The two zeros differ in sign bit but compare equal, so they must tie at 2.5; ranking by the
  // sort order alone would separate them.
  EXPECT_EQ(average_ranks(std::vector<double>{0.0, -0.0, -1}), (std::vector<double>{2.5, 2.5, 1}));
  const std::vector<double> with_nan = average_ranks(std::vector<double>{quiet_nan, 1, quiet_nan});
  EXPECT_EQ(with_nan, (std::vector<double>{2, 1, 3})) << "a NaN ties with nothing, not even a NaN";
  // The sign of a NaN decides its end: a negative one sorts before minus infinity, a positive one
  // after the numbers.
  EXPECT_EQ(average_ranks(std::vector<double>{-infinite, -quiet_nan, infinite}), (std::vector<double>{2, 1, 3}));
  EXPECT_TRUE(average_ranks({}).empty());
}

TEST(PairedMeasures, NumericMeasures) {
  using Pairs = std::vector<std::pair<double, double>>;
  struct Case {
    const char* name;
    Pairs pairs;
    std::string want;
  };
  // Undefined measures are Null, not 0: `corr` with a constant side, `cosine` with an all-zero
  // side, `dp` where the first side sums to 0 (1 and -1, or 0 and 0), and a name that is no
  // measure. `delta` is the mean of second minus first: (2 + 0) / 2 = 1. `spearman` correlates
  // average ranks, here 1, 2.5, 2.5, 4 against 1, 2, 3, 4, giving 4.5 / sqrt(4.5 * 5) = 0.9487.
  const std::vector<Case> cases = {
      {"corr", {{1, 2}, {2, 4}, {3, 6}}, "1"},
      {"corr", {{1, 2}, {2, 2}, {3, 2}}, "null"},
      {"corr", {{1, 3}, {2, 2}, {3, 1}}, "-1"},
      {"corr", {{1, 2}}, "null"},
      {"corr", {{1, 2}, {quiet_nan, 3}}, "null"},
      {"spearman", {{10, 1}, {20, 2}, {20, 3}, {30, 4}}, "0.9486832980505138"},
      {"spearman", {{1, 1}, {2, 8}, {3, 27}}, "1"},
      {"cosine", {{1, 0}, {0, 1}}, "0"},
      {"cosine", {{0, 2}, {0, 4}}, "null"},
      {"delta", {{1, 3}, {2, 2}}, "1"},
      {"dp", {{1, 1}, {2, 2}}, "0"},
      {"dp", {{1, 1}, {-1, 2}}, "null"},
      {"dp", {{0, 1}, {0, 2}}, "null"},
      {"dp", {{1, 0}, {0, 1}}, "1"},
      {"median", {{1, 2}, {2, 4}}, "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(measure_text(paired_numeric_measure(c.name, c.pairs)), c.want) << c.name;
  for (const char* name : {"corr", "spearman", "cosine", "delta", "dp"})
    EXPECT_EQ(measure_text(paired_numeric_measure(name, Pairs{{1, 2}})), "null") << name << " of one pair";
  // Proportional vectors are 1 within rounding.
  const Value cosine = paired_numeric_measure("cosine", Pairs{{1, 2}, {2, 4}, {3, 6}});
  // Stops the test before `as_float` would read a value that is not a Float.
  ASSERT_TRUE(cosine.is(ValueTag::Float));
  EXPECT_NEAR(cosine.as_float(), 1.0, 1e-15);
}

TEST(PairedMeasures, LabelMeasures) {
  using Pairs = std::vector<std::pair<Value, Value>>;
  const Value yes = Value::boolean(true);
  const Value no = Value::boolean(false);
  struct Case {
    const char* name;
    Pairs pairs;
    std::string want;
  };
  // The first of a pair is the true label, the second the predicted one. Precision is Null when
  // nothing is predicted yes, recall when nothing is truly yes; `f1` is 0 when both exist but no
  // pair hits. Kappa is (observed - chance) / (1 - chance): for the swapped a and b, (0 - 0.5) /
  // 0.5 = -1, and with one label throughout chance is 1, so it is Null. Integer 1 and text "1"
  // count as the same label.
  const std::vector<Case> cases = {
      {"precision", {{yes, yes}, {no, yes}, {yes, no}}, "0.5"},
      {"recall", {{yes, yes}, {no, yes}, {yes, no}}, "0.5"},
      {"f1", {{yes, yes}, {no, yes}, {yes, no}}, "0.5"},
      {"f1", {{no, yes}, {yes, no}}, "0"},
      {"precision", {{yes, no}, {no, no}}, "null"},
      {"recall", {{no, yes}}, "null"},
      {"f1", {{yes, no}}, "null"},
      {"precision", {}, "null"},
      {"kappa", {{Value::text("a"), Value::text("a")}, {Value::text("b"), Value::text("b")}}, "1"},
      {"kappa", {{Value::text("a"), Value::text("a")}, {Value::text("a"), Value::text("a")}}, "null"},
      {"kappa", {{Value::integer(1), Value::text("1")}, {Value::text("b"), Value::text("b")}}, "1"},
      {"kappa", {{Value::text("a"), Value::text("b")}}, "0"},
      {"kappa", {{Value::text("a"), Value::text("b")}, {Value::text("b"), Value::text("a")}}, "-1"},
  };
  testing::RunFrameScope frame;
  for (const Case& c : cases) EXPECT_EQ(measure_text(paired_label_measure(c.name, c.pairs)), c.want) << c.name;
}

TEST(ValueFieldText, TheTimeTextOfAValue) {
  struct Case {
    Value value;
    std::optional<std::string> want;
  };
  // In a record the first field named `value` wins, so "T10" is taken and the later "no" ignored.
  // A record without that field, a boolean and a Null give no text at all, which differs from an
  // empty one.
  const std::vector<Case> cases = {
      {Value::text("+P1D"), "+P1D"},
      {Value::record(Fields{{"x", Value::integer(1)}, {"value", Value::text("T10")}, {"value", Value::text("no")}}), "T10"},
      {Value::record(Fields{{"value", Value::integer(2024)}}), "2024"},
      {Value::record(Fields{{"when", Value::text("2024")}}), std::nullopt},
      {Value::integer(2024), "2024"},
      {Value::boolean(true), std::nullopt},
      {Value(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(value_field_text(c.value), c.want) << display_text(c.value);
}

TEST(SampleWord, OnlyALiteralTextSample) {
  Call call{"zscore", {}};
  EXPECT_FALSE(has_sample_word(call));
  call.args.push_back(CommandArg{LiteralArg{Value::text("Sample")}});
  // The arguments pile up on one call, so this check covers a wrongly capitalised literal and an
  // option named `sample` together. Neither counts, and neither hides the exact literal added
  // next.
  call.args.push_back(CommandArg{OptionArg{"sample", Value()}});
  EXPECT_FALSE(has_sample_word(call));
  call.args.push_back(CommandArg{LiteralArg{Value::text("sample")}});
  EXPECT_TRUE(has_sample_word(call));
}

}  // namespace
}  // namespace nilvo
