/*
 * Checks the small steps that turn pieces of other formats into inline and block trees: slugs,
 * reference marks, labelled fields, quoted lines, dictionary cards and docx lookups. The tests
 * feed literal input to the helpers and read tree results back out of the node variants with
 * std::get, which throws when a node is of another kind. The card and style lookups walk a list
 * through a cursor the caller owns, so those checks run in sequence and depend on where the
 * previous call left it.
 */
#include "gemsu/src/parser/parser.hpp"

#include <gtest/gtest.h>

namespace nilvo::gemsu {
namespace {

GemsuInline text_inline(std::string t) { return GemsuInline{GemsuInline::Text{std::move(t)}}; }

const GemsuInline::Monosim& mono(const GemsuInline& i) { return std::get<GemsuInline::Monosim>(i.node); }

TEST(TreeSteps, SlugsAndMonosims) {
  // Outer blanks and leading hashes go, and an inner run of blanks becomes one dash. The no-break
  // space U+00A0 counts as a blank, and text with nothing else in it gives an empty slug.
  const std::pair<std::string, std::string> slugs[] = {
      {"  ## Getting  started ", "Getting-started"}, {"#tag", "tag"}, {"", ""}, {"   ", ""}, {"a\u00A0b", "a-b"},
      {"###", ""}};
  for (const auto& [text, slug] : slugs) EXPECT_EQ(slug_from_text(text), slug) << text;

  // Two spaces and a tab both separate entries, and a word without a hash still counts: the three
  // params are "lit", "myth" and "x".
  const InlineList categories = collect_inlines("#lit  #myth\tx");
  ASSERT_EQ(categories.size(), 3u);
  EXPECT_EQ(mono(categories[0]).symbol, "?%");
  EXPECT_EQ(mono(categories[0]).param, "lit");
  EXPECT_EQ(mono(categories[2]).param, "x");
  EXPECT_TRUE(collect_inlines("  ").empty());

  const std::vector<std::string> keys = {"smith2020", "doe"};
  const InlineList cites = cite_monosims(keys);
  EXPECT_EQ(mono(cites[1]).symbol, ">[");
  EXPECT_EQ(mono(cites[1]).param, "doe");

  const std::set<std::string, std::less<>> bib = {"Smith2020"};
  const std::vector<std::string> targets = {"Smith2020", "smith2020", "sec-2"};
  const InlineList refs = ref_monosims(targets, false, bib);
  EXPECT_EQ(mono(refs[0]).symbol, ">[");
  EXPECT_EQ(mono(refs[1]).symbol, ">");  // no case folding
  EXPECT_EQ(mono(refs[2]).symbol, ">");
  // With the first argument true the citation symbol is used even though the bibliography is
  // empty; the loop below shows that false with an empty bibliography gives ">" throughout.
  EXPECT_EQ(mono(cite_or_ref_monosim(true, {}, "anything")).symbol, ">[");
  for (const GemsuInline& r : ref_monosims(targets, false, {})) EXPECT_EQ(mono(r).symbol, ">");

  const InlineList wrapped = dsl_wrap_endo("/", {text_inline("word")}, {"ex"});
  const auto& endo = std::get<GemsuInline::Simmere>(wrapped.at(0).node);
  EXPECT_TRUE(endo.matches_brackets);
  EXPECT_EQ(endo.episim.genoses, std::vector<std::string>{"ex"});
  EXPECT_FALSE(endo.episim.onym);
}

TEST(TreeSteps, FieldsLinesAndQuotes) {
  // Two of the four pairs survive: a missing name or an empty text drops the pair, while Horatio's
  // single space is not empty and stays.
  const std::vector<std::pair<std::optional<std::string>, std::string>> speeches = {
      {"Hamlet", "To be"}, {std::nullopt, "nobody"}, {"Ophelia", ""}, {"Horatio", " "}};
  const BlockList spoken = field_blocks(speeches);
  ASSERT_EQ(spoken.size(), 2u);
  const auto& first = std::get<GemsuBlock::Simmere>(spoken[0].node);
  EXPECT_EQ(first.symbol, ":");
  EXPECT_EQ(inline_plain_text(first.lemma), "Hamlet");
  const std::vector<std::pair<std::string, std::optional<std::string>>> sources = {
      {"Title", "Book"}, {"Year", std::nullopt}, {"City", ""}};
  EXPECT_EQ(field_blocks(sources).size(), 1u);

  Sim cell;
  cell.symbol = "+:";
  cell.matches_brackets = true;
  std::vector<InlineList> lines;
  lines.push_back({text_inline("a")});
  // An empty line must still yield its own block, so that the cells keep their positions.
  lines.push_back({});
  const BlockList cells = wrap_lines(cell, std::move(lines));
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(std::get<GemsuBlock::Simmere>(cells[0].node).grammata.size(), 1u);
  EXPECT_TRUE(std::get<GemsuBlock::Simmere>(cells[1].node).grammata.empty());

  std::vector<InlineList> paragraph;
  paragraph.push_back({text_inline("one")});
  // A line whose runs are all white space is as blank as one without runs, but a line holding just
  // a monosim is content. Five lines shrink to three, which puts "two" at index 2.
  paragraph.push_back({text_inline(" "), text_inline("\t")});
  paragraph.push_back({});
  paragraph.push_back({make_monosim("?:", "x")});
  paragraph.push_back({text_inline("two")});
  prune_blank_lines(paragraph);
  ASSERT_EQ(paragraph.size(), 3u);
  EXPECT_EQ(std::get<GemsuInline::Text>(paragraph[2][0].node).text, "two");

  // One marker goes, with at most one space after it, so ">> c" keeps its inner level as "> c". A
  // line without a marker passes unchanged.
  const std::vector<std::string_view> quoted_lines = {"> a", ">b", ">> c", "d"};
  EXPECT_EQ(strip_quote_marker(quoted_lines), (std::vector<std::string_view>{"a", "b", "> c", "d"}));
}

class Upper final : public DslConversion {
 public:
  std::optional<InlineList> convert_line(std::string_view line) const override {
    if (line.starts_with('#')) return std::nullopt;
    if (line.empty()) return InlineList{};
    return InlineList{text_inline(std::string(line))};
  }
  InlineList convert_markup(std::string_view headword) const override { return {text_inline(std::string(headword))}; }
};

TEST(TreeSteps, DslCardsAndDocxLookups) {
  // The first card has no headword and is passed over, so a single call moves the cursor from 0 to
  // 2. Of the second card's four body lines just "first" and "second" become grammata.
  const std::vector<DslCard> cards = {{{}, {"lost"}}, {{"a", "b", "c"}, {"# skipped", "", "first", "second"}}};
  std::size_t cursor = 0;
  const auto card = dsl_card_block(cards, cursor, Upper());
  ASSERT_TRUE(card);
  EXPECT_EQ(cursor, 2u);
  const auto& item = std::get<GemsuBlock::Simmere>(card->node);
  EXPECT_EQ(item.symbol, "::");
  EXPECT_FALSE(item.matches_brackets);
  EXPECT_EQ(inline_plain_text(item.lemma), "a, b, c");
  ASSERT_EQ(item.grammata.size(), 2u);
  EXPECT_EQ(std::get<GemsuBlock::Simmere>(item.grammata[0].node).symbol, ";");
  // The cursor already stands at the end, so a further call finds no card.
  EXPECT_FALSE(dsl_card_block(cards, cursor, Upper()));

  const std::vector<PackageEntry> entries = {{"customXml/item1.xml", ""},
                                             {"customXml/itemProps1.xml", ""},
                                             {"customXml/_rels/item1.xml.rels", ""},
                                             {"word/document.xml", ""}};
  // The properties part and the relationships part share the folder but are not items.
  const auto items = customxml_items(entries);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->name, "customXml/item1.xml");

