/*
 * Checks how segment_text_tiers cuts a built model into sentences and tokens. It returns true when
 * the tiers stay lazy and false when it materialises them as sentence blocks and corpus tokens,
 * which given sentences, given tokens or a corpus model bring about. Each test builds a model from
 * reader events or CoNLL-U text, cuts it, then reads the results through the helpers, which
 * resolve string pool symbols to text. The last test runs both roads over the same prose with the
 * same bond rules.
 */
#include "nilvo-text/src/tier/tier.hpp"

#include "kavritulo/src/bonds/bonds.hpp"

#include "nilvo-text/src/ann/ann.hpp"
#include "nilvo-text/src/nav/nav.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::materialise_tests {

using Kind = TextBlockKind;
namespace r = reader;

// Arguments follow the field order of TokenAnalysis. A pos such as "ADJ/JJ" holds two tags, which
// the cut token carries apart as upos and xpos.
TokenAnalysis analysis(std::optional<std::string> lemma, std::optional<std::string> pos,
                       std::optional<std::string> feats = std::nullopt, std::optional<std::string> sem = std::nullopt,
                       std::optional<std::string> head = std::nullopt, std::optional<std::string> deprel = std::nullopt) {
  return TokenAnalysis{lemma, pos, feats, sem, head, deprel};
}

std::string text_of(const TextModel& model, std::optional<std::uint32_t> symbol) {
  return symbol ? std::string(string_pool_text(model, *symbol)) : "<none>";
}

// (form, number, sentence number, offset) of every corpus token.
std::vector<std::string> token_rows(const TextModel& model) {
  // The number runs on through the whole model, while the offset starts again at 0 in each block's
  // text.
  std::vector<std::string> out;
  for (const TextToken& t : model.tokens)
    out.push_back(std::string(string_pool_text(model, t.form)) + " " + std::to_string(t.number) + " s" +
                  std::to_string(t.sentence_number) + " @" + std::to_string(t.offset));
  return out;
}

// Pairs come out in stored order, unsorted, so the expectations below also fix the order in which
// features are added.
std::vector<std::string> features_of(const TextModel& model, const TextToken& t) {
  std::vector<std::string> out;
  for (const auto& [name, value] : t.features)
    out.push_back(std::string(string_pool_text(model, name)) + "=" + std::string(string_pool_text(model, value)));
  return out;
}

TEST(Materialise, GivenSentencesAndTitles) {
  ReaderDocument events;
  events.push_back(r::Heading{1, "Big Title"});
  events.push_back(r::Paragraph{"One two. Three four."});
  // Given spans are byte ranges in the paragraph before them. "One two." fills 0 to 8, the space
  // at 8 belongs to neither sentence, and the text ends at 20, so the span ending at 99 does not
  // fit.
  events.push_back(r::GivenSentence{0, 8, std::string("s1")});
  events.push_back(r::GivenSentence{9, 20, std::nullopt});
  events.push_back(r::GivenSentence{5, 99, std::nullopt});
  TextModel model = build_text_model(std::move(events));
  // Blocks are numbered as they are built: root 0, section 1, paragraph 2. The ASSERTs stop the
  // test before a wrong index is read further.
  const std::uint64_t section = 1;
  const std::uint64_t paragraph = 2;
  ASSERT_EQ(model.blocks[section].kind, Kind::section);
  ASSERT_EQ(model.blocks[paragraph].kind, Kind::paragraph);

  EXPECT_FALSE(segment_text_tiers(model)) << "given sentences take the materialising road";
  EXPECT_FALSE(model.lazy_tiers);
  // The given spans are used up by the cut and do not stay on the paragraph.
  EXPECT_TRUE(model.blocks[paragraph].edit().edit_extras().given_sentence_spans.empty());

  const auto& kids = model.blocks[section].children;
  ASSERT_EQ(kids.size(), 2u);
  const TextBlock& title = model.blocks[kids[0]];
  EXPECT_TRUE(title.kind == Kind::sentence && title.derived) << "the title's sentence leads the section";
  EXPECT_EQ(block_text(model, kids[0]), "Big Title");
  EXPECT_EQ(kids[1], paragraph);

  const auto& sentences = model.blocks[paragraph].children;
  ASSERT_EQ(sentences.size(), 2u) << "a span past the text is dropped";
  // The title's sentence has taken number 1, so the paragraph's sentences start at 2.
  EXPECT_EQ(model.blocks[sentences[0]].number(), 2);
  EXPECT_EQ(model.blocks[sentences[1]].number(), 3);
  EXPECT_EQ(block_text(model, sentences[0]), "One two.");
  // The given id becomes a sent_id attribute; a sentence given without an id gets no attribute.
  EXPECT_EQ(model.blocks[sentences[0]].edit().attributes, (TextPairs{{"sent_id", "s1"}}));
  EXPECT_TRUE(model.blocks[sentences[1]].edit().attributes.empty());

  EXPECT_EQ(token_rows(model), (std::vector<std::string>{"Big 1 s1 @0", "Title 2 s1 @4", "One 3 s2 @0", "two 4 s2 @4",
                                                         ". 5 s2 @7", "Three 6 s3 @9", "four 7 s3 @15",
                                                         ". 8 s3 @19"}));
  EXPECT_EQ(model.tokens[2].sentence, sentences[0]);
  EXPECT_EQ(model.tokens[2].owner, paragraph) << "a derived sentence's tokens belong to its parent's text";
  EXPECT_EQ(model.tokens[5].sentence, sentences[1]);
  // corpus_token counts from zero, so 5 is "Three", whose number is 6. The path counts from one
  // among siblings: sentence[2] is the paragraph's second sentence, though its number in the model
  // is 3.
  EXPECT_EQ(text_node_path(model, corpus_token(5)), "/section/paragraph/sentence[2]/token[1]");
}

