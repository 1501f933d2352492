// The memory budget: every list of blocks or inlines and every text a reading
// makes is charged while it exists, and each reader and importer refuses near
// the bound, not at the end of its input.

#include "gemsu/src/dsl/dsl.hpp"
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/src/fb2/fb2.hpp"
#include "gemsu/src/parser/parser.hpp"
#include "nilvo-base/tests/support/heap_peak.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace nilvo::gemsu {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A list's storage as the heap holds it.
template <class Node>
std::int64_t storage(std::size_t room) {
  return list_bytes<Node>(room);
}

// A list's storage is charged while it exists, by its capacity: made, copied
// (at its size), moved (the bytes go with it), regrown, shrunk and dropped. A
// node outside a list holds nothing on the heap of its own.
TEST(MemoryBudget, EachListIsChargedItsStorageWhileItExists) {
  const std::int64_t bound = 10 * storage<GemsuBlock>(1);
  const MemoryBudget budget(static_cast<std::uint64_t>(bound));
  GemsuBlock made{GemsuBlock::Paragraph{{GemsuInline{GemsuInline::AxiomaRef{}}, GemsuInline{GemsuInline::AxiomaRef{}}}}};
  const std::int64_t two = storage<GemsuInline>(2);
  EXPECT_EQ(budget.held(), two);
  GemsuBlock copy = made;
  GemsuBlock moved = std::move(made);
  EXPECT_EQ(budget.held(), 2 * two);
  {
    BlockList list;
    for (int i = 0; i < 5; ++i) list.push_back(GemsuBlock{GemsuBlock::Verbatim{"x", {}}});
    // The temporaries and the list's old storage are gone; its room is what it holds.
    ASSERT_GT(list.capacity(), 5u);
    EXPECT_EQ(budget.held(), 2 * two + storage<GemsuBlock>(list.capacity()));
    list.shrink_to_fit();
    EXPECT_EQ(budget.held(), 2 * two + storage<GemsuBlock>(5));
    const std::int64_t left = bound - budget.held();
    EXPECT_TRUE(check_memory_budget());
    EXPECT_TRUE(check_memory_budget(static_cast<std::uint64_t>(left)));
    auto more = check_memory_budget(static_cast<std::uint64_t>(left) + 1);
    ASSERT_FALSE(more);
    EXPECT_EQ(more.error().message(), "the document needs more than " + std::to_string(bound) + " bytes of memory");
    {
      // An inner budget adds nothing: the outer one goes on counting.
      const MemoryBudget inner(1000000, 500);
      BlockList copies = list;
      EXPECT_EQ(budget.held(), 2 * two + 2 * storage<GemsuBlock>(5));
      EXPECT_FALSE(check_memory_budget());
    }
    BlockList taken = std::move(list);
    EXPECT_EQ(budget.held(), 2 * two + storage<GemsuBlock>(5));
  }
  EXPECT_EQ(budget.held(), 2 * two);
  charge_memory(bound - 2 * two);  // what is not a gemsu node (a model's blocks) is charged by hand
  EXPECT_TRUE(check_memory_budget());
  charge_memory(1);
  EXPECT_FALSE(check_memory_budget());
}

// A list of many small blocks takes its new storage beside the old as it
// regrows: the check before each block asks room for that, so the reading is
// refused before what it holds at once passes the bound.
TEST(MemoryBudget, AListsRegrowthIsAskedBeforeItIsMade) {
  constexpr std::uint64_t bound = std::uint64_t{8} << 20;
  const MemoryBudget budget(bound);
  BlockList blocks;
  Result<void> asked;
  while ((asked = check_memory_budget())) blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{}});
  EXPECT_EQ(asked.error().message(), "the document needs more than 8388608 bytes of memory");
  EXPECT_LE(budget.peak(), static_cast<std::int64_t>(bound));
  // Refused once the list's next regrowth would not fit, not long before.
  EXPECT_GT(3 * storage<GemsuBlock>(blocks.capacity()), static_cast<std::int64_t>(bound));
  EXPECT_LE(storage<GemsuBlock>(blocks.capacity()), static_cast<std::int64_t>(bound) / 2);
}

