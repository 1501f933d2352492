/*
 * Checks how text blocks are cut into sentences and tokens, and how those pieces are ordered,
 * addressed and walked. A test builds a model from plain text, hand-made blocks or reader events,
 * and segment_text_tiers then switches lazy cutting on. From there block_tiers cuts a block when
 * first asked and keeps the result in model.tier_cache. Tier ids combine a block number with an
 * index inside that block, so expected values hang on block numbering: the root is 0 and the
 * others count up in the order they are added. Changes to titles, given sentences or note omission
 * after set-up alter what those ids answer.
 */
#include "nilvo-text/src/tier/tier.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-text/tests/text_test_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace nilvo::tier_tests {

using Kind = TextBlockKind;
namespace r = reader;

// Hands back an index, not a reference, because a later push can move the blocks. The index serves
// both as a parent for further blocks and as the block's id in expectations.
std::uint64_t add_block(TextModel& model, Kind kind, std::uint64_t parent, std::string_view text) {
  const std::uint64_t at = push_block(model.blocks, kind, parent);
  set_block_text(model, at, text);
  return at;
}

// (text, class, sentence) of every token.
using TokenRow = std::tuple<std::string, int, std::uint32_t>;
// Token offsets are bytes into the text the tiers were cut from, so `text` has to be that same
// string, as tier_text returns it. In the expected rows class 0 is a word, 1 a number and 2
// punctuation.
std::vector<TokenRow> token_rows(std::string_view text, const BlockTiers& tiers) {
  std::vector<TokenRow> out;
  for (const TierToken& t : tiers.tokens)
    out.emplace_back(std::string(text.substr(t.start, t.end - t.start)), t.token_class, t.sentence);
  return out;
}

// Spans are copied verbatim, so blanks that belong to a sentence's end show up in the expected
// strings.
std::vector<std::string> sentence_texts(std::string_view text, const BlockTiers& tiers) {
  std::vector<std::string> out;
  for (const ByteSpan& s : tiers.sentences) out.emplace_back(text.substr(s.start, s.end - s.start));
  return out;
}

// Plain text of one paragraph ends up as block 1 under root 0. The expectation fails if set-up
// does not take the lazy way; no block has been cut yet when the model is returned.
TextModel tiered(std::string_view plain) {
  TextModel model = text_model_from_plain_text(plain);
  EXPECT_TRUE(segment_text_tiers(model));
  return model;
}

using text_tests::footnote_body;
using text_tests::node_text;

// The label is what ties this callout to the footnote_body of the same label later in the event
// list.
r::Callout call(std::string label, NoteKind kind = NoteKind::footnote) { return r::Callout{kind, false, std::nullopt, std::move(label)}; }

