// The word-form built-ins through call_builtin: vowels, stress found, marked,
// removed and rendered, case folding, accents stripped, the refusals of the
// transliteration and spelling words, and code points cut by range.

#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-engine/tests/stdlib/literal_call.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::expect_literal_cases;
using testing::RunFrameScope;
using testing::take_frame_error;
using testing::TreeSource;
using testing::value_makers::f;
using testing::value_makers::i;
using testing::value_makers::t;

// Gives Null, Integer and Text a form of their own and marks every other kind with "?". A built-in
// that answers with a Float where an Integer is expected therefore fails, even if both would
// display the same digits.
std::string written(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Null: return "null";
    case ValueTag::Integer: return "i:" + display_text(v);
    case ValueTag::Text: return "t:" + v.as_text();
    default: return "?" + display_text(v);
  }
}

// молоко, and the same word with an acute after its last о.
const std::string moloko = "\u043c\u043e\u043b\u043e\u043a\u043e";
const std::string moloko_marked = moloko + "\u0301";
// ёлка and ёж composed, and their decomposed ё: е with a diaeresis.
const std::string yolka = "\u0451\u043b\u043a\u0430";
const std::string yo_decomposed = "\u0435\u0308";
// One text covers every bad position: zero, a missing argument, text that is no number, and 0.5,
// which is treated like zero.
const std::string stress_takes =
    "stress takes a vowel position \u2014 stress(3), stress(-1); positions are 1-based, negative from the end";

// Positions count vowels, not letters: молоко has three, so 3 and -1 both mean the last о. A
// single vowel counts as stressed without a mark (дом gives 1), and so does ё in ёлка, but
// unmarked молоко gives null.
TEST(WordForms, StressIsFoundMarkedAndRemovedOnTheDecomposedWord) {
  // A fraction is cut towards zero, so 2.9 marks the second vowel, and numeric text is accepted.
  // Positions past either end, such as 4, -4 and the int64 limits, give null without a message.
  // Marking an already stressed vowel adds no second acute, and ё gets none at all. unstress drops
  // acute and grave but keeps the diaeresis, so ё comes back decomposed. The optional text after
  // the position replaces the vowel set, which is how the y of xyz can be stressed.
  expect_literal_cases({
      {"stress_at", t(moloko_marked), {}, "i:3"},
      {"stress_at", t(yolka), {}, "i:1"},
      {"stress_at", t("\u0434\u043e\u043c"), {}, "i:1"},
      {"stress_at", t(moloko), {}, "null"},
      {"stress_at", Value(), {}, "null"},
      // A precomposed é is e with an acute once decomposed.
      {"stress_at", t("caf\u00e9"), {}, "i:2"},
      // й is и with a breve: a vowel here, so the word has two.
      {"stress_at", t("\u0439\u043e\u0433"), {}, "null"},
      {"stress_at", t("xyz"), {t("z")}, "i:1"},
      {"stress", t(moloko), {i(-1)}, "t:" + moloko_marked},
      {"stress", t(moloko), {i(1)}, "t:\u043c\u043e\u0301\u043b\u043e\u043a\u043e"},
      {"stress", t(moloko), {f(2.9)}, "t:\u043c\u043e\u043b\u043e\u0301\u043a\u043e"},
      {"stress", t(moloko), {t("-3")}, "t:\u043c\u043e\u0301\u043b\u043e\u043a\u043e"},
      {"stress", t(moloko), {i(4)}, "null"},
      {"stress", t(moloko), {i(-4)}, "null"},
      {"stress", t(moloko), {i(std::numeric_limits<std::int64_t>::min())}, "null"},
      {"stress", t(moloko), {i(std::numeric_limits<std::int64_t>::max())}, "null"},
      {"stress", t(moloko_marked), {i(3)}, "t:" + moloko_marked},
      {"stress", t("\u0451\u0436"), {i(1)}, "t:" + yo_decomposed + "\u0436"},
      {"stress", t("xyz"), {i(1), t("y")}, "t:xy\u0301z"},
      {"stress", Value(), {i(1)}, "null"},
      // A bad position is refused before the topic is looked at.
      {"stress", Value(), {i(0)}, "null", stress_takes},
      {"stress", Value(), {}, "null", stress_takes},
      {"stress", t(moloko), {t("x")}, "null", stress_takes},
      {"stress", t(moloko), {f(0.5)}, "null", stress_takes},
      {"unstress", t(moloko_marked + " caf\u00e9\u0300"), {}, "t:" + moloko + " cafe"},
      {"unstress", t(yolka), {}, "t:" + yo_decomposed + "\u043b\u043a\u0430"},
      {"unstress", Value(), {}, "null"},
  }, &written);
}

