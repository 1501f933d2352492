#include "kavritulo/src/split/split.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::kavritulo {
namespace {

SentenceBondRules rules_of(std::string_view text) {
  std::vector<std::filesystem::path> stack;
  auto parsed = parse_bond_rules(text, std::nullopt, stack);
  EXPECT_TRUE(parsed) << parsed.error().message();
  return parsed ? std::move(*parsed) : SentenceBondRules{};
}

std::vector<std::string> sentences(const SentenceBondRules& rules, std::string_view text) {
  std::vector<std::string> out;
  std::size_t offset = 0;
  std::string joined;
  for (const SentenceSpan& span : split_sentences(rules, text)) {
    EXPECT_EQ(span.offset, offset);
    EXPECT_EQ(span.text.data(), text.data() + span.offset);
    offset += span.text.size();
    joined += span.text;
    out.emplace_back(span.text);
  }
  EXPECT_EQ(joined, text);
  return out;
}

std::vector<std::string> unicode_sentences(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view piece : sentence_boundary_segments(text)) out.emplace_back(piece);
  return out;
}

using List = std::vector<std::string>;

TEST(SplitSentences, WithoutRulesTheSpansAreTheUnicodeSentences) {
  const SentenceBondRules none;
  for (std::string_view text : {"", "One sentence.", "Mr. Smith came. He sat.\n\nNext one?  Yes!",
                                "Ни слова. Ещё одно предложение.", "a.\n\n\n\nb."}) {
    EXPECT_EQ(sentences(none, text), unicode_sentences(text)) << text;
  }
  EXPECT_TRUE(split_sentences(none, "").empty());
}

TEST(SplitSentences, TheEnglishListHoldsItsAbbreviations) {
  const SentenceBondRules en = rules_of("#!cldr en");
  EXPECT_EQ(sentences(en, "Mr. Smith came."), List{"Mr. Smith came."});
  EXPECT_EQ(sentences(SentenceBondRules{}, "Mr. Smith came."), (List{"Mr. ", "Smith came."}));
  EXPECT_EQ(sentences(en, "Mr. Smith met Mrs. Jones. They talked."), (List{"Mr. Smith met Mrs. Jones. ", "They talked."}));
  // The line break after an abbreviation is trimmed with the spaces.
  EXPECT_EQ(sentences(en, "It was Mr.\nSmith. Then"), (List{"It was Mr.\nSmith. ", "Then"}));
  // At a word start only: after a letter or digit the abbreviation does not count.
  EXPECT_EQ(sentences(en, "aMr. X went."), (List{"aMr. ", "X went."}));
  EXPECT_EQ(sentences(en, "7Mr. X went."), (List{"7Mr. ", "X went."}));
  EXPECT_EQ(sentences(en, "(Mr. X) went."), List{"(Mr. X) went."});
  EXPECT_EQ(sentences(en, "\u00abMr. X\u00bb went."), List{"\u00abMr. X\u00bb went."});
  // Case-sensitive.
  EXPECT_EQ(sentences(en, "It was mr. X again."), (List{"It was mr. ", "X again."}));
}

TEST(SplitSentences, TheListsOfOtherLanguagesHoldTheirEntries) {
  const std::string german = "Das ist z. B. ein Satz. Noch einer.";
  EXPECT_EQ(sentences(SentenceBondRules{}, german).size(), 3u);
  EXPECT_EQ(sentences(rules_of("#!cldr de"), german), (List{"Das ist z. B. ein Satz. ", "Noch einer."}));
  // An entry with inner spaces.
  const std::string russian = "Это было до н. э. Потом пришёл Рим.";
  EXPECT_EQ(sentences(SentenceBondRules{}, russian).size(), 2u);
  EXPECT_EQ(sentences(rules_of("#!cldr ru"), russian), List{russian});
}

TEST(SplitSentences, APatternHoldsOnlyWhenItReachesTheBoundary) {
  const std::string text = "See fig. A for more. Next.";
  EXPECT_EQ(sentences(SentenceBondRules{}, text).size(), 3u);
  // Stops at the period: the boundary after the space is not reached.
  EXPECT_EQ(sentences(rules_of("/fig\\./"), text).size(), 3u);
  // Goes on over the space: held.
  EXPECT_EQ(sentences(rules_of("/fig\\.\\s/"), text), (List{"See fig. A for more. ", "Next."}));
  EXPECT_EQ(sentences(rules_of("/FIG\\.\\s+[A-Z]/i"), text), (List{"See fig. A for more. ", "Next."}));
  // A match starting at the boundary does not hold it.
  EXPECT_EQ(sentences(rules_of("/A for/"), text).size(), 3u);
  // An empty body never holds.
  EXPECT_EQ(sentences(rules_of("//"), text).size(), 3u);
  // The leftmost match that does not reach the candidate is skipped for a later one that does.
  EXPECT_EQ(sentences(rules_of("/[a-z]+\\.\\s?/"), "ab. cd. Ef."), List{"ab. cd. Ef."});
  // "^" is the window's start.
  EXPECT_EQ(sentences(rules_of("/^See fig\\. /"), text), (List{"See fig. A for more. ", "Next."}));
  // ... even where the text goes on before it.
  const std::string far = std::string(100, 'x') + " See fig. A.";
  EXPECT_EQ(sentences(rules_of("/^x+ See fig\\. /"), far).size(), 1u);
}

