// Markdown rendered one top-level block at a time gives the text the whole
// rendering gives.

#include "nilvo-html/src/markdown/markdown.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace nilvo {
namespace {

void expect_same_rendering(const std::string& text) {
  auto whole = render_markdown_html(text);
  auto by_blocks = render_markdown_html_by_blocks(text, 0);
  ASSERT_TRUE(whole.has_value());
  ASSERT_TRUE(by_blocks.has_value());
  EXPECT_EQ(*by_blocks, *whole);
}

// Blocks of every kind, and what reaches across blocks: reference
// definitions used before them, footnotes (referenced, unreferenced, nested),
// a list's tightness, an HTML block at the very end without a line end.
const std::vector<std::string> kBlocks = {
    "A paragraph with *emphasis*, `code` and a [link][ref].\n",
    "# A heading\n",
    "Setext\n======\n",
    "- tight\n- list\n",
    "- loose\n\n- list\n\n  with more\n",
    "1. ordered\n2. list\n   - nested\n",
    "> a quote\n> > nested\n",
    "```python\ncode()\n```\n",
    "    indented code\n",
    "<div class=\"raw\">\n<b>html</b>\n</div>\n",
    "<!-- a comment -->\n",
    "***\n",
    "| a | b |\n|---|---|\n| 1 | 2 |\n",
    "- [ ] task\n- [x] done\n",
    "~~struck~~ text\n",
    "A note[^1] and another[^two].\n",
    "[^1]: The first note.\n",
    "[^two]: The second, with a paragraph.\n\n    More of it.\n",
    "[^unused]: Never referenced.\n",
    "[^a]: [^b]: Nested[^a] definitions[^b].\n",
    "[ref]: https://example.org/ \"Title\"\n",
    "Line one  \nline two\\\nline three\n",
    "<span>inline html</span> in a paragraph\n",
};

TEST(MarkdownBlocks, EveryBlockAndTheirMixesRenderAsWhole) {
  for (const std::string& block : kBlocks) {
    SCOPED_TRACE(block);
    expect_same_rendering(block);
    expect_same_rendering(block + "\n" + block);
  }
  std::mt19937 random(255);
  for (int k = 0; k < 300; ++k) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += kBlocks[random() % kBlocks.size()] + (random() % 3 ? "\n" : "");
    SCOPED_TRACE(text);
    expect_same_rendering(text);
  }
  expect_same_rendering("");
  expect_same_rendering("<div>html at the end without a line end</div>");
  expect_same_rendering("text at the end without a line end");
}

TEST(MarkdownBlocks, RealManualsRenderAsWhole) {
  std::string joined;
  for (const char* name : {"node-events.md", "node-url.md"}) {
    std::ifstream in(std::string(NILVO_SOURCE_DIR) + "/nilvo-html/tests/data/" + name, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(text.size(), 1000u) << name;
    expect_same_rendering(text);
    joined += text + "\n\n";
  }
  // Blocks across many of the pieces the reading takes at a time, each
  // manual's reference definitions used before they are written.
  expect_same_rendering(joined + joined + joined);
}

}  // namespace
}  // namespace nilvo
