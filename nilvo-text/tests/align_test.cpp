/*
 * Places CoNLL-U annotations on prose that a model already holds and checks what the alignment
 * leaves behind, along with the plain text given to an annotator. The alignment tests share one
 * path: prose builds the model, row writes the token lines, outcome runs the alignment in place,
 * and token_rows and derived_under turn the changed model back into strings. A model can be
 * aligned once, and a failed run leaves its tokens in place, so every case starts from a fresh
 * model. Expected values mix three counts that are easy to confuse: indexes into model.tokens from
 * 0, word numbers from 1, and byte offsets within the owning block.
 */
#include "nilvo-text/src/conllu/conllu.hpp"

#include "nilvo-text/src/ann/ann.hpp"
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-text/src/tier/tier.hpp"
#include "nilvo-text/tests/text_test_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::align_tests {

using Kind = TextBlockKind;
namespace r = reader;

// The heading goes in first, so the paragraphs after it become children of its section. Without a
// heading the model holds the paragraphs alone.
TextModel prose(std::vector<std::string> texts, std::optional<std::string> heading = std::nullopt) {
  ReaderDocument events;
  if (heading) events.push_back(r::Heading{1, *heading});
  for (std::string& text : texts) events.push_back(r::Paragraph{std::move(text)});
  return build_text_model(std::move(events));
}

// One token line; the columns not given are "_".
std::string row(std::string_view id, std::string_view form, std::string_view head = "_", std::string_view deps = "_",
                std::string_view misc = "_") {
  // Ten columns in CoNLL-U order: ID, FORM, four blanks, HEAD, a blank, DEPS, MISC. The newline
  // ends the token line only; a test adds one more "\n" where a sentence ends, and the end of the
  // text closes the last sentence without it.
  return std::string(id) + "\t" + std::string(form) + "\t_\t_\t_\t_\t" + std::string(head) + "\t_\t" +
         std::string(deps) + "\t" + std::string(misc) + "\n";
}

// "form #number s<sentence> @offset" of every corpus token.
std::vector<std::string> token_rows(const TextModel& model) {
  // The offset counts bytes in the token's own block, so it starts again at 0 in each paragraph,
  // while #number runs on through the document.
  std::vector<std::string> out;
  for (const TextToken& t : model.tokens)
    out.push_back(std::string(string_pool_text(model, t.form)) + " #" + std::to_string(t.number) + " s" +
                  std::to_string(t.sentence_number) + " @" + std::to_string(t.offset));
  return out;
}

// "number: text" of the derived sentences under a block, in child order.
std::vector<std::string> derived_under(const TextModel& model, std::uint64_t block) {
  // Only direct children count. Sentences that are not derived are skipped, and a derived one
  // without a number would show as -1.
  std::vector<std::string> out;
  for (std::uint64_t kid : model.blocks[block].children) {
    const TextBlock& b = model.blocks[kid];
    if (b.kind == Kind::sentence && b.derived)
      out.push_back(std::to_string(b.number().value_or(-1)) + ": " + std::string(block_text(model, kid)));
  }
  return out;
}

// The model is changed in place even on failure, so a test can inspect it after either result.
std::string outcome(TextModel& model, std::string_view annotation) {
  const auto done = align_conllu_annotation(model, annotation);
  return done ? "<success>" : done.error();
}

// The "# text" line contradicts the paragraph and is not held against it. Forms are matched to the
// block's own text, which gives the offsets 0, 6 and 11.
TEST(ConlluAlignment, OneParagraphWhateverTheMiscAndTextSay) {
  TextModel model = prose({"Hello world!"});
  const std::string annotation = "# text = Something else\n" + row("1", "Hello") +
                                 row("2", "world", "1", "_", "SpaceAfter=No") + row("3", "!", "2") + "\n";
  ASSERT_EQ(outcome(model, annotation), "<success>");
  const std::uint64_t paragraph = reading_order(model).front();
  EXPECT_EQ(derived_under(model, paragraph), (std::vector<std::string>{"1: Hello world!"}));
  EXPECT_EQ(token_rows(model), (std::vector<std::string>{"Hello #1 s1 @0", "world #2 s1 @6", "! #3 s1 @11"}));
  for (const TextToken& t : model.tokens) EXPECT_EQ(t.owner, paragraph);
  // HEAD names a word by its ID in the sentence, but the model keeps an index into its token list:
  // "2" on the third line becomes 1, the place of "world".
  EXPECT_EQ(model.tokens[2].head, 1u);
  EXPECT_FALSE(model.lazy_tiers);
  // The first run left tokens, so the same annotation is refused the second time instead of being
  // added twice.
  EXPECT_EQ(outcome(model, annotation), "the document is already tokenized");
}