// The checks run in a fixed order: a null topic gives null, a text without a stressed vowel comes
// back as it is, and only then is the style word examined. That is why 'x' is an error for the
// marked word and passes silently for the other two.
TEST(WordForms, AccentRendersTheStressInAStyle) {
  const std::string accent_takes =
      "accent takes a style \u2014 accent(\"acute\"), accent(\"upper\"), accent(\"apostrophe\"), "
      "accent(\"none\") \u2014 not 'x'";
  // The acute follows the second of the three vowels, so the capital or the apostrophe has to
  // appear in the middle of the word and not at either end.
  const std::string third = "\u043c\u043e\u043b\u043e\u0301\u043a\u043e";
  // A missing style and a Null style both act as acute. The second argument replaces the vowel
  // set: with "b" as the set, the marked b of "ab" is the stressed letter, so upper gives "aB".
  expect_literal_cases({
      {"accent", t(third), {t("upper")}, "t:\u043c\u043e\u043b\u041e\u043a\u043e"},
      {"accent", t(third), {t("apostrophe")}, "t:\u043c\u043e\u043b\u043e'\u043a\u043e"},
      {"accent", t(third), {t("none")}, "t:" + moloko},
      {"accent", t(third), {}, "t:" + third},
      // A grave mark is no stress, but it goes with the marks removed.
      {"accent", t(third + "\u0300"), {Value()}, "t:" + third},
      {"accent", t(third), {t("x")}, "null", accent_takes},
      // Without a stressed vowel the style is never looked at.
      {"accent", t(moloko), {t("x")}, "t:" + moloko},
      // ё takes no mark after it; upper turns е into Е before the diaeresis.
      {"accent", t(yolka), {t("apostrophe")}, "t:" + yo_decomposed + "\u043b\u043a\u0430"},
      {"accent", t(yolka), {t("upper")}, "t:\u0415\u0308\u043b\u043a\u0430"},
      // A mark on a letter of no vowel in the set leaves the base alone.
      {"accent", t("ab\u0301"), {t("upper"), t("b")}, "t:aB"},
      {"accent", Value(), {t("x")}, "null"},
  }, &written);
}

