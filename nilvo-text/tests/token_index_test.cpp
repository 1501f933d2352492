/*
 * Checks the index from lower-cased, modernised token forms to token ids, and the search that
 * answers from it. text_find_tokens returns each hit with its depth below the scope, in the order
 * a walk of the tree would meet it. token_index keeps its result in the model, and changing the
 * spelling table or segmenting again drops it. The same rules are tried on lazily cut tiers and on
 * corpus tokens read from CoNLL-U.
 */
#include "nilvo-text/src/modern/modern.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-text/src/conllu/conllu.hpp"
#include "nilvo-text/src/model/model.hpp"
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-text/src/props/props.hpp"
#include "nilvo-text/src/tier/tier.hpp"
#include "nilvo-text/tests/text_test_events.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::token_index_tests {

namespace r = reader;
using Hits = std::vector<DepthPair>;
using Ids = std::vector<TextNodeId>;

TextModel lazy_plain(std::string_view text) {
  TextModel model = text_model_from_plain_text(text);
  EXPECT_TRUE(segment_text_tiers(model)) << "the lazy road";
  return model;
}

// A failed read is reported and yields an empty model, so the caller does not dereference an
// error.
TextModel corpus(std::string_view text) {
  auto model = read_conllu_corpus_text(text);
  EXPECT_TRUE(model) << (model ? "" : model.error());
  return model ? std::move(*model) : TextModel{};
}

// No value means the search declines the question; empty Hits mean it looked and found nothing.
// The tests keep the two apart.
std::optional<Hits> find_word(const TextModel& model, TextNodeId scope, std::string_view word) {
  return text_find_tokens(model, scope, "token", "lower", Value::text(std::string(word)));
}

// Goes through the index kept in the model, building it if there is none. An absent key comes back
// as an empty list instead of a null pointer.
Ids under(const TextModel& model, std::string_view key) {
  const Ids* ids = lookup_token_index(token_index(model), key);
  return ids ? *ids : Ids{};
}

// The paragraph a plain text becomes.
std::uint64_t only_paragraph(const TextModel& model) {
  // Two blocks are the root and the paragraph, which puts the paragraph at index 1.
  EXPECT_EQ(model.blocks.size(), 2u);
  return 1;
}

TEST(TokenIndex, KeysWithoutATable) {
  const TextModel m = lazy_plain("Cat sat. The CAT ran, cat!");
  const std::uint64_t p = only_paragraph(m);
  const TokenIndex index = build_token_index(m);
  const Ids* cats = lookup_token_index(index, "cat");
  ASSERT_NE(cats, nullptr);
  ASSERT_EQ(cats->size(), 3u) << "Cat, CAT and cat share one key";
  for (std::size_t i = 0; i < cats->size(); ++i) {
    EXPECT_EQ(decode((*cats)[i]).block, p);
    EXPECT_EQ(text_property(m, (*cats)[i], "modern")->as_text(), i == 0 ? "Cat" : i == 1 ? "CAT" : "cat")
        << "no table: the modern form is the text";
    if (i > 0) {
      EXPECT_LT(decode((*cats)[i - 1]).index, decode((*cats)[i]).index) << "document order";
    }
  }
  EXPECT_EQ(lookup_token_index(index, "Cat"), nullptr) << "keys are lower-cased";
  EXPECT_NE(lookup_token_index(index, "ran"), nullptr);
  EXPECT_NE(lookup_token_index(index, "!"), nullptr) << "every token is indexed";

  // A section's title tokens, and the tokens of the text under it.
  TextModel titled = build_text_model({r::Heading{1, "Old Tales"}, r::Paragraph{"A tale."}});
  ASSERT_TRUE(segment_text_tiers(titled));
  // Forms are matched whole, without stemming: "tales" finds just the title word and "tale" just
  // the one in the paragraph.
  const Ids tales = under(titled, "tales");
  ASSERT_EQ(tales.size(), 1u);
  EXPECT_EQ(titled.blocks[decode(tales[0]).block].kind, TextBlockKind::section);
  EXPECT_EQ(under(titled, "tale").size(), 1u);

  // CoNLL-U: the corpus tokens, in table order.
  const TextModel c = corpus("1\tThe\t_\t_\t_\t_\t_\t_\t_\t_\n2\tthe\t_\t_\t_\t_\t_\t_\t_\t_\n\n"
                             "1\tΟΔΟΣ\t_\t_\t_\t_\t_\t_\t_\t_\n");
  // Corpus numbers run on across sentences, so the third word is token 2 although its own sentence
  // numbers it 1.
  EXPECT_EQ(under(c, "the"), (Ids{corpus_token(0), corpus_token(1)}));
  EXPECT_EQ(under(c, "οδος"), (Ids{corpus_token(2)})) << "final sigma";
}