TEST(TierBlocks, WhichBlocksBearText) {
  TextModel model;
  // The root has to exist first: it is block 0, the parent that the calls below name.
  model.blocks.emplace_back();
  const auto empty = add_block(model, Kind::paragraph, 0, "");
  const auto blank = add_block(model, Kind::paragraph, 0, "   ");
  const auto holder = add_block(model, Kind::paragraph, 0, "Whole.");
  const auto given = add_block(model, Kind::sentence, holder, "Whole.");
  const auto note = add_block(model, Kind::footnote, 0, "n");
  const auto inside = add_block(model, Kind::paragraph, note, "n");
  const auto bare_note = add_block(model, Kind::footnote, 0, "m");
  const auto callout = add_block(model, Kind::footnote, inside, "");
  // The flag tells a callout, the mark in running text, from a note body of the same kind.
  model.blocks[callout].callout = true;
  const auto item = add_block(model, Kind::unordered_item, 0, "i");
  const auto quote = add_block(model, Kind::blockquote, 0, "q");
  // A table's row holds its cells' text: the cells bear it, so it is cut once.
  const auto row_block = add_block(model, Kind::ordered_item, 0, "c");
  model.blocks[row_block].row = true;

  struct Row {
    std::uint64_t block;
    bool bearing;
  };
  // Non-empty text is needed, but three blanks suffice. `holder` yields to its given sentence and
  // `note` to the paragraph inside it, so the same words are not cut twice; `bare_note` has no
  // such child and bears its own text. The blockquote does not bear text even though it holds "q".
  for (const Row& row : {Row{empty, false}, Row{blank, true}, Row{holder, false}, Row{given, true}, Row{note, false},
                         Row{inside, true}, Row{bare_note, true}, Row{callout, false}, Row{item, true},
                         Row{quote, false}, Row{row_block, false}}) {
    EXPECT_EQ(is_text_bearing(model, row.block), row.bearing) << row.block;
    EXPECT_FALSE(has_tier(model, row.block)) << "no tiers before they are set up";
  }
  EXPECT_TRUE(has_text_bearing_descendant(model, note));
  EXPECT_FALSE(has_text_bearing_descendant(model, bare_note));
  // A derived sentence leaves its paragraph text-bearing.
  model.blocks[given].derived = true;
  // The pair swaps roles with the flag: while `given` is derived the paragraph bears the text, and
  // once the flag is cleared the sentence does again.
  EXPECT_TRUE(is_text_bearing(model, holder));
  EXPECT_FALSE(is_text_bearing(model, given));
  model.blocks[given].derived = false;

  // Taken before set-up to show that the lazy way adds neither blocks nor tokens to the model.
  const std::size_t blocks = model.blocks.size();
  ASSERT_TRUE(segment_text_tiers(model));
  EXPECT_TRUE(model.lazy_tiers);
  EXPECT_EQ(model.blocks.size(), blocks);
  EXPECT_TRUE(model.tokens.empty());
  EXPECT_TRUE(model.tier_cache.empty());
  EXPECT_TRUE(has_tier(model, blank));
  EXPECT_FALSE(has_tier(model, holder));
  EXPECT_TRUE(model.tier_cache.empty()) << "asking whether a block has tiers cuts nothing";

  const SharedBlockTiers tiers = block_tiers(model, blank);
  // Three blanks still make one sentence, [0, 3), with no tokens in it. first_tokens has one entry
  // more than there are sentences, hence two zeros for a single empty sentence.
  EXPECT_EQ(tiers->sentences, (std::vector<ByteSpan>{{0, 3}}));
  EXPECT_TRUE(tiers->tokens.empty());
  EXPECT_EQ(tiers->first_tokens, (std::vector<std::uint32_t>{0, 0}));
  EXPECT_EQ(block_tiers(model, blank).get(), tiers.get()) << "cut once, then shared";
  EXPECT_EQ(model.tier_cache.size(), 1u);

  // A second set-up takes the materialising road and leaves the cache alone.
  EXPECT_FALSE(segment_text_tiers(model));
  EXPECT_EQ(model.tier_cache.size(), 1u);
  EXPECT_TRUE(model.lazy_tiers);
  TextModel given_tokens = text_model_from_plain_text("a b");
  // One given token on a block is enough to turn set-up away from the lazy way: it returns false
  // and fills model.tokens directly.
  given_tokens.blocks[1].edit().edit_extras().given_tokens.emplace_back();
  EXPECT_FALSE(segment_text_tiers(given_tokens));
  EXPECT_FALSE(given_tokens.lazy_tiers);
  EXPECT_TRUE(given_tokens.blocks[1].edit().edit_extras().given_tokens.empty()) << "the given tokens are consumed";
  EXPECT_EQ(given_tokens.tokens.size(), 2u) << "a token without a span is dropped, the words are cut";
}

