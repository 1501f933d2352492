/*
 * Checks cutting a text into sentences given one per line in a separate file. The lines are
 * trimmed and numbered, then matched against the blocks in reading order with white space ignored,
 * and the resulting byte spans are stored in the model. Tiers are later made on demand from these
 * spans and cached, so a new cut has to discard the cached tiers and the word index, while a
 * refused one must leave them alone.
 */
#include "nilvo-text/src/tier/tier.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-text/src/conllu/conllu.hpp"
#include "nilvo-text/src/nav/nav.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace nilvo::sentences_tests {


// Blocks made directly, so their texts keep every space and line break.
TextModel paragraphs(std::vector<std::string> texts, std::optional<std::string> heading = std::nullopt) {
  TextModel model;
  // The root has to exist before anything is pushed, as it is the parent of the first block.
  model.blocks.emplace_back();
  std::uint64_t parent = model.root;
  if (heading) {
    parent = push_block(model.blocks, TextBlockKind::section, model.root);
    model.blocks[parent].edit().title = *heading;
    model.blocks[parent].edit().level = 1;
  }
  for (const std::string& text : texts)
    set_block_text(model, push_block(model.blocks, TextBlockKind::paragraph, parent), text);
  return model;
}

// The block's tier sentences as texts.
std::vector<std::string> tier_sentence_texts(const TextModel& model, std::uint64_t block) {
  // A block without tiers gives an empty list, the same as a block with no sentences.
  std::vector<std::string> out;
  const SharedBlockTiers tiers = tiers_of(model, block);
  if (!tiers) return out;
  // The spans are half-open byte ranges into this text, so the slices have to be taken from it and
  // not from a title or text with its spaces tidied.
  const std::string_view text = tier_text(model, block);
  for (const ByteSpan& s : tiers->sentences) out.emplace_back(text.substr(s.start, s.end - s.start));
  return out;
}

// Applies the sentences to the model itself and returns the error, or a marker that no error text
// equals, so a test can compare success and failure as strings.
std::string failure_of(TextModel& model, std::string_view sentences) {
  const auto done = apply_sentence_segmentation(model, sentences);
  return done ? "<success>" : done.error();
}

TEST(SentenceLines, NumbersCountBlankLinesAndTrimmingUsesUnicodeWhiteSpace) {
  const auto lines = sentence_lines("One.\r\n\n  Two\u3000 \r\n\r\nThree.\r");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (std::pair<std::size_t, std::string_view>{1, "One."}));
  EXPECT_EQ(lines[1], (std::pair<std::size_t, std::string_view>{3, "Two"}));
  EXPECT_EQ(lines[2], (std::pair<std::size_t, std::string_view>{5, "Three."}));
  EXPECT_TRUE(sentence_lines("\n \n\t").empty());
}

// The result is the byte offset just past the last matched character, or nothing. In "Hello
// world. Next" the word "world." fills bytes 7 to 12, which gives 13; the é in the café case takes
// two bytes, which gives 5.
TEST(SentenceLines, MatchIgnoresWhiteSpaceOnBothSidesOnly) {
  struct Case {
    std::string_view text;
    std::size_t at;
    std::string_view line;
    std::optional<std::size_t> end;
  };
  const Case cases[] = {
      {"Hello  world. Next", 0, "Hello world.", 13},
      {"Hello\n\tworld.", 0, "Hel lo world.", 13},
      {"xx Hello", 2, "Hello", 8},                // from the position on, after its white space
      {"Hello", 0, "hello", std::nullopt},        // no case folding
      {"Hel", 0, "Hello", std::nullopt},          // the text ends first
      {"It's", 0, "It\u2019s", std::nullopt},     // another apostrophe
      {"caf\u00E9 ok", 0, "caf\u00E9", 5},        // ends past the whole character
      {"cafe\u0301", 0, "caf\u00E9", std::nullopt},  // no normalisation
  };
  for (const Case& c : cases) EXPECT_EQ(match_sentence_line(c.text, c.at, c.line), c.end) << c.text << " / " << c.line;
}

// The file's spacing differs from the text's throughout, and the spans must still follow the text.
// In the first paragraph "First" starts at byte 2 and "here." ends before byte 24; "Second" starts
// at 27 and "one!" ends before 38. The gaps between and around the sentences belong to none of
// them.
TEST(SentenceSegmentation, SpansFromTheFirstVisibleToTheLastMatchedCharacter) {
  TextModel model = paragraphs({"  First\n  sentence here.   Second\tone!  ", "Third."}, "The  Title");
  const std::string file = "The Title\nFirst sentence\there.\n\n  Second one!  \r\nThird.\n";
  ASSERT_EQ(failure_of(model, file), "<success>");
  EXPECT_TRUE(model.lazy_tiers);
  EXPECT_EQ(model.bond_rules, nullptr);

  // The heading's section comes first, then the two paragraphs.
  const std::vector<std::uint64_t> order = tiered_blocks(model);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(model.given_sentences.at(order[0]), (std::vector<ByteSpan>{{0, 10}}));
  EXPECT_EQ(model.given_sentences.at(order[1]), (std::vector<ByteSpan>{{2, 24}, {27, 38}}));
  EXPECT_EQ(tier_sentence_texts(model, order[1]),
            (std::vector<std::string>{"First\n  sentence here.", "Second\tone!"}));
  EXPECT_EQ(tier_sentence_texts(model, order[2]), (std::vector<std::string>{"Third."}));
  // Tokens are still cut by word boundaries, each in the sentence that holds it.
  const SharedBlockTiers tiers = tiers_of(model, order[1]);
  ASSERT_EQ(tiers->tokens.size(), 7u);
  // There is one entry more than there are sentences: sentence i runs from entry i up to entry i +
  // 1, and the last entry is the token count, 7.
  EXPECT_EQ(tiers->first_tokens, (std::vector<std::uint32_t>{0, 4, 7}));
}

