// The collectors that cut texts into pieces, and the UTF-8 walk under them.

#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {
namespace {

// Expects Text values only, as it reads each with as_text.
std::vector<std::string> texts(const std::vector<Value>& values) {
  std::vector<std::string> out;
  for (const Value& v : values) out.push_back(v.as_text());
  return out;
}

using Strings = std::vector<std::string>;

// The class name given as second argument narrows the result to tokens of that class. The point in
// "3.14" stays inside the number, while the "!" is a token of its own.
TEST(TextPieces, TokensByClass) {
  EXPECT_EQ(texts(collect_tokens("3.14 apples!", "")), (Strings{"3.14", "apples", "!"}));
  EXPECT_EQ(texts(collect_tokens("3.14 apples!", "word")), Strings{"apples"});
  EXPECT_EQ(texts(collect_tokens("3.14 apples!", "number")), Strings{"3.14"});
  EXPECT_EQ(texts(collect_tokens("3.14 apples!", "punct")), Strings{"!"});
  // The apostrophe does not split the word, and the ideographic space U+3000 counts as white
  // space, so it gives no token.
  EXPECT_EQ(texts(collect_tokens("don't  \u3000", "")), Strings{"don't"});
  EXPECT_TRUE(collect_tokens("", "").empty());
  EXPECT_TRUE(collect_tokens(" \t ", "").empty());
  EXPECT_EQ(token_class("\U0001F642"), "punct");
  EXPECT_EQ(token_class("Ⅻ"), "word");  // Roman numerals are Alphabetic too
  EXPECT_EQ(token_class("½"), "number");
}

TEST(TextPieces, LinesAndSplits) {
  // A line break ends a line and does not open another, so a lone break is one empty line; "\r\n"
  // counts as a single break.
  EXPECT_EQ(texts(collect_lines("\n")), Strings{""});
  EXPECT_EQ(texts(collect_lines("\r\n")), Strings{""});
  EXPECT_TRUE(collect_lines("").empty());
  EXPECT_EQ(line_count("\n"), 1u);
  EXPECT_EQ(line_count(""), 0u);
  EXPECT_EQ(texts(collect_split_pieces("", ",")), Strings{""});
  EXPECT_EQ(texts(collect_split_pieces("", "")), (Strings{"", ""}));
  // Two separators side by side keep the empty piece between them.
  EXPECT_EQ(texts(collect_split_pieces("a,,b", ",")), (Strings{"a", "", "b"}));
}

// Segments include spaces, punctuation and invalid bytes, so joining them must give back the input
// byte for byte.
TEST(TextPieces, WordBoundarySegmentsCoverTheText) {
  // Each literal is copied into a std::string that lives for the whole pass, which keeps the
  // string_view segments valid while they are joined.
  for (const std::string text : {"It's 3.5 km!", "日本語のテキスト", "a\xFF b", "e\xCC\x81t\xC3\xA9 \U0001F1EB\U0001F1F7"}) {
    std::string joined;
    for (std::string_view segment : word_boundary_segments(text)) {
      EXPECT_FALSE(segment.empty()) << text;
      joined += segment;
    }
    EXPECT_EQ(joined, text);
  }
}

// Each byte that starts no valid sequence gives one U+FFFD and moves the walk by one byte. The
// overlong "\xE0\x80\x80" therefore gives three replacements, not one.
TEST(TextPieces, InvalidBytesAdvanceOneAtATime) {
  struct Walk {
    std::string text;
    std::vector<char32_t> points;
  };
  const std::vector<Walk> walks = {
      {"a\xC3", {U'a', 0xFFFD}},                      // cut short
      {"\xE0\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},     // overlong
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},     // a surrogate
      {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
      {"\xC3\xA9\xF0\x9F\x99\x82", {0xE9, 0x1F642}},
  };
  for (const Walk& walk : walks) {
    std::vector<char32_t> points;
    // The loop has no step of its own: next_code_point moves at forward. A call that left it in
    // place would never end the loop.
    for (std::size_t at = 0; at < walk.text.size();) points.push_back(next_code_point(walk.text, at));
    EXPECT_EQ(points, walk.points) << walk.text;
    EXPECT_EQ(code_point_count(walk.text), walk.points.size());
  }
  EXPECT_EQ(code_point_length("\xF0\x9F\x99\x82", 0), 4u);
  // A sequence cut short has length 1, not the two bytes that are there, in line with the walk
  // above; at the end of the text the length is 0.
  EXPECT_EQ(code_point_length("\xF0\x9F", 0), 1u);
  EXPECT_EQ(code_point_length("a", 1), 0u);
}

TEST(TextPieces, SentencesHoldALetterOrANumber) {
  using Views = std::vector<std::string_view>;
  // The space after a sentence stays with that sentence, so the second one starts at its first
  // letter.
  EXPECT_EQ(collect_sentences("Hello there. How are you?"), (Views{"Hello there. ", "How are you?"}));
  EXPECT_TRUE(collect_sentences("?!").empty());
  EXPECT_TRUE(collect_sentences("").empty());
  // Pieces of only breaks and punctuation are dropped; a number alone is a sentence.
  EXPECT_EQ(collect_sentences("Hi.\n\n...\n\nYes."), (Views{"Hi.\n", "Yes."}));
  // The dots do not become a piece of their own here: they stay in the piece of the sentence
  // before them, which is kept because it has letters.
  EXPECT_EQ(collect_sentences("It rained. ... 42."), (Views{"It rained. ... ", "42."}));
  // Slices of the input: every kept piece points into it.
  const std::string text = "Один. Два.";
  // The results are views, so the text has to be a named string that outlives them.
  for (std::string_view piece : collect_sentences(text)) {
    EXPECT_GE(piece.data(), text.data());
    EXPECT_LE(piece.data() + piece.size(), text.data() + text.size());
  }
  EXPECT_EQ(collect_sentences(text).size(), 2u);
  // Invalid bytes do not stop the cut.
  EXPECT_EQ(collect_sentences("a\xC3. Be. Do."), (Views{"a\xC3. ", "Be. ", "Do."}));
}

// The second argument is the number of the first character, so the same word gives {0, 2} from 0
// and {1, 3} from 1. Positions count characters of the input, not of its lowercase form.
TEST(TextPieces, VowelPositionsGoThroughTheLowercaseMapping) {
  const std::u32string vowels = U"аеёиоуыэюяaeiouy";
  using Positions = std::vector<std::int64_t>;
  EXPECT_EQ(vowel_positions(U"Мама", 0, vowels), (Positions{1, 3}));
  EXPECT_EQ(vowel_positions(U"ОКО", 0, vowels), (Positions{0, 2}));  // uppercase through lowercase
  EXPECT_EQ(vowel_positions(U"ОКО", 1, vowels), (Positions{1, 3}));  // counted from the first number
  EXPECT_EQ(vowel_positions(U"Yes", 0, U"y"), Positions{0});
  EXPECT_TRUE(vowel_positions(U"", 0, vowels).empty());
  EXPECT_TRUE(vowel_positions(U"ммм", 0, vowels).empty());
  // U+0130 lowercases to "i" and a combining dot: it counts for the vowel "i".
  EXPECT_EQ(vowel_positions(U"\u0130x", 0, U"i"), Positions{0});
  EXPECT_EQ(lowercase_mapping(0x130), (std::u32string{U'i', 0x307}));
  EXPECT_EQ(lowercase_mapping(U'Q'), U"q");
  // A lone surrogate has no lowercase form and comes back unchanged.
  EXPECT_EQ(lowercase_mapping(0xD800), std::u32string(1, 0xD800));
}

TEST(TextPieces, KatakanaFoldsToHiragana) {
  // The folded characters move down by 0x60: U+30A2 becomes U+3042, and the ends U+30A1 and U+30F6
  // become U+3041 and U+3096. U+30A0 and U+30F7 lie one step outside and stay.
  EXPECT_EQ(fold_katakana(U"\u30A2"), U"\u3042");
  EXPECT_EQ(fold_katakana(U"\u30A1\u30F6"), U"\u3041\u3096");  // both ends of the range
  EXPECT_EQ(fold_katakana(U"\u30A0\u30F7a\u3042"), U"\u30A0\u30F7a\u3042");  // outside it, unchanged
  EXPECT_EQ(fold_katakana(U"\u30AB\u30BF\u30AB\u30CA"), U"\u304B\u305F\u304B\u306A");
  EXPECT_TRUE(fold_katakana(U"").empty());
}

}  // namespace
}  // namespace nilvo