TEST(TierCutting, SentencesAndTokens) {
  TextModel model = tiered("Dr. Smith came. He left.");
  const std::string_view text = tier_text(model, 1);
  const SharedBlockTiers tiers = block_tiers(model, 1);
  EXPECT_EQ(sentence_texts(text, *tiers), (std::vector<std::string>{"Dr. ", "Smith came. ", "He left."}));
  // Sentence i owns the tokens from first_tokens[i] up to, but not including, first_tokens[i + 1].
  // "Dr" and "." are tokens 0 and 1, "Smith", "came" and "." are 2 to 4, "He", "left" and "." are
  // 5 to 7, and the closing 8 is the token count.
  EXPECT_EQ(tiers->first_tokens, (std::vector<std::uint32_t>{0, 2, 5, 8}));

  struct Row {
    std::string text;
    std::vector<TokenRow> tokens;
  };
  // A full stop between letters or digits stays inside the token, while the last one in "e.g." is
  // split off. The superscript two is cut from "42" yet still classed as a number, the
  // Arabic-Indic digits form a number too, and "x1" counts as a word because of its letter.
  const std::vector<Row> rows = {
      {"3.14, e.g.", {{"3.14", 1, 0}, {",", 2, 0}, {"e.g", 0, 0}, {".", 2, 0}}},
      {"\u00AB Non \u00BB 42\u00B2 \u0661\u0662 x1", {{"\u00AB", 2, 0}, {"Non", 0, 0}, {"\u00BB", 2, 0},
                                                        {"42", 1, 0}, {"\u00B2", 1, 0}, {"\u0661\u0662", 1, 0}, {"x1", 0, 0}}},
  };
  for (const Row& row : rows) {
    TextModel one = tiered(row.text);
    EXPECT_EQ(token_rows(tier_text(one, 1), *block_tiers(one, 1)), row.tokens) << row.text;
  }
  // Empty input has no character to judge by and falls into the punctuation class.
  EXPECT_EQ(token_class_number(""), 2);
  EXPECT_EQ(token_class_number("\u00AA"), 0);  // an alphabetic sign above U+00A9
}

// A section's tier comes from its title, not its body text, so `untitled` has no tier although its
// text is "x". Offsets still refer to the untrimmed title: in "  Chapter 1 " the sentence is [2,
// 11), past two leading blanks and short of the trailing one.
TEST(TierCutting, TitlesAreOneTrimmedSentence) {
  TextModel model;
  model.blocks.emplace_back();
  const auto section = add_block(model, Kind::section, 0, "body text");
  model.blocks[section].edit().title = "  Chapter 1 ";
  const auto blank = add_block(model, Kind::section, 0, "x");
  model.blocks[blank].edit().title = "   ";
  const auto untitled = add_block(model, Kind::section, 0, "x");
  ASSERT_TRUE(segment_text_tiers(model));

  ASSERT_TRUE(has_tier(model, section));
  EXPECT_EQ(tier_text(model, section), "  Chapter 1 ");
  const SharedBlockTiers tiers = block_tiers(model, section);
  EXPECT_EQ(tiers->sentences, (std::vector<ByteSpan>{{2, 11}}));
  EXPECT_EQ(token_rows(tier_text(model, section), *tiers),
            (std::vector<TokenRow>{{"Chapter", 0, 0}, {"1", 1, 0}}));

  const SharedBlockTiers none = block_tiers(model, blank);
  // Trimming from the left runs to 3 and from the right to 0, so end minus start is not a length
  // here.
  EXPECT_EQ(none->sentences, (std::vector<ByteSpan>{{3, 0}}));  // its start lies after its end
  EXPECT_TRUE(none->tokens.empty());
  EXPECT_FALSE(has_tier(model, untitled));

  // The root takes the document title.
  EXPECT_FALSE(has_tier(model, 0));
  // The title is set after segment_text_tiers, yet the root gains a tier at once: has_tier looks
  // at the title as it stands when asked.
  model.metadata.title = "Doc";
  EXPECT_TRUE(has_tier(model, 0));
  EXPECT_EQ(tier_text(model, 0), "Doc");
}

