// The text built-ins on one capsa each: results and the messages they record.

#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"

#include <gtest/gtest.h>
#include <libstemmer.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::value_makers::i;
using testing::RunFrameScope;
using testing::shown;
using testing::Strings;
using testing::value_makers::t;
using testing::take_frame_error;

// Three bytes and two code points that count as one character, so the measures come apart on it.
// With an "a" after it, bc answers 4 and cc answers 3. rpad to width 3 adds two fill characters,
// not one, because widths go by the visible character.
const std::string combining_e = "e\xCC\x81";  // e and U+0301

// Wraps each value as a literal operand, keeping the order. The list is taken by value, so the
// moves empty this copy and leave the case tables' own arguments intact.
Call make_call(std::string name, std::vector<Value> args) {
  Call call{std::move(name), {}};
  for (Value& arg : args) call.args.push_back(CommandArg{LiteralArg{std::move(arg)}});
  return call;
}

// Keeps three outcomes apart that are easy to confuse: no values at all when the name is not a
// text built-in, an empty list when the built-in answers nothing (lines on a null topic), and a
// list holding "null" when it answers Null, as a refusal does.
struct Answer {
  std::optional<Strings> values;  // none: not a text built-in
  std::optional<std::string> message;
};

// Calls text_builtin directly and collects both the results and the message left in the current
// frame. Each test here opens a RunFrameScope before its first call, and that frame's output limit
// is the one the call is charged against.
Answer run(const std::string& name, std::vector<Value> args, const Value& topic) {
  testing::TreeSource source;
  const Call call = make_call(name, std::move(args));
  // A null topic gets an empty text, but the topic itself is passed along too, so a built-in can
  // still tell null from "". That is why upper answers an empty text on null while nfc answers
  // null.
  const std::string topic_text = topic.is_null() ? std::string() : display_text(topic);
  BuiltinResult result = text_builtin(BuiltinCall{call, topic, topic_text, source});
  Answer answer;
  if (result) answer.values = shown(*result);
  // The message is taken out on every call, so it cannot leak into the next one made in the same
  // frame. The run cap test depends on this: a refused upper is followed directly by one that must
  // report nothing.
  answer.message = take_frame_error();
  return answer;
}

// The refusal for a single text that is too big on its own, whatever the run has left; 67108864
// bytes is 64 MiB. The call is named with its count as read, so indent with 1e300 shows as
// indent(9223372036854775807).
std::string too_large(const std::string& call) { return call + ": the result would exceed 67108864 bytes"; }

