#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"
#include "gemsu/tests/endo/tool_output.hpp"

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace nilvo::gemsu {
namespace {

using test::dump_result;

TEST(RstImport, UnderlineLevels) {
  const std::pair<std::string, std::optional<std::size_t>> cases[] = {
      {"===", 1},           {"-----", 2},         {"~~~~~~~~", 3},      {"^^^", 4},
      {"\"\"\"", 5},        {"'''", 6},           {"==", std::nullopt}, {"=-=", std::nullopt},
      {"=== ", std::nullopt}, {"***", std::nullopt}, {"###", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [line, level] : cases) EXPECT_EQ(rst_underline_level(line), level) << line;
}

TEST(RstImport, Blocks) {
  const std::pair<std::string, std::string> cases[] = {
      {"=====\nTitle\n=====\n\nText\n", "P[#('Title')] P['Text']"},
      {"Title\n-----\r\nText", "P[##('Title')] P['Text']"},
      // A short underline must reach the title's length; four bytes always do.
      {"Long title\n====", "P[#('Long title')]"},
      {"Long title\n===", "P['Long title'] P['===']"},
      {"Long title\n==\n", "P['Long title ==']"},
      {"1. one\n   more\n2. two\n3) three", ".=1(P['one more']) .=2(P['two']) P['3) three']"},
      {"- a\n\n  b\n- c", "-(P['a'] P['b']) -(P['c'])"},
      {"para\n- item", "P['para'] -(P['item'])"},
      {"::\n\n   code\n    more\n\nafter", "V`code\n more\n` P['after']"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_rst(text)), expected) << text;
  EXPECT_EQ(import_rst("")->name, "gv-rst");
}

TEST(RstImport, BlockSubset) {
  const std::pair<std::string, std::string_view> cases[] = {
      {"Title\n=====", "P[#('Title')]"},
      {"Title\n---", "P['Title'] P['---']"},
      {"Ab\n---", "P[##('Ab')]"},
      {"Sub\n~~~~", "P[###('Sub')]"},
      {"x\n+++", "P['x +++']"},
      {"- a\n----", "P[##('- a')]"},
      {"- one\n  two", "-(P['one two'])"},
      {"3. x", ".=3(P['x'])"},
      {"3) x", "P['3) x']"},
      {"#. x", "P['#. x']"},
      {".. note::\n\n   Be careful.", "!(P['Be careful.'])"},
      {".. warning::\n   Hot.\n\n   Very.\nafter", "!!(P['Hot.'] P['Very.']) P['after']"},
      {".. note::", "!()"},
      {".. [#a] Text.\n   More.", "^#a(P['Text. More.'])"},
      {".. image:: pic.png", "M(pic.png)"},
      {":Author: Me", ":{'Author'}(P['Me'])"},
      {":Tags: a\n   b\nnext", ":{'Tags'}(P['a b']) P['next']"},
      {":my field: x", "P[':my field: x']"},
      {"::\n\n   a\n\n   b", "V`a\n\nb\n`"},
      {"text::", "P['text::']"},
      {"term\n   definition", "::{'term'}(P['definition'])"},
      {"para\n\n   quoted", "P['para'] >(P['quoted'])"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_rst(text)), expected) << text;
  // The block quote is the one sim with bracket matching clear.
  auto quote = import_rst("a\n\n   b");
  ASSERT_TRUE(quote);
  EXPECT_FALSE(std::get<GemsuBlock::Simmere>(quote->blocks[1].node).matches_brackets);
  EXPECT_TRUE(std::get<GemsuBlock::Simmere>(import_rst("- x")->blocks[0].node).matches_brackets);
}

TEST(RstImport, Inlines) {
  const std::pair<std::string, std::string_view> cases[] = {
      {"*a* **b** ``c``", "P[*('a') ' ' **('b') ' ' `c`]"},
      {"* a*", "P['* a*']"},
      {"2*3*4", "P['2' *('3') '4']"},
      {"\\*not emphasis\\*", "P['*not emphasis*']"},
      {"a\\b \\", "P['a\\b \\']"},
      {"**a *b* c**", "P[**('a ' *('b') ' c')]"},
      {"**x", "P['**x']"},
      {"***", "P['***']"},
      {"see [#a]_ and [#b", "P['see ' ^a ' and [#b']"},
      {"``open", "P['``open']"},
      {"`Docs <page>`_", "P['Docs' ' (' ><('page') ')']"},
      {"`<page>`_ `page <page>`__.", "P[><('page') ' ' ><('page') '.']"},
      {"`*Docs* here <u>`_", "P[*('Docs') ' here' ' (' ><('u') ')']"},
      {"`Docs <target_>`_ `word` `a<b>`_ `x <a b>`_", "P['`Docs <target_>`_ `word` `a<b>`_ `x <a b>`_']"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_rst(text)), expected) << text;
}

TEST(RstImport, Refusals) {
  const std::pair<std::string, std::string_view> cases[] = {
      {".. note:: Be careful.", "rst import: unsupported directive `.. note:: Be careful.`"},
      {".. image::", "rst import: unsupported directive `.. image::`"},
      {".. _target: http://x", "rst import: unsupported directive `.. _target: http://x`"},
      {".. [#a]", "rst import: malformed footnote `.. [#a]`"},
      {"- item\n\n  .. comment", "rst import: unsupported directive `.. comment`"},
  };
  for (const auto& [text, expected] : cases) {
    auto doc = import_rst(text);
    ASSERT_FALSE(doc) << text;
    EXPECT_EQ(test::displayed(doc.error()), expected) << text;
  }
}

TEST(RstImport, NestingGuard) {
  auto quoted = [](std::size_t depth) {
    return "top\n\n" + std::string(3 * depth, ' ') + "deep\n";
  };
  // The top level is the first of the 64 levels.
  auto fits = import_rst(quoted(63));
  ASSERT_TRUE(fits) << fits.error().message();
  auto deep = import_rst(quoted(64));
  ASSERT_FALSE(deep);
  EXPECT_EQ(test::displayed(deep.error()), "rst import: nesting deeper than 64 levels");
  EXPECT_EQ(import_depth(), 0u);
  EXPECT_EQ(dump_result(import_rst("after")), "P['after']");
}

// docutils reads the same fixture: its section titles and nesting levels
// are the headings the importer gives.
TEST(RstImport, TitlesAgreeWithDocutils) {
  NILVO_NEED_TOOL("python3", "python3");
  NILVO_NEED(test::run_tool("python3 -c 'import docutils' 2>/dev/null && echo yes") == "yes\n"
                 ? std::nullopt
                 : std::optional<std::string>("the Python module docutils is missing: install the Debian package "
                                              "python3-docutils (scripts/deps.sh)"));
  const std::string path = NILVO_SOURCE_DIR "/gemsu/tests/endo/data/rst_titles.rst";
  const std::string peer = test::run_tool(
      "python3 -c '\n"
      "import sys, docutils.core, docutils.nodes as n\n"
      "tree = docutils.core.publish_doctree(open(sys.argv[1]).read(),\n"
      "    settings_overrides={\"doctitle_xform\": False, \"report_level\": 5})\n"
      "def walk(node, depth):\n"
      "    for child in node.children:\n"
      "        if isinstance(child, n.section):\n"
      "            print(depth, child[0].astext())\n"
      "            walk(child, depth + 1)\n"
      "walk(tree, 1)' " + path);
  std::ifstream file(path);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  auto imported = import_rst(text);
  ASSERT_TRUE(imported) << imported.error().message();
  std::string ours;
  for (const GemsuBlock& block : imported->blocks) {
    const auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node);
    if (p == nullptr || p->inlines.size() != 1) continue;
    const auto* sim = std::get_if<GemsuInline::Simmere>(&p->inlines[0].node);
    if (sim == nullptr || sim->symbol.find_first_not_of('#') != std::string::npos) continue;
    std::string title;
    plain_inline_text(sim->grammata, title);
    ours += std::to_string(sim->symbol.size()) + " " + title + "\n";
  }
  EXPECT_EQ(ours, peer);
  EXPECT_EQ(peer, "1 Whole Title\n2 Introduction\n3 Details\n2 Back up\n");
}

// A grid table's cells, squeezed, as the rows of one table node.
TEST(TextUtilities, TableFromGridTable) {
  const std::string grid =
      "+-------+------------+\n"
      "| name  | note       |\n"
      "+=======+============+\n"
      "| a     | two  words |\n"
      "|       | and more   |\n"
      "+-------+------------+\n";
  BlockList rows;
  std::vector<std::string> cells;
  bool header = true;
  for (std::string_view line : split_import_lines(grid)) {
    if (line.starts_with('+')) {
      if (!cells.empty()) {
        GemsuBlock::Simmere row;
        row.symbol = header ? "+=" : "+-";
        for (const std::string& cell : cells) {
          GemsuBlock::Simmere c;
          c.symbol = "+:";
          c.grammata.push_back(GemsuBlock{GemsuBlock::Paragraph{{text_inline(squeeze_whitespace(cell))}}});
          row.grammata.push_back(GemsuBlock{std::move(c)});
        }
        rows.push_back(GemsuBlock{std::move(row)});
        cells.clear();
      }
      header = line.find('=') == std::string_view::npos && rows.empty();
      continue;
    }
    std::size_t column = 0;
    for (std::size_t bar = 1, next; (next = line.find('|', bar)) != std::string_view::npos; bar = next + 1, ++column) {
      if (cells.size() <= column) cells.emplace_back();
      cells[column] += " " + std::string(line.substr(bar, next - bar));
    }
  }
  InlineList caption{text_inline("Notes")};
  const GemsuBlock table = make_table_block(std::move(caption), std::move(rows));
  EXPECT_EQ(test::dump(table), "+{'Notes'}(+=(+:(P['name']) +:(P['note'])) +-(+:(P['a']) +:(P['two words and more'])))");
  const auto& node = std::get<GemsuBlock::Simmere>(table.node);
  EXPECT_TRUE(node.hypograph.empty());
  EXPECT_TRUE(node.episim.genoses.empty());
  EXPECT_FALSE(node.episim.onym);
  EXPECT_TRUE(node.taxis.is_none());
  EXPECT_EQ(make_table_block({}, {}).node.index(), table.node.index());
}

}  // namespace
}  // namespace nilvo::gemsu