// A text's heap bytes go with it: made, copied, moved, grown in place and
// settled, and dropped; a short text lives in its string and costs nothing more.
TEST(MemoryBudget, TextsAreChargedTheirHeapBytes) {
  const MemoryBudget budget(UINT64_MAX >> 1);
  const std::string long_text(1000, 'a');
  GemsuInline text{GemsuInline::Text{long_text}};
  const std::int64_t heap = text_heap_bytes(std::get<GemsuInline::Text>(text.node).text);
  EXPECT_GE(heap, 1000);
  EXPECT_EQ(budget.held(), heap);
  {
    GemsuInline copy = text;
    EXPECT_EQ(budget.held(), 2 * heap);
    GemsuInline moved = std::move(copy);
    EXPECT_EQ(budget.held(), 2 * heap);  // the bytes went with the move
    auto& grown = std::get<GemsuInline::Text>(moved.node);
    grown.text += std::string(5000, 'b');
    grown.charge.settle(grown.text);
    EXPECT_EQ(budget.held(), heap + text_heap_bytes(grown.text));
  }
  EXPECT_EQ(budget.held(), heap);
  GemsuInline small{GemsuInline::Text{"short"}};
  EXPECT_EQ(budget.held(), heap);
}

// A reading that goes on from a tree starts from its bytes and takes them off
// as they go; lists made before any budget cost nothing.
TEST(MemoryBudget, AReadingGoesOnFromItsTree) {
  BlockList tree;
  tree.reserve(5);
  for (int i = 0; i < 4; ++i) {
    BlockList inner(2);
    GemsuBlock::Simmere sim;
    sim.grammata = std::move(inner);
    sim.lemma.push_back(GemsuInline{GemsuInline::Text{std::string(100, 'x')}});
    tree.push_back(GemsuBlock{std::move(sim)});
  }
  GemsuBlock::Stichoi verse;
  verse.strophes = {{{GemsuInline{GemsuInline::Text{"a"}}}, {}}, {{}}};
  tree.push_back(GemsuBlock{std::move(verse)});
  const std::int64_t sim = storage<GemsuBlock>(2) + storage<GemsuInline>(1) + text_heap_bytes(std::string(100, 'x'));
  const std::int64_t strophes = storage<Strophe>(2) + storage<StichosLine>(2) + storage<GemsuInline>(1) +
                                storage<StichosLine>(1);
  const std::int64_t whole = storage<GemsuBlock>(5) + 4 * sim + strophes;
  EXPECT_EQ(static_cast<std::int64_t>(tree_bytes(tree)), whole);
  EXPECT_EQ(static_cast<std::int64_t>(block_bytes(tree.front())), sim);
  EXPECT_EQ(static_cast<std::int64_t>(block_bytes(tree.back())), strophes);
  EXPECT_TRUE(check_memory_budget(1000000000));
  const MemoryBudget budget(100000, tree_bytes(tree));
  EXPECT_EQ(budget.held(), whole);
  tree.erase(tree.begin(), tree.begin() + 2);
  EXPECT_EQ(budget.held(), whole - 2 * sim);
  EXPECT_EQ(budget.held(), static_cast<std::int64_t>(tree_bytes(tree)));
}

Result<GemsuDocument> read_text(const std::string& text) {
  auto read = parse_gemsu_text(text, "many.gvx");
  if (!read) return std::unexpected(read.error());
  return std::get<GemsuDocument>(std::move(read->value));
}

