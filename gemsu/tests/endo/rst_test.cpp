/*
 * Compares what import_rst makes of short reStructuredText sources with fixed dumps, from
 * adornment lines and block forms to directives, references and document metadata. The table tests
 * pass source through dump_result, so one string comparison covers kinds, texts and order of the
 * blocks. Another test asks docutils for the headings of a fixture and holds the importer's own
 * against them. The nesting test checks both sides of the bound of 64 levels and that a refusal
 * leaves import_depth at zero for the next import. The last test builds a table by hand from
 * split_import_lines and make_table_block, without import_rst.
 */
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

// An adornment is one punctuation mark repeated at least twice with nothing else on the line: "++"
// gives '+', while a single "=", mixed marks, a gap or letters give no value.
TEST(RstImport, Adornments) {
  const std::pair<std::string, std::optional<char>> cases[] = {
      {"===", '='}, {"-----", '-'}, {"~~~~~~~~", '~'}, {"***", '*'}, {"###", '#'}, {"++", '+'},
      {"=-=", std::nullopt}, {"=== =", std::nullopt}, {"aaa", std::nullopt}, {"=", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [line, mark] : cases) EXPECT_EQ(rst_adornment(line), mark) << line;
}

TEST(RstImport, Blocks) {
  // A style is its mark together with whether it has an overline. In the A to D row "=" comes
  // first and is level 1, "-" level 2, C returns to level 1, and the overlined "#" is new and
  // becomes level 3. With two top sections there, A is not taken as the document's title.
  const std::pair<std::string, std::string> cases[] = {
      {"=====\nTitle\n=====\n\nText\n", "P[=('Title')] P['Text']"},
      // Levels follow the order in which the styles first appear.
      {"Title\n-----\r\nText", "P[=('Title')] P['Text']"},
      {"A\n===\n\nB\n---\n\nC\n===\n\n###\nD\n###", "P[#('A')] P[##('B')] P[#('C')] P[###('D')]"},
      // A short underline must reach the title's length; four bytes always do.
      {"Long title\n====", "P[=('Long title')]"},
      {"Long title\n===", "P['Long title ===']"},
      {"Long title\n==\n", "P['Long title ==']"},
      {"1. one\n   more\n2. two\n3) three", ".=1(P['one more']) .=2(P['two']) .=3(P['three'])"},
      // A list keeps the numbers its source gives; "#." counts on.
      {"3. third\n4. fourth", ".=3(P['third']) .=4(P['fourth'])"},
      {"#. a\n#. b", ".=1(P['a']) .(P['b'])"},
      {"- a\n\n  b\n- c", "-(P['a'] P['b']) -(P['c'])"},
      {"para\n- item", "P['para - item']"},
      {"para\n\n* a\n\n  + b", "P['para'] -(P['a'] -(P['b']))"},
      {"::\n\n   code\n    more\n\nafter", "V`code\n more\n` P['after']"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_rst(text)), expected) << text;
  // The document gets its name even when the source is empty and it has no blocks.
  EXPECT_EQ(import_rst("")->name, "gv-rst");
}

TEST(RstImport, BlockSubset) {
  // The three enumerator forms "3.", "3)" and "(2)" all keep their number, and "#." starts at 1. A
  // paragraph ending in "::" keeps one colon, but when a space stands before the mark both colons
  // go: "text::" gives 'text:', "Example ::" gives 'Example'.
  const std::pair<std::string, std::string_view> cases[] = {
      // A title alone is the document's (the adornment rule is the headings').
      {"Title\n=====", "P[=('Title')]"},
      {"Title\n---", "P['Title ---']"},
      {"Ab\n---", "P[=('Ab')]"},
      {"Sub\n~~~~", "P[=('Sub')]"},
      {"x\n+++", "P[=('x')]"},
      {"- a\n----", "P[=('- a')]"},
      {"- one\n  two", "-(P['one two'])"},
      {"3. x", ".=3(P['x'])"},
      {"3) x", ".=3(P['x'])"},
      {"(2) x", ".=2(P['x'])"},
      {"#. x", ".=1(P['x'])"},
      {".. note::\n\n   Be careful.", "!(P['Be careful.'])"},
      {".. warning::\n   Hot.\n\n   Very.\nafter", "!!(P['Hot.'] P['Very.']) P['after']"},
      {".. note::", "!()"},
      {".. [#a] Text.\n   More.", "^#a(P['Text. More.'])"},
      {".. image:: pic.png", "M(pic.png)"},
      {":Author: Me", "P[=:('Me')]"},
      {":Version: 2", ":{'Version'}(P['2'])"},
      {":Tags: a\n   b\nnext", ":{'Tags'}(P['a b']) P['next']"},
      {":my field: x", ":{'my field'}(P['x'])"},
      {"::\n\n   a\n\n   b", "V`a\n\nb\n`"},
      {"text::", "P['text:']"},
      {"Example::\n\n    code\n\nafter", "P['Example:'] V`code\n` P['after']"},
      {"Example ::\n\n    code", "P['Example'] V`code\n`"},
      {"term\n   definition", "::{'term'}(P['definition'])"},
      {"para\n\n   quoted", "P['para'] >(P['quoted'])"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_rst(text)), expected) << text;
  // The block quote is the one sim with bracket matching clear.
  auto quote = import_rst("a\n\n   b");
  ASSERT_TRUE(quote);
  // Index 1 is the quotation, as the unindented "a" before it is a paragraph of its own; std::get
  // throws if the block is of another kind.
  EXPECT_FALSE(std::get<GemsuBlock::Simmere>(quote->blocks[1].node).matches_brackets);
  EXPECT_TRUE(std::get<GemsuBlock::Simmere>(import_rst("- x")->blocks[0].node).matches_brackets);
}

TEST(RstImport, Inlines) {
  // A backslash disappears only where it escapes something: before "*" it goes, before the letter
  // b and at the end of the text it stays. Markers without a partner, such as "**x", remain text.
  // A note call needs its note in the document: [#a]_ becomes ^a when one is defined and is
  // otherwise plain text.
  const std::pair<std::string, std::string_view> cases[] = {
      {"*a* **b** ``c``", "P[*('a') ' ' **('b') ' ' `c`]"},
      {"* a*", "-(P['a*'])"},
      {"2*3*4", "P['2' *('3') '4']"},
      {"\\*not emphasis\\*", "P['*not emphasis*']"},
      {"a\\b \\", "P['a\\b \\']"},
      {"**a *b* c**", "P[**('a ' *('b') ' c')]"},
      {"**x", "P['**x']"},
      {"***", "P['***']"},
      {".. [#a] A.\n\nsee [#a]_ and [#b", "^#a(P['A.']) P['see ' ^a ' and [#b']"},
      {"see [#a]_ with no note", "P['see [#a] with no note']"},
      {"``open", "P['``open']"},
      {"`Docs <page>`_", "P['Docs' ' (' ><('page') ')']"},
      {"`<page>`_ `page <page>`__.", "P[><('page') ' ' ><('page') '.']"},
      {"`*Docs* here <u>`_", "P[*('Docs') ' here' ' (' ><('u') ')']"},
      // A reference no target names is its text; spaces in an embedded URI go.
      {"`Docs <target_>`_ `word` `a<b>`_ `x <a b>`_", "P['Docs' ' ' 'word' ' ' 'a<b>' ' ' 'x' ' (' ><('ab') ')']"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_rst(text)), expected) << text;
}

// Directives, targets and comments a documentation page is made of: each
// keeps the text it carries for a reader, and none refuses the document.
TEST(RstImport, DirectivesTargetsAndComments) {
  // A table's header row is followed by '---', whether it comes from :header-rows:, :header:, a
  // "===" border or a third rule in a simple table. The simple table under "table:: Caption" has
  // only its top and bottom rules, hence no header and no '---'. In the csv row the quotes protect
  // the comma, so "x, y" is one cell.
  const std::pair<std::string, std::string_view> cases[] = {
      {".. note:: Be careful.", "!(P['Be careful.'])"},
      {".. image::", ""},
      {".. _target: http://x", ""},
      {".. [#a]", "^#a()"},
      {"- item\n\n  .. comment", "-(P['item'])"},
      {".. a comment\n   on two lines\n\nText.", "P['Text.']"},
      {".. code-block:: python\n   :linenos:\n\n   x = 1\n\n   y = 2\n\nafter",
       "V:python`x = 1\n\ny = 2\n` P['after']"},
      {".. sourcecode:: text\n\n    $ run", "V:text`$ run\n`"},
      {".. highlight:: python\n.. currentmodule:: flask\n\nText.", "P['Text.']"},
      {".. tip::\n\n    Use it.", "!:{'Tip'}(P['Use it.'])"},
      {".. admonition:: Watch out\n\n   Here.", "!:{'Watch out'}(P['Here.'])"},
      {".. versionadded:: 2.0\n   The flag.", "!:{'New in version 2.0'}(P['The flag.'])"},
      {".. deprecated:: 3.1 Use the other.", "!:{'Deprecated since version 3.1'}(P['Use the other.'])"},
      {".. py:function:: run(x)\n\n   Runs it.", "D(P['run(x)'] P['Runs it.'])"},
      {".. unknown-thing::\n\n   Its content.", "D(P['Its content.'])"},
      {".. list-table:: Sizes\n   :header-rows: 1\n\n   * - Name\n     - Size\n   * - a\n     - 1",
       "S|{'Sizes'}['Name' ' | ' 'Size' / '---' / 'a' ' | ' '1']"},
      {".. csv-table::\n   :header: \"A\", \"B\"\n\n   1, \"x, y\"",
       "S|['A' ' | ' 'B' / '---' / '1' ' | ' 'x, y']"},
      {"+---+---+\n| a | b |\n+===+===+\n| 1 | 2 |\n+---+---+",
       "S|['a' ' | ' 'b' / '---' / '1' ' | ' '2']"},
      {"=====  =====\nA      B\n=====  =====\n1      2\n3      4\n=====  =====",
       "S|['A' ' | ' 'B' / '---' / '1' ' | ' '2' / '3' ' | ' '4']"},
      {".. table:: Caption\n\n   ===  ===\n   a    b\n   ===  ===", "D(S|{'Caption'}['a' ' | ' 'b'])"},
      {".. figure:: pic.png\n\n   The caption.", "D(M(pic.png) P['The caption.'])"},
      {".. |name| replace:: the tool\n\nUse |name|.", "P['Use ' 'the tool' '.']"},
      {".. [1] One.\n.. [CIT] Cited.\n\nSee [1]_ and [CIT]_.", "^#1(P['One.']) ^#CIT(P['Cited.']) P['See ' ^1 ' and ' ^CIT '.']"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_rst(text)), expected) << text;
}

// References resolve through the targets a document defines anywhere, and
// the targets carry no text of their own.
TEST(RstImport, ReferencesResolveThroughTargets) {
  // Names match whatever their case, so Click_ finds _click, and "__" takes the anonymous target.
  // A target with no address, like _intro, leaves a reference to it as bare text. A leading "~" in
  // a role cuts the name to its last part: ~flask.url_for gives url_for. Words with underscores
  // that name no target stay as written.
  const std::pair<std::string, std::string_view> cases[] = {
      {"Use `Jinja`_ here.\n\n.. _Jinja: https://jinja.example/",
       "P['Use ' 'Jinja' ' (' ><('https://jinja.example/') ')' ' here.']"},
      {"Use Click_ and `the docs`__.\n\n.. _click: https://click.example/\n__ https://docs.example/",
       "P['Use ' 'Click' ' (' ><('https://click.example/') ')' ' and ' 'the docs' ' (' ><('https://docs.example/') ')' '.']"},
      {"See `a page <page_>`_.\n\n.. _page: https://p.example/", "P['See ' 'a page' ' (' ><('https://p.example/') ')' '.']"},
      {".. _intro:\n\nIntro\n=====\n\nSee intro_.", "P[=('Intro')] P['See ' 'intro' '.']"},
      {"Call :func:`~flask.url_for` or :ref:`the guide <guide>` or :py:class:`Flask`.",
       "P['Call ' `url_for` ' or ' 'the guide' ' or ' `Flask` '.']"},
      {"A snake_case_name_ and __init__ stay.", "P['A snake_case_name_ and __init__ stay.']"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_rst(text)), expected) << text;
}

TEST(RstImport, NestingGuard) {
  // Each line one space deeper than the one before: a quotation in each.
  auto quoted = [](std::size_t depth) {
    std::string text = "top\n";
    // Starts at one space so that the first line is already deeper than "top". For depth 2 the
    // text is "top", then " deep", then "  deep", with blank lines between, which is two
    // quotations, one inside the other.
    for (std::size_t k = 1; k <= depth; ++k) text += "\n" + std::string(k, ' ') + "deep\n";
    return text;
  };
  // The top level is the first of the 64 levels.
  auto fits = import_rst(quoted(63));
  ASSERT_TRUE(fits) << fits.error().message();
  // One quotation more than above: 64 of them and the top level make 65 levels, the first count
  // refused.
  auto deep = import_rst(quoted(64));
  ASSERT_FALSE(deep);
  EXPECT_EQ(test::displayed(deep.error()), "rst import: nesting deeper than 64 levels");
  // The refusal happens with many levels entered, so each has to be given back on the way out. The
  // import below then shows that reading still works.
  EXPECT_EQ(import_depth(), 0u);
  EXPECT_EQ(dump_result(import_rst("after")), "P['after']");
}

// docutils reads the same fixture: its section titles and nesting levels
// are the headings the importer gives.
TEST(RstImport, DocumentTitleAndDocinfo) {
  // A lone top section's title is the document's, the sections below it move
  // up; the Author, Authors and Date fields of the opening field list are its
  // metadata, other fields stay.
  const std::pair<std::string, std::string> cases[] = {
      {"=====\nRopes\n=====\n\n:Author: Ann Author\n:Author: Bo Writer\n:Date:   2021-05-04\n:Version: 2\n\n"
       "Bowline\n=======\n\nA loop.\n\nSub\n---\n\nx\n",
       "P[=('Ropes')] P[=:('Ann Author')] P[=:('Bo Writer')] P[=-('2021-05-04')] :{'Version'}(P['2']) "
       "P[#('Bowline')] P['A loop.'] P[##('Sub')] P['x']"},
      {":Authors: Ann Author; Bo, Writer\n\ntext", "P[=:('Ann Author')] P[=:('Bo, Writer')] P['text']"},
      {":Authors: Ann, Bo\n", "P[=:('Ann')] P[=:('Bo')]"},
      // Two top sections: no document title; fields after text are text.
      {"A\n==\n\n:Author: x\n\nB\n==\n", "P[#('A')] :{'Author'}(P['x']) P[#('B')]"},
      {"text\n\n:Author: x\n", "P['text'] :{'Author'}(P['x'])"},
  };
  // In the first row the title has an overline and Bowline has none, so the same "=" makes two
  // styles: Ropes is the title, Bowline moves up to "#" and Sub to "##". In Authors a semicolon,
  // when present, is the separator and commas stay in the name, as in 'Bo, Writer'; otherwise
  // commas separate.
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_rst(text)), expected) << text;
}