// Unlike stress_at, vowels counts composed letters. The word cafe with a combining acute gives 1,
// because é as one letter is outside the default set and just the a is left, while stress_at finds
// its stress on vowel 2.
TEST(WordForms, VowelsCaseFoldingAndAccentsStripped) {
  const std::string deaccent_takes = "deaccent takes nothing, or ru to fold \u0451 as well: deaccent(ru)";
  // Case folding may lengthen the text: the five characters of the ligature row become the ten
  // letters "fiffistsss". Final sigma folds to the ordinary one, so both spellings compare equal.
  // deaccent strips the acute from а but keeps й and ё as letters in their own right; with ru, ё
  // becomes е as well. The vowels row with a number as argument shows that a message does not
  // imply null: the default set is used and the answer is still 1.
  expect_literal_cases({
      {"vowels", t("\u0401\u043b\u043a\u0430"), {}, "i:2"},
      {"vowels", t("cafe\u0301"), {}, "i:1"},
      // й composed is no vowel of the default set.
      {"vowels", t("\u0439\u043e\u0433"), {}, "i:1"},
      {"vowels", t("rhythm"), {t("y")}, "i:1"},
      {"vowels", Value(), {}, "null"},
      {"vowels", t("ab"), {i(1)}, "i:1", "vowels: argument 1 must be text, not a number"},
      {"casefold", t("Stra\u00dfe"), {}, "t:strasse"},
      {"casefold", t("\u03a3\u039f\u03a6\u039f\u03a3 \u03c2"), {}, "t:\u03c3\u03bf\u03c6\u03bf\u03c3 \u03c3"},
      {"casefold", t("\ufb01\ufb03\ufb06\u1e9e\u017f"), {}, "t:fiffistsss"},
      {"casefold", t("\u0130\u0149"), {}, "t:i\u0307\u02bcn"},
      {"casefold", Value(), {}, "null"},
      {"deaccent", t("\u0401\u043b\u043a\u0430\u0301"), {}, "t:\u0401\u043b\u043a\u0430"},
      {"deaccent", t("\u0401\u043b\u043a\u0430"), {t("ru")}, "t:\u0415\u043b\u043a\u0430"},
      {"deaccent", t("\u0439 \u0419 \u00e9 \u1ec7 e\u0301"), {t("")}, "t:\u0439 \u0419 e e e"},
      {"deaccent", t("\u0451"), {t("x")}, "null", deaccent_takes},
      {"deaccent", Value(), {t("x")}, "null"},
  }, &written);
}

// The word is checked even when the text has nothing to convert, so "x" with an unknown scheme is
// an error. A null topic comes before that check and gives null without a message.
TEST(WordForms, TransliterationAndSpellingWordsAreCheckedFirst) {
  // The message is compared as a whole, so a change to the accepted scheme words or their order
  // has to be repeated here and in the list used by the Translit tests.
  const std::string schemes =
      " (iso, iso9, iso843, iso9985, iso9984, iso259, iso233, iso15919, iso11940, iso3602; for Russian: "
      "gost/\u0433\u043e\u0441\u0442, scientific/\u043d\u0430\u0443\u0447\u043d\u0430\u044f, "
      "bgn/\u0431\u0433\u043d, passport/\u043f\u0430\u0441\u043f\u043e\u0440\u0442)";
  const std::string tables = " (ru-1918/\u0434\u043e\u0440\u0435\u0444\u043e\u0440\u043c\u0435\u043d\u043d\u0430\u044f, long-s)";
  // ASCII letters are folded before lookup, hence XYZ is quoted as 'xyz', but blanks are not
  // trimmed, so ' gost' stays unknown. translit has a default scheme and modernize has none:
  // without an argument it reports the unknown table ''. Separators are loose inside a word, as
  // "LONG_S" and "гост а" are both accepted.
  expect_literal_cases({
      // Cyrillic scheme words are not folded: ГОСТ is unknown and quoted as written.
      {"translit", t("\u0434\u043e\u043c"), {t("\u0413\u041e\u0421\u0422")}, "null",
       "translit: unknown scheme '\u0413\u041e\u0421\u0422'" + schemes},
      {"translit", t("x"), {t("XYZ")}, "null", "translit: unknown scheme 'xyz'" + schemes},
      {"translit", t("x"), {t(" gost")}, "null", "translit: unknown scheme ' gost'" + schemes},
      {"translit", t("\u0446\u0438\u0440\u043a"), {t("Gost-7.79")}, "t:cirk"},
      {"translit", t("\u0416\u0443\u043a\u043e\u0432"), {t("\u0433\u043e\u0441\u0442 \u0430")}, "t:\u017dukov"},
      {"translit", t("x"), {}, "t:x"},
      {"translit", Value(), {t("XYZ")}, "null"},
      {"modernize", t("x"), {}, "null", "modernize: unknown spelling table ''" + tables},
      {"modernize", t("\u017ftate"), {t("LONG_S")}, "t:state"},
      {"modernize", t("\u043c\u0456\u0440\u044a"), {t("\u0434\u043e\u0440\u0435\u0444")}, "t:\u043c\u0438\u0440"},
  }, &written);
}