// A sentence may cross a block border, but a derived sentence block may not. The annotation's
// first sentence is therefore cut in two at the border, and both pieces keep the number 2.
TEST(ConlluAlignment, ASentenceOverTwoParagraphsAndAHeading) {
  TextModel model = prose({"Hello there", "my friend. Bye."}, "Intro");
  const std::string annotation = row("1", "Hello") + row("2", "there") + row("3", "my") + row("4", "friend") +
                                 row("5", ".") + "\n" + row("1", "Bye") + row("2", ".") + "\n";
  ASSERT_EQ(outcome(model, annotation), "<success>");
  const std::vector<std::uint64_t> order = reading_order(model);
  // The section is no part of the reading order, which holds the two paragraphs; it is reached as
  // the parent of the first.
  ASSERT_EQ(order.size(), 2u);
  const std::uint64_t section = model.blocks[order[0]].parent.value();
  ASSERT_EQ(model.blocks[section].kind, Kind::section);
  // The title is sentence 1, first among the section's children, with its own word ordinals.
  EXPECT_EQ(derived_under(model, section), (std::vector<std::string>{"1: Intro"}));
  EXPECT_EQ(model.blocks[model.blocks[section].children.front()].derived, true);
  EXPECT_EQ(derived_under(model, order[0]), (std::vector<std::string>{"2: Hello there"}));
  EXPECT_EQ(derived_under(model, order[1]), (std::vector<std::string>{"2: my friend.", "3: Bye."}));
  // The title takes word 1 and sentence 1, so the annotation's first word is #2 in s2. Offsets
  // restart with the second paragraph: "my" is at 0 again.
  EXPECT_EQ(token_rows(model),
            (std::vector<std::string>{"Intro #1 s1 @0", "Hello #2 s2 @0", "there #3 s2 @6", "my #4 s2 @0",
                                      "friend #5 s2 @3", ". #6 s2 @9", "Bye #7 s3 @11", ". #8 s3 @14"}));
  // "friend" belongs to the paragraph its text stands in, not to the one where its sentence began.
  EXPECT_EQ(model.tokens[4].owner, order[1]);
}

// The surface form "du" is what is found in the text, so its words "de" and "le" share offset 0.
// The blank form with ID 3 gives no token, which leaves "chat" with ID 4 but number 3. Empty nodes
// get number 0 and offset 0 and use up no number.
TEST(ConlluAlignment, MultiwordTokensEmptyNodesAndBlankForms) {
  TextModel model = prose({"du chat dort"});
  const std::string annotation = row("1-2", "du") + row("1", "de") + row("2", "le") + row("3", " ") +
                                 row("4", "chat") + row("4.1", "est") + row("5", "dort", "4", "4.1:dep") + "\n" +
                                 row("1.1", "rien") + "\n";
  ASSERT_EQ(outcome(model, annotation), "<success>");
  EXPECT_EQ(token_rows(model), (std::vector<std::string>{"de #1 s1 @0", "le #2 s1 @0", "chat #3 s1 @3",
                                                          "est #0 s1 @0", "dort #4 s1 @8", "rien #0 s2 @0"}));
  const TextToken& de = model.tokens[0];
  ASSERT_TRUE(de.mwt);
  EXPECT_EQ(string_pool_text(model, de.mwt->first), "1-2");
  EXPECT_EQ(string_pool_text(model, de.mwt->second), "du");
  EXPECT_FALSE(model.tokens[2].mwt);
  EXPECT_TRUE(model.tokens[3].empty);
  // The empty node heads an enhanced dependency.
  ASSERT_EQ(model.tokens[4].enhanced.size(), 1u);
  // DEPS names the empty node by its ID 4.1, which is resolved to index 3, the place of "est".
  EXPECT_EQ(model.tokens[4].enhanced.front().first, 3u);
  // HEAD 4 is the ID of "chat", at index 2. Taking the ID minus one would give 3, the empty node.
  EXPECT_EQ(model.tokens[4].head, 2u);
  // A sentence of an empty node alone covers no text.
  const std::uint64_t paragraph = reading_order(model).front();
  EXPECT_EQ(derived_under(model, paragraph), (std::vector<std::string>{"1: du chat dort", "2: "}));
}

