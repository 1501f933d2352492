/*
 * Checks the document tree itself: that each listed inline and block kind can be built, that
 * copies are independent, and that the list helpers keep order. Nodes are built by aggregate
 * initialisation and read back through std::get, so a change in field order or in the order of the
 * variants shows up here. The last test resolves a dialect by name and asks it what a group of
 * lines is called.
 */
#include "gemsu/src/parser/parser.hpp"

#include <gtest/gtest.h>

namespace nilvo::gemsu {
namespace {

GemsuInline text(std::string t) { return GemsuInline{GemsuInline::Text{std::move(t)}}; }
GemsuBlock paragraph(std::string t) { return GemsuBlock{GemsuBlock::Paragraph{{text(std::move(t))}}}; }

// Works just for a paragraph whose first inline is plain text; an empty paragraph or another kind
// throws and so fails the calling test.
std::string first_text(const GemsuBlock& b) {
  return std::get<GemsuInline::Text>(std::get<GemsuBlock::Paragraph>(b.node).inlines.at(0).node).text;
}

TEST(DocumentTree, EveryKindBuildsCopiesAndDrops) {
  InlineList inlines;
  inlines.push_back(text("run"));
  inlines.push_back(GemsuInline{GemsuInline::Simmere{"*", {text("bold")}, true, {std::string("b1"), {"loud"}}}});
  inlines.push_back(GemsuInline{GemsuInline::Verbatim{"x < y", {}}});
  inlines.push_back(GemsuInline{GemsuInline::Diaphane{{text("span")}, {}}});
  inlines.push_back(make_monosim("?:", "ann"));
  inlines.push_back(GemsuInline{GemsuInline::Anchor{"here"}});
  inlines.push_back(GemsuInline{GemsuInline::Milestone{"page", "12", {std::nullopt, {"recto"}}}});
  inlines.push_back(GemsuInline{GemsuInline::Deixis{"^", "n1", {}}});
  inlines.push_back(GemsuInline{GemsuInline::Axioma{"ax", {text("said")}}});
  inlines.push_back(GemsuInline{GemsuInline::AxiomaRef{"ax", true}});
  // Pins the order of the variant's alternatives: the inlines are pushed in declaration order, so
  // the monosim, pushed fifth, must have index 4. A new alternative in the middle shifts the later
  // ones and needs its push at the same place.
  for (std::size_t i = 0; i < inlines.size(); ++i) EXPECT_EQ(inlines[i].node.index(), i);

  GemsuDocument doc{"tasvu", {}, std::string("1")};
  doc.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{inlines}});
  doc.blocks.push_back(GemsuBlock{GemsuBlock::Simmere{"#", Taxis::empty(), {text("Title")}, {paragraph("body")}, {}, true, {}}});
  doc.blocks.push_back(GemsuBlock{GemsuBlock::Stichoi{std::nullopt, Taxis::numbered(0), {}, {{{text("a line")}}}, {}, true, {}}});
  doc.blocks.push_back(GemsuBlock{GemsuBlock::Diaphane{{paragraph("inside")}, {}}});
  doc.blocks.push_back(GemsuBlock{GemsuBlock::Verbatim{"code", {}}});
  doc.blocks.push_back(GemsuBlock{GemsuBlock::Englossis{"gv-poesia", {paragraph("verse")}, {}}});
  doc.blocks.push_back(GemsuBlock{GemsuBlock::Enmedia{"a.png"}});
  doc.blocks.push_back(GemsuBlock{GemsuBlock::EnmediaValue{"data"}});
  doc.blocks.push_back(GemsuBlock{GemsuBlock::Anaphor{"other.gvx"}});
  doc.blocks.push_back(GemsuBlock{GemsuBlock::AnaphorEnlexis{"raw.txt"}});
  doc.blocks.push_back(GemsuBlock{GemsuBlock::Axioma{"ax", {paragraph("said")}}});
  doc.blocks.push_back(GemsuBlock{GemsuBlock::AxiomaRef{"ax", false}});
  // The same pin for blocks. The lookups below rely on it too, taking the Simmere from position 1
  // and the Stichoi from position 2.
  for (std::size_t i = 0; i < doc.blocks.size(); ++i) EXPECT_EQ(doc.blocks[i].node.index(), i);

  // Taxis states stay apart: "()" is not the number 0.
  EXPECT_EQ(std::get<GemsuBlock::Simmere>(doc.blocks[1].node).taxis.state(), Taxis::State::Empty);
  const Taxis zero = std::get<GemsuBlock::Stichoi>(doc.blocks[2].node).taxis;
  EXPECT_EQ(zero.state(), Taxis::State::Numbered);
  EXPECT_EQ(zero.number(), 0u);
  EXPECT_NE(Taxis::empty(), Taxis::numbered(0));

  // A copy is deep.
  GemsuDocument copy = doc;
  std::get<GemsuBlock::Simmere>(copy.blocks[1].node).lemma.push_back(text(" more"));
  // The copy's lemma now has two inlines; the original must still have its one.
  EXPECT_EQ(std::get<GemsuBlock::Simmere>(doc.blocks[1].node).lemma.size(), 1u);

  const GemsuInline mono = make_monosim("?:", "ann");
  const auto& m = std::get<GemsuInline::Monosim>(mono.node);
  EXPECT_EQ(m.symbol, "?:");
  EXPECT_EQ(m.param, "ann");
  // make_monosim sets symbol and param and leaves the episim bare, with neither an onym nor
  // genoses.
  EXPECT_FALSE(m.episim.onym);
  EXPECT_TRUE(m.episim.genoses.empty());
}

TEST(DocumentTree, RemoveBlockAtAndAppend) {
  BlockList blocks;
  for (const char* t : {"a", "b", "c"}) blocks.push_back(paragraph(t));
  // The removed block is handed back and the later ones move down: once "a" is out, "b" is at 0
  // and "c" at 1, which is why the next removal uses index 1.
  EXPECT_EQ(first_text(remove_block_at(blocks, 0)), "a");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(first_text(blocks[0]), "b");
  EXPECT_EQ(first_text(remove_block_at(blocks, 1)), "c");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(first_text(blocks[0]), "b");

  BlockList more;
  more.push_back(paragraph("d"));
  more.push_back(paragraph("e"));
  // The appended blocks go after the existing one in their own order, giving b, d, e. The source
  // list is moved from and not read again.
  append_blocks(blocks, std::move(more));
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(first_text(blocks[2]), "e");
  InlineList to{text("x")};
  append_inlines(to, InlineList{text("y"), text("z")});
  EXPECT_EQ(to.size(), 3u);
}

TEST(DocumentTree, StichoiSimName) {
  const MemoryResolver none;
  // The resolver has been given no entries, so the dialect must be found without its help. The
  // result is dereferenced below, hence the ASSERT.
  auto poesia = dialektos_by_name_with(none, "gv-poesia");
  ASSERT_TRUE(poesia);
  // A fresh Stichoi has no symbol and gets the general name. With "~" the dialect supplies
  // "verse", and a symbol it does not know gives nullopt instead of falling back to the general
  // name.
  GemsuBlock::Stichoi core;
  EXPECT_EQ(stichoi_sim_name(core, *poesia), "stichoi");
  core.symbol = "~";
  EXPECT_EQ(stichoi_sim_name(core, *poesia), "verse");
  core.symbol = "~~";
  EXPECT_EQ(stichoi_sim_name(core, *poesia), std::nullopt);
}

}  // namespace
}  // namespace nilvo::gemsu
