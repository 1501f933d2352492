#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"
#include "gemsu/tests/endo/tool_output.hpp"
#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace nilvo::gemsu {
namespace {

using test::dump_result;

TEST(MarkdownImport, Blocks) {
  const std::pair<std::string, std::string> cases[] = {
      {"# T\n#T", "P[#('T')] P['#T']"},
      {"```lisp\nx\n```\nafter", "V:lisp`x\n` P['after']"},
      {"````\nx\n```\ny", "V`x\n```\ny\n`"},
      {"> a\n> > b", ">/f0(P['a'] >/f0(P['b']))"},
      {"- a\n  - b", "-(P['a'] -(P['b']))"},
      // An item's paragraph goes on with the lazy lines after it, as CommonMark has it.
      {"- a\n\n  b\nc", "-(P['a'] P['b c'])"},
      {"- a\nb", "-(P['a b'])"},
      {"- a\n```\nb\n```", "-(P['a']) V`b\n`"},
      {"[^n]: note\n  more [x\n  y](u).\n\nafter", "^#n(P['note   more ' 'x   y' ' (' ><('u') ')' '.']) P['after']"},
      // CommonMark's bullets and numbers; a thematic break is no item.
      {"1. one\n   more\n1) one", ".=1(P['one more']) .(P['one'])"},
      {"* a\n+ b\n3) c\n* * *\n- - -", "-(P['a']) -(P['b']) .=3(P['c'])"},
      // Setext headings; "---" under a heading is a break.
      {"Top\n===\nSub\n---\ntext", "P[#('Top')] P[##('Sub')] P['text']"},
      {"[^n]: note\n    more", "^#n(P['note more'])"},
      {"![](a.png)\n![alt](a.png)", "M(a.png) P['![alt](a.png)']"},
      {"text\n![](a.png)\n[^n]: x", "P['text ![](a.png) ' ^n ': x']"},
      {"text\n# h", "P['text'] P[#('h')]"},
      // Closing hashes and pandoc's attributes are no words of a heading.
      {"## Tides ##\n# C# #\n# x#\n### ###\n# Quay[^1] {#quay .unnumbered}\n# {braces}",
       "P[##('Tides')] P[#('C#')] P[#('x#')] P[###()] P[#('Quay' ^1)] P[#('{braces}')]"},
      {"a\n  b", "P['a   b']"},
      {"[]()", "P[]"},
      {"Title\n=====\n---", "P[#('Title')]"},
      // A rule of dashes over text opens pandoc's table, kept as text to its closing rule.
      {"a\n\n-----\nText\n\nMore\n-----\n\nb", "P['a'] P['----- Text More -----'] P['b']"},
      {"-----\nText\n-----\nc", "P[##('Text')] P['c']"},
      {"-----\n\nText", "P['Text']"},
      {"# A\r\n\r\ntext\n", "P[#('A')] P['text']"},
      // A white-space line holding a tab ends the paragraph; it underlines nothing.
      {"para\n \t\nafter", "P['para'] P['after']"},
      {"para\n\t \n", "P['para']"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_markdown(text)), expected) << text;
  EXPECT_EQ(import_markdown("")->name, "gv-markdown");
}

TEST(MarkdownImport, ItemsHoldTheLinesIndentedToTheirContent) {
  // An item's content starts after its marker and the one to four spaces
  // that follow; lines indented that far are its own (CommonMark's rule).
  const std::pair<std::string, std::string> cases[] = {
      {"- x\n    - x1\n    - x2\n- y", "-(P['x'] -(P['x1']) -(P['x2'])) -(P['y'])"},
      {"- x\n   - x1\n- y", "-(P['x'] -(P['x1'])) -(P['y'])"},
      {"-   x\n    -   x1\n        -   x1a\n-   y", "-(P['x'] -(P['x1'] -(P['x1a']))) -(P['y'])"},
      {"1.  a\n    1.  a1\n        1.  a1a\n2.  b", ".=1(P['a'] .=1(P['a1'] .=1(P['a1a']))) .(P['b'])"},
      {"1. a\n   - a1\n     - a1a", ".=1(P['a'] -(P['a1'] -(P['a1a'])))"},
      // Under the content column the line is the next item's or the paragraph's.
      {"-   x\n  - y", "-(P['x']) -(P['y'])"},
      {"- x\n\n    more\n- y", "-(P['x'] P['more']) -(P['y'])"},
      // Four spaces of indent before a marker are no item; past four spaces
      // after it, one belongs to the marker.
      {"a\n    - b", "P['a     - b']"},
      {"-      x", "-(P['x'])"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_markdown(text)), expected) << text;
}

TEST(MarkdownImport, BlocksIndentedUpToThreeSpaces) {
  // A quote, a fence or a heading may stand up to three spaces in (so in an item's content); four is text.
  const std::pair<std::string, std::string> cases[] = {
      {"- a\n\n    > q\n    >\n    > - b", "-(P['a'] >/f0(P['q'] -(P['b'])))"},
      {"- a\n\n    ```\n      code\n    ```", "-(P['a'] V`  code\n`)"},
      {"   > q\n  ## h", ">/f0(P['q']) P[##('h')]"},
      {"text\n   > q", "P['text'] >/f0(P['q'])"},
      {"    > q", "P['> q']"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_markdown(text)), expected) << text;
}

TEST(MarkdownImport, HeadingIdsAreAnchors) {
  // pandoc's "{#id}" is the heading's name where it is one; braces holding no attributes are words.
  struct Case {
    std::string text;
    std::string dump;
    std::optional<std::string> onym;
  };
  const Case cases[] = {
      {"# A {#x-1}", "P[#('A')]", "x-1"},
      {"# B {.c #late key=\"a b\"}", "P[#('B')]", "late"},
      {"Setext {#st}\n===", "P[#('Setext')]", "st"},
      {"# D {#_u}", "P[#('D')]", std::nullopt},
      {"# E {#9bad id}", "P[#('E {#9bad id}')]", std::nullopt},
  };
  for (const Case& c : cases) {
    auto read = import_markdown(c.text);
    ASSERT_TRUE(read) << c.text;
    EXPECT_EQ(dump_result(read), c.dump) << c.text;
    const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&read->blocks.at(0).node);
    ASSERT_NE(paragraph, nullptr) << c.text;
    const auto* sim = std::get_if<GemsuInline::Simmere>(&paragraph->inlines.at(0).node);
    ASSERT_NE(sim, nullptr) << c.text;
    EXPECT_EQ(sim->episim.onym.get(), c.onym) << c.text;
  }
}