// Builds the call by hand because a range is passed as a SpanArg, not as a Value. An end left as
// nullopt is an open one, as in substr(..3).
Call substr_call(std::optional<std::int64_t> from, std::optional<std::int64_t> to) {
  Call call{"substr", {}};
  call.args.push_back(CommandArg{SpanArg{from, to}});
  return call;
}

// Both ends are included and negative positions count from the end: on abcdef, 2..4 is bcd, and
// -3..-2 means positions 4 to 5, which is de. A start after the end gives empty text, not an
// error. Zero is refused as a single position and as a range end.
TEST(WordForms, SubstrCutsCodePointsByRange) {
  const std::string takes =
      "substr takes a range \u2014 substr(1..3), substr(..3), substr(2..), substr(-2..) \u2014 or one position";
  const std::string zero = "substr(0): positions are 1-based \u2014 1 is the first character, -1 the last";
  // The int64 limits check that ends are clamped without overflow, since the lowest value has no
  // positive counterpart. From lowest to highest is the whole text; the other way round is empty.
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  struct SubstrCase {
    Call call;
    Value topic;
    std::string result;
    std::optional<std::string> message;
  };
  std::vector<SubstrCase> cases;
  // Leaving out the message means that the call must record no error, as nullopt is compared like
  // any other expectation.
  auto add = [&](Call call, Value topic, std::string result, std::optional<std::string> message = std::nullopt) {
    cases.push_back({std::move(call), std::move(topic), std::move(result), std::move(message)});
  };
  const Value abcdef = t("abcdef");
  add(substr_call(2, 4), abcdef, "t:bcd");
  add(substr_call(std::nullopt, 3), abcdef, "t:abc");
  add(substr_call(-2, std::nullopt), abcdef, "t:ef");
  add(substr_call(5, 2), abcdef, "t:");
  add(substr_call(lowest, highest), abcdef, "t:abcdef");
  add(substr_call(highest, lowest), abcdef, "t:");
  add(substr_call(-3, -2), abcdef, "t:de");
  add(testing::call_of("substr", {i(3)}), abcdef, "t:c");
  add(testing::call_of("substr", {i(-1)}), abcdef, "t:f");
  add(testing::call_of("substr", {i(9)}), abcdef, "t:");
  // Each Greek letter takes two bytes in UTF-8, so position 2 yields β only if code points are
  // counted; a byte index would land inside α.
  add(testing::call_of("substr", {i(2)}), t("\u03b1\u03b2\u03b3"), "t:\u03b2");
  // A null topic is cut like empty text and gives "t:", where the stress functions answer null.
  add(testing::call_of("substr", {i(1)}), Value(), "t:");
  add(testing::call_of("substr", {i(0)}), abcdef, "null", zero);
  add(substr_call(0, 2), abcdef, "null", zero);
  // Positions are stricter here than in stress, which accepts both 2.9 and "-3": a fraction and
  // numeric text are refused.
  add(testing::call_of("substr", {f(1.5)}), abcdef, "null", takes);
  add(testing::call_of("substr", {t("2")}), abcdef, "null", takes);
  add(testing::call_of("substr"), abcdef, "null", takes);
  TreeSource source;
  for (const SubstrCase& c : cases) {
    SCOPED_TRACE(written(c.topic) + " -> " + c.result);
    // Opened inside the loop so that an error recorded by one case cannot be taken for the next
    // one's.
    RunFrameScope frame;
    const std::vector<Value> got = call_builtin(c.call, c.topic, source);
    // The size is asserted before got[0] is read; a wrong count ends the whole test at this case.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(written(got[0]), c.result);
    EXPECT_EQ(take_frame_error(), c.message);
  }
}

}  // namespace
}  // namespace nilvo