TEST(TierCutting, TokensFindTheirSentences) {
  // "cd" starts in the first sentence and runs over its end; "ef" lies past the last one.
  const BlockTiers over = build_block_tiers("ab cd ef", {{0, 4}, {4, 5}});
  // The token's start decides its sentence: "cd" starts at 3, before the first end at 4. "ef"
  // starts at 6, beyond both spans, and goes to the last sentence.
  EXPECT_EQ(token_rows("ab cd ef", over), (std::vector<TokenRow>{{"ab", 0, 0}, {"cd", 0, 0}, {"ef", 0, 1}}));
  // Starts 3 and 6 both lie past the single span [0, 2), and both fall back to sentence 0, so a
  // token's sentence number stays a valid index.
  const BlockTiers past = build_block_tiers("ab cd ef", {{0, 2}});
  EXPECT_EQ(token_rows("ab cd ef", past), (std::vector<TokenRow>{{"ab", 0, 0}, {"cd", 0, 0}, {"ef", 0, 0}}));
  // Sentences of 3, 0 and 2 tokens.
  const BlockTiers gaps = build_block_tiers("a b c  d e", {{0, 5}, {5, 7}, {7, 10}});
  // The middle span [5, 7) covers nothing but the two blanks, and the repeated 3 marks it as
  // empty. Tokens 3 and 4, "d" and "e", belong to the third sentence.
  EXPECT_EQ(gaps.first_tokens, (std::vector<std::uint32_t>{0, 3, 3, 5}));
  // No spans: one over the whole text.
  EXPECT_EQ(build_block_tiers("a. b.", {}).sentences, (std::vector<ByteSpan>{{0, 5}}));
}

TEST(TierCutting, GivenSpansOffCharacterBoundariesAreDropped) {
  TextModel model = tiered("\u00E9t\u00E9 x");  // "été x": é is two bytes
  // The text is 7 bytes long. {0, 1} ends inside the first two-byte letter, {6, 9} runs past the
  // text and {2, 1} is reversed; {0, 5} and {5, 7} remain. A bad span is left out without costing
  // its neighbours.
  model.given_sentences[1] = {{0, 1}, {0, 5}, {5, 7}, {6, 9}, {2, 1}};
  // A block already in the cache would keep its earlier cut, so the cache is emptied once
  // given_sentences has changed.
  model.tier_cache.clear();
  const SharedBlockTiers tiers = block_tiers(model, 1);
  EXPECT_EQ(tiers->sentences, (std::vector<ByteSpan>{{0, 5}, {5, 7}}));
  EXPECT_EQ(token_rows(tier_text(model, 1), *tiers), (std::vector<TokenRow>{{"\u00E9t\u00E9", 0, 0}, {"x", 0, 1}}));
}

TEST(TierCutting, TokenCapKeepsTheIdWidth) {
  std::string text;
  text.reserve(2 * 1048576);
  // Each round adds one token, which makes 1048576 in total: exactly one more than the cap, so a
  // single token is left out.
  for (std::uint32_t i = 0; i < 1048576; ++i) text += "a ";
  TextModel model = tiered(text);
  (void)take_notices();
  // The cut happens here, after older notices have been drained, so what take_notices returns
  // below stems from this block.
  const SharedBlockTiers tiers = block_tiers(model, 1);
  EXPECT_EQ(tiers->tokens.size(), max_tier_tokens);
  EXPECT_EQ(tiers->first_tokens.back(), max_tier_tokens);
  (void)block_tiers(model, 1);
  // Two requests leave one notice, because the second is answered from the cache and does not cut
  // again.
  EXPECT_EQ(take_notices(), std::vector<std::string>{
                                "text: /paragraph has more than 1048575 tokens; the rest of its text has no tokens"});
}

// Two spans more than fit are given, one byte each. They are not lost: the last kept sentence
// stretches to the end of the text, so the text stays covered while sentence numbers stay below
// the limit.
TEST(TierCutting, SentencesPastTheIdWidthJoinTheLast) {
  std::vector<ByteSpan> spans;
  for (std::uint32_t i = 0; i < max_tier_sentences + 2; ++i) spans.push_back({i, i + 1});
  const std::string text(max_tier_sentences + 2, 'x');
  const BlockTiers tiers = build_block_tiers(text, spans);
  ASSERT_EQ(tiers.sentences.size(), max_tier_sentences);
  EXPECT_EQ(tiers.sentences.back().end, text.size());
}

