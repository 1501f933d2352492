// The block bound: every block a reading makes is charged as it is made, and
// each reader and importer refuses near the bound, not at the end of its input.

#include "gemsu/src/dsl/dsl.hpp"
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/src/fb2/fb2.hpp"
#include "gemsu/src/parser/parser.hpp"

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

TEST(BlockBound, EachBlockCountsWhileItExists) {
  const BlockBudget budget(10);
  GemsuBlock made{GemsuBlock::Paragraph{}};
  GemsuBlock copy = made;
  GemsuBlock moved = std::move(made);  // the emptied block is there until it goes
  EXPECT_EQ(budget.held(), 3);
  {
    BlockList list;
    for (int i = 0; i < 5; ++i) list.push_back(GemsuBlock{GemsuBlock::Verbatim{"x", {}}});
    EXPECT_EQ(budget.held(), 8);  // the temporaries and the list's old storage are gone
    EXPECT_TRUE(check_block_budget());
    EXPECT_TRUE(check_block_budget(2));
    auto more = check_block_budget(3);
    ASSERT_FALSE(more);
    EXPECT_EQ(more.error().message(), "the document makes more than 10 blocks");
    {
      // An inner budget adds nothing: the outer one goes on counting.
      const BlockBudget inner(1000, 500);
      BlockList copies = list;
      EXPECT_EQ(budget.held(), 13);
      EXPECT_FALSE(check_block_budget());
    }
  }
  EXPECT_EQ(budget.held(), 3);
  charge_blocks(7);  // what is not a gemsu block (a model's blocks) is charged by hand
  EXPECT_TRUE(check_block_budget());
  charge_blocks(1);
  EXPECT_FALSE(check_block_budget());
}

// A reading that goes on from a tree starts from its blocks and takes them off
// as they go; blocks made before any budget cost nothing.
TEST(BlockBound, AReadingGoesOnFromItsTree) {
  BlockList tree;
  for (int i = 0; i < 4; ++i) {
    BlockList inner(2);
    GemsuBlock::Simmere sim;
    sim.grammata = std::move(inner);
    tree.push_back(GemsuBlock{std::move(sim)});
  }
  GemsuBlock::Stichoi verse;
  verse.strophes = {{{}, {}}, {{}}};
  tree.push_back(GemsuBlock{std::move(verse)});
  EXPECT_EQ(tree_blocks(tree), 4u + 8u + 1u + 3u);
  EXPECT_TRUE(check_block_budget(1000000000));
  const BlockBudget budget(100, tree_blocks(tree));
  EXPECT_EQ(budget.held(), 16);
  tree.erase(tree.begin(), tree.begin() + 2);
  EXPECT_EQ(budget.held(), 10);
}

struct Road {
  const char* name;
  std::function<Result<GemsuDocument>(std::size_t)> read;  // a document of about n blocks
};

Result<GemsuDocument> read_text(const std::string& text) {
  auto read = parse_gemsu_text(text, "many.gvx");
  if (!read) return std::unexpected(read.error());
  return std::get<GemsuDocument>(std::move(read->value));
}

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

TEST(BlockBound, EveryRoadRefusesNearTheBound) {
  constexpr std::uint64_t bound = 1000;
  for (const Road& road : roads) {
    {
      const BlockBudget budget(bound);
      auto small = road.read(100);
      EXPECT_TRUE(small) << road.name << ": " << small.error().message();
    }
    const BlockBudget budget(bound);
    auto many = road.read(50 * bound);
    ASSERT_FALSE(many) << road.name;
    EXPECT_NE(many.error().message().find("the document makes more than 1000 blocks"), std::string::npos)
        << road.name << ": " << many.error().message();
    // Refused as the bound is passed, not after the other 49,000 blocks.
    EXPECT_LT(budget.peak(), 3 * static_cast<std::int64_t>(bound)) << road.name;
  }
}

}  // namespace
}  // namespace nilvo::gemsu
