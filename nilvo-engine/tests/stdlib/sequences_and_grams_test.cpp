// The context dispatcher's sequence aggregates (the sort aggregate and its
// collation, unique, first, last, join and the renderings), the lexical
// statistics and the generators of grams, combinations and frequencies.

#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-engine/src/exec/commands/builtin_support.hpp"
#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-engine/tests/stdlib/literal_call.hpp"
#include "nilvo-engine/tests/stdlib/typed_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <compare>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::call_of;
using testing::RunFrameScope;
using testing::take_frame_error;
using testing::TreeSource;
using testing::typed_texts;
using testing::value_makers::f;
using testing::value_makers::i;
using testing::value_makers::list;
using testing::value_makers::record;
using testing::value_makers::t;

using Texts = std::vector<std::string>;
using SharedCall = std::shared_ptr<const Call>;

SharedCall seq_call(std::string name, std::vector<Value> literals = {}) {
  return std::make_shared<const Call>(call_of(std::move(name), std::move(literals)));
}

SharedCall seq_span_call(std::string name, std::optional<std::int64_t> from, std::optional<std::int64_t> to) {
  Call call = call_of(std::move(name));
  call.args.push_back(CommandArg{SpanArg{from, to}});
  return std::make_shared<const Call>(std::move(call));
}

struct SequenceCase {
  std::string label;
  SharedCall call;
  std::vector<Value> values;
  Texts answer;
  std::optional<std::string> error = std::nullopt;
};

void expect_sequence_cases(const std::vector<SequenceCase>& cases) {
  TreeSource source;
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.label);
    RunFrameScope frame;
    EXPECT_EQ(typed_texts(call_context_builtin(*c.call, c.values, source)), c.answer);
    EXPECT_EQ(take_frame_error(), c.error);
  }
}

std::vector<Value> text_values(std::initializer_list<const char*> words) {
  std::vector<Value> out;
  for (const char* w : words) out.push_back(t(w));
  return out;
}

// Orders texts without regard to ASCII case, as a locale's collation might.
class CaseBlind final : public Collator {
 public:
  int compare(std::string_view a, std::string_view b) const override {
    const auto lowered = [](std::string_view s) {
      std::string out(s);
      for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return out;
    };
    const std::string x = lowered(a);
    const std::string y = lowered(b);
    return x < y ? -1 : x == y ? 0 : 1;
  }
};

TEST(SortAggregate, OrdersByTheEngineOrderOrAComparatorStably) {
  const std::string no_collation = R"(sort: no collation for locale "xx")";
  expect_sequence_cases({
      {"numbers before texts", seq_call("sort"), text_values({"b", "10", "a", "9"}), {"t:9", "t:10", "t:a", "t:b"}},
      {"plain texts by bytes", seq_call("sort"), text_values({"b10", "b9", "a"}), {"t:a", "t:b10", "t:b9"}},
      {"numeric texts among numbers", seq_call("sort"), {i(10), t("9"), i(2)}, {"i:2", "t:9", "i:10"}},
      {"a tergo", seq_call("sort", {t("atergo")}), text_values({"ab", "ba", "a"}), {"t:a", "t:ba", "t:ab"}},
      {"a tergo by display texts", seq_call("sort", {t("atergo")}), {i(9), i(10)}, {"i:10", "i:9"}},
      {"a tergo puts Null's empty text first", seq_call("sort", {t("atergo")}), {t("a"), Value()}, {"null", "t:a"}},
      {"equal keys keep their order", seq_call("sort"), {i(1), t("1"), f(1.0)}, {"i:1", "t:1", "f:1.0"}},
      {"an unknown locale sorts on", seq_call("sort", {t("xx")}), text_values({"b", "10", "a"}), {"t:10", "t:a", "t:b"},
       no_collation},
      {"an unknown locale a tergo", seq_call("sort", {t("xx"), t("atergo")}), text_values({"ab", "ba", "a"}),
       {"t:a", "t:ba", "t:ab"}, no_collation},
      {"nothing to sort still asks", seq_call("sort", {t("xx")}), {}, {}, no_collation},
  });
}