// The documents of a few importers, in the shapes real ones have: lists built
// at their size (DSL entries) and by pushing (the rest), texts short and long,
// inline spans, links, verse and tables.
std::string dsl_cards(std::size_t cards) {
  std::string out = "#NAME \"Bench\"\n#INDEX_LANGUAGE \"English\"\n#CONTENTS_LANGUAGE \"Russian\"\n\n";
  for (std::size_t k = 0; k < cards; ++k) {
    const std::string n = std::to_string(k);
    out += "headword" + n + "\n\t[m1][p]n[/p] [trn]перевод слова " + n + "[/trn][/m1]\n\t[m1]1) [trn]first sense " + n +
           ", given here[/trn][/m1]\n\t[m2][ex]the headword" + n + " in a sentence[/ex][/m2]\n\t[m2][ex]more for " + n +
           ", see <<headword" + std::to_string(k + 1) + ">>[/ex][/m2]\n";
  }
  return out;
}

std::string dsl_one_line_cards(std::size_t cards) {
  std::string out = "#NAME \"Bench\"\n\n";
  for (std::size_t k = 0; k < cards; ++k) out += "word" + std::to_string(k) + "\n\t[trn]meaning " + std::to_string(k) + "[/trn]\n";
  return out;
}

std::string markdown_prose(std::size_t paragraphs) {
  std::string out;
  for (std::size_t k = 0; k < paragraphs; ++k) {
    if (k % 40 == 0) out += "# Chapter " + std::to_string(k / 40 + 1) + "\n\n";
    out += "Paragraph " + std::to_string(k) + ": the harbour lay *quiet* under the grey morning, and the gulls " +
           "wheeled over the [boats](https://example.org/b" + std::to_string(k) + ").\n\n";
    if (k % 10 == 0) out += "- one\n- two `code`\n- three **strong**\n\n> a quote\n\n";
  }
  return out;
}

std::string html_page(std::size_t paragraphs) {
  std::string out = "<html><body>";
  for (std::size_t k = 0; k < paragraphs; ++k) {
    out += "<p>Paragraph " + std::to_string(k) + ": the harbour lay <em>quiet</em> under the <a href=\"#b" +
           std::to_string(k) + "\">grey</a> morning.</p>";
    if (k % 10 == 0) out += "<ul><li>one</li><li>two</li></ul><table><tr><td>a</td><td>b</td></tr></table>";
  }
  return out + "</body></html>";
}

std::string tei_verse(std::size_t stanzas) {
  std::string out = "<TEI xmlns=\"http://www.tei-c.org/ns/1.0\"><text><body><div>";
  for (std::size_t k = 0; k < stanzas; ++k) {
    out += "<p>Before stanza " + std::to_string(k) + ", <hi rend=\"italic\">said</hi> the singer.</p><lg>";
    for (int line = 0; line < 4; ++line) out += "<l>the line " + std::to_string(line) + " of the song goes on</l>";
    out += "</lg>";
  }
  return out + "</div></body></text></TEI>";
}

// What a tree is charged follows what it holds on the heap: at least that (a
// reading is refused before it passes its budget), and not much more (a
// document that fits is read), however its importer grew its lists.
TEST(MemoryBudget, TheTreesChargeFollowsTheHeapItHolds) {
  struct Case {
    const char* name;
    std::function<Result<GemsuDocument>()> read;
  };
  const std::string four_lines = dsl_cards(2000);
  const std::string one_line = dsl_one_line_cards(5000);
  const std::string markdown = markdown_prose(2000);
  const std::string html = html_page(2000);
  const std::string tei = tei_verse(1000);
  const std::string gemsu = "@@@!tasvu\n" + repeat("a paragraph of the text that goes on for a while\n\n", 3000);
  const Case cases[] = {
      {"dsl", [&] { return import_dsl_text(four_lines, std::nullopt); }},
      {"dsl one-line", [&] { return import_dsl_text(one_line, std::nullopt); }},
      {"markdown", [&] { return import_markdown(markdown); }},
      {"html", [&] { return import_html(html); }},
      {"tei", [&] { return import_tei(tei); }},
      {"gemsu", [&] { return read_text(gemsu); }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.read()) << c.name;  // whatever an importer keeps once is made now
    const testing::HeapPeak heap;
    const MemoryBudget budget(UINT64_MAX >> 1);
    auto read = c.read();
    ASSERT_TRUE(read) << c.name << ": " << read.error().message();
    const auto tree = static_cast<std::int64_t>(tree_bytes(read->blocks));
    EXPECT_EQ(budget.held(), tree) << c.name;
    if (!heap.counting()) continue;
    const double ratio = static_cast<double>(tree) / static_cast<double>(heap.held());
    EXPECT_GE(ratio, 1.0) << c.name << ": charged " << tree << " for " << heap.held();
    EXPECT_LE(ratio, 1.3) << c.name << ": charged " << tree << " for " << heap.held();
  }
}

