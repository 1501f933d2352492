/*
 * Checks the Markdown reader by comparing complete results: a text is parsed into a draft, the
 * draft is written out as one string per event, and that list must equal the expected one in
 * content and order. Other tests read the front matter on its own, build the full text model and
 * look at its metadata and block kinds, or probe the nesting bound from both sides. The tests
 * share no state, so a new case is mostly one more table row.
 */
#include "nilvo-text-markdown/src/markdown/markdown.hpp"
#include "nilvo-text/tests/draft_lines.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

std::vector<std::string> lines_of(std::string_view markdown) { return draft_lines(markdown_draft(markdown)); }

// In the expected lines "Close -" ends the innermost open container, so a row needs as many closes
// as opens: a list of one item takes "Open ul", "Open li" and two closes.
struct Case {
  std::string markdown;
  std::vector<std::string> lines;
};

// The rows pin order as well as words. Call-outs, refs and citations come after the block whose
// text holds them, and note bodies after the whole body. A tight list item gives Text where a
// loose one gives Paragraph. A repeated heading gets a numbered anchor: the second "Intro" becomes
// "intro-1".
TEST(MarkdownWalk, DraftsCompareWhole) {
  const Case cases[] = {
      {"", {}},
      {"# Intro\n\n# Intro\n",
       {"Heading 1 \"Intro\"", "AnchorName \"intro\"", "Heading 1 \"Intro\"", "AnchorName \"intro-1\""}},
      {"- a\n- b\n",
       {"Open ul", "Open li", "Text \"a\"", "Close -", "Open li", "Text \"b\"", "Close -", "Close -"}},
      {"- a\n\n- b\n",
       {"Open ul", "Open li", "Paragraph \"a\"", "Close -", "Open li", "Paragraph \"b\"", "Close -", "Close -"}},
      {"3. c\n4. d\n", {"Open ol 3", "Open li", "Text \"c\"", "Close -", "Open li", "Text \"d\"", "Close -", "Close -"}},
      {"- a\n  - b\n",
       {"Open ul", "Open li", "Text \"a\"", "Open ul", "Open li", "Text \"b\"", "Close -", "Close -", "Close -",
        "Close -"}},
      {"see [the usage notes](#usage) here\n",
       {"Paragraph \"see the usage notes here\"", "Ref internal \"#usage\" \"the usage notes\""}},
      {"## See [the guide](guide.md)\n",
       {"Heading 2 \"See the guide\"", "AnchorName \"see-the-guide\"", "Ref external \"guide.md\" \"the guide\""}},
      {"[![logo](logo.png)](index.html)\n", {"Paragraph \"logo\"", "Ref external \"index.html\" \"logo\""}},
      {"Before.\n\n![a lamp[^n] at dusk](lamp.png)\n\n[^n]: Its note.\n",
       {"Paragraph \"Before.\"", "Paragraph \"a lamp at dusk\"", "Callout footnote \"n\"", "Open note footnote \"n\"",
        "Paragraph \"Its note.\"", "Close -"}},
      {"a <b>bold</b> c\n", {"Paragraph \"a bold c\""}},
      {"<div>\nraw\n</div>\n", {}},
      {"*em* **strong** ~~gone~~ `x`\n", {"Paragraph \"em strong gone x\""}},
      {"Text.[^n]\n\n[^n]: The note.\n",
       {"Paragraph \"Text.\"", "Callout footnote \"n\"", "Open note footnote \"n\"", "Paragraph \"The note.\"",
        "Close -"}},
      {"- [x] done\n", {"Open ul", "Open li", "Text \"done\"", "Close -", "Close -"}},
      {"```python title\nprint(1)\n\n```\n", {"Verbatim \"python\" \"print(1)\""}},
      {"```\nx\n```\n", {"Verbatim - \"x\""}},
      {"    indented\n", {"Verbatim - \"indented\""}},
      {"- one\n  ***\n  two\n", {"Open ul", "Open li", "Text \"one\"", "Text \"two\"", "Close -", "Close -"}},
      {"- lead\n\n  | a | b |\n  |---|---|\n  | 1 | 2 |\n",
       {"Open ul", "Open li", "Paragraph \"lead\"", "Table - [ \"a\" \"b\" ] | \"1\" \"2\"", "Close -", "Close -"}},
      {"loose\n| a | b |\n|---|---|\n| 1 | 2 |\n",
       {"Paragraph \"loose\"", "Table - [ \"a\" \"b\" ] | \"1\" \"2\""}},
      {"# Title {#top .wide}\n", {"Heading 1 \"Title \"", "AnchorName \"top\""}},
      {"# Title `{#code}`\n", {"Heading 1 \"Title {#code}\"", "AnchorName \"title-code\""}},
      {"# *Title* {#a}\n", {"Heading 1 \"Title \"", "AnchorName \"a\""}},
      // A YAML block at the top is metadata, no heading.
      {"---\ntitle: x\n---\n", {}},
      {"+++\ntitle = \"x\"\n+++\n", {"Paragraph \"+++ title = \"x\" +++\""}},
      {"- see [a](a.md)\n- b\n",
       {"Open ul", "Open li", "Text \"see a\"", "Ref external \"a.md\" \"a\"", "Close -", "Open li", "Text \"b\"",
        "Close -", "Close -"}},
      // A cell's note is called in the cell; a header that calls one stays the header, the table calling it.
      {"| [x](u)[^n] |\n|---|\n| c |\n\n[^n]: N\n",
       {"Table - [ \"x\" (^n) ] | \"c\"", "Ref external \"u\" \"x\"", "Open note footnote \"n\"",
        "Paragraph \"N\"", "Close -"}},
      {"| a | b |\n|---|---|\n| c[^n] | d |\n\n[^n]: N\n",
       {"Table - [ \"a\" \"b\" ] | \"c\"(^n@1) \"d\"", "Open note footnote \"n\"", "Paragraph \"N\"", "Close -"}},
      {"Cite [see @doe99, p. 3; @roe].\n",
       {"Paragraph \"Cite [see @doe99, p. 3; @roe].\"", "Cit \"doe99\" \"p. 3\"", "Cit \"roe\" -"}},
      {"> quoted\n> on\n", {"Open blockquote", "Paragraph \"quoted on\"", "Close -"}},
      {"a  \nb\n", {"Paragraph \"a b\""}},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the streamed source text tells which
  // row failed.
  for (const Case& c : cases) EXPECT_EQ(lines_of(c.markdown), c.lines) << c.markdown;
}

TEST(MarkdownFrontMatter, TheYamlBlockIsMetadata) {
  struct Front {
    std::string text;
    std::optional<std::string> title;
    std::vector<std::string> authors;
    std::optional<std::string> date;
    std::vector<std::string> lines;  // the draft of what follows
    // Stands last with a default so that rows without a subtitle can leave it out.
    std::optional<std::string> subtitle = std::nullopt;
  };
  // Blocks that must be read. They cover both closing lines, --- and ..., CRLF line ends, a
  // missing final newline, and authors given as one name, as a block list mixing names with
  // mappings, or as a flow list. The double space in "The  sub" is collapsed.
  const Front cases[] = {
      {"---\ntitle: Ropes and Knots\nauthor: Ann Author\ndate: 2021-05-04\n---\n\nA loop.\n", "Ropes and Knots",
       {"Ann Author"}, "2021-05-04", {"Paragraph \"A loop.\""}},
      {"---\nauthor:\n- Ann Author\n- name: Bo Writer\n  affiliation: Harbour\ntitle: 'x: y'\n...\nA loop.", "x: y",
       {"Ann Author", "Bo Writer"}, std::nullopt, {"Paragraph \"A loop.\""}},
      {"---\r\nauthor: [Ann, Bo]\r\ndate: 2021\r\n---\r\n", std::nullopt, {"Ann", "Bo"}, "2021", {}},
      // The abstract is Markdown read ahead of the body, its note the body's.
      {"---\ntitle: T\nsubtitle: The  sub\nabstract: |\n  Said[^n] *here*.\n\n  Again.\n---\nBody.\n\n[^n]: N.\n", "T",
       {}, std::nullopt,
       {"Paragraph \"Said here.\"", "Callout footnote \"n\"", "Paragraph \"Again.\"", "Paragraph \"Body.\"",
        "Open note footnote \"n\"", "Paragraph \"N.\"", "Close -"},
       "The sub"},
  };
  for (const Front& c : cases) {
    const auto front = markdown_front_matter(c.text);
    // The lines below dereference front, so a failed read has to stop the test here.
    ASSERT_TRUE(front) << c.text;
    EXPECT_EQ(front->title, c.title) << c.text;
    EXPECT_EQ(front->authors, c.authors) << c.text;
    EXPECT_EQ(front->date, c.date) << c.text;
    EXPECT_EQ(front->subtitle, c.subtitle) << c.text;
    EXPECT_EQ(lines_of(c.text), c.lines) << c.text;
  }
  // No block: a rule before a blank line, a block never closed, YAML that is
  // no mapping or does not read, a block below the top.
  for (const std::string_view text : {"---\n\ntitle: x\n---\n", "---\ntitle: x\n", "---\n- a\n---\n",
                                      "---\ntitle: [x\n---\n", "x\n---\ntitle: y\n---\n"})
    EXPECT_FALSE(markdown_front_matter(text)) << text;
  // Two authors show up in two ways: the single author field holds the first, Ann, while the
  // "author" entry keeps a list of both.
  const TextModel model = *markdown_text("---\ntitle: T\nauthor: [Ann, Bo]\ndate: 2021-05-04\n---\n# H\n");
  EXPECT_EQ(model.metadata.title, "T");
  EXPECT_EQ(model.metadata.author, "Ann");
  ASSERT_TRUE(model.metadata.published);
  EXPECT_EQ(metadata_value(model.metadata.entries, "author")->as_list().size(), 2u);
  const TextModel sub = *markdown_text("---\nsubtitle: S\nabstract: Short.\n---\n");
  const auto subtitle = metadata_value(sub.metadata.entries, "subtitle");
  ASSERT_TRUE(subtitle && subtitle->tag() == ValueTag::Text);
  EXPECT_EQ(subtitle->as_text(), "S");
  bool abstract_read = false;
  // Searches by text instead of by index, so the check holds wherever in the model the abstract
  // stands.
  for (std::uint64_t i = 0; i < sub.blocks.size(); ++i) abstract_read = abstract_read || block_text(sub, i) == "Short.";
  EXPECT_TRUE(abstract_read);
}

// The labels make the orders differ: b is defined first but called second, a the reverse, and u
// has no call. Output in definition order would put b before a and fail.
TEST(MarkdownWalk, FootnotesFollowTheirFirstReference) {
  // The parser moves referenced definitions to the end in reference order and
  // drops one nothing references.
  EXPECT_EQ(lines_of("[^b]: B\n\n[^u]: unused\n\nx[^a] y[^b]\n\n[^a]: A\n"),
            (std::vector<std::string>{"Paragraph \"x y\"", "Callout footnote \"a\"", "Callout footnote \"b\"",
                                      "Open note footnote \"a\"", "Paragraph \"A\"", "Close -",
                                      "Open note footnote \"b\"", "Paragraph \"B\"", "Close -"}));
}

TEST(MarkdownWalk, ContainersNestAtMostTheDepthBound) {
  // Quotations, list markers on one line (a list and an item each), items
  // indented under items: the bound's depth reads, one deeper is refused at
  // the block that opens it, however deep the text goes on (no call stack).
  const auto indented = [](std::size_t n) {
    std::string text;
    // Line i is indented by 2 * i spaces, the width of the markers above it, so its item lies
    // inside the item of the line before. With n = 257 the last marker follows 512 spaces and
    // stands at column 513.
    for (std::size_t i = 0; i < n; ++i) text += std::string(2 * i, ' ') + "- x\n";
    return text;
  };
  const auto refusal = [](std::size_t line, std::size_t column) {
    return "document too deep: blocks nest at most 512 levels; the block at line " + std::to_string(line) +
           ", column " + std::to_string(column) + " opens one deeper";
  };
  struct Deep {
    std::string markdown;
    std::optional<std::string> refused;
  };
  // A quotation mark opens one level, a list marker two, so 512 of the first and 256 of the second
  // both reach the bound exactly. The 257th list marker on one line starts at column 513, since
  // 256 markers of two characters fill columns 1 to 512. The rows with 100000 and 10000 markers
  // show that text beyond the refused block does not change the reported place.
  const Deep cases[] = {
      {std::string(512, '>') + " x\n", std::nullopt},
      {std::string(513, '>') + " x\n", refusal(1, 513)},
      {std::string(100000, '>') + " x\n", refusal(1, 513)},
      {[] {
         std::string text;
         for (int i = 0; i < 256; ++i) text += "- ";
         return text + "x\n";
       }(),
       std::nullopt},
      {[] {
         std::string text;
         for (int i = 0; i < 10000; ++i) text += "- ";
         return text + "x\n";
       }(),
       refusal(1, 513)},
      {indented(256), std::nullopt},
      {indented(257), refusal(257, 513)},
  };
  for (const Deep& c : cases) {
    // Cut to 40 characters because the longest text has over 100000.
    SCOPED_TRACE(c.markdown.substr(0, 40));
    auto draft = markdown_draft(c.markdown);
    if (c.refused) {
      ASSERT_FALSE(draft.has_value());
      EXPECT_EQ(draft.error().text(), *c.refused);
      continue;
    }
    ASSERT_TRUE(draft.has_value()) << draft.error().text();
    // Each of the 512 levels gives an open and a close event, and the text x at least one more:
    // 1025.
    EXPECT_GE(draft->size(), 2 * 512 + 1);
    // The draft is moved away here, so its size has to be checked first.
    const TextModel model = build_text_model(std::move(*draft));
    EXPECT_GT(model.blocks.size(), 512u);
  }
}

TEST(MarkdownWalk, TheModelLinksNotesCitationsAndIds) {
  auto model = markdown_text("# Top {#top}\n\nSee [top](#top) and [@key, p. 1].[^n]\n\n[^n]: Said.\n");
  ASSERT_TRUE(model.has_value());
  std::vector<std::string> kinds;
  // A block without a kind word, here the first, is listed as root.
  for (const TextBlock& block : model->blocks) kinds.push_back(std::string(kind_word(block).value_or("root")));
  EXPECT_EQ(kinds, (std::vector<std::string>{"root", "section", "paragraph", "footnote", "ref", "cit", "footnote",
                                             "paragraph"}));
}

}  // namespace
}  // namespace nilvo
