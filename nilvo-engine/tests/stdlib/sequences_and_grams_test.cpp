// The context dispatcher's sequence aggregates (the sort aggregate and its
// collation, unique, first, last, join and the renderings), the lexical
// statistics and the generators of grams, combinations and frequencies.

#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-engine/src/exec/commands/builtin_support.hpp"
#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-engine/tests/stdlib/context_cases.hpp"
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
using testing::SharedCall;
using testing::called;
using testing::expect_context_cases;
using testing::with_span;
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

// Feeds whole sequences of values to the context builtins and compares the typed renderings of
// what comes back, in order. A case row holds a label, a call, the input values, the expected
// texts and, where a refusal is due, its message. The typed prefixes matter throughout, because
// values that share a key, such as the integer 1, the text "1" and the float 1.0, must still come
// out as the member that was kept. Beside the table-driven tests, some call the underlying helpers
// directly, to pin orders and bounds that the builtins alone would not show.
std::vector<Value> text_values(std::initializer_list<const char*> words) {
  std::vector<Value> out;
  for (const char* w : words) out.push_back(t(w));
  return out;
}

// Orders texts without regard to ASCII case, as a locale's collation might.
class CaseBlind final : public Collator {
 public:
  // Lowers both texts and compares the copies byte by byte, so "A" and "a" answer 0, a tie that
  // byte order never gives. That tie is what lets the tests tell this collator's answer from the
  // engine's own.
  int compare(std::string_view a, std::string_view b) const override {
    const auto lowered = [](std::string_view s) {
      std::string out(s);
      // tolower is undefined for negative arguments other than EOF, and char may be signed, so
      // bytes above 127 must pass through unsigned char first.
      for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return out;
    };
    const std::string x = lowered(a);
    const std::string y = lowered(b);
    return x < y ? -1 : x == y ? 0 : 1;
  }
};

TEST(SortAggregate, OrdersByTheEngineOrderOrAComparatorStably) {
  // The message is a diagnostic, not a stop: the rows that expect it also expect sorted output.
  const std::string no_collation = R"(sort: no collation for locale "xx")";
  // Texts that read as numbers come before plain texts and go by value, so "9" precedes "10",
  // while "b10" precedes "b9" because plain texts go by bytes. The a tergo order compares texts
  // from their ends: "ab" is read as "ba" and "ba" as "ab", giving a, ba, ab. It also works on
  // display texts, so 10, read as "01", precedes 9. The last row shows that the locale is looked
  // up even when the input is empty.
  expect_context_cases({
      {"numbers before texts", called("sort"), text_values({"b", "10", "a", "9"}), {"t:9", "t:10", "t:a", "t:b"}},
      {"plain texts by bytes", called("sort"), text_values({"b10", "b9", "a"}), {"t:a", "t:b10", "t:b9"}},
      {"numeric texts among numbers", called("sort"), {i(10), t("9"), i(2)}, {"i:2", "t:9", "i:10"}},
      {"a tergo", called("sort", {t("atergo")}), text_values({"ab", "ba", "a"}), {"t:a", "t:ba", "t:ab"}},
      {"a tergo by display texts", called("sort", {t("atergo")}), {i(9), i(10)}, {"i:10", "i:9"}},
      {"a tergo puts Null's empty text first", called("sort", {t("atergo")}), {t("a"), Value()}, {"null", "t:a"}},
      {"equal keys keep their order", called("sort"), {i(1), t("1"), f(1.0)}, {"i:1", "t:1", "f:1.0"}},
      {"an unknown locale sorts on", called("sort", {t("xx")}), text_values({"b", "10", "a"}), {"t:10", "t:a", "t:b"},
       no_collation},
      {"an unknown locale a tergo", called("sort", {t("xx"), t("atergo")}), text_values({"ab", "ba", "a"}),
       {"t:a", "t:ba", "t:ab"}, no_collation},
      {"nothing to sort still asks", called("sort", {t("xx")}), {}, {}, no_collation},
  });
}

TEST(SortAggregate, ACollatorDecidesPlainTextsOnly) {
  TreeSource source;
  // The comparison needs a literal parser because it must decide whether a text reads as a number
  // before a collator may be consulted.
  const literal_parser units(source);
  const CaseBlind blind;
  struct Pair {
    Value a;
    Value b;
    std::strong_ordering with;
    std::strong_ordering without;
  };
  // The first two pairs change their answer with the collator: "B" is below "a" by bytes but above
  // it once lowered, and "A" ties with "a". The pair "10" and "9" must not change: the collator
  // would put "10" first by its leading character, yet both runs answer greater, because the two
  // are compared as numbers.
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
    // The sort's own order over the keys agrees with the comparison.
    EXPECT_EQ(sort_key_order(&blind, value_sort_key(p.a, units), value_sort_key(p.b, units)) <=> 0, p.with);
  }
}