TEST(RstImport, TitlesAgreeWithDocutils) {
  NILVO_NEED_TOOL("python3", "python3");
  // The echo runs only if the import succeeds, so "yes" proves the module is there. An empty
  // optional means the need is met; otherwise the string says what to install.
  NILVO_NEED(test::run_tool("python3 -c 'import docutils' 2>/dev/null && echo yes") == "yes\n"
                 ? std::nullopt
                 : std::optional<std::string>("the Python module docutils is missing: install the Debian package "
                                              "python3-docutils (scripts/deps.sh)"));
  const std::string path = NILVO_SOURCE_DIR "/gemsu/tests/endo/data/rst_titles.rst";
  // The script stands in single quotes for the shell, so its Python may use only double quotes.
  // The path follows as sys.argv[1]. A report_level of 5 lies above docutils' most severe level
  // and keeps its warnings out of the document. The walk prints depth and title for each section,
  // with the document's title at depth 0.
  const std::string peer = test::run_tool(
      "python3 -c '\n"
      "import sys, docutils.core, docutils.nodes as n\n"
      "tree = docutils.core.publish_doctree(open(sys.argv[1]).read(),\n"
      "    settings_overrides={\"report_level\": 5})\n"
      "if tree.get(\"title\"): print(0, tree[\"title\"])\n"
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
    // A heading is a paragraph holding exactly one inline, so ordinary text with several pieces
    // drops out here.
    if (p == nullptr || p->inlines.size() != 1) continue;
    const auto* sim = std::get_if<GemsuInline::Simmere>(&p->inlines[0].node);
    // The document's title ("=") is docutils' too, its sections a level up.
    const bool title_sim = sim != nullptr && sim->symbol == "=";
    // A paragraph that is wholly emphasis also has one inline; its symbol is not made of "#", so
    // it is passed over.
    if (sim == nullptr || (!title_sim && sim->symbol.find_first_not_of('#') != std::string::npos)) continue;
    std::string title;
    plain_inline_text(sim->grammata, title);
    // The depth is the length of the symbol, "##" giving 2, written in the same form as the
    // script's print so that the two lists can be compared as text.
    ours += std::to_string(title_sim ? 0 : sim->symbol.size()) + " " + title + "\n";
  }
  EXPECT_EQ(ours, peer);
  // Pins the headings themselves: without this, two empty lists would agree and the comparison
  // above would pass.
  EXPECT_EQ(peer, "0 Whole Title\n1 Introduction\n2 Details\n1 Back up\n");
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
  // Tells which kind of row the next border closes: true gives "+=", false "+-".
  bool header = true;
  for (std::string_view line : split_import_lines(grid)) {
    if (line.starts_with('+')) {
      // A border closes the row gathered above it. At the top border no cells have been gathered,
      // so no empty row is added.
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
        // Text lines append to the cells already there, so without this the next row would begin
        // with the text of the one before.
        cells.clear();
      }
      // The top border has no "=" and no rows exist yet, so name and note are the header; the
      // "===" border then sets this to false for the row of a.
      header = line.find('=') == std::string_view::npos && rows.empty();
      continue;
    }
    std::size_t column = 0;
    // Begins after the leading bar and takes the text up to each following one. After the last bar
    // the search starts at the end of the line, finds nothing and stops.
    for (std::size_t bar = 1, next; (next = line.find('|', bar)) != std::string_view::npos; bar = next + 1, ++column) {
      if (cells.size() <= column) cells.emplace_back();
      // A second text line adds to the same column: "two  words" and "and more" meet in one cell,
      // and squeezing makes it 'two words and more'. The added space keeps the lines' words apart.
      cells[column] += " " + std::string(line.substr(bar, next - bar));
    }
  }
  InlineList caption{text_inline("Notes")};
  const GemsuBlock table = make_table_block(std::move(caption), std::move(rows));
  EXPECT_EQ(test::dump(table), "+{'Notes'}(+=(+:(P['name']) +:(P['note'])) +-(+:(P['a']) +:(P['two words and more'])))");
  const auto& node = std::get<GemsuBlock::Simmere>(table.node);
  // A table built this way carries only its symbol, caption and rows; the remaining parts of the
  // node must stay unset.
  EXPECT_TRUE(node.hypograph.empty());
  EXPECT_TRUE(node.episim.genoses.empty());
  EXPECT_FALSE(node.episim.onym);
  EXPECT_TRUE(node.taxis.is_none());
  // With neither caption nor rows the result is still the same kind of node.
  EXPECT_EQ(make_table_block({}, {}).node.index(), table.node.index());
}

}  // namespace
}  // namespace nilvo::gemsu