// Messages quote at most 24 characters, counted as characters and not bytes: the German excerpt
// stops at "führ" although it takes 29 bytes. A path gets an index just where siblings share the
// name, hence /paragraph for one and /paragraph[2] for the second of two.
TEST(SentenceSegmentation, FailuresNameTheLineAndThePlace) {
  struct Case {
    std::vector<std::string> texts;
    std::optional<std::string> heading;
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {{"This is fine. It's a test."}, std::nullopt, "This is fine.\n\nIt\u2019s a test.",
       "sentences line 3 does not match the text at /paragraph (It\u2019s a test.): the text reads It's a test."},
      {{"One.", "\u00DCber gr\u00F6\u00DFere Fl\u00FCsse f\u00FChrt ein Weg."}, std::nullopt, "One.\n",
       "the sentences file ends before /paragraph[2] is covered (at \u00DCber gr\u00F6\u00DFere Fl\u00FCsse "
       "f\u00FChr)"},
      {{"One."}, std::nullopt, "One.\n\n\nA line that is well over twenty-four characters",
       "sentences line 4 (A line that is well over) has no text left to match"},
      // A sentence never runs from one block into the next.
      {{"One.", "Two."}, std::nullopt, "One. Two.\n",
       "sentences line 1 does not match the text at /paragraph[1] (One. Two.): the text reads One."},
      // A heading is a block of its own, at its place.
      {{"Body."}, std::string("Intro"), "Body.\n",
       "sentences line 1 does not match the text at /section (Body.): the text reads Intro"},
      {{"   "}, std::nullopt, "\n x\n", "sentences line 2 (x) has no text left to match"},
  };
  for (const Case& c : cases) {
    TextModel model = paragraphs(c.texts, c.heading);
    EXPECT_EQ(failure_of(model, c.file), c.message);
  }
}

// The block stays in the reading order and gets an entry with no sentences, so the later lookups
// find an empty result instead of a missing one.
TEST(SentenceSegmentation, WhiteSpaceOnlyTextTakesOnlyBlankLines) {
  TextModel model = paragraphs({" \t "});
  ASSERT_EQ(failure_of(model, "\n   \n"), "<success>");
  ASSERT_EQ(reading_order(model).size(), 1u);
  const std::uint64_t block = reading_order(model).front();
  EXPECT_TRUE(model.given_sentences.at(block).empty());
  const SharedBlockTiers tiers = tiers_of(model, block);
  ASSERT_NE(tiers, nullptr);
  EXPECT_TRUE(tiers->tokens.empty());
}

// A model read from CoNLL-U brings its own tokens, so a given cut is refused even though its text
// would match.
TEST(SentenceSegmentation, RefusesATokenizedModel) {
  auto model = read_conllu_corpus_text("1\tHi\t_\t_\t_\t_\t0\troot\t_\t_\n");
  ASSERT_TRUE(model);
  EXPECT_EQ(failure_of(*model, "Hi\n"), "the document is already tokenized");
  EXPECT_FALSE(model->lazy_tiers);
}

TEST(SentenceSegmentation, AFailureKeepsWhatTheLastSuccessLeft) {
  TextModel model = paragraphs({"Dr. Smith came. He left."});
  ASSERT_TRUE(segment_text_tiers(model));
  const std::uint64_t block = reading_order(model).front();
  EXPECT_EQ(tier_sentence_texts(model, block).size(), 3u) << "Unicode boundaries end a sentence after Dr.";

  ASSERT_EQ(failure_of(model, "Dr. Smith came.\nHe left.\n"), "<success>");
  // The tiers and the index from the first cut describe three sentences, so the new cut must throw
  // both away. The next line then builds tiers with two.
  EXPECT_EQ(model.token_index, nullptr);
  EXPECT_TRUE(model.tier_cache.empty());
  EXPECT_EQ(tier_sentence_texts(model, block), (std::vector<std::string>{"Dr. Smith came.", "He left."}));
  // The word index is built anew from the given cut: the word is now in sentence 1.
  const auto found = text_find_tokens(model, block_node(model.root), "token", "lower", Value::text("smith"));
  ASSERT_TRUE(found && found->size() == 1u);
  EXPECT_EQ(text_parent(model, found->front().node), tier_sentence(block, 0));
  ASSERT_NE(model.token_index, nullptr);

  // Copies of the state are kept, since the next call fails late: its first line matches and the
  // second does not. The comparisons show that no half-made cut is stored and that the cached
  // tiers and index stay in use.
  const auto given = model.given_sentences;
  const auto cached = model.tier_cache.at(block);
  const auto index = model.token_index;
  EXPECT_EQ(failure_of(model, "Dr. Smith came.\nHe stayed.\n"),
            "sentences line 2 does not match the text at /paragraph (He stayed.): the text reads He left.");
  EXPECT_EQ(model.given_sentences, given);
  EXPECT_EQ(model.tier_cache.at(block), cached);
  EXPECT_EQ(model.token_index, index);
}

}  // namespace nilvo::sentences_tests
