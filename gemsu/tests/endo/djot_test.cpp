/*
 * Runs small djot texts through the block importer and the inline reader, and compares a one-line
 * dump of the resulting tree with an expected string. Failures come back as results that carry an
 * error, and dump_result turns these into text starting with "error: ", so trees and refusals can
 * be compared the same way. The importer keeps its nesting count in state that outlives a call,
 * which is why tests that make it fail also check that import_depth() is back at 0.
 */
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"

#include <gtest/gtest.h>

namespace nilvo::gemsu {
namespace {

using test::dump_result;

std::string nested_quotes(std::size_t depth, std::string_view text) {
  return std::string(depth, '>') + " " + std::string(text) + "\n";
}

TEST(DjotImport, Blocks) {
  // Near misses stay text: seven # signs open no heading, and a 20-digit list number is too large
  // to be read as one. A code fence closes only at a run at least as long as its opener, so the
  // four-backtick block keeps the ``` line and ends at the five-backtick one.
  const std::pair<std::string, std::string> cases[] = {
      {"## Title ##", "P[##('Title ##')]"},
      {"#Title\n####### x", "P['#Title ####### x']"},
      {"````\na\n```\nb\n`````\nafter", "V`a\n```\nb` P['after']"},
      {"```lua extra\nx\n```   ", "V:lua extra`x`"},
      {"> a\n>\n> b", ">/f0(P['a'] P['b'])"},
      {"[^n]: text\n  more\n\n  again\nnext", "^#n(P['text more'] P['again']) P['next']"},
      {"[^n]: text\n\nafter", "^#n(P['text']) P['after']"},
      {"[^a b]: x", "P['[^a b]: x']"},
      {"- one\ntwo", "-(P['one']) P['two']"},
      // The first item's number starts the list; the later ones count on from it.
      {"3) three\n4. four", ".=3(P['three']) .(P['four'])"},
      {"1. a\n1. b\n1. c", ".=1(P['a']) .(P['b']) .(P['c'])"},
      {"99999999999999999999. big", "P['99999999999999999999. big']"},
      {"", ""},
      {"[]()", ""},
      {"a\n  b\r\n\r\nc", "P['a b'] P['c']"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_djot(text)), expected) << text;
  EXPECT_EQ(import_djot("x")->name, "gv-djot");
}

TEST(DjotImport, FenceErrors) {
  // Three closers that do not count: one too short, one shorter than its four-backtick opener, one
  // indented.
  for (const std::string text : {"```\nx\n``", "````\nx\n```", "```\nx\n  ```"}) {
    auto imported = import_djot(text);
    ASSERT_FALSE(imported) << text;
    EXPECT_EQ(imported.error().kind().variant_name(), "Other");
    // The position is that of the opening fence, not of the end of input where the failure shows.
    EXPECT_EQ(imported.error().message(), "djot import: unterminated code fence (line 1, column 1)");
  }
  // A failed import leaves the shared counter where it was.
  EXPECT_EQ(import_depth(), 0u);
}

TEST(DjotImport, NestingCountsBlocksAndInlines) {
  // The paragraph's reading is the 64th guarded call under 62 quotes, the 65th under 63.
  const std::string read = dump_result(import_djot(nested_quotes(62, "deep")));
  std::string expected;
  for (int k = 0; k < 62; ++k) expected += ">/f0(";
  expected += "P['deep']" + std::string(62, ')');
  EXPECT_EQ(read, expected);
  const std::string too_deep = "djot import: nesting deeper than 64 levels";
  EXPECT_EQ(dump_result(import_djot(nested_quotes(63, "deep"))), "error: " + too_deep);
  // Bare markers with no text behind them count towards the limit too.
  EXPECT_EQ(dump_result(import_djot(std::string(64, '>'))), "error: " + too_deep);
  EXPECT_EQ(import_depth(), 0u);
}

TEST(DjotInlines, Forms) {
  const std::pair<std::string, std::string> cases[] = {
      {"_a *b* c_", "_('a ' *('b') ' c')"},
      {"snake_case_name", "'snake_case_name'"},
      {"\\*x*", "'*x*'"},
      {"\\a", "'\\a'"},
      {"[^1] [^ 1] [^]", "^1 ' [^ 1] [^]'"},
      {"![alt](src)", "'![alt](src)'"},
      {"`a` and `", "`a` ' and `'"},
      {"<urn:x> <not a link>", "><('urn:x') ' <not a link>'"},
      {"[text]()", "'text'"},
      {"[ u ](u)", "><('u')"},
      {"*unclosed _and_ more", "'*unclosed ' _('and') ' more'"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(read_djot_inlines(text)), expected) << text;
}

// The link and emphasis forms the djot and Markdown readers share, with the
// emphasis symbols each dialect uses.
TEST(MarkupInlines, SharedFormsInDjotAndMarkdown) {
  struct Case {
    std::string text;
    std::string djot;
    std::string markdown;
  };
  // A link keeps its label and adds the target in parentheses, unless the label is empty or equals
  // the target; then the link stands alone.
  const Case cases[] = {
      {"[text](u)", "'text' ' (' ><('u') ')'", "'text' ' (' ><('u') ')'"},
      {"[u](u)", "><('u')", "><('u')"},
      {"[](u)", "><('u')", "><('u')"},
      {"[*a*](u)", "*('a') ' (' ><('u') ')'", "*('a') ' (' ><('u') ')'"},
      {"**x*", "'**x*'", "'*' *('x')"},
      {"***x***", "'***x***'", "*(**('x'))"},
      {"\\*x*", "'*x*'", "'*x*'"},
      {"a `b` [c](d) e", "'a ' `b` ' ' 'c' ' (' ><('d') ')' ' e'", "'a ' `b` ' ' 'c' ' (' ><('d') ')' ' e'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dump_result(read_djot_inlines(c.text)), c.djot) << c.text;
    EXPECT_EQ(dump_result(read_markdown_inlines(c.text)), c.markdown) << c.text;
  }
}

TEST(DjotInlines, UnmatchedOpenersStayLinear) {
  // Every opener asks for a closer; the memo answers all but the first.
  std::string text;
  for (int k = 0; k < 50000; ++k) text += " _a";
  auto read = read_djot_inlines(text);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 1u);
  // One Text node must hold the whole input, so failed openers are merged back into the text
  // around them.
  EXPECT_EQ(std::get<GemsuInline::Text>((*read)[0].node).text, text);
}

}  // namespace
}  // namespace nilvo::gemsu