TEST(TokenIndex, SpellingTables) {
  TextModel m = lazy_plain("Миръ міръ.");
  // Without a table the old spelling is the key. "Миръ" and "міръ" differ in their second letter,
  // so the latter finds one token.
  EXPECT_TRUE(under(m, "мир").empty());
  EXPECT_EQ(under(m, "міръ").size(), 1u);
  // The table's name is matched without regard to case but stored as written. With it both
  // spellings reduce to "мир" and share one key.
  ASSERT_TRUE(set_modernization(m, "RU-1918"));
  EXPECT_EQ(m.modernization, "RU-1918");
  EXPECT_FALSE(m.token_index) << "a set table drops the index built under the old one";
  const Ids mir = under(m, "мир");
  ASSERT_EQ(mir.size(), 2u);
  EXPECT_EQ(text_property(m, mir[1], "text")->as_text(), "міръ");
  // The "text" property keeps the source spelling; "modern" and "lower" follow the table, and
  // "lower" is what the index uses.
  EXPECT_EQ(text_property(m, mir[1], "modern")->as_text(), "мир");
  EXPECT_EQ(text_property(m, mir[0], "lower")->as_text(), "мир");
  EXPECT_TRUE(under(m, "міръ").empty());

  const auto refused = set_modernization(m, "X");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "modernize: unknown spelling table 'x' (ru-1918/дореформенная, long-s)");
  EXPECT_EQ(m.modernization, "RU-1918") << "the table stays";
  EXPECT_EQ(under(m, "мир").size(), 2u);

  TextModel c = corpus("1\tſun\t_\t_\t_\t_\t_\t_\t_\t_\n");
  ASSERT_TRUE(set_modernization(c, "long-s"));
  EXPECT_EQ(under(c, "sun"), (Ids{corpus_token(0)}));
}

TEST(TokenIndex, FindTokens) {
  const TextModel m = lazy_plain("The cat. A cat! l'eau well-known");
  const std::uint64_t p = only_paragraph(m);
  const auto cats = find_word(m, m.root, "cat");
  ASSERT_TRUE(cats);
  ASSERT_EQ(cats->size(), 2u);
  for (const DepthPair& hit : *cats) {
    EXPECT_EQ(hit.depth, 3u) << "token, sentence, paragraph, root";
    EXPECT_EQ(text_property(m, hit.node, "text")->as_text(), "cat");
  }
  // Depth is counted from the scope: starting at the paragraph, one step fewer than from the root.
  EXPECT_EQ(find_word(m, block_node(p), "cat")->front().depth, 2u);
  EXPECT_EQ(find_word(m, m.root, "Cat"), Hits{}) << "the value is not lower-cased";
  EXPECT_EQ(find_word(m, m.root, "dog"), Hits{});
  EXPECT_EQ(find_word(m, m.root, "l'eau")->size(), 1u);
  EXPECT_EQ(find_word(m, m.root, "well-known"), Hits{}) << "looked up, though the tiers cut it";
  EXPECT_EQ(find_word(m, m.root, "l\u2019eau"), Hits{});
  // These get no answer at all rather than empty Hits: a digit, a blank or a full stop in the
  // value, an empty value, and a byte that is not valid UTF-8.
  for (std::string_view refused : {"cat2", "a cat", "cat.", "", "\xff"})
    EXPECT_FALSE(find_word(m, m.root, refused)) << "'" << refused << "'";
  const TextNodeId token = cats->front().node;
  // Tier tokens and tier sentences are not blocks, and the search declines them as scopes. A
  // CoNLL-U sentence is a block and is accepted further down.
  EXPECT_FALSE(find_word(m, token, "cat")) << "a token as scope";
  EXPECT_FALSE(find_word(m, *text_parent(m, token), "cat")) << "a sentence as scope";
  EXPECT_FALSE(text_find_tokens(m, m.root, "word", "lower", Value::text("cat")));
  EXPECT_FALSE(text_find_tokens(m, m.root, "token", "text", Value::text("cat")));
  EXPECT_FALSE(text_find_tokens(m, m.root, "token", "lower", Value::integer(1)));
  EXPECT_EQ(find_word(m, block_node(99), "cat"), Hits{}) << "a block the model lacks holds nothing";

  const TextModelAdapter adapter(m);
  EXPECT_EQ(adapter.descendants_where(m.root, "token", "lower", Value::text("cat")), cats);

  // Corpus tokens in sentence blocks of a paragraph.
  const TextModel c = corpus("# newpar\n1\tcat\t_\t_\t_\t_\t_\t_\t_\t_\n2\tcat\t_\t_\t_\t_\t_\t_\t_\t_\n");
  const TextNodeId sentence = *text_parent(c, corpus_token(0));
  const TextNodeId paragraph = *text_parent(c, sentence);
  ASSERT_EQ(c.blocks[paragraph].kind, TextBlockKind::paragraph);
  // The sentence is a block between paragraph and token, giving depth 2; from the sentence itself
  // the depth is 1.
  EXPECT_EQ(find_word(c, paragraph, "cat"), (Hits{{corpus_token(0), 2}, {corpus_token(1), 2}}));
  EXPECT_EQ(find_word(c, sentence, "cat"), (Hits{{corpus_token(0), 1}, {corpus_token(1), 1}}));
  EXPECT_FALSE(find_word(c, corpus_token(0), "cat"));
}