Value one_column_frame() {
  TableData table;
  // The header is what makes this table a frame, and its name becomes the key of each row's object
  // in the JSON case.
  table.header = std::vector<std::string>{"a"};
  table.rows = {{i(1)}, {i(2)}};
  return table_value(std::move(table));
}

TEST(SequenceAggregates, SelectReorderAndRender) {
  const std::vector<Value> abc = text_values({"a", "b", "c"});
  const std::vector<Value> mixed = {i(1), t("x"), Value()};
  // A count of 0 or less selects nothing for first, unlike frequencies, where a negative count
  // takes from the end. An operand of the wrong type is reported and then treated as absent, so
  // first falls back to one value and join to no separator. Null joins as an empty text, which
  // leaves two separators side by side in "a--b". With no input, jsonl still answers one empty
  // text, not an empty sequence. A lone frame becomes the JSON array itself and is not wrapped in
  // a second one.
  expect_context_cases({
      {"unique keeps the first of each key, Null too", called("unique"), {i(1), t("1"), Value(), i(2), Value(), f(1.0)},
       {"i:1", "null", "i:2"}},
      {"reverse", called("reverse"), abc, {"t:c", "t:b", "t:a"}},
      {"first", called("first"), abc, {"t:a"}},
      {"first 0", called("first", {i(0)}), abc, {}},
      {"first -2", called("first", {i(-2)}), abc, {}},
      {"first past the count", called("first", {i(10)}), abc, {"t:a", "t:b", "t:c"}},
      {"first of a text counts as absent", called("first", {t("x")}), abc, {"t:a"},
       "first: argument 1 must be an integer, not text"},
      {"last 2", called("last", {i(2)}), abc, {"t:b", "t:c"}},
      {"last", called("last"), abc, {"t:c"}},
      {"join with a separator", called("join", {t("-")}), {t("a"), Value(), t("b")}, {"t:a--b"}},
      {"join without one", called("join"), {t("a"), t("b")}, {"t:ab"}},
      {"join of a number separator", called("join", {i(1)}), {t("a"), t("b")}, {"t:ab"},
       "join: argument 1 must be text, not a number"},
      {"json", called("json"), mixed, {"t:[1, \"x\", null]"}},
      {"json of nothing", called("json"), {}, {"t:[]"}},
      {"jsonl", called("jsonl"), mixed, {"t:1\n\"x\"\nnull"}},
      {"jsonl of nothing", called("jsonl"), {}, {"t:"}},
      {"json of a frame writes its rows", called("json"),
       {one_column_frame()}, {"t:[{\"a\": 1}, {\"a\": 2}]"}},
  });
}