TEST(TextBuiltins, CasesAsTable) {
  struct Case {
    std::string name;
    std::vector<Value> args;
    Value topic;
    Strings expected;
    // Rows that leave this out still check something: the loop compares it, so such a row fails if
    // any message is recorded.
    std::optional<std::string> message = std::nullopt;
  };
  const std::string tokens_help =
      "tokens takes nothing, or a class to keep: tokens(word), tokens(number), tokens(punct)";
  // Lists the same codes in the same order as the stemmer test at the end, so a change to the
  // shipped languages touches both. The text appears for an unknown language and for a missing one
  // alike.
  const std::string stem_help =
      "stem takes a language the stemmer ships — stem(en), stem(ru); one of ar, da, nl, en, fi, fr, de, el, hu, "
      "it, no, pt, ro, ru, es, sv, ta, tr";
  // Expected values carry a tag: t: for text, i: for an integer. Some rows pin down choices that
  // are easy to upset. pad to 5 on "ab" has three blanks to place and puts the odd one on the
  // right. ngrams with the text "2" reports the argument and then goes on with the default of 2.
  // In a replacement, $10 is group 1 followed by a 0, and ${none} vanishes. With x* on "xab", the
  // match of x is followed by an empty match before the a, hence the two leading dashes.
  const std::vector<Case> cases = {
      // case
      {"upper", {}, t("straße"), {"t:STRASSE"}},
      {"upper", {}, Value::null(), {"t:"}},
      {"upper", {}, i(12), {"t:12"}},
      {"lower", {}, t("ΟΔΟΣ ΣΑ"), {"t:οδος σα"}},
      {"title", {}, t("l'école"), {"t:L'École"}},
      {"title", {}, t("o'neil 3rd"), {"t:O'Neil 3Rd"}},
      {"title", {}, t("hello WORLD"), {"t:Hello World"}},
      {"title", {}, t("ßa"), {"t:SSa"}},
      {"title", {}, t("ΟΔΟΣ ΟΣ"), {"t:Οδος Ος"}},
      // whitespace and classes
      {"trim", {}, t("\u3000 a b\t\u2028"), {"t:a b"}},
      {"ltrim", {}, t("\u3000 a b\t"), {"t:a b\t"}},
      {"rtrim", {}, t("\u3000 a b\t"), {"t:\u3000 a b"}},
      {"digit", {}, t("x²y3"), {"t:²3"}},
      {"alnum", {}, t("a-b_c"), {"t:abc"}},
      {"alnum", {t("-")}, t("a-b_c"), {"t:a-bc"}},
      {"alpha", {t("'-")}, t("it's x-ray 7"), {"t:it'sx-ray"}},
      // counts
      {"cc", {}, t(combining_e + "a"), {"i:3"}},
      {"bc", {}, t(combining_e + "a"), {"i:4"}},
      {"gc", {}, t(combining_e + "a\r\n\U0001F1EB\U0001F1F7"), {"i:4"}},
      {"gc", {}, t("a\r\nb\r\r\n"), {"i:5"}},
      {"wc", {}, t(" a \u00a0b\tc "), {"i:3"}},
      {"lc", {}, t("a\r\nb\r\n"), {"i:2"}},
      {"lc", {}, t("a\n\nb"), {"i:3"}},
      {"lc", {}, t("a"), {"i:1"}},
      {"cc", {}, Value::null(), {"i:0"}},
      {"gc", {}, Value::null(), {"i:0"}},
      // segmentation
      {"lines", {}, t("a\r\nb\r\n"), {"t:a", "t:b"}},
      {"lines", {}, t("a\rb\n\nc"), {"t:a\rb", "t:", "t:c"}},
      {"lines", {}, Value::null(), {}},
      {"words", {}, t(" \ta  b\t"), {"t:a", "t:b"}},
      {"split", {}, t("a,,b,"), {"t:a", "t:", "t:b", "t:"}},
      {"split", {t("")}, t("ab"), {"t:", "t:a", "t:b", "t:"}},
      {"split", {t("")}, t("é"), {"t:", "t:é", "t:"}},
      {"split", {}, t("a b"), {"t:a b"}},
      {"split", {t(" ")}, t("a b"), {"t:a", "t:b"}},
      {"split", {t("aa")}, t("aaa"), {"t:", "t:a"}},
      {"split", {}, Value::null(), {"t:"}},
      {"tokens", {}, t("It's 3.5 km!"), {"t:It's", "t:3.5", "t:km", "t:!"}},
      {"tokens", {t("number")}, t("3 cats and 4.5 dogs"), {"t:3", "t:4.5"}},
      {"tokens", {t("punct")}, t("a \U0001F642 b."), {"t:\U0001F642", "t:."}},
      {"tokens", {t("verb")}, t("a b"), {"null"}, tokens_help},
      {"tokens", {}, Value::null(), {"null"}},
      {"ngrams", {i(3)}, t("a b c d"), {"t:a b c", "t:b c d"}},
      {"ngrams", {}, t("a  b\tc"), {"t:a b", "t:b c"}},
      {"ngrams", {i(0)}, t("a b"), {"t:a", "t:b"}},
      {"ngrams", {i(3)}, t("a b"), {}},
      {"ngrams", {t("2")}, t("a b c"), {"t:a b", "t:b c"}, "ngrams: argument 1 must be an integer, not text"},
      // layout
      {"pad", {i(5)}, t("ab"), {"t: ab  "}},
      {"pad", {i(6)}, t("ab"), {"t:  ab  "}},
      {"lpad", {i(5), t("ab")}, t("x"), {"t:ababx"}},
      {"rpad", {i(3), t(".")}, t(combining_e), {"t:" + combining_e + ".."}},
      {"rpad", {i(4), t("é-")}, t("a"), {"t:aé-é"}},
      {"rpad", {i(3)}, t("abcd"), {"t:abcd"}},
      {"lpad", {i(3), t("")}, t("a"), {"t:a"}},
      {"lpad", {i(-3)}, t("a"), {"t:a"}},
      {"lpad", {t("x")}, t("ab"), {"t:ab"}, "lpad: argument 1 must be an integer, not text"},
      {"lpad", {i(67108865)}, t("a"), {"null"}, too_large("lpad(67108865)")},
      {"pad", {i(9223372036854775807)}, t("a"), {"null"}, too_large("pad(9223372036854775807)")},
      {"rpad", {i(67108865), t("ab")}, t("a"), {"null"}, too_large("rpad(67108865)")},
      {"repeat", {i(3)}, t("ab"), {"t:ababab"}},
      {"repeat", {i(0)}, t("ab"), {"t:"}},
      {"repeat", {i(-2)}, t("ab"), {"t:"}},
      {"repeat", {i(67108865)}, t("a"), {"null"}, too_large("repeat(67108865)")},
      {"repeat", {i(9223372036854775807)}, t("ab"), {"null"}, too_large("repeat(9223372036854775807)")},
      {"repeat", {i(9223372036854775807)}, Value::null(), {"t:"}},
      {"indent", {i(2)}, t("x\ny"), {"t:    x\ny"}},
      {"indent", {Value::real(1.9), t("-")}, t("x"), {"t:-x"}},
      {"indent", {t("3"), t(".")}, t("x"), {"t:...x"}},
      {"indent", {t("three")}, t("x"), {"t:x"}},
      {"indent", {i(-1)}, t("x"), {"t:x"}},
      {"indent", {Value::real(1e300)}, t("x"), {"null"}, too_large("indent(9223372036854775807)")},
      {"indent", {i(9223372036854775807), t("")}, t("x"), {"t:x"}},
      // normal forms and stems
      {"nfc", {}, t(combining_e), {"t:\u00e9"}},
      {"nfd", {}, t("\u00e9"), {"t:" + combining_e}},
      {"nfc", {}, Value::null(), {"null"}},
      {"nfd", {}, Value::null(), {"null"}},
      {"stem", {t("en")}, t("running dogs, 3 cats"), {"t:run dog, 3 cat"}},
      {"stem", {t("xx")}, t("dogs"), {"null"}, stem_help},
      {"stem", {}, t("dogs"), {"null"}, stem_help},
      {"stem", {t("en")}, Value::null(), {"null"}},
      // substitution
      {"s", {t("a"), t("b"), t("")}, t("banana"), {"t:bbnana"}},
      {"s", {t("a"), t("b"), t("g")}, t("banana"), {"t:bbnbnb"}},
      {"s", {t("A"), t("b"), t("gi")}, t("banana"), {"t:bbnbnb"}},
      {"s", {t("A"), t("b"), t("g")}, t("banana"), {"t:banana"}},
      {"s", {t("(an)"), t("<$1>"), t("g")}, t("banana"), {"t:b<an><an>a"}},
      {"s", {t("(?P<v>an)"), t("[${v}|${1}|$0]"), t("")}, t("banana"), {"t:b[an|an|an]ana"}},
      {"s", {t("(n)"), t("$10$$$x${none}$"), t("")}, t("banana"), {"t:ban0$$x$ana"}},
      {"s", {t("[")}, t("banana"), {"t:banana"}},
      {"s", {t("[")}, i(5), {"i:5"}},
      {"s", {t("x*"), t("-"), t("g")}, t("ab"), {"t:-a-b-"}},
      {"s", {t("x*"), t("-"), t("g")}, t("éa"), {"t:-é-a-"}},
      {"s", {t("x*"), t("-"), t("g")}, t("xab"), {"t:--a-b-"}},
      {"s", {t("^"), t(">"), t("g")}, t("ab"), {"t:>ab"}},
  };
  for (const Case& c : cases) {
    // A fresh frame per row, so neither a message nor the output counted for one row can affect
    // the next.
    RunFrameScope frame;
    const std::string label = c.name + " on " + shown(c.topic);
    const Answer answer = run(c.name, c.args, c.topic);
    // Has to stop the test rather than just note the failure, since the next line dereferences the
    // values.
    ASSERT_TRUE(answer.values) << label;
    EXPECT_EQ(*answer.values, c.expected) << label;
    EXPECT_EQ(answer.message, c.message) << label;
  }
}