TEST(SortAggregate, ACollatorDecidesPlainTextsOnly) {
  TreeSource source;
  const literal_parser units(source);
  const CaseBlind blind;
  struct Pair {
    Value a;
    Value b;
    std::strong_ordering with;
    std::strong_ordering without;
  };
  const Pair pairs[] = {
      {t("B"), t("a"), std::strong_ordering::greater, std::strong_ordering::less},
      {t("A"), t("a"), std::strong_ordering::equal, std::strong_ordering::less},
      {t("10"), t("9"), std::strong_ordering::greater, std::strong_ordering::greater},
      {i(2), t("a"), std::strong_ordering::less, std::strong_ordering::less},
      {t("2024-01-02"), t("b"), std::strong_ordering::less, std::strong_ordering::less},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(display_text(p.a) + " against " + display_text(p.b));
    EXPECT_EQ(compare_with_collation(p.a, p.b, units, &blind), p.with);
    EXPECT_EQ(compare_with_collation(p.a, p.b, units, nullptr), p.without);
    // The sort's own test over keyed pairs agrees with the comparison.
    std::vector<std::pair<SortKey, Value>> keyed = sort_key_pairs({p.a, p.b}, units);
    EXPECT_EQ(sort_key_pair_less(&blind, keyed[0], keyed[1]), p.with < 0);
  }
}

Value one_column_frame() {
  TableData table;
  table.header = std::vector<std::string>{"a"};
  table.rows = {{i(1)}, {i(2)}};
  return table_value(std::move(table));
}

TEST(SequenceAggregates, SelectReorderAndRender) {
  const std::vector<Value> abc = text_values({"a", "b", "c"});
  const std::vector<Value> mixed = {i(1), t("x"), Value()};
  expect_sequence_cases({
      {"unique keeps the first of each key, Null too", seq_call("unique"), {i(1), t("1"), Value(), i(2), Value(), f(1.0)},
       {"i:1", "null", "i:2"}},
      {"reverse", seq_call("reverse"), abc, {"t:c", "t:b", "t:a"}},
      {"first", seq_call("first"), abc, {"t:a"}},
      {"first 0", seq_call("first", {i(0)}), abc, {}},
      {"first -2", seq_call("first", {i(-2)}), abc, {}},
      {"first past the count", seq_call("first", {i(10)}), abc, {"t:a", "t:b", "t:c"}},
      {"first of a text counts as absent", seq_call("first", {t("x")}), abc, {"t:a"},
       "first: argument 1 must be an integer, not text"},
      {"last 2", seq_call("last", {i(2)}), abc, {"t:b", "t:c"}},
      {"last", seq_call("last"), abc, {"t:c"}},
      {"join with a separator", seq_call("join", {t("-")}), {t("a"), Value(), t("b")}, {"t:a--b"}},
      {"join without one", seq_call("join"), {t("a"), t("b")}, {"t:ab"}},
      {"join of a number separator", seq_call("join", {i(1)}), {t("a"), t("b")}, {"t:ab"},
       "join: argument 1 must be text, not a number"},
      {"json", seq_call("json"), mixed, {"t:[1, \"x\", null]"}},
      {"json of nothing", seq_call("json"), {}, {"t:[]"}},
      {"jsonl", seq_call("jsonl"), mixed, {"t:1\n\"x\"\nnull"}},
      {"jsonl of nothing", seq_call("jsonl"), {}, {"t:"}},
      {"json of a frame writes its rows", seq_call("json"),
       {one_column_frame()}, {"t:[{\"a\": 1}, {\"a\": 2}]"}},
  });
}

