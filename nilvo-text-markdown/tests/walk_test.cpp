#include "nilvo-text-markdown/src/markdown/markdown.hpp"
#include "nilvo-text/tests/draft_lines.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

std::vector<std::string> lines_of(std::string_view markdown) { return draft_lines(markdown_draft(markdown)); }

struct Case {
  std::string markdown;
  std::vector<std::string> lines;
};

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
      {"[![logo](logo.png)](index.html)\n", {"Paragraph \"\"", "Ref external \"index.html\" -"}},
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
      {"---\ntitle: x\n---\n", {"Heading 2 \"title: x\"", "AnchorName \"title-x\""}},
      {"+++\ntitle = \"x\"\n+++\n", {"Paragraph \"+++ title = \"x\" +++\""}},
      {"- see [a](a.md)\n- b\n",
       {"Open ul", "Open li", "Text \"see a\"", "Ref external \"a.md\" \"a\"", "Close -", "Open li", "Text \"b\"",
        "Close -", "Close -"}},
      {"| [x](u)[^n] |\n|---|\n| c |\n\n[^n]: N\n",
       {"Table - [ \"x\" ] | \"c\"", "Callout footnote \"n\"", "Ref external \"u\" \"x\"",
        "Open note footnote \"n\"", "Paragraph \"N\"", "Close -"}},
      {"Cite [see @doe99, p. 3; @roe].\n",
       {"Paragraph \"Cite [see @doe99, p. 3; @roe].\"", "Cit \"doe99\" \"p. 3\"", "Cit \"roe\" -"}},
      {"> quoted\n> on\n", {"Open blockquote", "Paragraph \"quoted on\"", "Close -"}},
      {"a  \nb\n", {"Paragraph \"a b\""}},
  };
  for (const Case& c : cases) EXPECT_EQ(lines_of(c.markdown), c.lines) << c.markdown;
}

TEST(MarkdownWalk, FootnotesFollowTheirFirstReference) {
  // The parser moves referenced definitions to the end in reference order and
  // drops one nothing references.
  EXPECT_EQ(lines_of("[^b]: B\n\n[^u]: unused\n\nx[^a] y[^b]\n\n[^a]: A\n"),
            (std::vector<std::string>{"Paragraph \"x y\"", "Callout footnote \"a\"", "Callout footnote \"b\"",
                                      "Open note footnote \"a\"", "Paragraph \"A\"", "Close -",
                                      "Open note footnote \"b\"", "Paragraph \"B\"", "Close -"}));
}

TEST(MarkdownWalk, DeepNestingCostsNoCallStack) {
  const std::string quotes = std::string(100000, '>') + " x\n";
  auto draft = markdown_draft(quotes);
  ASSERT_TRUE(draft.has_value());
  EXPECT_EQ(draft->size(), 2 * 100000 + 1);
  const TextModel model = build_text_model(std::move(*draft));
  EXPECT_EQ(model.blocks.size(), 100000 + 2);
}

TEST(MarkdownWalk, TheModelLinksNotesCitationsAndIds) {
  auto model = markdown_text("# Top {#top}\n\nSee [top](#top) and [@key, p. 1].[^n]\n\n[^n]: Said.\n");
  ASSERT_TRUE(model.has_value());
  std::vector<std::string> kinds;
  for (const TextBlock& block : model->blocks) kinds.push_back(std::string(kind_word(block).value_or("root")));
  EXPECT_EQ(kinds, (std::vector<std::string>{"root", "section", "paragraph", "footnote", "ref", "cit", "footnote",
                                             "paragraph"}));
}

}  // namespace
}  // namespace nilvo