TEST(SequenceAggregates, TulmWritesEachValueAsAResult) {
  TreeSource source;
  RunFrameScope frame;
  const std::vector<Value> got =
      call_context_builtin(call_of("tulm"), {record({{"name", t("ann")}}), i(7)}, source);
  // Both inputs land in one text, so the size is asserted before the first element is read.
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(got[0].is(ValueTag::Text));
  const std::string& text = got[0].as_text();
  // Two elements of the results array: the record's field, then the typed value.
  EXPECT_NE(text.find("[/@results]\nname=ann\n[/@results]\n!int\nvalue=7\n[]\n"), std::string::npos) << text;
  // Taking the error here also shows that the successful call left none behind, so the later check
  // speaks for the refused call alone.
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // A value the notation refuses is answered by the refusal's text, unrecorded.
  Value deep = i(1);
  // Each pass wraps the previous value in a one-field record, so the value ends 300 records deep
  // around the integer 1.
  for (int level = 0; level < 300; ++level) deep = record({{"a", deep}});
  const std::vector<Value> refused = call_context_builtin(call_of("tulm"), {i(1), deep}, source);
  // The integer before the deep value could have been written, but the refusal replaces the whole
  // answer; no partial text is returned.
  EXPECT_EQ(typed_texts(refused), Texts{"t:emitting tulm: values nest too deeply"});
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(LexicalStatistics, MeasuresOfAStream) {
  const std::string jaccard_usage = "jaccard takes the other set as a list \u2014 jaccard(@(\"a\"; \"b\"))";
  const std::string mtld_usage = "mtld takes a type-token ratio between 0 and 1 \u2014 mtld(0.72)";
  Call jaccard_range = call_of("jaccard");
  // A range operand is added by hand because call_of is given literal values. It checks that
  // jaccard refuses an operand it cannot read as a set member.
  jaccard_range.args.push_back(CommandArg{SpanArg{1, 2}});
  const SharedCall jaccard_of_range = std::make_shared<const Call>(std::move(jaccard_range));
  std::vector<Value> distinct;
  // Forty different words keep the type-token ratio at 1 from start to end, so no factor ever
  // completes and mtld has nothing to divide by.
  for (int n = 0; n < 40; ++n) distinct.push_back(t("w" + std::to_string(n)));
  // Entropy prefers counts: the texts "1", "2", "1" are shares of 1/4, 1/2 and 1/4, giving 1.5
  // bits, where counting them as tokens would give about 0.918. A single token must answer 0.0 and
  // not the negative zero that negating the sum could leave. Yule's K for counts 2 and 2 is 10000
  // * (8 - 4) / 16 = 2500. Jaccard of {a, b, c} and {b, c, d} is 2 shared of 4 in all. The loose
  // Null operand is not a member; counting it would give 1/3. The mtld limits 0 and 1 are
  // themselves refused.
  expect_context_cases({
      {"entropy of counts", called("entropy"), {i(1), i(1)}, {"f:1.0"}},
      {"entropy of four counts", called("entropy"), {i(1), i(1), i(1), i(1)}, {"f:2.0"}},
      {"entropy of tokens", called("entropy"), text_values({"a", "b", "a", "b"}), {"f:1.0"}},
      {"entropy of one token is +0", called("entropy"), text_values({"a", "a", "a"}), {"f:0.0"}},
      {"entropy of numeric texts reads counts", called("entropy"), text_values({"1", "2", "1"}), {"f:1.5"}},
      {"entropy of zero counts", called("entropy"), {i(0), i(0)}, {"null"}},
      {"entropy of nothing", called("entropy"), {}, {"null"}},
      {"entropy of nulls", called("entropy"), {Value(), Value()}, {"null"}},
      {"ttr", called("ttr"), {t("a"), t("b"), t("a"), Value()}, {"f:0.6666666666666666"}},
      {"ttr of keys alike", called("ttr"), {i(5), f(5.0), t("5")}, {"f:0.3333333333333333"}},
      {"ttr of nulls", called("ttr"), {Value()}, {"null"}},
      {"hapax", called("hapax"), {t("a"), t("b"), t("a"), t("c"), Value()}, {"t:b", "t:c"}},
      {"jaccard", called("jaccard", {list({t("b"), t("c"), t("d")})}), text_values({"a", "b", "c"}), {"f:0.5"}},
      {"jaccard of loose literals", called("jaccard", {t("a"), Value()}), text_values({"a", "b"}), {"f:0.5"}},
      {"jaccard of nothing", called("jaccard"), {}, {"null"}},
      {"jaccard of a range", jaccard_of_range, text_values({"a"}), {"null"}, jaccard_usage},
      {"yule_k of equal counts", called("yule_k"), {i(1), i(1), i(1), i(1)}, {"f:0.0"}},
      {"yule_k", called("yule_k"), {i(2), i(2)}, {"f:2500.0"}},
      {"yule_k of nothing countable", called("yule_k"), {t("a"), i(-1)}, {"null"}},
      {"mtld at 1.0", called("mtld", {f(1.0)}), text_values({"a", "a"}), {"null"}, mtld_usage},
      {"mtld at 0", called("mtld", {f(0.0)}), text_values({"a", "a"}), {"null"}, mtld_usage},
      {"mtld at the integer 1", called("mtld", {i(1)}), text_values({"a", "a"}), {"null"}, mtld_usage},
      {"mtld at a text", called("mtld", {t("x")}), text_values({"a", "a"}), {"null"}, mtld_usage},
      {"mtld of distinct tokens", called("mtld"), distinct, {"null"}},
      // A factor completes at every second token (ratio 0.5): 4 tokens, 2 factors each way.
      {"mtld of one repeated word", called("mtld"), text_values({"a", "a", "a", "a"}), {"f:2.0"}},
      {"mtld counts nulls by their empty text", called("mtld"), {Value(), Value(), Value(), Value()}, {"f:2.0"}},
      {"mtld of nothing", called("mtld"), {}, {"null"}},
  });
}

TEST(LexicalStatistics, TheCountReadersAndTheirMeasures) {
  TreeSource source;
  const literal_parser units(source);
  // Numbers and numeric texts above zero are kept, in their input order. NaN has to be dropped
  // with the rest, since one NaN would turn every later sum into NaN.
  EXPECT_EQ(positive_counts({{i(3), t("2.5"), i(0), i(-1), t("x"), Value(), f(std::numeric_limits<double>::quiet_NaN())}}),
            (std::vector<double>{3, 2.5}));
  // The integer 1 and the text "1" share a key and count as 2, Null is left out, and the order is
  // b, a, 1. Floating-point sums depend on the order of their terms, so an unordered walk could
  // change the last digits of a measure.
  EXPECT_EQ(count_distribution({{t("b"), t("a"), Value(), t("b"), i(1), t("1")}}, units),
            (std::vector<double>{2, 1, 2}))
      << "first-occurrence order, so the sums are the same in every run";
  // With no counts there is no total to divide by, so the measures answer null and not zero.
  EXPECT_TRUE(entropy_of_counts({}).is_null());
  EXPECT_TRUE(yule_k_of_counts({}).is_null());
  EXPECT_EQ(typed_texts({mtld_value({}, 0.72)}), Texts{"null"});
}

TEST(Grams, WindowsSkipGramsCombinationsAndFrequencies) {
  const std::vector<Value> abc = text_values({"a", "b", "c"});
  const std::vector<Value> abcd = text_values({"a", "b", "c", "d"});
  const std::vector<Value> counted = text_values({"b", "a", "b", "c", "a", "b"});
  // Expected frequency records in their default order, highest count first: b three times, a
  // twice, c once. Selections by count or range are cut from this ranked list, not from the input.
  const std::string b3 = R"(%(value = "b"; n = 3))";
  const std::string a2 = R"(%(value = "a"; n = 2))";
  const std::string c1 = R"(%(value = "c"; n = 1))";
  // The second skipgrams operand is the number of values a gram may pass over: with 1, "a" pairs
  // with "b" and "c" but not with "d", which needs two skips. The largest integer as a budget must
  // act as no limit, without overflowing an index. For ngrams a size below 1 becomes 1, while
  // combinations of 0 yield nothing. For frequencies a negative count takes from the end, a range
  // counts from 1 with both ends included, and the least integer keeps everything although its
  // negation does not fit in 64 bits.
  expect_context_cases({
      {"bigrams", called("bigrams"), abc, {R"(@("a"; "b"))", R"(@("b"; "c"))"}},
      {"bigrams read no argument", called("bigrams", {i(3)}), abc, {R"(@("a"; "b"))", R"(@("b"; "c"))"}},
      {"trigrams", called("trigrams"), abc, {R"(@("a"; "b"; "c"))"}},
      {"ngrams of 5 over 3", called("ngrams", {i(5)}), abc, {}},
      {"ngrams of 0 is of 1", called("ngrams", {i(0)}), abc, {R"(@("a"))", R"(@("b"))", R"(@("c"))"}},
      {"ngrams of -3 is of 1", called("ngrams", {i(-3)}), text_values({"a"}), {R"(@("a"))"}},
      {"ngrams take nulls", called("ngrams"), {t("a"), Value()}, {R"(@("a"; null))"}},
      {"skipgrams 2; 1", called("skipgrams", {i(2), i(1)}), abcd,
       {R"(@("a"; "b"))", R"(@("a"; "c"))", R"(@("b"; "c"))", R"(@("b"; "d"))", R"(@("c"; "d"))"}},
      {"skipgrams 3; 1", called("skipgrams", {i(3), i(1)}), abcd,
       {R"(@("a"; "b"; "c"))", R"(@("a"; "b"; "d"))", R"(@("a"; "c"; "d"))", R"(@("b"; "c"; "d"))"}},
      {"skipgrams are bigrams by default", called("skipgrams"), abc, {R"(@("a"; "b"))", R"(@("b"; "c"))"}},
      {"skipgrams longer than the values", called("skipgrams", {i(4), i(9)}), abc, {}},
      {"skipgrams with a huge budget", called("skipgrams", {i(2), i(std::numeric_limits<std::int64_t>::max())}), abc,
       {R"(@("a"; "b"))", R"(@("a"; "c"))", R"(@("b"; "c"))"}},
      {"pairs sorted and distinct", called("pairs"), text_values({"c", "a", "b", "a"}),
       {R"(@("a"; "b"))", R"(@("a"; "c"))", R"(@("b"; "c"))"}},
      {"pairs never combine null", called("pairs"), {t("a"), Value(), t("b")}, {R"(@("a"; "b"))"}},
      {"combinations of 0", called("combinations", {i(0)}), abc, {}},
      {"combinations of 3 over 4", called("combinations", {i(3)}), abcd,
       {R"(@("a"; "b"; "c"))", R"(@("a"; "b"; "d"))", R"(@("a"; "c"; "d"))", R"(@("b"; "c"; "d"))"}},
      {"triples of two", called("triples"), text_values({"a", "b", "a"}), {}},
      {"frequencies", called("frequencies"), counted, {b3, a2, c1}},
      {"frequencies 2", called("frequencies", {i(2)}), counted, {b3, a2}},
      {"frequencies -1", called("frequencies", {i(-1)}), counted, {c1}},
      {"frequencies 2..3", with_span("frequencies", 2, 3), counted, {a2, c1}},
      {"frequencies -2..-1", with_span("frequencies", -2, -1), counted, {a2, c1}},
      {"frequencies 0", called("frequencies", {i(0)}), counted, {}},
      {"frequencies of the least integer", called("frequencies", {i(std::numeric_limits<std::int64_t>::min())}),
       counted, {b3, a2, c1}},
      {"frequencies of a text keep all", called("frequencies", {t("x")}), counted, {b3, a2, c1}},
      {"frequencies of one key", called("frequencies"), {i(1), t("1"), f(1.0)}, {"%(value = 1; n = 3)"}},
      {"frequencies break ties by value", called("frequencies"), text_values({"b", "a", "b", "a"}),
       {R"(%(value = "a"; n = 2))", R"(%(value = "b"; n = 2))"}},
  });
}

TEST(Grams, AResultPastTheBoundIsRefusedBeforeItIsBuilt) {
  std::vector<Value> many;
  // Three out of 2000 make 1331334000 combinations, so the test would exhaust time or memory if
  // the bound were checked only after building. The skipgrams row has a budget large enough to
  // allow all of the same triples.
  for (int n = 0; n < 2000; ++n) many.push_back(i(n));
  // 4097 windows of 4096 values are 16781312 values, just past 16777216.
  const std::vector<Value> long_run(8192, t("w"));
  // The bound counts the values inside the grams, not the grams themselves; 4097 windows alone
  // would be far below it.
  expect_context_cases({
      {"combinations of 3 over 2000", called("combinations", {i(3)}), many, {"null"},
       "combinations: the result would exceed 16777216 values"},
      {"ngrams of 4096 over 8192", called("ngrams", {i(4096)}), long_run, {"null"},
       "ngrams: the result would exceed 16777216 values"},
      {"skipgrams of 3 over 2000 with a budget of 2000", called("skipgrams", {i(3), i(2000)}), many, {"null"},
       "skipgrams: the result would exceed 16777216 values"},
  });
  // One window of every value is within the bound.
  TreeSource source;
  RunFrameScope frame;
  // The same input as the refused ngrams row, at full width: one window holds 8192 values, so
  // neither a long input nor a large gram size is refused by itself.
  const std::vector<Value> whole = call_context_builtin(call_of("ngrams", {i(8192)}), long_run, source);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].as_list().size(), 8192u);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(Grams, SkipGramsFromOneStartWalkDepthFirst) {
  const std::vector<Value> abcd = text_values({"a", "b", "c", "d"});
  std::vector<Value> out;
  // The caller owns this buffer, and the walk extends and shortens it while it recurses. It must
  // come back empty, because the second call below reuses it and would otherwise start with
  // leftover members.
  List gram;
  // Starts at index 1, so every gram begins with "b". The budget of 5 reaches past the end of the
  // input, which leaves "c" and then "d" as the second member.
  skip_grams_from(abcd, 1, 2, 5, gram, out);
  EXPECT_EQ(typed_texts(out), (Texts{R"(@("b"; "c"))", R"(@("b"; "d"))"}));
  EXPECT_TRUE(gram.empty()) << "the gram is handed back as it came";
  out.clear();
  // Only "d" is left from index 3, and a gram of two cannot be filled.
  skip_grams_from(abcd, 3, 2, 5, gram, out);
  EXPECT_TRUE(out.empty()) << "no gram starts where too few values are left";
}

}  // namespace
}  // namespace nilvo