// A list made at its final size, and the lists of a finished tree, will not
// regrow: nothing is asked for them, so a reading that holds less than its
// bound is not refused for room it never takes. A DSL import makes its
// entries' list so; under a bound a little over what it holds at its most it
// reads, under one a little below it is refused.
TEST(MemoryBudget, AListThatWillNotRegrowIsNotAskedRoom) {
  constexpr std::uint64_t bound = std::uint64_t{8} << 20;
  {
    const MemoryBudget budget(bound);
    BlockList blocks;
    reserve_final(blocks, static_cast<std::size_t>(bound * 2 / 5 / sizeof(GemsuBlock)));
    EXPECT_TRUE(check_memory_budget());
    BlockList grown;
    while (grown.capacity() * sizeof(GemsuBlock) < (std::size_t{2} << 20)) grown.push_back(GemsuBlock{GemsuBlock::Paragraph{}});
    EXPECT_FALSE(check_memory_budget());  // the pushed one may regrow
    settle_lists();
    EXPECT_TRUE(check_memory_budget());
  }
  const std::string cards = dsl_one_line_cards(20000);
  std::int64_t peak = 0;
  {
    const MemoryBudget budget(UINT64_MAX >> 1);
    ASSERT_TRUE(import_dsl_text(cards, std::nullopt));
    peak = budget.peak();
  }
  for (const auto& [bound_of_peak, reads] : {std::pair{1.02, true}, std::pair{0.9, false}}) {
    const MemoryBudget budget(static_cast<std::uint64_t>(static_cast<double>(peak) * bound_of_peak));
    auto read = import_dsl_text(cards, std::nullopt);
    EXPECT_EQ(static_cast<bool>(read), reads) << bound_of_peak << " of " << peak;
  }
}

// An episim's onym and genoses are charged while they exist, through copies,
// growth and moves, and the tree's bytes count them: what the reading holds
// is what the tree says, and nothing is left once it goes.
TEST(MemoryBudget, EpisimsAreChargedWhileTheyExist) {
  const MemoryBudget budget(UINT64_MAX >> 1);
  {
    BlockList tree;
    GemsuBlock::Simmere sim;
    sim.episim.onym = std::string(40, 'o');
    sim.episim.genoses = {"lang", "kind"};
    GemsuInline::Simmere span;
    span.episim.genoses.emplace_back("ru");
    for (int i = 0; i < 5; ++i) span.episim.genoses.push_back(std::string(20, 'g'));
    sim.lemma.push_back(GemsuInline{std::move(span)});
    sim.lemma.push_back(GemsuInline{GemsuInline::Monosim{">", "x", Episim{"target", {"a"}}}});
    tree.push_back(GemsuBlock{sim});
    tree.push_back(GemsuBlock{std::move(sim)});
    tree.push_back(tree.front());
    auto& copied = std::get<GemsuBlock::Simmere>(tree.back().node).episim;
    copied.genoses = std::vector<std::string>{"only"};
    copied.onym.reset();
    EXPECT_EQ(budget.held(), static_cast<std::int64_t>(tree_bytes(tree)));
    EXPECT_GT(std::get<GemsuBlock::Simmere>(tree.front().node).episim.charged(), 0);
    EXPECT_EQ(std::get<GemsuBlock::Simmere>(tree[1].node).episim.genoses, (std::vector<std::string>{"lang", "kind"}));
    EXPECT_EQ(std::get<GemsuBlock::Simmere>(tree[1].node).episim.onym, std::string(40, 'o'));
    tree.erase(tree.begin());
    EXPECT_EQ(budget.held(), static_cast<std::int64_t>(tree_bytes(tree)));
  }
  EXPECT_EQ(budget.held(), 0);
}

