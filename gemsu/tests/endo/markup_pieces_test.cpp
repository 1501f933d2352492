// The pieces the line readers share: the ordered item marker, the gathering
// of pending paragraph lines in Org and djot, and the Markdown entry's lines.

#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"
#include "gemsu/tests/endo/tool_output.hpp"

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo::gemsu {
namespace {

using test::displayed;
using test::dump;
using test::dump_result;

TEST(MarkupPieces, OrderedItemNumber) {
  struct Case {
    std::string_view line;
    std::optional<std::uint64_t> number;
    std::string_view rest;
  };
  const Case cases[] = {
      {"1. item", 1, "item"},
      {"12) x", 12, "x"},
      {"007. x", 7, "x"},
      {"1.  two spaces", 1, " two spaces"},
      {"3. ", 3, ""},
      {"18446744073709551615. x", UINT64_MAX, "x"},
      {"18446744073709551616. x", std::nullopt, ""},
      {"99999999999999999999999) x", std::nullopt, ""},
      {"1.item", std::nullopt, ""},
      {"1 . x", std::nullopt, ""},
      {"a. x", std::nullopt, ""},
      {". x", std::nullopt, ""},
      {"1.", std::nullopt, ""},
      {"1.\tx", std::nullopt, ""},
      {"1: x", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"\u0661\u0662. x", std::nullopt, ""},  // Arabic-Indic digits
  };
  for (const Case& c : cases) {
    const std::optional<OrderedMarker> marker = ordered_item_number(c.line);
    ASSERT_EQ(marker.has_value(), c.number.has_value()) << c.line;
    if (!marker) continue;
    EXPECT_EQ(marker->number, *c.number) << c.line;
    EXPECT_EQ(marker->rest, c.rest) << c.line;
  }
}

using Flush = Result<void> (*)(std::vector<std::string>&, BlockList&);

TEST(MarkupPieces, PendingLinesBecomeOneParagraph) {
  for (const Flush flush : {&flush_org_paragraph, &flush_djot_paragraph}) {
    BlockList blocks;
    blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{{text_inline("before")}}});
    std::vector<std::string> pending{"first line", "second line"};
    ASSERT_TRUE(flush(pending, blocks));
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(dump(blocks), "P['before'] P['first line second line']");

    // Nothing pending: nothing changes.
    ASSERT_TRUE(flush(pending, blocks));
    EXPECT_EQ(blocks.size(), 2u);

    // Lines that read to no inline append nothing, and the list is still
    // emptied. (Two empty lines join to one space, which is an inline.)
    pending = {""};
    ASSERT_TRUE(flush(pending, blocks));
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(blocks.size(), 2u);

    // The list stays usable for the next paragraph.
    pending.push_back("next");
    ASSERT_TRUE(flush(pending, blocks));
    EXPECT_EQ(dump(blocks), "P['before'] P['first line second line'] P['next']");
  }
  // Each format reads the joined text with its own inline reader.
  BlockList org;
  BlockList djot;
  std::vector<std::string> pending{"*a", "b*"};
  ASSERT_TRUE(flush_org_paragraph(pending, org));
  pending = {"*a", "b*"};
  ASSERT_TRUE(flush_djot_paragraph(pending, djot));
  EXPECT_EQ(dump(org), "P[*('a b')]");
  EXPECT_EQ(dump(djot), "P[*('a b')]");
}

TEST(MarkupPieces, MarkdownLines) {
  // CR-LF ends lines like LF; a final line end adds no empty line.
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(split_import_lines("# A\r\n\r\ntext\n"), (Lines{"# A", "", "text"}));
  EXPECT_EQ(split_import_lines("\n"), (Lines{""}));
  EXPECT_EQ(split_import_lines("a\r\rb\r\n"), (Lines{"a\r\rb"}));
  const Lines lines{"# A", "", "text"};
  EXPECT_EQ(dump_result(import_markdown("# A\r\n\r\ntext\n")), dump_result(read_markdown_blocks(lines)));
  EXPECT_EQ(dump_result(import_markdown("# A\r\n\r\ntext\n")), "P[#('A')] P['text']");

  auto empty = import_markdown("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->name, "gv-markdown");
  EXPECT_FALSE(empty->version);
  EXPECT_EQ(dump(empty->blocks), dump_result(read_markdown_blocks({})));
}

// pandoc writes the same Markdown with either line end; both read alike.
TEST(MarkupPieces, PandocCrLfMarkdown) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  const std::string source = "printf '# Head\\n\\nSome *text* here,\\nand more.\\n\\n> quoted\\n'";
  const std::string crlf = test::run_tool(source + " | pandoc -f markdown -t markdown --eol=crlf");
  const std::string lf = test::run_tool(source + " | pandoc -f markdown -t markdown --eol=lf");
  EXPECT_NE(crlf.find("\r\n"), std::string::npos);
  EXPECT_EQ(lf.find('\r'), std::string::npos);
  EXPECT_EQ(dump_result(import_markdown(crlf)),
            "P[#('Head')] P['Some ' *('text') ' here, and more.'] >/f0(P['quoted'])");
  EXPECT_EQ(dump_result(import_markdown(crlf)), dump_result(import_markdown(lf)));
}

// Broken markup is the import's own error, never a missing resource.
TEST(MarkupPieces, ErrorDisplays) {
  EXPECT_EQ(displayed(org_import_error("unterminated #+BEGIN_SRC")),
            "org import: unterminated #+BEGIN_SRC");
  auto markdown = import_markdown(std::string(64, '>') + " x");
  ASSERT_FALSE(markdown);
  EXPECT_EQ(displayed(markdown.error()), "markdown import: nesting deeper than 64 levels");
  EXPECT_EQ(displayed(jats_import_error("ref without id")),
            "jats import: ref without id");
  EXPECT_EQ(displayed(bibtex_import_error("entry without a type")),
            "bibtex import: entry without a type");
}

}  // namespace
}  // namespace nilvo::gemsu
