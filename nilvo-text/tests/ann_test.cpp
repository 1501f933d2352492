/*
 * Reads entity mentions from the MISC column of small corpora and checks the lookups that answer
 * from them, then node attributes and the columns of pushed tokens. The mention tests go through
 * corpus, which writes CoNLL-U text and has the corpus reader build the model, so the mention
 * table is the reader's own work; mentions and texts_of flatten results for comparison. Mentions
 * hold inclusive ranges of token indexes from 0, while token_mentions answers with mention numbers
 * from 1. The last test builds its blocks by hand and pushes tokens directly.
 */
#include "nilvo-text/src/ann/ann.hpp"

#include "nilvo-text/src/conllu/conllu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::ann_tests {

// A corpus of one-word lines; each entry is (MISC cell, whether a sentence ends after it).
TextModel corpus(const std::vector<std::pair<std::string, bool>>& lines, std::string_view globals = "") {
  // The globals are header lines and must stand before the first token line.
  std::string text(globals);
  int id = 0;
  for (const auto& [misc, ends] : lines) {
    ++id;
    text += std::to_string(id) + "\tw" + std::to_string(id) + "\t_\t_\t_\t_\t_\t_\t_\t" + misc + "\n";
    if (ends) {
      text += "\n";
      // IDs and the word forms made from them start again at 1 in each sentence, while the token
      // indexes in the mentions run on.
      id = 0;
    }
  }
  auto model = read_conllu_corpus_text(text);
  EXPECT_TRUE(model) << (model ? "" : model.error());
  // EXPECT_TRUE does not stop the test, so a failed read hands back an empty model instead of
  // dereferencing a missing value.
  return model ? std::move(*model) : TextModel{};
}

// Each mention as "type/id:first-last".
std::vector<std::string> mentions(const TextModel& model) {
  std::vector<std::string> out;
  for (const TextMention& m : model.mention_table) {
    // A missing type or id shows as nothing, so "/:0-1" is a span with neither.
    out.push_back((m.entity_type ? std::string(string_pool_text(model, *m.entity_type)) : "") + "/" +
                  (m.entity_id ? std::string(string_pool_text(model, *m.entity_id)) : "") + ":" +
                  std::to_string(m.first) + "-" + std::to_string(m.last));
  }
  return out;
}

// A Text as one text, a List as its texts; "<none>" for no value.
std::vector<std::string> texts_of(const std::optional<Value>& value) {
  if (!value) return {"<none>"};
  if (value->tag() == ValueTag::Text) return {value->as_text()};
  std::vector<std::string> out;
  if (value->tag() == ValueTag::List)
    for (const Value& item : value->as_list()) out.push_back(item.as_text());
  return out;
}

using Lines = std::vector<std::pair<std::string, bool>>;
using Texts = std::vector<std::string>;

TEST(MentionLayers, NamedEntitySpans) {
  const std::vector<std::pair<Lines, Texts>> cases = {
      {{{"ner=B-PER", false}, {"ner=I-PER", false}, {"ner=E-PER", false}}, {"PER/:0-2"}},
      {{{"ner=B-PER", false}, {"ner=I-PER", true}, {"ner=E-PER", false}}, {"PER/:0-1", "PER/:2-2"}},
      {{{"ner=B-PER", false}, {"ner=I-LOC", false}}, {"PER/:0-0", "LOC/:1-1"}},
      {{{"ner=B-PER", false}, {"ner=b-PER", false}, {"ner=I-PER", false}}, {"PER/:0-0", "PER/:2-2"}},
      {{{"ner=B-PER", false}, {"NER=O", false}, {"ner=I-PER", false}}, {"PER/:0-0", "PER/:2-2"}},
      {{{"ner=S-ORG", false}, {"ner=I-ORG", false}}, {"ORG/:0-0", "ORG/:1-1"}},
      {{{"ner=B", false}, {"ner=I", false}, {"_", false}, {"ner=E", false}}, {"/:0-1", "/:3-3"}},
  };
  for (const auto& [lines, expected] : cases) EXPECT_EQ(mentions(corpus(lines)), expected) << lines[0].first;
}