TEST(SequenceAggregates, TulmWritesEachValueAsAResult) {
  TreeSource source;
  RunFrameScope frame;
  const std::vector<Value> got =
      call_context_builtin(call_of("tulm"), {record({{"name", t("ann")}}), i(7)}, source);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(got[0].is(ValueTag::Text));
  const std::string& text = got[0].as_text();
  EXPECT_NE(text.find("/@results/0"), std::string::npos) << text;
  EXPECT_NE(text.find("name"), std::string::npos) << text;
  EXPECT_NE(text.find("/@results/1"), std::string::npos) << text;
  EXPECT_NE(text.find("value"), std::string::npos) << text;
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(LexicalStatistics, MeasuresOfAStream) {
  const std::string jaccard_usage = "jaccard takes the other set as a list \u2014 jaccard(@(\"a\"; \"b\"))";
  const std::string mtld_usage = "mtld takes a type-token ratio between 0 and 1 \u2014 mtld(0.72)";
  Call jaccard_range = call_of("jaccard");
  jaccard_range.args.push_back(CommandArg{SpanArg{1, 2}});
  const SharedCall jaccard_of_range = std::make_shared<const Call>(std::move(jaccard_range));
  std::vector<Value> distinct;
  for (int n = 0; n < 40; ++n) distinct.push_back(t("w" + std::to_string(n)));
  expect_sequence_cases({
      {"entropy of counts", seq_call("entropy"), {i(1), i(1)}, {"f:1.0"}},
      {"entropy of four counts", seq_call("entropy"), {i(1), i(1), i(1), i(1)}, {"f:2.0"}},
      {"entropy of tokens", seq_call("entropy"), text_values({"a", "b", "a", "b"}), {"f:1.0"}},
      {"entropy of one token is +0", seq_call("entropy"), text_values({"a", "a", "a"}), {"f:0.0"}},
      {"entropy of numeric texts reads counts", seq_call("entropy"), text_values({"1", "2", "1"}), {"f:1.5"}},
      {"entropy of zero counts", seq_call("entropy"), {i(0), i(0)}, {"null"}},
      {"entropy of nothing", seq_call("entropy"), {}, {"null"}},
      {"entropy of nulls", seq_call("entropy"), {Value(), Value()}, {"null"}},
      {"ttr", seq_call("ttr"), {t("a"), t("b"), t("a"), Value()}, {"f:0.6666666666666666"}},
      {"ttr of keys alike", seq_call("ttr"), {i(5), f(5.0), t("5")}, {"f:0.3333333333333333"}},
      {"ttr of nulls", seq_call("ttr"), {Value()}, {"null"}},
      {"hapax", seq_call("hapax"), {t("a"), t("b"), t("a"), t("c"), Value()}, {"t:b", "t:c"}},
      {"jaccard", seq_call("jaccard", {list({t("b"), t("c"), t("d")})}), text_values({"a", "b", "c"}), {"f:0.5"}},
      {"jaccard of loose literals", seq_call("jaccard", {t("a"), Value()}), text_values({"a", "b"}), {"f:0.5"}},
      {"jaccard of nothing", seq_call("jaccard"), {}, {"null"}},
      {"jaccard of a range", jaccard_of_range, text_values({"a"}), {"null"}, jaccard_usage},
      {"yule_k of equal counts", seq_call("yule_k"), {i(1), i(1), i(1), i(1)}, {"f:0.0"}},
      {"yule_k", seq_call("yule_k"), {i(2), i(2)}, {"f:2500.0"}},
      {"yule_k of nothing countable", seq_call("yule_k"), {t("a"), i(-1)}, {"null"}},
      {"mtld at 1.0", seq_call("mtld", {f(1.0)}), text_values({"a", "a"}), {"null"}, mtld_usage},
      {"mtld at 0", seq_call("mtld", {f(0.0)}), text_values({"a", "a"}), {"null"}, mtld_usage},
      {"mtld at the integer 1", seq_call("mtld", {i(1)}), text_values({"a", "a"}), {"null"}, mtld_usage},
      {"mtld at a text", seq_call("mtld", {t("x")}), text_values({"a", "a"}), {"null"}, mtld_usage},
      {"mtld of distinct tokens", seq_call("mtld"), distinct, {"null"}},
      // A factor completes at every second token (ratio 0.5): 4 tokens, 2 factors each way.
      {"mtld of one repeated word", seq_call("mtld"), text_values({"a", "a", "a", "a"}), {"f:2.0"}},
      {"mtld counts nulls by their empty text", seq_call("mtld"), {Value(), Value(), Value(), Value()}, {"f:2.0"}},
      {"mtld of nothing", seq_call("mtld"), {}, {"null"}},
  });
}

TEST(LexicalStatistics, TheCountReadersAndTheirMeasures) {
  TreeSource source;
  const literal_parser units(source);
  EXPECT_EQ(positive_counts({{i(3), t("2.5"), i(0), i(-1), t("x"), Value(), f(std::numeric_limits<double>::quiet_NaN())}}),
            (std::vector<double>{3, 2.5}));
  EXPECT_EQ(count_distribution({{t("b"), t("a"), Value(), t("b"), i(1), t("1")}}, units),
            (std::vector<double>{2, 1, 2}))
      << "first-occurrence order, so the sums are the same in every run";
  EXPECT_TRUE(entropy_of_counts({}).is_null());
  EXPECT_TRUE(yule_k_of_counts({}).is_null());
  EXPECT_EQ(typed_texts({mtld_value({}, 0.72)}), Texts{"null"});
}

TEST(Grams, WindowsSkipGramsCombinationsAndFrequencies) {
  const std::vector<Value> abc = text_values({"a", "b", "c"});
  const std::vector<Value> abcd = text_values({"a", "b", "c", "d"});
  const std::vector<Value> counted = text_values({"b", "a", "b", "c", "a", "b"});
  const std::string b3 = R"(%(value = "b"; n = 3))";
  const std::string a2 = R"(%(value = "a"; n = 2))";
  const std::string c1 = R"(%(value = "c"; n = 1))";
  expect_sequence_cases({
      {"bigrams", seq_call("bigrams"), abc, {R"(@("a"; "b"))", R"(@("b"; "c"))"}},
      {"bigrams read no argument", seq_call("bigrams", {i(3)}), abc, {R"(@("a"; "b"))", R"(@("b"; "c"))"}},
      {"trigrams", seq_call("trigrams"), abc, {R"(@("a"; "b"; "c"))"}},
      {"ngrams of 5 over 3", seq_call("ngrams", {i(5)}), abc, {}},
      {"ngrams of 0 is of 1", seq_call("ngrams", {i(0)}), abc, {R"(@("a"))", R"(@("b"))", R"(@("c"))"}},
      {"ngrams of -3 is of 1", seq_call("ngrams", {i(-3)}), text_values({"a"}), {R"(@("a"))"}},
      {"ngrams take nulls", seq_call("ngrams"), {t("a"), Value()}, {R"(@("a"; null))"}},
      {"skipgrams 2; 1", seq_call("skipgrams", {i(2), i(1)}), abcd,
       {R"(@("a"; "b"))", R"(@("a"; "c"))", R"(@("b"; "c"))", R"(@("b"; "d"))", R"(@("c"; "d"))"}},
      {"skipgrams 3; 1", seq_call("skipgrams", {i(3), i(1)}), abcd,
       {R"(@("a"; "b"; "c"))", R"(@("a"; "b"; "d"))", R"(@("a"; "c"; "d"))", R"(@("b"; "c"; "d"))"}},
      {"skipgrams are bigrams by default", seq_call("skipgrams"), abc, {R"(@("a"; "b"))", R"(@("b"; "c"))"}},
      {"skipgrams longer than the values", seq_call("skipgrams", {i(4), i(9)}), abc, {}},
      {"skipgrams with a huge budget", seq_call("skipgrams", {i(2), i(std::numeric_limits<std::int64_t>::max())}), abc,
       {R"(@("a"; "b"))", R"(@("a"; "c"))", R"(@("b"; "c"))"}},
      {"pairs sorted and distinct", seq_call("pairs"), text_values({"c", "a", "b", "a"}),
       {R"(@("a"; "b"))", R"(@("a"; "c"))", R"(@("b"; "c"))"}},
      {"pairs never combine null", seq_call("pairs"), {t("a"), Value(), t("b")}, {R"(@("a"; "b"))"}},
      {"combinations of 0", seq_call("combinations", {i(0)}), abc, {}},
      {"combinations of 3 over 4", seq_call("combinations", {i(3)}), abcd,
       {R"(@("a"; "b"; "c"))", R"(@("a"; "b"; "d"))", R"(@("a"; "c"; "d"))", R"(@("b"; "c"; "d"))"}},
      {"triples of two", seq_call("triples"), text_values({"a", "b", "a"}), {}},
      {"frequencies", seq_call("frequencies"), counted, {b3, a2, c1}},
      {"frequencies 2", seq_call("frequencies", {i(2)}), counted, {b3, a2}},
      {"frequencies -1", seq_call("frequencies", {i(-1)}), counted, {c1}},
      {"frequencies 2..3", seq_span_call("frequencies", 2, 3), counted, {a2, c1}},
      {"frequencies -2..-1", seq_span_call("frequencies", -2, -1), counted, {a2, c1}},
      {"frequencies 0", seq_call("frequencies", {i(0)}), counted, {}},
      {"frequencies of the least integer", seq_call("frequencies", {i(std::numeric_limits<std::int64_t>::min())}),
       counted, {b3, a2, c1}},
      {"frequencies of a text keep all", seq_call("frequencies", {t("x")}), counted, {b3, a2, c1}},
      {"frequencies of one key", seq_call("frequencies"), {i(1), t("1"), f(1.0)}, {"%(value = 1; n = 3)"}},
      {"frequencies break ties by value", seq_call("frequencies"), text_values({"b", "a", "b", "a"}),
       {R"(%(value = "a"; n = 2))", R"(%(value = "b"; n = 2))"}},
  });
}

TEST(Grams, AResultPastTheBoundIsRefusedBeforeItIsBuilt) {
  std::vector<Value> many;
  for (int n = 0; n < 2000; ++n) many.push_back(i(n));
  // 4097 windows of 4096 values are 16781312 values, just past 16777216.
  const std::vector<Value> long_run(8192, t("w"));
  expect_sequence_cases({
      {"combinations of 3 over 2000", seq_call("combinations", {i(3)}), many, {"null"},
       "combinations: the result would exceed 16777216 values"},
      {"ngrams of 4096 over 8192", seq_call("ngrams", {i(4096)}), long_run, {"null"},
       "ngrams: the result would exceed 16777216 values"},
      {"skipgrams of 3 over 2000 with a budget of 2000", seq_call("skipgrams", {i(3), i(2000)}), many, {"null"},
       "skipgrams: the result would exceed 16777216 values"},
  });
  // One window of every value is within the bound.
  TreeSource source;
  RunFrameScope frame;
  const std::vector<Value> whole = call_context_builtin(call_of("ngrams", {i(8192)}), long_run, source);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].as_list().size(), 8192u);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(Grams, SkipGramsFromOneStartWalkDepthFirst) {
  const std::vector<Value> abcd = text_values({"a", "b", "c", "d"});
  std::vector<Value> out;
  List gram;
  skip_grams_from(abcd, 1, 2, 5, gram, out);
  EXPECT_EQ(typed_texts(out), (Texts{R"(@("b"; "c"))", R"(@("b"; "d"))"}));
  EXPECT_TRUE(gram.empty()) << "the gram is handed back as it came";
  out.clear();
  skip_grams_from(abcd, 3, 2, 5, gram, out);
  EXPECT_TRUE(out.empty()) << "no gram starts where too few values are left";
}

}  // namespace
}  // namespace nilvo