TEST(ConlluAlignment, MisalignmentsNameTheSentencePositionTokenAndText) {
  struct Case {
    std::vector<std::string> texts;
    std::optional<std::string> heading;
    std::string annotation;
    std::string message;
  };
  // Matching respects case, so "World" fails on "world". When the text runs out, the excerpt is
  // empty. With the heading "Intro" the offset is still 16, counted from the paragraph's start.
  // The long excerpt is 5 letters, 2 newlines, then 7 + 1 + 5 + 1 + 3 characters, which makes 24
  // though it has more bytes.
  const Case cases[] = {
      {{"Hello world!"}, std::nullopt, row("1", "Hello") + row("2", "World"),
       "CoNLL-U sentence 1, token 2: World does not align with the text at offset 6 (world!)"},
      {{"Hi"}, std::nullopt, row("1", "Hi") + row("2", "there"),
       "CoNLL-U sentence 1, token 2: there does not align with the text at offset 2 ()"},
      // The position among the annotation's sentences, not the sentence number the title pushed on.
      {{"Hello world! Bye."}, std::string("Intro"),
       row("1", "Hello") + row("2", "world") + row("3", "!") + "\n" + row("1", "Bye") + row("2", ","),
       "CoNLL-U sentence 2, token 2: , does not align with the text at offset 16 (.)"},
      // The excerpt runs over the blank line between blocks and stops after 24 characters.
      {{"Alpha", "\u00DCn\u00EFc\u00F6d\u00E9 w\u00F6rds \u00E4r\u00EB h\u00E9r\u00EB"}, std::nullopt, row("1", "Beta"),
       "CoNLL-U sentence 1, token 1: Beta does not align with the text at offset 0 (Alpha\n\n\u00DCn\u00EFc\u00F6d\u00E9 "
       "w\u00F6rds \u00E4r\u00EB)"},
      // A form that ends inside a character of the text does not align.
      {{"caf\u00E9"}, std::nullopt, row("1", "caf\xC3"),
       "CoNLL-U sentence 1, token 1: caf\xC3 does not align with the text at offset 0 (caf\u00E9)"},
      {{"x"}, std::nullopt, "1 x\n", "CoNLL-U line 1: expected tab-separated columns"},
  };
  // A failed run keeps what it had placed, so a model shared between cases would carry tokens from
  // one into the next.
  for (const Case& c : cases) {
    TextModel model = prose(c.texts, c.heading);
    EXPECT_EQ(outcome(model, c.annotation), c.message);
  }
}

// There is no rollback: "Bye" stays as word 4 although its sentence fails at the next token. A
// caller must not take an error to mean an unchanged model.
TEST(ConlluAlignment, WhatWasPlacedBeforeAFailureStays) {
  TextModel model = prose({"Hello world! Bye."});
  ASSERT_NE(outcome(model, row("1", "Hello") + row("2", "world") + row("3", "!") + "\n" + row("1", "Bye") + row("2", "?")),
            "<success>");
  EXPECT_EQ(token_rows(model), (std::vector<std::string>{"Hello #1 s1 @0", "world #2 s1 @6", "! #3 s1 @11", "Bye #4 s2 @13"}));
}

// Running out of annotation before the text ends is a success, and the second paragraph simply
// gets no sentences. Running out of text first is an error.
TEST(ConlluAlignment, AnAnnotationOfTheFirstHalfLeavesTheRest) {
  TextModel model = prose({"First part.", "Second part."});
  ASSERT_EQ(outcome(model, "# global.Entity = eid-etype-head-other\n" +
                               row("1", "First", "_", "_", "Entity=(e1-thing-1") + row("2", "part", "_", "_", "Entity=e1)") +
                               row("3", ".")),
            "<success>");
  const std::vector<std::uint64_t> order = reading_order(model);
  EXPECT_EQ(derived_under(model, order[0]), (std::vector<std::string>{"1: First part."}));
  EXPECT_TRUE(derived_under(model, order[1]).empty());
  ASSERT_EQ(model.mention_table.size(), 1u);
  // Both ends are token indexes and inclusive: opened on "First" (0), closed on "part" (1).
  EXPECT_EQ(model.mention_table[0].first, 0u);
  EXPECT_EQ(model.mention_table[0].last, 1u);
}

TEST(ConlluAlignment, RefusesTieredModelsAndModelsWithoutProse) {
  TextModel lazy = prose({"Hello."});
  // True means the lazy road: no corpus tokens exist yet, but the model already counts as
  // tokenized.
  ASSERT_TRUE(segment_text_tiers(lazy));
  EXPECT_EQ(outcome(lazy, row("1", "Hello")), "the document is already tokenized");
  TextModel heading_only = prose({}, "Only a title");
  EXPECT_EQ(outcome(heading_only, row("1", "Only")), "the document has no prose to annotate");
  // The refusal comes before the title is tokenized, so the model gains no tokens.
  EXPECT_TRUE(heading_only.tokens.empty());
}

// The note's body stands after P2 in the events but is read right after P1, the block that calls
// it. Omitting notes takes effect on the built model, without building it again.
TEST(AnnotatorInput, ReadingOrderTextsJoinedByBlankLines) {
  TextModel model = build_text_model({
      r::Paragraph{"P1"},
      r::Callout{NoteKind::footnote, false, std::nullopt, "n"},
      r::Paragraph{"P2"},
      text_tests::footnote_body("n"),
      r::Paragraph{"Note"},
      r::CloseContainer{},
  });
  EXPECT_EQ(annotator_input_text(prose({"P1", "P2"})), "P1\n\nP2");
  EXPECT_EQ(annotator_input_text(model), "P1\n\nNote\n\nP2");
  set_omit_notes(model, true);
  EXPECT_EQ(annotator_input_text(model), "P1\n\nP2");
}

}  // namespace nilvo::align_tests