TEST(TierOrder, NotesFollowTheirCallers) {
  // The numbers beside the events are the block indexes they produce. CloseContainer takes none,
  // but it is needed so that the next event lands outside the note.
  const TextModel model = build_text_model({
      r::Paragraph{"A"},                      // 1
      call("n"),                              // 2
      call("e", NoteKind::endnote),           // 3
      r::Paragraph{"B"},                      // 4
      footnote_body("e", NoteKind::endnote),      // 5
      r::Paragraph{"E"},                      // 6
      r::CloseContainer{},
      footnote_body("n"),                         // 7
      r::Paragraph{"N1"},                     // 8
      call("m"),                              // 9
      r::Paragraph{"N2"},                     // 10
      r::CloseContainer{},
      footnote_body("m"),                         // 11
      r::Paragraph{"M"},                      // 12
      r::CloseContainer{},
  });
  // Guards the numbering: if an event made more or fewer blocks than noted, the ids expected below
  // would point at other blocks.
  ASSERT_EQ(model.blocks[12].kind, Kind::paragraph);
  // A footnote is read straight after the paragraph that calls it, also when that paragraph is
  // itself in a note: A (1), N1 (8), then M (12) called from N1, back to N2 (10), then B (4). The
  // endnote E (6) waits until the end, though its callout stands beside A.
  EXPECT_EQ(reading_order(model), (std::vector<std::uint64_t>{1, 8, 12, 10, 4, 6}));

  TextModel omitted = model;
  set_omit_notes(omitted, true);
  // Dropping the note paragraphs 8, 12, 10 and 6 from the order above leaves A and B.
  EXPECT_EQ(reading_order(omitted), (std::vector<std::uint64_t>{1, 4}));
  ASSERT_TRUE(segment_text_tiers(omitted));
  EXPECT_TRUE(has_tier(omitted, 1));
  // The paragraph is still in the model with its text; it merely has no tier while notes are
  // omitted.
  EXPECT_FALSE(has_tier(omitted, 8));
  EXPECT_NE(block_text(omitted, 0).find("N1"), std::string_view::npos) << "full texts keep the notes";
}

TEST(TierOrder, NotesThatCallEachOtherEnd) {
  const TextModel model = build_text_model({
      r::Paragraph{"A"},  // 1
      footnote_body("n"),     // 2
      r::Paragraph{"N"},  // 3
      call("m"),          // 4
      r::CloseContainer{},
      footnote_body("m"),     // 5
      r::Paragraph{"M"},  // 6
      call("n"),          // 7
      r::CloseContainer{},
  });
  // Paragraph A calls neither note, and the two notes call each other. Both must still be listed,
  // once each, and following n to m and back to n must not loop.
  EXPECT_EQ(reading_order(model), (std::vector<std::uint64_t>{1, 3, 6}));
}