TEST(Materialise, GivenTokens) {
  ReaderDocument events;
  events.push_back(r::Paragraph{"well-known dogs run fast"});
  events.push_back(r::GivenTokenEvent{0, 10, std::string("t1"), {analysis("well-known", "ADJ/JJ", "a=1,b=2")}});
  events.push_back(r::GivenTokenEvent{11, 15, std::string("t2"),
                                      {analysis("dog", "NOUN/NN", "a=1,b", "animal", "t3", "nsubj"),
                                       analysis("dog2", "VERB"), analysis("dogs", std::nullopt, "x=y")}});
  // The head t9 names the token of the next paragraph, to test a reference that crosses blocks.
  events.push_back(r::GivenTokenEvent{16, 19, std::string("t3"), {analysis(std::nullopt, "_", std::nullopt,
                                                                           std::nullopt, "t9")}});
  // Bytes 3 to 8 lie within "well-known", which the token t1 already covers from 0 to 10.
  events.push_back(r::GivenTokenEvent{3, 8, std::string("inside"), {}});
  events.push_back(r::Paragraph{"far"});
  events.push_back(r::GivenTokenEvent{0, 3, std::string("t9"), {analysis(std::nullopt, "PUNCT")}});
  TextModel model = build_text_model(std::move(events));
  segment_text_tiers(model);

  EXPECT_EQ(token_rows(model), (std::vector<std::string>{"well-known 1 s1 @0", "dogs 2 s1 @11", "run 3 s1 @16",
                                                         "fast 4 s1 @20", "far 5 s2 @0"}))
      << "a given token over a hyphenated compound is one token; one starting inside another is dropped";
  const TextToken& well = model.tokens[0];
  EXPECT_EQ(text_of(model, well.upos), "ADJ");
  EXPECT_EQ(text_of(model, well.xpos), "JJ");
  EXPECT_EQ(text_of(model, well.feats), "a=1,b=2");
  EXPECT_EQ(features_of(model, well), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(string_pool_text(model, well.id), "t1");

  const TextToken& dogs = model.tokens[1];
  // The raw list is kept whole, but "b" has no value, so the list gives no pairs: even a=1 is
  // missing from the features checked next.
  EXPECT_EQ(text_of(model, dogs.feats), "a=1,b");
  // The first analysis fills the token's own fields. Each later one becomes an alt feature with
  // its present parts joined by spaces, so "dogs" without a pos gives "dogs x=y".
  EXPECT_EQ(features_of(model, dogs), (std::vector<std::string>{"sem=animal", "alt=dog2 VERB", "alt=dogs x=y"}));
  EXPECT_EQ(text_of(model, dogs.deprel), "nsubj");
  // The head is an index into model.tokens, not a token number: t3 is "run", at index 2 with
  // number 3.
  EXPECT_EQ(dogs.head, 2u) << "a head id of the same block resolves";

  const TextToken& run = model.tokens[2];
  EXPECT_EQ(text_of(model, run.upos), "<none>");
  EXPECT_EQ(text_of(model, run.xpos), "<none>");
  EXPECT_EQ(run.token_class, 0) << "pos _ leaves the class to the form";
  EXPECT_FALSE(run.head) << "a head id of another block does not resolve";
  EXPECT_EQ(string_pool_text(model, model.tokens[3].id), "4") << "a plain token's id is its number";
  EXPECT_EQ(model.tokens[4].token_class, 2) << "PUNCT decides the class";
}

TEST(Materialise, CorpusModelTakesTheMaterialisingRoad) {
  auto model = read_conllu_corpus_text("1\tHi\t_\t_\t_\t_\t_\t_\t_\t_\n");
  ASSERT_TRUE(model);
  // Counted before the cut, since the corpus reader has already made tokens and the cut adds more.
  const std::size_t tokens = model->tokens.size();
  EXPECT_FALSE(segment_text_tiers(*model));
  EXPECT_FALSE(model->lazy_tiers);
  EXPECT_GT(model->tokens.size(), tokens) << "the sentence's text is cut again beside its own tokens";
}

// Both roads cut by the bond rules the model is given: the lazy one (nothing
// given) and the materialising one (a block with given tokens beside a plain one).
TEST(Materialise, BondRulesHoldSentencesOnBothRoads) {
  auto rules = kavritulo::builtin_bond_rules("en", std::nullopt);
  ASSERT_TRUE(rules);
  // The rules are shared as const, and the lazy model keeps this same pointer in bond_rules.
  const auto shared = std::make_shared<const kavritulo::SentenceBondRules>(std::move(*rules));
  const std::string prose = "Mr. Smith came. He sat.";
  // Reads the lazy tiers, whose sentence spans index the block's tier text and take in the space
  // after a sentence.
  const auto sentence_texts = [](const TextModel& model, std::uint64_t block) {
    std::vector<std::string> out;
    for (const ByteSpan& s : tiers_of(model, block)->sentences)
      out.emplace_back(tier_text(model, block).substr(s.start, s.end - s.start));
    return out;
  };

  ReaderDocument lazy_events;
  lazy_events.push_back(r::Paragraph{prose});
  TextModel lazy = build_text_model(std::move(lazy_events));
  // Copied before the cut, so both models start uncut and differ only in the rules they get.
  TextModel plain = lazy;
  EXPECT_TRUE(segment_text_tiers(lazy, shared));
  EXPECT_EQ(lazy.bond_rules, shared);
  EXPECT_EQ(sentence_texts(lazy, 1), (std::vector<std::string>{"Mr. Smith came. ", "He sat."}));
  segment_text_tiers(plain);
  EXPECT_EQ(sentence_texts(plain, 1), (std::vector<std::string>{"Mr. ", "Smith came. ", "He sat."}));

  ReaderDocument events;
  events.push_back(r::Paragraph{"far"});
  // One given token puts the whole model on the materialising road, the plain paragraph after it
  // included.
  events.push_back(r::GivenTokenEvent{0, 3, std::string("t1"), {analysis(std::nullopt, "X")}});
  events.push_back(r::Paragraph{prose});
  TextModel model = build_text_model(std::move(events));
  EXPECT_FALSE(segment_text_tiers(model, shared));
  // "Smith" in s2 shows that the bond held: a cut after "Mr." would put it in s3. "He" opens s3 at
  // 16, where the lazy road's second sentence also starts.
  EXPECT_EQ(token_rows(model), (std::vector<std::string>{"far 1 s1 @0", "Mr 2 s2 @0", ". 3 s2 @2", "Smith 4 s2 @4",
                                                         "came 5 s2 @10", ". 6 s2 @14", "He 7 s3 @16", "sat 8 s3 @19",
                                                         ". 9 s3 @22"}));
}

}  // namespace nilvo::materialise_tests