// A setting changes the budget of the readings opened while it lives.
TEST(MemoryBudget, ASettingGivesTheDefault) {
  EXPECT_EQ(document_memory_bound(), default_document_memory);
  {
    const DocumentMemorySetting setting(4096);
    EXPECT_EQ(document_memory_bound(), 4096u);
    const MemoryBudget budget;
    // Two paragraphs of long texts, then a third: refused as it starts.
    auto many = import_markdown(std::string(3000, 'a') + "\n\n" + std::string(3000, 'b') + "\n\nc\n");
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().message(), "the document needs more than 4096 bytes of memory");
  }
  EXPECT_EQ(document_memory_bound(), default_document_memory);
}

// What a line-based import holds beside its tree, its index of the lines, is
// charged while it reads: a budget the tree alone fits in refuses the import.
TEST(MemoryBudget, TheIndexOfLinesIsCharged) {
  const std::string text = repeat("a\n\n", 1000);  // 2,000 lines
  const auto index = static_cast<std::uint64_t>(2000 * sizeof(std::string_view));
  std::uint64_t tree = 0;
  {
    const MemoryBudget budget(UINT64_MAX >> 1);
    auto read = import_markdown(text);
    ASSERT_TRUE(read) << read.error().message();
    tree = tree_bytes(read->blocks);
    EXPECT_GE(static_cast<std::uint64_t>(budget.peak()), tree + index);
    EXPECT_EQ(budget.held(), static_cast<std::int64_t>(tree));  // the index went with the import
  }
  using Import = Result<GemsuDocument> (*)(std::string_view);
  for (const Import import : {Import{import_markdown}, Import{import_djot}, Import{import_org}, Import{import_rst}}) {
    {
      const MemoryBudget budget(tree + index / 2);
      auto refused = import(text);
      ASSERT_FALSE(refused);
      EXPECT_NE(refused.error().message().find("bytes of memory"), std::string::npos) << refused.error().message();
    }
    const MemoryBudget budget(2 * (tree + index));
    EXPECT_TRUE(import(text));
  }
}

struct Road {
  const char* name;
  std::function<Result<GemsuDocument>(std::size_t)> read;  // a document of about n blocks
};

const Road roads[] = {
    {"gemsu", [](std::size_t n) { return read_text("@@@!tasvu\n" + repeat("a\n\n", n)); }},
    {"gemsu verse", [](std::size_t n) { return read_text("@@@!tasvu\n@@@=\n" + repeat("a\n", n) + "=@@@\n"); }},
    {"markdown", [](std::size_t n) { return import_markdown(repeat("a\n\n", n)); }},
    {"djot", [](std::size_t n) { return import_djot(repeat("a\n\n", n)); }},
    {"org", [](std::size_t n) { return import_org(repeat("a\n\n", n)); }},
    {"rst", [](std::size_t n) { return import_rst(repeat("a\n\n", n)); }},
    {"html", [](std::size_t n) { return import_html(repeat("<p>a</p>", n)); }},
    {"tei",
     [](std::size_t n) {
       return import_tei("<TEI xmlns=\"http://www.tei-c.org/ns/1.0\"><text><body>" + repeat("<p>a</p>", n) +
                         "</body></text></TEI>");
     }},
    {"docbook", [](std::size_t n) { return import_docbook("<article>" + repeat("<para>a</para>", n) + "</article>"); }},
    {"jats", [](std::size_t n) { return import_jats("<article><body>" + repeat("<p>a</p>", n) + "</body></article>"); }},
    {"usfm", [](std::size_t n) { return import_usfm("\\id GEN\n\\c 1\n" + repeat("\\p a\n", n)); }},
    {"fb2",
     [](std::size_t n) {
       return import_fb2_book("<FictionBook><body><section>" + repeat("<empty-line/>", n) +
                              "</section></body></FictionBook>");
     }},
    {"dsl", [](std::size_t n) { return import_dsl_text(repeat("a\n\tb\n", n), std::nullopt); }},
};