  const std::vector<std::string> styles = {"Normal", "Heading1", "Quote", "Title"};
  std::size_t at = 0;
  // The cursor ends up past each hit: the first call skips "Normal" and "Heading1" to reach
  // "Quote", the second goes on to "Title", the third runs out.
  EXPECT_EQ(known_docx_style(styles, at), "Quote");
  EXPECT_EQ(known_docx_style(styles, at), "Title");
  EXPECT_EQ(known_docx_style(styles, at), std::nullopt);
  const std::map<std::string, int, std::less<>> levels = {{"Heading1", 1}, {"Heading2", 2}};
  std::size_t from = 0;
  EXPECT_EQ(lookup_first_known(std::span<const std::string>(styles), from, levels), 1);
  std::size_t none = 0;
  EXPECT_EQ(lookup_first_known(std::span<const std::string>(styles), none, std::map<std::string, int, std::less<>>{}),
            std::nullopt);
  // A search without a hit leaves the cursor at the end of the list.
  EXPECT_EQ(none, styles.size());

  const std::vector<std::vector<std::string>> paragraphs = {{"abc", "", "defgh"}, {}};
  // Each offset is the summed length of the runs before it: 0, then 3, then 3 again because the
  // empty run adds nothing. A paragraph without runs keeps an empty entry, so indexes still line
  // up.
  EXPECT_EQ(run_offsets(paragraphs), (std::vector<std::vector<std::size_t>>{{0, 3, 3}, {}}));
}

}  // namespace
}  // namespace nilvo::gemsu