// Names match whole and exactly: another case, a trailing space, or a known name with a letter
// added or changed is not recognised.
TEST(TextBuiltins, OtherNamesAreNotTheirs) {
  RunFrameScope frame;
  for (const char* name : {"nosuch", "Upper", "UPPER", "upper ", "", "count", "round", "c", "sx", "tokenz"})
    EXPECT_FALSE(run(name, {}, t("x")).values) << name;
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// Under n × words the grams outgrow the input many times over: refused before
// any is built.
TEST(TextBuiltins, NgramsRefusePastTheLimit) {
  RunFrameScope frame;
  std::string text;
  for (int k = 0; k < 200000; ++k) text += "ab ";
  // 200000 words give 199001 grams of 1000 words, each 2999 bytes with its blanks. That is about
  // 597 million bytes from an input of 600000, far past the limit.
  const Answer refused = run("ngrams", {i(1000)}, t(text));
  EXPECT_EQ(refused.values, Strings{"null"});
  EXPECT_EQ(refused.message, too_large("ngrams(1000)"));
  const Answer fine = run("ngrams", {i(10)}, t(text));
  ASSERT_TRUE(fine.values);
  // There are words - n + 1 grams, here 199991. At 29 bytes each they come to about 5.8 million
  // bytes, well inside the limit. The blank that ends the text adds no word.
  EXPECT_EQ(fine.values->size(), 200000u - 9);
  EXPECT_EQ(fine.message, std::nullopt);
}

RunSettings capped_at(std::uint64_t limit) {
  RunSettings settings;
  settings.output_limit = limit;
  return settings;
}

// The refusal for the run's total, as opposed to too_large, which speaks for one text. The limit
// is a parameter because each test sets its own.
std::string past_run_output(const std::string& call, std::uint64_t limit) {
  return call + ": the run's output would exceed " + std::to_string(limit) + " bytes";
}

// Each modest text passes its own limit; together they pass the run's.
TEST(TextBuiltins, ManyModestRepeatsAreRefusedAtTheRunsCap) {
  RunFrameScope frame(capped_at(10000));
  std::string hundred;
  for (int n = 0; n < 100; ++n) hundred += "ab";
  for (int k = 0; k < 50; ++k) {
    const Answer fine = run("repeat", {i(100)}, t("ab"));  // 200 bytes each: 50 fill the cap exactly
    ASSERT_EQ(fine.values, Strings{"t:" + hundred}) << k;
    ASSERT_EQ(fine.message, std::nullopt) << k;
  }
  // The 10000 bytes are spent, so 200 more are refused although the same call succeeded fifty
  // times before.
  const Answer refused = run("repeat", {i(100)}, t("ab"));
  EXPECT_EQ(refused.values, Strings{"null"});
  EXPECT_EQ(refused.message, past_run_output("repeat(100)", 10000));
  // The cap is the run's: any text built-in is refused now, by its own name.
  EXPECT_EQ(run("upper", {}, t("x")).message, past_run_output("upper", 10000));
  EXPECT_EQ(run("upper", {}, t("")).message, std::nullopt);  // nothing produced, nothing past it
  // The text's own limit still speaks first.
  EXPECT_EQ(run("repeat", {i(70000000)}, t("a")).message, too_large("repeat(70000000)"));
}

// One text each, under a cap one byte short of it and under one that fits it exactly.
TEST(TextBuiltins, EveryTextBuiltinCountsWhatItAnswers) {
  struct Case {
    std::string name;
    std::vector<Value> args;
    Value topic;
    // The count appears only where it made the text grow: pad(7), but plain rpad when the topic is
    // already wide enough.
    std::string called;  // as the refusal names the call
    // Counts the UTF-8 bytes of all the results together, with nothing added for the gaps between
    // them. ngrams on "a b c" answers "a b" and "b c", so 6; the substitution row yields
    // XYaXYbXYcXY, so 11.
    std::uint64_t bytes;  // what the answer holds
  };
  const std::vector<Case> cases = {
      {"repeat", {i(4)}, t("abc"), "repeat(4)", 12},
      {"indent", {i(2), t("--")}, t("x"), "indent(2)", 5},
      {"pad", {i(7), t("*")}, t("ab"), "pad(7)", 7},
      {"lpad", {i(4)}, t("ab"), "lpad(4)", 4},
      {"rpad", {i(1)}, t("ab"), "rpad", 2},  // already wide enough: the topic comes back, counted
      {"ngrams", {i(2)}, t("a b c"), "ngrams(2)", 6},
      {"upper", {}, t("straße"), "upper", 7},
      {"title", {}, t("ab cd"), "title", 5},
      {"trim", {}, t("  ab  "), "trim", 2},
      {"alpha", {}, t("a1b2"), "alpha", 2},
      {"nfd", {}, t("é"), "nfd", 3},
      {"stem", {t("en")}, t("running"), "stem", 3},
      {"lines", {}, t("ab\ncd\n"), "lines", 4},
      {"words", {}, t(" ab  cd "), "words", 4},
      {"split", {t(";")}, t("a;bc"), "split", 3},
      {"tokens", {}, t("ab, cd"), "tokens", 5},
      {"s", {t(""), t("XY"), t("g")}, t("abc"), "s", 11},
  };
  for (const Case& c : cases) {
    {
      // The inner block ends this frame before the tighter one opens, so each call is measured
      // against its own cap from zero.
      RunFrameScope frame(capped_at(c.bytes));
      const Answer fine = run(c.name, c.args, c.topic);
      EXPECT_EQ(fine.message, std::nullopt) << c.name;
      // No message alone would not show that the text was charged. Zero room left shows that it
      // was counted in full and only once.
      EXPECT_EQ(run_output_room(), 0u) << c.name;
    }
    RunFrameScope frame(capped_at(c.bytes - 1));
    const Answer refused = run(c.name, c.args, c.topic);
    EXPECT_EQ(refused.values, Strings{"null"}) << c.name;
    EXPECT_EQ(refused.message, past_run_output(c.called, c.bytes - 1)) << c.name;
    EXPECT_EQ(run_output_room(), c.bytes - 1) << c.name << ": a refused text claims nothing";
  }
}

// A global substitution of the empty pattern writes the replacement between
// every two characters: it stops at the run's cap, however long the topic.
TEST(TextBuiltins, ASubstitutionStopsAtTheRunsCap) {
  RunFrameScope frame(capped_at(1000));
  // $0 stands for the whole match, which is empty here, so the 100000 bytes of the topic itself
  // are what run past the cap of 1000.
  const Answer refused = run("s", {t(""), t("$0$0$0$0$0$0$0$0"), t("g")}, t(std::string(100000, 'a')));
  EXPECT_EQ(refused.values, Strings{"null"});
  EXPECT_EQ(refused.message, past_run_output("s", 1000));
  // A pattern that does not compile still leaves the topic, unreported.
  const Answer kept = run("s", {t("("), t("x")}, t("ab"));
  // The refused substitution claimed nothing, so these two bytes still fit.
  EXPECT_EQ(kept.values, Strings{"t:ab"});
  EXPECT_EQ(kept.message, std::nullopt);
}

TEST(TextBuiltins, ANestedRunCountsAgainstTheEnclosingRun) {
  RunFrameScope frame(capped_at(1000));
  EXPECT_EQ(run("repeat", {i(600)}, t("a")).message, std::nullopt);
  {
    // The nested frame starts with the 600 bytes already spent outside. Another 600 would make
    // 1200 and is refused, while 400 lands exactly on 1000.
    NestedRunFrame nested;
    EXPECT_EQ(run("repeat", {i(600)}, t("a")).message, past_run_output("repeat(600)", 1000));
    EXPECT_EQ(run("repeat", {i(400)}, t("a")).message, std::nullopt);
  }
  // What the nested run produced stays counted after its frame closes, so even one more byte is
  // refused out here.
  EXPECT_EQ(run("lower", {}, t("A")).message, past_run_output("lower", 1000));
}

TEST(TextBuiltins, EveryLanguageNamesAStemmerTheLibraryShips) {
  for (const char* code : {"ar", "da", "nl", "en", "fi", "fr", "de", "el", "hu", "it", "no", "pt", "ro", "ru", "es",
                           "sv", "ta", "tr"}) {
    const char* algorithm = stemmer_algorithm(code);
    // Stops at a missing name, because the lines below hand it to the library and print it.
    ASSERT_NE(algorithm, nullptr) << code;
    // A null encoding means UTF-8 to libstemmer, and an algorithm it does not know comes back as a
    // null stemmer.
    sb_stemmer* stemmer = sb_stemmer_new(algorithm, nullptr);
    EXPECT_NE(stemmer, nullptr) << code << " → " << algorithm;
    sb_stemmer_delete(stemmer);
  }
  EXPECT_STREQ(stemmer_algorithm("no"), "norwegian");
  // Only the short lower-case codes are keys; the algorithm's own name and an upper-case code find
  // nothing.
  EXPECT_EQ(stemmer_algorithm("english"), nullptr);
  EXPECT_EQ(stemmer_algorithm("EN"), nullptr);
  RunFrameScope frame;
  // Goes through the built-in itself: the stems drop the umlaut and the endings but keep the
  // capitals, and the blanks between words stay in place.
  EXPECT_EQ(run("stem", {t("de")}, t("Häuser und Katzen")).values, Strings{"t:Haus und Katz"});
}

}  // namespace
}  // namespace nilvo