TEST(MemoryBudget, EveryRoadRefusesNearTheBound) {
  constexpr std::uint64_t bound = 1000 * 2 * sizeof(GemsuBlock);
  for (const Road& road : roads) {
    {
      const MemoryBudget budget(bound);
      auto small = road.read(100);
      EXPECT_TRUE(small) << road.name << ": " << small.error().message();
    }
    const MemoryBudget budget(bound);
    auto many = road.read(50000);
    ASSERT_FALSE(many) << road.name;
    EXPECT_NE(many.error().message().find("the document needs more than " + std::to_string(bound) + " bytes of memory"),
              std::string::npos)
        << road.name << ": " << many.error().message();
    // Refused as the bound is passed, not after the other 49,000 blocks; a
    // line-based import charges its index of the 100,000 lines at once.
    const auto index = static_cast<std::int64_t>(100001 * sizeof(std::string_view));
    EXPECT_LT(budget.peak(), 3 * static_cast<std::int64_t>(bound) + index) << road.name;
  }
}

// What an import makes beside its tree (its index of lines, an XML import's
// events) is checked before it is made and charged while it lives, and
// BibTeX's entries as each is made: the reading is refused before it holds
// much more than its budget, however many lines, tags or entries follow.
TEST(MemoryBudget, WhatAnImportMakesIsRefusedBeforeItPassesTheBudget) {
  constexpr std::uint64_t bound = 1 << 20;
  const std::string newlines(1 << 20, '\n');  // an index of 16 MiB
  struct Case {
    const char* name;
    std::function<Result<GemsuDocument>()> read;
  };
  const Case cases[] = {
      {"markdown", [&] { return import_markdown(newlines); }},
      {"rst", [&] { return import_rst(newlines); }},
      {"djot", [&] { return import_djot(newlines); }},
      {"org", [&] { return import_org(newlines); }},
      {"usfm", [&] { return import_usfm("\\id GEN\n" + newlines); }},
      {"tei",
       [] {
         return import_tei("<TEI xmlns=\"http://www.tei-c.org/ns/1.0\"><text><body>" + repeat("<p/>", 1 << 18) +
                           "</body></text></TEI>");
       }},
      {"html", [] { return import_html(repeat("<p/>", 1 << 18)); }},
      {"bibtex", [] { return import_bibliography_entries(repeat("@a{k,f=v}\n", 100000)); }},
      {"bibtex macros",
       [] { return import_bibliography_entries("@string{m = \"" + std::string(60000, 'x') + "\"}\n" +
                                               repeat("@a{k,f=m # m # m}\n", 100)); }},
  };
  for (const Case& c : cases) {
    const MemoryBudget budget(bound);
    auto read = c.read();
    ASSERT_FALSE(read) << c.name;
    EXPECT_NE(read.error().message().find("the document needs more than 1048576 bytes of memory"), std::string::npos)
        << c.name << ": " << read.error().message();
    EXPECT_LT(budget.peak(), 2 * static_cast<std::int64_t>(bound)) << c.name;
  }
}

}  // namespace
}  // namespace nilvo::gemsu