// The headings become sections 2 and 4, the paragraphs are 1 and 3. Both lists are available
// without calling segment_text_tiers, and the merged one is in ascending block order.
TEST(TierOrder, TitledBlocksMergeIn) {
  TextModel model = build_text_model({r::Paragraph{"P"}, r::Heading{1, "S"}, r::Paragraph{"Q"}, r::Heading{1, "T"}});
  model.metadata.title = "Doc";
  EXPECT_EQ(titled_blocks(model), (std::vector<std::uint64_t>{0, 2, 4}));
  EXPECT_EQ(tiered_blocks(model), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
}

TEST(TierSpans, ElementSpansAndWordTokens) {
  TextModel model = build_text_model({r::Paragraph{"Hello world"}, r::InlineSpan{0, 5, "b", {}, {}},
                                      r::Paragraph{"In 1999, yes."}});
  ASSERT_EQ(model.blocks[2].kind, Kind::element);
  ASSERT_TRUE(segment_text_tiers(model));
  // Set-up fills this in: bytes 0 to 5 of the paragraph before the span are "Hello", its token 0.
  // The element refers to that token rather than having one of its own.
  EXPECT_EQ(model.blocks[2].edit().edit_extras().covered_tokens, std::vector<TextNodeId>{tier_token(1, 0)});

  std::vector<std::tuple<std::string, TextNodeId, TextNodeId>> words;
  // Numbers and punctuation are passed over, but the remaining words keep their index in the
  // block: "yes" is token 3 of its paragraph, after "In", "1999" and the comma.
  for (const WordToken& w : word_tokens(model)) words.emplace_back(std::string(w.form), w.token, w.sentence);
  EXPECT_EQ(words, (std::vector<std::tuple<std::string, TextNodeId, TextNodeId>>{
                       {"Hello", tier_token(1, 0), tier_sentence(1, 0)},
                       {"world", tier_token(1, 1), tier_sentence(1, 0)},
                       {"In", tier_token(3, 0), tier_sentence(3, 0)},
                       {"yes", tier_token(3, 3), tier_sentence(3, 0)},
                   }));

  TextModel corpus;
  corpus.blocks.emplace_back();
  const auto sentence = add_block(corpus, Kind::sentence, 0, "x");
  TextToken token;
  token.sentence = static_cast<std::uint32_t>(sentence);
  // Corpus tokens are numbered across the model, unlike tier tokens. Appending the same token
  // twice gives two ids, 0 and 1, and the sentence block lists both in order.
  EXPECT_EQ(append_corpus_token(corpus, sentence, token), corpus_token(0));
  EXPECT_EQ(append_corpus_token(corpus, sentence, token), corpus_token(1));
  EXPECT_EQ(corpus.block_tokens[sentence], (std::vector<std::uint32_t>{0, 1}));
}

// Short titles sit inside their blocks, so the words must survive the blocks
// moving when more are added after the words were taken.
TEST(TierSpans, WordTokensOutliveAddedBlocks) {
  TextModel model = build_text_model({r::Heading{1, "Tiny head"}, r::Paragraph{"Body words here"}});
  ASSERT_TRUE(segment_text_tiers(model));
  const std::vector<WordToken> words = word_tokens(model);
  // This many additions make model.blocks outgrow its storage after the words were taken. The
  // forms are copied out afterwards, so a form that pointed into a moved block would show here.
  for (int i = 0; i < 2000; ++i) add_block(model, Kind::paragraph, model.root, "more text for the buffer");
  std::vector<std::string> forms;
  for (const WordToken& w : words) forms.emplace_back(w.form);
  EXPECT_EQ(forms, (std::vector<std::string>{"Tiny", "head", "Body", "words", "here"}));
}

}  // namespace nilvo::tier_tests