TEST(MarkdownImport, ListsPandocWritesNest) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  // pandoc's own Markdown and CommonMark writers, from one nested list.
  const std::string source = "- x\n  - x1\n    - x1a\n- y\n\n1. a\n   1. a1\n";
  const std::string expected = "-(P['x'] -(P['x1'] -(P['x1a']))) -(P['y']) .=1(P['a'] .=1(P['a1']))";
  for (const std::string writer : {"markdown", "commonmark", "gfm"}) {
    const std::string written =
        test::run_tool("printf '%s' '" + source + "' | pandoc -f commonmark -t " + writer);
    EXPECT_EQ(dump_result(import_markdown(written)), expected) << writer << ":\n" << written;
  }
}

TEST(MarkdownImport, ReferenceLinks) {
  // A definition is no text; full, collapsed and shortcut references to it
  // are links to its destination, before or after it, from inside or
  // outside a container; the first definition of a label holds, and an
  // unmatched label stays text.
  const std::pair<std::string, std::string> cases[] = {
      {"[a][Foo  Bar] [foo bar][] [FOO BAR]\n\n[foo bar]: /u",
       "P['a' ' (' ><('/u') ')' ' ' 'foo bar' ' (' ><('/u') ')' ' ' 'FOO BAR' ' (' ><('/u') ')']"},
      {"[x]: /one\n[X]: /two\n\n[x]", "P['x' ' (' ><('/one') ')']"},
      {"[nope] [a][nope] [x][]\n\n[y]: /u", "P['[nope] [a][nope] [x][]']"},
      {"- [q]: /item 'title'\n  in [q]\n\n> [r]: <dest/r> (a title)\n> quoted\n\n[r]",
       "-(P['in ' 'q' ' (' ><('/item') ')']) >/f0(P['quoted']) P['r' ' (' ><('dest/r') ')']"},
      // A definition cannot interrupt a paragraph; its label is then a shortcut.
      {"text\n[x]: /u\n\n[x]: /v", "P['text ' 'x' ' (' ><('/v') ')' ': /u']"},
      // The destination and the title on lines of their own; a title on the
      // next line that leaves words after it is no title, and the line is text.
      {"[n]:\n/next\n\"a\ntitle\"\nafter [n]", "P['after ' 'n' ' (' ><('/next') ')']"},
      {"[n]: /next\n\"t\" words\n\n[n]", "P['\"t\" words'] P['n' ' (' ><('/next') ')']"},
      // Words after a title on its line make no definition.
      {"[t]: /u 'oops' tail\n\n[t]", "P['[t]: /u 'oops' tail'] P['[t]']"},
      {"[e]: \\/a\\*b\n\n[e]", "P['e' ' (' ><('/a*b') ')']"},
      // A note's definition is no reference definition.
      {"[^n]: note\n\n[^n]", "^#n(P['note']) P[^n]"},
      {"```\n[c]: /code\n```\n[c]", "V`[c]: /code\n` P['[c]']"},
      {"[only]: /u", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(dump_result(import_markdown(text)), expected) << text;
    // The blocks handed one by one know the definitions after them too.
    BlockList handed;
    const BlockSink sink = [&](GemsuBlock block) -> Result<void> {
      handed.push_back(std::move(block));
      return {};
    };
    ASSERT_TRUE(import_markdown_each(text, sink)) << text;
    EXPECT_EQ(test::dump(handed), expected) << text;
  }
}

TEST(MarkdownInlines, Forms) {
  const std::pair<std::string, std::string> cases[] = {
      {"**bold** and *em*", "**('bold') ' and ' *('em')"},
      {"a*b*c", "'a' *('b') 'c'"},
      {"* x* _x_", "'* x* _x_'"},
      {"[^n] [^] [^a b]", "^n ' ' ^ ' ' ^a b"},
      {"\\* `a`", "'* ' `a`"},
      {"<urn:x>", "><('urn:x')"},
      {"![alt](src)", "'![alt](src)'"},
      {"****", "**()"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(read_markdown_inlines(text)), expected) << text;
}

TEST(MarkdownImport, NestingBounds) {
  // 63 quotes are the deepest the block readers take; the paragraph there
  // still reads its emphasis.
  const std::string deep = std::string(63, '>') + " *x*";
  std::string expected;
  for (int k = 0; k < 63; ++k) expected += ">/f0(";
  expected += "P[*('x')]" + std::string(63, ')');
  EXPECT_EQ(dump_result(import_markdown(deep)), expected);

  auto failed = import_markdown(std::string(64, '>') + " x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind().variant_name(), "Other");
  EXPECT_EQ(failed.error().message(), "markdown import: nesting deeper than 64 levels");

  // A link text ends at its first "]", so brackets nested 100,000 deep make
  // one link and text, read once.
  const std::string links = std::string(100000, '[') + "x" + [] {
    std::string closers;
    for (int k = 0; k < 100000; ++k) closers += "](u)";
    return closers;
  }();
  auto nested = read_markdown_inlines(links);
  ASSERT_TRUE(nested);
  ASSERT_EQ(nested->size(), 5u);
  EXPECT_EQ(test::dump((*nested)[0]), "'" + std::string(99999, '[') + "x'");
  EXPECT_EQ(test::dump((*nested)[2]), "><('u')");
  EXPECT_EQ(test::dump((*nested)[4]), "'" + links.substr(100001 + 4) + "'");

  // The inline reading has its own, wider bound on the shared counter.
  {
    ImportRun run;
    std::vector<ImportDepthGuard> held;
    // "*x*" takes two levels: the reading and the span's.
    for (std::size_t k = 0; k + 2 < max_markdown_inline_nesting; ++k)
      held.push_back(std::move(*enter_import_depth("test", ImportErrorKind::Other, 1000)));
    EXPECT_EQ(dump_result(read_markdown_inlines("*x*")), "*('x')");
    held.push_back(std::move(*enter_import_depth("test", ImportErrorKind::Other, 1000)));
    auto refused = read_markdown_inlines("*x*");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind().variant_name(), "Other");
    EXPECT_EQ(refused.error().message(), "markdown import: nesting deeper than 256 levels");
  }
  EXPECT_EQ(import_depth(), 0u);
}

TEST(MarkdownImport, ManyStarsInOneParagraph) {
  struct Case {
    std::size_t stars;
    std::size_t inlines;
    std::string left;
  };
  // Six stars make an empty strong span inside an emphasis; the tail closes
  // (a word after them: a line of stars alone is a thematic break)
  // as far as it can.
  for (const Case& c : {Case{100000, 16668, "x"}, Case{100001, 16668, "*x"}, Case{100002, 16668, "x"}}) {
    auto imported = import_markdown(std::string(c.stars, '*') + "x");
    ASSERT_TRUE(imported) << c.stars;
    ASSERT_EQ(imported->blocks.size(), 1u);
    const auto& inlines = std::get<GemsuBlock::Paragraph>(imported->blocks[0].node).inlines;
    std::string plain;
    plain_inline_text(inlines, plain);
    EXPECT_EQ(inlines.size(), c.inlines) << c.stars;
    EXPECT_EQ(plain, c.left) << c.stars;
    EXPECT_EQ(test::dump(inlines.front()), "*(**())");
  }
}

// Every list the tree keeps is made at its size, and every text with one
// reserve: the tree is held whole while it becomes the model, and room past
// it is charged and resident for as long. (The document's own list is left as
// it grew: its room past its blocks is never written, so never resident.)
TEST(MarkdownImport, TheTreeKeepsEachListAndTextAtItsSize) {
  const std::string text =
      "A paragraph with [a link](https://example.org/a-rather-long-address), *stress*, `code` and "
      "[another](https://example.org/b) one, **on** and on.\n\n"
      "- an item with [a link](u), **strong** and *weak* words, and `more`\n"
      "- > a quote in an item\n  > that goes on\n  >\n  > and on\n\n"
      "> 한국어 문단은 한 글자에 세 바이트를 차지합니다, 그래서 길게 씁니다.\n\n"
      "```\nthe first line of code\nthe second line of code, a longer one\n```\n";
  auto imported = import_markdown(text);
  ASSERT_TRUE(imported);
  std::size_t lists = 0, texts = 0;
  // A text has at most the room one reserve of its size gives, never what growth left.
  const auto text_at_size = [&](const std::string& kept) {
    if (kept.size() <= std::string().capacity()) return;
    ++texts;
    std::string reserved;
    reserved.reserve(kept.size());
    EXPECT_LE(kept.capacity(), reserved.capacity()) << kept;
  };
  std::function<void(const InlineList&)> inlines = [&](const InlineList& list) {
    ++lists;
    EXPECT_EQ(list.capacity(), list.size()) << test::dump(list.front());
    for (const GemsuInline& node : list) {
      if (const auto* kept = std::get_if<GemsuInline::Text>(&node.node)) text_at_size(kept->text);
      if (const auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) inlines(sim->grammata);
    }
  };
  std::function<void(const BlockList&)> blocks = [&](const BlockList& list) {
    for (const GemsuBlock& block : list) {
      if (const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&block.node)) inlines(paragraph->inlines);
      if (const auto* code = std::get_if<GemsuBlock::Verbatim>(&block.node)) text_at_size(code->text);
      if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
        ++lists;
        EXPECT_EQ(sim->grammata.capacity(), sim->grammata.size()) << sim->symbol;
        blocks(sim->grammata);
      }
    }
  };
  blocks(imported->blocks);
  EXPECT_EQ(lists, 16u);
  EXPECT_EQ(texts, 6u);
}

}  // namespace
}  // namespace nilvo::gemsu