TEST(SplitSentences, TheWindowSeesNinetySixBytesEachSide) {
  // The boundary lies after "Intro. ": context just inside the window holds it, just outside does not.
  const auto text_with = [](std::size_t gap) { return "KEY" + std::string(gap, 'x') + " Intro. Next."; };
  const SentenceBondRules rule = rules_of("/KEYx* Intro\\. /");
  const std::string near = text_with(96 - 3 - 8);  // KEY starts exactly 96 bytes before the boundary
  ASSERT_EQ(near.find("Next"), 96u);
  EXPECT_EQ(sentences(rule, near).size(), 1u);
  EXPECT_TRUE(is_bonded(rule, near, 96));
  const std::string beyond = text_with(96 - 3 - 8 + 1);
  EXPECT_FALSE(is_bonded(rule, beyond, 97));
  EXPECT_EQ(sentences(rule, beyond).size(), 2u);

  // A two-byte character astride the window's start is left out, never cut.
  const std::string cut = "\u00e9" + std::string(87, 'y') + " Intro. Next.";  // é at bytes 0-1, boundary at 97
  ASSERT_EQ(cut.find("Next"), 97u);
  EXPECT_TRUE(is_bonded(rules_of("/^y+ Intro\\. /"), cut, 97));
  EXPECT_FALSE(is_bonded(rules_of("/\u00e9/"), cut, 97));
  // And at its end: the boundary's 96th byte after starts a character that does not fit.
  const std::string tail = "Intro. " + std::string(95, 'z') + "\u00e9";
  EXPECT_FALSE(is_bonded(rules_of("/Intro\\. z+\u00e9/"), tail, 7));
  EXPECT_TRUE(is_bonded(rules_of("/Intro\\. z+$/"), tail, 7));
}

TEST(SplitSentences, TheBondTestRefusesPositionsThatAreNoCandidates) {
  const SentenceBondRules en = rules_of("#!cldr en\n/./");
  const std::string text = "Mr. \u00e9t\u00e9";
  EXPECT_FALSE(is_bonded(en, text, 0));
  EXPECT_FALSE(is_bonded(en, text, text.size()));
  EXPECT_FALSE(is_bonded(en, text, text.size() + 5));
  EXPECT_FALSE(is_bonded(en, text, 5));  // inside é
  EXPECT_TRUE(is_bonded(en, text, 4));
  // The whole text before the candidate being the abbreviation holds it.
  EXPECT_TRUE(is_bonded(rules_of("Mr."), "Mr.  \nX", 6));
}

TEST(SplitSentences, ManyPatternsAnswerAsOneSet) {
  // More patterns than one set chunk: the last one still holds.
  std::string text;
  for (int i = 0; i < 600; ++i) text += "/never" + std::to_string(i) + "/\n";
  text += "/No\\. /\n";
  const SentenceBondRules many = rules_of(text);
  EXPECT_EQ(sentences(many, "See No. Five here. Then."), (List{"See No. Five here. ", "Then."}));
}

TEST(SplitSentences, LongBlankRunsSplitInOnePass) {
  // Every line break of the run is a candidate; the trimmed end is carried forward.
  const std::string text = "Mr." + std::string(200000, '\n') + "Next.";
  const auto spans = split_sentences(rules_of("Mr."), text);
  EXPECT_GT(unicode_sentences(text).size(), 200000u);
  ASSERT_EQ(spans.size(), 1u);
}

// Random texts of abbreviation-prone pieces: the splitter's fast paths (the
// abbreviation index, the trimmed end carried between candidates) answer as
// the bond test over the plain lists does at every Unicode boundary.
TEST(SplitSentences, FastPathsAnswerAsThePlainBondTest) {
  const SentenceBondRules rules = rules_of("#!cldr en\nz. B.\n\u00e9t.\nA.\n/x\\. \\(/\n");
  SentenceBondRules plain = rules;
  plain.abbreviation_index.reset();
  const std::string_view pieces[] = {"Mr.", "mr.", " ", "  ", "\n", "\n\n", "x", "\u00e9t.", ".", "A", "A.", "Z",
                                     "z. B.", "\u3000", "(", "7", "Smith", "! ", "? ", "\u201c", "x. ("};
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::uint32_t count = 1 + next() % 40;
    for (std::uint32_t i = 0; i < count; ++i) text += pieces[next() % std::size(pieces)];
    std::vector<std::string> expected;
    std::size_t from = 0;
    std::size_t at = 0;
    for (const std::string& piece : unicode_sentences(text)) {
      if (at > 0 && !is_bonded(plain, text, at)) {
        expected.push_back(text.substr(from, at - from));
        from = at;
      }
      at += piece.size();
    }
    if (from < text.size()) expected.push_back(text.substr(from));
    ASSERT_EQ(sentences(rules, text), expected) << debug_text_of(text);
  }
}

}  // namespace
}  // namespace nilvo::kavritulo