// The tokens reading "cat" in the order a walk of the tree meets them.
Ids walked_cats(const TextModel& model) {
  Ids out;
  std::vector<TextNodeId> stack{model.root};
  while (!stack.empty()) {
    const TextNodeId node = stack.back();
    stack.pop_back();
    // A node without a name compares unequal to "token" and is merely walked through.
    const auto lower = text_name(model, node) == "token" ? text_property(model, node, "lower") : std::nullopt;
    if (lower && lower->as_text() == "cat") out.push_back(node);
    const auto children = text_children(model, node);
    // Children go on the stack in reverse, so the first child is popped first and the walk is in
    // preorder.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return out;
}

TEST(TokenIndex, HitsComeInTheWalksOrder) {
  // The note is read right after the paragraph that calls it, but the tree
  // holds it after the second paragraph.
  TextModel m = build_text_model({r::Heading{1, "Cat"}, r::Paragraph{"A cat."},
                                  r::Callout{NoteKind::footnote, false, std::nullopt, "n"}, r::Paragraph{"Cat two."},
                                  text_tests::footnote_body("n"), r::Paragraph{"Note cat."}, r::CloseContainer{}});
  ASSERT_TRUE(segment_text_tiers(m));
  const Ids walk = walked_cats(m);
  ASSERT_EQ(walk.size(), 4u);
  // Reading order would put the note's "cat" third, right after the paragraph calling it. The hits
  // must put it last, as the note body stands under the root after the section.
  const auto hits = find_word(m, m.root, "cat");
  ASSERT_TRUE(hits);
  Ids found;
  for (const DepthPair& hit : *hits) found.push_back(hit.node);
  EXPECT_EQ(found, walk);

  // Materialised, the corpus tokens are numbered in reading order too.
  TextModel c = build_text_model({r::Paragraph{"A cat."}, r::Callout{NoteKind::footnote, false, std::nullopt, "n"},
                                  r::Paragraph{"Cat two."}, text_tests::footnote_body("n"), r::Paragraph{"Note cat."},
                                  r::CloseContainer{}});
  // Here ascending token ids would place the note before the second paragraph, so returning hits
  // by id would not match the walk.
  materialise_tiers(c, nullptr);
  const Ids corpus_walk = walked_cats(c);
  ASSERT_EQ(corpus_walk.size(), 3u);
  found.clear();
  const auto corpus_hits = find_word(c, c.root, "cat");
  ASSERT_TRUE(corpus_hits);
  for (const DepthPair& hit : *corpus_hits) found.push_back(hit.node);
  EXPECT_EQ(found, corpus_walk);
}

TEST(TokenIndex, SegmentingAgainResetsTheIndex) {
  TextModel m = lazy_plain("A cat.");
  // This lookup builds the index and leaves it in the model, so finding it gone below shows that
  // the second set-up dropped it.
  ASSERT_EQ(under(m, "cat").size(), 1u);
  EXPECT_EQ(decode(under(m, "cat")[0]).kind, TextNodeKind::tier_token);
  EXPECT_FALSE(segment_text_tiers(m)) << "tiers already set up: materialises";
  EXPECT_FALSE(m.token_index);
  // Rebuilt from the tiers as they are now: every hit still reads "cat".
  const Ids cat = under(m, "cat");
  ASSERT_EQ(cat.size(), 1u);
  const auto lower = text_property(m, cat[0], "lower");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->as_text(), "cat");
}

}  // namespace nilvo::token_index_tests
