#include "gemsu/src/dsl/dsl.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::gemsu {
namespace {

// Cards as «headword|headword: body|body», one per «;»; headers first.
std::string listing(const DslSource& source) {
  std::string out;
  const auto header = [&](const char* key, const std::optional<std::string>& value) {
    if (value) out += std::string(key) + "=" + *value + " ";
  };
  header("name", source.name);
  header("index", source.index_language);
  header("contents", source.contents_language);
  header("include", source.include);
  for (const DslCard& card : source.cards) {
    for (std::size_t i = 0; i < card.headwords.size(); ++i) out += (i ? "|" : "") + std::string(card.headwords[i]);
    out += ":";
    for (std::size_t i = 0; i < card.definition_lines.size(); ++i)
      out += (i ? "|" : " ") + std::string(card.definition_lines[i]);
    out += ";";
  }
  return out;
}

TEST(DslSplit, Table) {
  const std::pair<std::string, std::string> rows[] = {
      {"#NAME Test\n#INDEX_LANGUAGE English\n\nword\n\t[m1]text[/m1]\n", "name=Test index=English word: [m1]text[/m1];"},
      // a headword line after body lines starts a card without a blank line
      {"a\nb\n\tx\nc\n\ty\n", "a|b: x;c: y;"},
      {"\tx\nword\n\ty\n", ": x;word: y;"},
      {"word\n\ta\n\n\tb\n", "word: a;: b;"},
      // "#" lines are headers only before the first card
      {"word\n#NAME X\n\tbody\n", "word|#NAME X: body;"},
      {"#NAME A\nw\n\tb\n\n#NAME B\n", "name=A w: b;#NAME B:;"},
      {"w{{ comment }}ord\n\tbo{{x {{nested}} y}}dy\n", "word: body;"},
      {"w{{a\nb}}x\n\ty\n", "wx: y;"},
      {"w\n\tunclosed {{ to the end\n\nnext\n\tgone\n", "w: unclosed;"},
      {"{{{{x}}y}}z\n\tb\n", "z: b;"},
      {"a }} b\n\ta {b} c\n", "a }} b: a {b} c;"},
      {"#NAME\n", "name= "},
      {"#CONTENTS_LANGUAGE   \"Russian\"  \r\n#INCLUDE \"abbrev.dsl\"\n#SOURCE_CODE_PAGE Cyrillic\n#\n#name lower\n",
       "contents=Russian include=abbrev.dsl "},
      {"#NAME first\n#NAME second\n", "name=second "},
      {"#NAME\ttab value\n", "name=tab value "},
      {"\xC2\xA0word  \t\n \t body \t\n", "\xC2\xA0word: body;"},
      {"word\n\t\t\n\tnext\n", "word:;: next;"},
      {"last\n\tline", "last: line;"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(listing(split_dsl_source(text)), expected) << text;
}

TEST(DslSplit, CardsViewTheirText) {
  const std::string text = "word\n\tbody\n";
  const DslSource plain = split_dsl_source(text);
  EXPECT_EQ(plain.own_text, nullptr);
  EXPECT_EQ(plain.cards.at(0).headwords.at(0).data(), text.data());
  // With comments the views point into the source's own copy, which moves with it.
  DslSource commented = split_dsl_source("w{{x}}\n\tb\n");
  const DslSource moved = std::move(commented);
  ASSERT_NE(moved.own_text, nullptr);
  EXPECT_EQ(moved.cards.at(0).headwords.at(0).data(), moved.own_text->data());
}

// The split is charged as it grows: past the reading's budget it stops (and
// the import is refused with the budget's message) before every card and line
// view is made; a card past its bound ends the split where it passes it.
TEST(DslSplit, StopsAtTheBudgetAndAtTheCardBound) {
  const auto repeat = [](std::string_view piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  const std::string budget_text = "the document needs more than 1048576 bytes of memory";
  const std::string one_card = repeat("w\n", 9u << 20);       // 18 MiB of headwords of one card
  const std::string many_cards = repeat("w\n\n", 1u << 20);  // a million headword-only cards
  const std::string commented = "{{c}}" + repeat("w\n\tb\n", 1u << 19);
  for (const std::string* text : {&one_card, &many_cards, &commented}) {
    const MemoryBudget budget(1u << 20);
    const DslSource split = split_dsl_source(*text);
    EXPECT_TRUE(split.over_budget);
    EXPECT_LT(budget.peak(), 2 << 20);
    EXPECT_LT(split.cards.size(), 100000u);
    auto imported = import_dsl_text(*text, std::nullopt);
    ASSERT_FALSE(imported);
    EXPECT_NE(imported.error().message().find(budget_text), std::string::npos) << imported.error().message();
  }
  // Within the budget the split is whole and held while it lives.
  {
    const MemoryBudget budget(256u << 20);
    const DslSource split = split_dsl_source(many_cards);
    EXPECT_FALSE(split.over_budget);
    EXPECT_EQ(split.cards.size(), 1u << 20);
    EXPECT_GT(budget.held(), static_cast<std::int64_t>((1u << 20) * sizeof(DslCard)));
  }
  // A card past the bound ends the split there, and the import names it.
  const DslSource cut = split_dsl_source(one_card);
  ASSERT_EQ(cut.cards.size(), 1u);
  EXPECT_LE(cut.cards[0].headwords.size() * 2, dsl_max_card_bytes + 2);
  EXPECT_EQ(import_dsl_text(one_card, std::nullopt).error().message(),
            "dsl import: a card over 16 MiB is refused (line 1, column 1)");
}

// A card's line views and its headword's forms are given back, charge and
// all, once its entry is made: an import holds at its most its tree and the
// onym map, not every view and form beside the whole tree.
TEST(DslSplit, CardsAndFormsAreGivenBackAsTheEntriesAreMade) {
  constexpr std::size_t cards = 20000;
  std::string text = "#NAME \"T\"\n\n";
  for (std::size_t k = 0; k < cards; ++k)
    text += "a headword long enough " + std::to_string(k) + "\n\t[trn]sense " + std::to_string(k) + "[/trn]\n\tmore\n";
  std::int64_t released = 0;
  std::int64_t split_and_registry = 0;
  {
    const MemoryBudget budget(std::uint64_t{1} << 30);
    const std::int64_t before = budget.held();
    DslSource split = split_dsl_source(text);
    auto registry = register_dsl_cards(split.cards);
    ASSERT_TRUE(registry) << registry.error().message();
    split_and_registry = budget.held() - before;
    const std::int64_t held = budget.held();
    for (std::size_t k = 0; k < split.cards.size(); ++k) {
      release_dsl_card(split, k);
      release_dsl_forms(*registry, k);
      EXPECT_TRUE(split.cards[k].headwords.empty() && split.cards[k].definition_lines.empty());
      EXPECT_FALSE(registry->forms[k]);
    }
    released = held - budget.held();
    // What stays charged: the card slots, the onym map and the registry's slots.
    EXPECT_EQ(split.charged, split.cards.capacity() * sizeof(DslCard));
    EXPECT_EQ(static_cast<std::int64_t>(split.charged + registry->charged), budget.held() - before);
    // Each card gave back two lists of views and two forms' texts.
    EXPECT_GE(released, static_cast<std::int64_t>(cards * (2 * (sizeof(std::string_view) + 16) + 2 * 32)));
    split = DslSource{};
    registry = std::unexpected(dsl_import_error("gone"));
    EXPECT_EQ(budget.held(), 0);
  }
  const MemoryBudget budget(std::uint64_t{1} << 30);
  auto document = import_dsl_text(text, std::nullopt);
  ASSERT_TRUE(document) << document.error().message();
  ASSERT_EQ(document->blocks.size(), cards + 1);
  EXPECT_EQ(std::get<GemsuBlock::Simmere>(document->blocks.back().node).symbol, "!");
  // Beyond the tree it keeps, the import held at its most what the split and
  // the registry keep once their cards are given back.
  const std::int64_t tree = budget.held();
  EXPECT_LE(budget.peak() - tree, split_and_registry - released + (64 << 10));
  document = std::unexpected(dsl_import_error("gone"));
  EXPECT_EQ(budget.held(), 0);
}

TEST(DslLanguage, Codes) {
  const std::pair<std::string, std::string> rows[] = {
      {"English", "en"},         {"ENGLISH", "en"},        {"  \"english\"  ", "en"},
      {"Russian", "ru"},         {"AncientGreek", "grc"},  {"GreekAncient", "grc"},
      {"Ancient Greek", "grc"},  {"Greek", "el"},          {"GermanNewSpelling", "germannewspelling"},
      {"Old English", "old-english"}, {"1049", "1049"},    {"", ""},
      {"\"\"", ""},              {"\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9"},
      {"Tatar", "tt"},           {"Norwegian", "no"},      {"Kazakh", "kk"},
  };
  for (const auto& [name, code] : rows) EXPECT_EQ(language_code(name), code) << name;
}

}  // namespace
}  // namespace nilvo::gemsu