// Unlike the ner spans, an entity may run past a sentence end (0-2 in the second case). Nested
// openers are listed in the order they open. The globals line sets the order of the fields: with
// eid alone, "e5-x" is the whole id. A part such as e6[1/2] is closed by its own marked closer and
// not by the bare e6), so it reaches token 3; the id is kept without the marker. A closer without
// an opener gives nothing.
TEST(MentionLayers, EntityMentions) {
  const std::vector<std::tuple<std::string, Lines, Texts>> cases = {
      {"", {{"Entity=(e1-person-1)", false}, {"_", false}}, {"person/e1:0-0"}},
      {"", {{"Entity=(e1-person-1", false}, {"_", true}, {"Entity=e1)", false}, {"_", false}}, {"person/e1:0-2"}},
      {"", {{"Entity=(e2-place-1(e3-person-1)", false}, {"Entity=e2)", false}}, {"place/e2:0-1", "person/e3:0-0"}},
      {"# global.Entity = eid-head-etype\n", {{"Entity=(e4-2-person)", false}}, {"person/e4:0-0"}},
      {"# global.Entity = eid\n", {{"Entity=(e5-x)", false}}, {"/e5-x:0-0"}},
      {"",
       {{"Entity=(e6[1/2]-person-1", false}, {"Entity=e6)", false}, {"_", false}, {"Entity=e6[1/2])", false},
        {"_", false}},
       {"person/e6:0-3"}},
      {"", {{"Entity=e9)", false}, {"_", false}}, {}},
  };
  for (const auto& [globals, lines, expected] : cases)
    EXPECT_EQ(mentions(corpus(lines, globals)), expected) << lines[0].first;
}