namespace nilvo::tier_tests {

TEST(TierNavigation, SentencesBesideChildBlocks) {
  TextModel model = build_text_model({
      r::Heading{1, "Intro"},                              // 1
      r::Paragraph{"First one. Second one. Third one."},   // 2
      call("n"),                                           // 3
      r::Paragraph{"Two."},                                // 4
      footnote_body("n"),                                      // 5
      r::Paragraph{"Note."},                               // 6
      r::CloseContainer{},
  });
  ASSERT_EQ(model.blocks[3].kind, Kind::footnote);
  ASSERT_EQ(model.blocks[5].parent, 0u);  // note bodies stand under the root
  EXPECT_EQ(text_children(model, 1), (std::vector<TextNodeId>{2, 4})) << "no tiers before set-up";
  EXPECT_EQ(text_children(model, 2), (std::vector<TextNodeId>{3}));
  ASSERT_TRUE(segment_text_tiers(model));

  // A section's title sentence comes before its child blocks.
  EXPECT_EQ(text_children(model, 1), (std::vector<TextNodeId>{tier_sentence(1, 0), 2, 4}));
  // In a paragraph it is the other way round: the callout block 3 comes first, then the sentences.
  // Code that assumes one fixed order for both kinds would misplace nodes.
  EXPECT_EQ(text_children(model, 2),
            (std::vector<TextNodeId>{3, tier_sentence(2, 0), tier_sentence(2, 1), tier_sentence(2, 2)}));
  // Each of the three sentences has three tokens, so the second one owns tokens 3 to 5 of the
  // block.
  EXPECT_EQ(text_children(model, tier_sentence(2, 1)),
            (std::vector<TextNodeId>{tier_token(2, 3), tier_token(2, 4), tier_token(2, 5)}));
  EXPECT_EQ(text_parent(model, tier_token(2, 4)), tier_sentence(2, 1)) << "a token's parent is its sentence";
  EXPECT_EQ(text_parent(model, tier_sentence(2, 1)), 2u);
  EXPECT_EQ(text_name(model, tier_sentence(2, 1)), "sentence");
  EXPECT_EQ(text_name(model, tier_token(2, 4)), "token");
  EXPECT_EQ(text_traits(model, tier_sentence(2, 1)), std::vector<std::string>{"derived"});
  EXPECT_EQ(text_traits(model, tier_token(2, 4)), std::vector<std::string>{"word"});

  // Paths: the title's one sentence, the second of three, a token in it.
  EXPECT_EQ(text_node_path(model, tier_sentence(1, 0)), "/section/sentence");
  // A position is written when siblings share the name, and left out for a lone one such as the
  // title's sentence. It counts from 1 within the parent: token 4 of the block is the second in
  // its sentence, hence token[2].
  EXPECT_EQ(text_node_path(model, tier_sentence(2, 1)), "/section/paragraph[1]/sentence[2]");
  EXPECT_EQ(text_node_path(model, tier_token(2, 4)), "/section/paragraph[1]/sentence[2]/token[2]");
  EXPECT_EQ(text_node_path(model, tier_token(1, 0)), "/section/sentence/token");

  // The note's paragraph has tiers; with notes omitted it has none, and its ids answer nothing.
  EXPECT_TRUE(has_tier(model, 6));
  // Works on a model already set up: ids of block 6 formed earlier stay well-formed numbers but
  // stop resolving.
  set_omit_notes(model, true);
  EXPECT_EQ(text_children(model, 6), std::vector<TextNodeId>{});
  EXPECT_FALSE(text_parent(model, tier_sentence(6, 0)));
  EXPECT_FALSE(text_name(model, tier_token(6, 0)));
  EXPECT_EQ(text_node_path(model, tier_sentence(6, 0)), "");
  EXPECT_FALSE(text_node_text(model, tier_sentence(6, 0)));
}

TEST(TierNavigation, IdsPastTheTierAndEmptySentences) {
  TextModel model = tiered("ab cd");
  // Block 1 has not been cut yet, so these spans take effect without emptying the cache. The
  // middle one holds just the blank.
  model.given_sentences[1] = {{0, 2}, {2, 3}, {3, 5}};
  EXPECT_EQ(text_children(model, tier_sentence(1, 1)), std::vector<TextNodeId>{});  // equal first_tokens
  EXPECT_EQ(text_children(model, tier_sentence(1, 2)), std::vector<TextNodeId>{tier_token(1, 1)});
  // The empty sentence still counts as a sibling, so "cd" is in the third sentence, not the
  // second.
  EXPECT_EQ(text_node_path(model, tier_token(1, 1)), "/paragraph/sentence[3]/token");

  // The first index beyond each list, with three sentences and two tokens. Such an id must yield
  // empty answers rather than read outside the vectors.
  for (TextNodeId past : {tier_sentence(1, 3), tier_token(1, 2)}) {
    EXPECT_EQ(text_children(model, past), std::vector<TextNodeId>{});
    EXPECT_FALSE(text_parent(model, past));
    EXPECT_FALSE(text_name(model, past));
    EXPECT_EQ(text_traits(model, past), std::vector<std::string>{});
    EXPECT_FALSE(text_node_text(model, past));
  }
  EXPECT_EQ(text_node_path(model, tier_sentence(1, 3)), "");
  EXPECT_EQ(text_node_path(model, tier_token(1, 2)), "/paragraph") << "a token past the tier: its block's path";
  // A block with no tier at all.
  EXPECT_EQ(text_node_path(model, tier_token(0, 0)), "");
  EXPECT_FALSE(text_name(model, tier_sentence(0, 0)));
}

TEST(TierNavigation, TraitsTextsAndRootSentences) {
  TextModel model;
  model.blocks.emplace_back();
  const auto p = add_block(model, Kind::paragraph, 0, "  Hi \u00BB there!  ");
  model.metadata.title = "The Doc";
  ASSERT_TRUE(segment_text_tiers(model));

  // The root behaves like a section here: its title sentence precedes its paragraph.
  EXPECT_EQ(text_children(model, 0), (std::vector<TextNodeId>{tier_sentence(0, 0), p}));
  EXPECT_EQ(text_node_path(model, tier_sentence(0, 0)), "/sentence") << "no doubled slash at the root";
  EXPECT_EQ(text_node_path(model, tier_token(0, 1)), "/sentence/token[2]");
  EXPECT_EQ(node_text(model, tier_sentence(0, 0)), "The Doc");

  EXPECT_EQ(node_text(model, tier_sentence(p, 0)), "Hi \u00BB there!") << "trimmed";
  EXPECT_EQ(node_text(model, tier_token(p, 1)), "\u00BB");
  // The closing guillemet has "quote" besides "punct", while the exclamation mark has "punct"
  // alone.
  EXPECT_EQ(text_traits(model, tier_token(p, 1)), (std::vector<std::string>{"punct", "quote"}));
  EXPECT_EQ(text_traits(model, tier_token(p, 3)), (std::vector<std::string>{"punct"}));
  EXPECT_EQ(node_text(model, tier_token(p, 3)), "!");
}

TEST(TierNavigation, TheAdapterWalksTiers) {
  const TextModelAdapter adapter(tiered("One. Two.\n\nThree."));
  std::vector<NodeId> scratch;
  const auto kids = adapter.children_view(1, scratch);
  EXPECT_EQ(std::vector<NodeId>(kids.begin(), kids.end()),
            (std::vector<NodeId>{tier_sentence(1, 0), tier_sentence(1, 1)}));
  // The text makes two paragraphs, and the second has not been cut by asking for the first one's
  // children.
  EXPECT_EQ(adapter.model().tier_cache.size(), 1u) << "only the block asked about is cut";
  EXPECT_TRUE(adapter.name_is(tier_sentence(1, 1), "sentence"));
  EXPECT_TRUE(adapter.name_is(tier_token(1, 0), "token"));
  EXPECT_FALSE(adapter.name_is(tier_sentence(1, 0), "token"));
  EXPECT_FALSE(adapter.name_is(tier_sentence(1, 2), "sentence")) << "past the tier";
  EXPECT_FALSE(adapter.name_is(tier_token(0, 0), "token")) << "a block without tiers";
  EXPECT_EQ(adapter.default_value(tier_sentence(1, 1))->as_text(), "Two.");

  // A descendant step counts tier nodes.
  ChildStep step;
  step.name = "token";
  step.descendant = true;
  const auto estimate = adapter.estimate_step({}, step);
  ASSERT_TRUE(estimate);
  // "One", "Two" and "Three" with a full stop each make six tokens over both paragraphs, and the
  // range is exact: its low and high ends agree.
  EXPECT_EQ(estimate->nodes, (CountRange{6, 6}));
}

}  // namespace nilvo::tier_tests
