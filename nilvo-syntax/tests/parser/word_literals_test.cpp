/*
 * Checks how single words and single steps are interpreted before a larger tree exists. One part
 * turns words into values or name tests, where the quoted flag can change the result for the same
 * text. Another part builds steps by hand, passes them to check_universal_search, which rewrites
 * the axis in place, and reads the axis back from the same step. Failures are compared by their
 * full display text, so a change of wording in the parser shows up here. The last test sorts texts
 * into identifiers and other words.
 */
#include "nilvo-syntax/src/parser/grammar.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace nilvo {
namespace {

// "Integer 1000", "Float 1.5", "Text '…'", "Boolean true", "Null".
std::string describe(const Value& v) {
  // The tag goes into the text so that one string comparison covers both kind and content: "1,000"
  // must give "Float 1", and "Integer 1" would not pass.
  switch (v.tag()) {
    case ValueTag::Null:
      return "Null";
    case ValueTag::Boolean:
      return v.as_bool() ? "Boolean true" : "Boolean false";
    case ValueTag::Integer:
      return "Integer " + std::to_string(v.as_int());
    case ValueTag::Float: {
      char buf[64];
      // Seventeen significant digits tell any two doubles apart, which is why -0.0025 appears
      // below as -0.0025000000000000001. %g drops trailing zeros, so 1.5 stays short. The longest
      // result is about 30 characters and fits the buffer.
      std::snprintf(buf, sizeof buf, "Float %.17g", v.as_float());
      return buf;
    }
    case ValueTag::Text:
      return "Text '" + v.as_text() + "'";
    // Other tags give a text that no row expects, so a value of an unexpected kind fails its row.
    default:
      return "other";
  }
}

TEST(LiteralWordValue, ReadsWordsAsTheirValues) {
  struct Case {
    const char* text;
    bool quoted;
    const char* expected;
  };
  // A comma is a decimal separator and does not group digits, so "1,000" is 1 and becomes a float.
  // 9223372036854775808 is one more than the largest signed 64-bit integer; it falls back to the
  // double 2^63, printed with 17 digits.
  const Case cases[] = {
      // Decimal comma or point, "_" between digits.
      {"1,5", false, "Float 1.5"},
      {"1_000", false, "Integer 1000"},
      {"1,000", false, "Float 1"},
      {"-1,25", false, "Float -1.25"},
      {"1_000.5", false, "Float 1000.5"},
      // A second separator or a misplaced "_" disqualifies, and the plain
      // reading fails too.
      {"1.000.000", false, "Text '1.000.000'"},
      {"1__0", false, "Text '1__0'"},
      {"1_", false, "Text '1_'"},
      {"_1", false, "Text '_1'"},
      {"1_.5", false, "Text '1_.5'"},
      // Plain readings.
      {"-7", false, "Integer -7"},
      {"+7", false, "Integer 7"},
      {"-", false, "Text '-'"},
      {"+", false, "Text '+'"},
      {".5", false, "Float 0.5"},
      {"1e5", false, "Float 100000"},
      {"-2.5e-3", false, "Float -0.0025000000000000001"},
      {"+-1", false, "Text '+-1'"},
      {"1.", false, "Float 1"},
      // Never an infinity or not-a-number.
      {"1e999", false, "Text '1e999'"},
      {"-1e999", false, "Text '-1e999'"},
      {"inf", false, "Text 'inf'"},
      {"-inf", false, "Text '-inf'"},
      {"NaN", false, "Text 'NaN'"},
      {"nan", false, "Text 'nan'"},
      // The edges of signed 64-bit.
      {"9223372036854775807", false, "Integer 9223372036854775807"},
      {"-9223372036854775808", false, "Integer -9223372036854775808"},
      {"9223372036854775808", false, "Float 9.2233720368547758e+18"},
      // Keywords only in lower case, never quoted.
      {"true", false, "Boolean true"},
      {"false", false, "Boolean false"},
      {"null", false, "Null"},
      {"True", false, "Text 'True'"},
      {"NULL", false, "Text 'NULL'"},
      {"true", true, "Text 'true'"},
      {"12", true, "Text '12'"},
      {"", true, "Text ''"},
      {"", false, "Text ''"},
      {"0x10", false, "Text '0x10'"},
      {"abc", false, "Text 'abc'"},
  };
  for (const Case& c : cases) {
    // Some texts occur twice and differ just in the flag, so the message names it. The conditional
    // needs its parentheses because << binds tighter than ?:.
    EXPECT_EQ(describe(literal_word_value(c.text, c.quoted)), c.expected) << c.text << (c.quoted ? " (quoted)" : "");
  }
}

TEST(NameTestFromWord, QuotingStarsAndGlobCharacters) {
  auto quoted_star = name_test_from_word("*", true);
  ASSERT_TRUE(quoted_star.has_value());
  // This has to be an ASSERT: std::get throws when the variant holds another alternative, which
  // would hide the readable failure.
  ASSERT_EQ(quoted_star->kind(), NameTestKind::Name);
  EXPECT_EQ(std::get<NameTestName>(quoted_star->node).name, "*");

  auto star = name_test_from_word("*", false);
  ASSERT_TRUE(star.has_value());
  EXPECT_EQ(star->kind(), NameTestKind::Any);

  auto glob = name_test_from_word("a*b", false);
  ASSERT_TRUE(glob.has_value());
  ASSERT_EQ(glob->kind(), NameTestKind::Glob);
  // A reference into glob, valid as long as that local lives.
  const Glob& compiled = std::get<NameTestGlob>(glob->node).glob;
  EXPECT_EQ(compiled.source(), "a*b");
  // The "*" takes "-to-", between the fixed "a" and "b".
  EXPECT_TRUE(glob_matches(compiled, "a-to-b"));

  // Once a "*" is there, "?" and "[…]" are glob characters too.
  auto mixed = name_test_from_word("a*[0-9]?", false);
  ASSERT_TRUE(mixed.has_value());
  ASSERT_EQ(mixed->kind(), NameTestKind::Glob);
  // "*" takes "x", "[0-9]" takes "5" and "?" takes "y".
  EXPECT_TRUE(glob_matches(std::get<NameTestGlob>(mixed->node).glob, "ax5y"));

  // Without a "*" the word is a plain name, so the unclosed "[" in "a[b" is no error.
  for (const char* literal : {"a?b", "a[b", "x"}) {
    auto test = name_test_from_word(literal, false);
    ASSERT_TRUE(test.has_value()) << literal;
    ASSERT_EQ(test->kind(), NameTestKind::Name) << literal;
    EXPECT_EQ(std::get<NameTestName>(test->node).name, literal);
  }
}

TEST(NameTestFromWord, ABadGlobIsAParseErrorWithoutPosition) {
  auto bad = name_test_from_word("a*[", false);
  ASSERT_FALSE(bad.has_value());
  // The "*" makes the word a glob, and then the "[" has no end. Characters count from one, so "["
  // is number 3 within the word.
  EXPECT_EQ(bad.error().display(), "parse error: bad glob 'a*[': unclosed '[' at character 3");
  // The function receives just the word and the flag, so it has no source position to report.
  EXPECT_FALSE(bad.error().at.has_value());
  // Quoted, the same text is just a name.
  EXPECT_TRUE(name_test_from_word("a*[", true).has_value());
}

// Builds the input form for the check: a step on the Descendants axis, which a successful check
// turns into WholeArbor.
Step descendant_step(NameTest test, Reach reach = Reach::None) {
  PlainStep step;
  step.test = std::move(test);
  step.axis = Axis(AxisKind::Descendants, reach);
  return Step{std::move(step)};
}

Step name_step(const char* name, Reach reach = Reach::None) {
  return descendant_step(NameTest{NameTestName{name}}, reach);
}

// Works for plain steps alone; std::get throws for a group or mark step. The result refers into
// the step, so it shows changes made in place and must not outlive it.
const Axis& axis_of(const Step& step) { return std::get<PlainStep>(step.node).axis; }

TEST(CheckUniversalSearch, ASingleStepGetsTheWholeArborAxis) {
  // List elements are const, so each test is copied into the loop variable and then moved on. The
  // regex carries a null compiled pattern, which is enough because the check has to accept it
  // without running it.
  for (NameTest test : {NameTest{NameTestName{"a"}}, NameTest{NameTestAny{}}, NameTest{NameTestRegex{"x", nullptr}},
                        NameTest{NameTestGlob{*compile_glob("a*")}}}) {
    Step step = descendant_step(std::move(test));
    ASSERT_TRUE(check_universal_search(step).has_value());
    EXPECT_EQ(axis_of(step).kind, AxisKind::WholeArbor);
    EXPECT_EQ(axis_of(step).reach, Reach::None);
  }
}

TEST(CheckUniversalSearch, RefusesWhatIsNotOneNameOrCarriesAReach) {
  const std::string not_target =
      "parse error: '*//' is the universal search: follow it with a name, a pattern, or '*'";
  const std::string reach = "parse error: '*//' searches the whole arbor and takes no reach ('*//?', '*//!')";

  Step dot = descendant_step(NameTest{NameTestDot{}});
  EXPECT_EQ(check_universal_search(dot).error().display(), not_target);

  Step labelled = name_step("a");
  // The name "a" alone would pass; adding a label is what makes the step unacceptable.
  std::get<PlainStep>(labelled.node).labels.push_back({LabelTest{NameTest{NameTestName{"l"}}, false}});
  EXPECT_EQ(check_universal_search(labelled).error().display(), not_target);

  Step mark{MarkStep{"m"}};
  EXPECT_EQ(check_universal_search(mark).error().display(), not_target);

  // Both reaches are refused with the same message, and the name itself is acceptable, so the
  // reach alone decides.
  for (Reach r : {Reach::Question, Reach::Bang}) {
    Step step = name_step("a", r);
    EXPECT_EQ(check_universal_search(step).error().display(), reach);
    EXPECT_EQ(axis_of(step).kind, AxisKind::Descendants);  // left as it was
  }
}

TEST(CheckUniversalSearch, NameAlternativesAreCheckedInOrder) {
  const std::string bad_alternative =
      "parse error: '*//(…)' takes name alternatives: each a single name or pattern";

  GroupStep fine;
  fine.alternatives.emplace_back();
  fine.alternatives.back().push_back(name_step("a"));
  fine.alternatives.emplace_back();
  fine.alternatives.back().push_back(descendant_step(NameTest{NameTestGlob{*compile_glob("b*")}}));
  Step ok{std::move(fine)};
  ASSERT_TRUE(check_universal_search(ok).has_value());
  for (const auto& alternative : std::get<GroupStep>(ok.node).alternatives) {
    EXPECT_EQ(axis_of(alternative.front()).kind, AxisKind::WholeArbor);
  }

  // With no alternatives there is nothing to refuse, so an empty group succeeds.
  Step empty{GroupStep{}};
  EXPECT_TRUE(check_universal_search(empty).has_value());

  // Each step would pass alone, but they form one alternative of length two, and an alternative
  // must be a single step.
  GroupStep two_steps;
  two_steps.alternatives.emplace_back();
  two_steps.alternatives.back().push_back(name_step("a"));
  two_steps.alternatives.back().push_back(name_step("b"));
  Step sequence{std::move(two_steps)};
  EXPECT_EQ(check_universal_search(sequence).error().display(), bad_alternative);

  // The first failing alternative decides; those before it are already changed.
  GroupStep late;
  // Three alternatives: "a" passes, "b" fails for its reach, and the dot would fail too. The
  // expected message is the one about reach, so the error of the second alternative comes through
  // unchanged and the third does not decide.
  late.alternatives.emplace_back();
  late.alternatives.back().push_back(name_step("a"));
  late.alternatives.emplace_back();
  late.alternatives.back().push_back(name_step("b", Reach::Bang));
  late.alternatives.emplace_back();
  late.alternatives.back().push_back(descendant_step(NameTest{NameTestDot{}}));
  Step partly{std::move(late)};
  EXPECT_EQ(check_universal_search(partly).error().display(),
            "parse error: '*//' searches the whole arbor and takes no reach ('*//?', '*//!')");
  const auto& alternatives = std::get<GroupStep>(partly.node).alternatives;
  // After an error the group is half converted: the first axis is WholeArbor, the second still
  // Descendants. A caller must not treat a refused group as untouched.
  EXPECT_EQ(axis_of(alternatives[0].front()).kind, AxisKind::WholeArbor);
  EXPECT_EQ(axis_of(alternatives[1].front()).kind, AxisKind::Descendants);
}

TEST(IsIdentifier, LetterOrUnderscoreThenWordCharacters) {
  // Digits and hyphens are accepted after the first character but not as the first: "a1" against
  // "1a", "row-to-header" against "-a".
  const std::pair<const char*, bool> cases[] = {
      {"name", true},
      {"_x", true},
      {"row-to-header", true},
      {"a1", true},
      {"\u00aa", true},        // the first alphabetic character above ASCII
      {"\u00e9t\u00e9", true},
      {"\u0436\u0443\u043a", true},
      {"", false},
      {"1a", false},
      {"-a", false},
      {"a/b", false},
      {"a b", false},
      {"a:b", false},
      {"\u00b2", false},  // superscript two: numeric, not alphabetic
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(is_identifier(text), expected) << text;
}

}  // namespace
}  // namespace nilvo