TEST(MentionLayers, TokenAccessors) {
  // Token 1 sits in a typed span, a typed entity and an untyped entity.
  const TextModel model = corpus({{"ner=B-PER|SpaceAfter=No", false},
                                  {"ner=E-PER|Entity=(e1-person-1)(e2--1", false},
                                  {"spaceafter=No", false},
                                  {"SpaceAfter=no|Entity=e2)", false},
                                  {"_", false}});
  // Numbered from 1 in table order: the PER span 0-1, e1 on token 1, and e2 on tokens 1-3.
  EXPECT_EQ(token_mentions(model, 1), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(token_mentions(model, 3), (std::vector<std::uint32_t>{3}));
  EXPECT_TRUE(token_mentions(model, 4).empty());
  // An index past the last token gives an empty answer, not an error.
  EXPECT_TRUE(token_mentions(model, 99).empty());

  // Several values come back as a List, a single one as a plain Text, so a caller has to handle
  // both shapes.
  EXPECT_EQ(mention_entity_types(model, 1)->tag(), ValueTag::List);
  EXPECT_EQ(texts_of(mention_entity_types(model, 1)), (Texts{"PER", "person"}));
  EXPECT_EQ(texts_of(mention_entity_types(model, 3)), (Texts{"<none>"})) << "the one mention has no type";
  EXPECT_EQ(mention_entity_ids(model, 3)->tag(), ValueTag::Text);
  EXPECT_EQ(texts_of(mention_entity_ids(model, 3)), (Texts{"e2"}));
  EXPECT_EQ(texts_of(mention_texts(model, 1)), (Texts{"w1w2", "w2", "w2 w3w4"}))
      << "SpaceAfter=No joins, spaceafter=No joins too through the lookup, SpaceAfter=no does not";
  EXPECT_EQ(texts_of(mention_texts(model, 4)), (Texts{"<none>"}));

  // The name is looked up without regard to case; the value comes back as written.
  EXPECT_EQ(token_attribute(model, 0, "spaceafter"), "No");
  EXPECT_EQ(token_attribute(model, 0, "missing"), std::nullopt);
  EXPECT_EQ(token_form(model, 2), "w3");
  EXPECT_EQ(mention_text(model, std::vector<TextNodeId>{corpus_token(0), block_node(0), corpus_token(1)}), "w1w2")
      << "an id that is no corpus token adds nothing and no space";
}

// An opener that is never closed runs to the last token. Mention i covers i to 299, so token 150
// lies in mentions 0 to 150, which are 151. Kept as ranges, 300 entries stand for 45,150 pairs of
// token and mention.
TEST(MentionLayers, NeverClosedOpenersStayRanges) {
  // Every opener left open: each token lies in every mention opened so far.
  Lines lines;
  for (int i = 0; i < 300; ++i) lines.emplace_back("Entity=(e" + std::to_string(i) + "-x-1", false);
  const TextModel model = corpus(lines);
  ASSERT_EQ(model.mention_table.size(), 300u);
  for (const TextMention& m : model.mention_table) EXPECT_EQ(m.last, 299u);
  EXPECT_EQ(token_mentions(model, 0).size(), 1u);
  EXPECT_EQ(token_mentions(model, 150).size(), 151u);
  EXPECT_EQ(token_mentions(model, 299).back(), 300u);
}

TEST(NodeAttributes, FirstValueKept) {
  TextModel model = corpus({{"_", false}});
  const TextNodeId token = corpus_token(0);
  EXPECT_FALSE(has_node_attribute(model, token, "prosopon"));
  set_node_attribute(model, token, "prosopon", "a");
  set_node_attribute(model, token, "prosopon", "b");
  EXPECT_EQ(model.node_attributes.at(token), (TextPairs{{"prosopon", "a"}}));
  // Attributes of a corpus token go into the model's node_attributes map, those of a block into
  // the block's own list. The first value wins in both, but here names are compared with case.
  set_node_attribute(model, block_node(1), "chora", "x");
  set_node_attribute(model, block_node(1), "chora", "y");
  EXPECT_TRUE(has_node_attribute(model, block_node(1), "chora"));
  EXPECT_FALSE(has_node_attribute(model, block_node(1), "Chora"));
  EXPECT_EQ(model.blocks[1].edit().attributes.back(), (std::pair<std::string, std::string>{"chora", "x"}));
}

TEST(CorpusTokens, Columns) {
  TextModel model;
  model.blocks.emplace_back();
  const std::uint64_t sentence = push_block(model.blocks, TextBlockKind::sentence, 0);
  // The derived flag is what makes the tokens' owner the parent, block 0, instead of the sentence
  // block.
  model.blocks[sentence].derived = true;
  ConlluToken line;
  line.id = "3";
  line.form = "42";
  line.lemma = "_";
  line.upos = "PROPN";
  // "Flag" has no "=" and is kept as a name with an empty value.
  line.feats = "Number=Sing|Flag";
  line.misc = "SpaceAfter=No";
  line.extra = {{"NER", "B-X"}};
  push_corpus_token(model, sentence, line, 9, 2, std::pair<std::string_view, std::string_view>("3-4", "du"));
  // The same line is changed and pushed again; the first token must keep its own UPOS and form.
  // The class now comes from NUM, since "x" alone would be a word.
  line.upos = "NUM";
  line.form = "x";
  push_corpus_token(model, sentence, line, 10, 2, std::nullopt);
  push_plain_token(model, sentence, ",", 11, 2, 5);
  ASSERT_EQ(model.tokens.size(), 3u);
  const TextToken& t = model.tokens[0];
  EXPECT_EQ(t.owner, 0u) << "a derived sentence stands in for its parent";
  EXPECT_EQ(t.sentence, sentence);
  EXPECT_FALSE(t.lemma);
  EXPECT_EQ(string_pool_text(model, *t.upos), "PROPN");
  EXPECT_EQ(t.token_class, 1) << "the class of the form when UPOS is not NUM or PUNCT";
  EXPECT_EQ(model.tokens[1].token_class, 1) << "UPOS NUM";
  EXPECT_EQ(model.tokens[2].token_class, 2);
  // A plain token has no ID column, so its word number, 11, becomes its id.
  EXPECT_EQ(string_pool_text(model, model.tokens[2].id), "11");
  EXPECT_EQ(model.tokens[2].offset, 5u);
  std::vector<std::string> features;
  for (const auto& [name, value] : t.features)
    features.push_back(std::string(string_pool_text(model, name)) + "=" + std::string(string_pool_text(model, value)));
  // FEATS come first, then MISC, then the extra columns.
  EXPECT_EQ(features, (std::vector<std::string>{"Number=Sing", "Flag=", "SpaceAfter=No", "NER=B-X"}));
  EXPECT_EQ(token_attribute(model, 0, "ner"), "B-X");
  // The index is keyed by the sentence block, even though the owner is block 0.
  EXPECT_EQ(model.block_tokens.at(sentence), (std::vector<std::uint32_t>{0, 1, 2}));
}

}  // namespace nilvo::ann_tests
