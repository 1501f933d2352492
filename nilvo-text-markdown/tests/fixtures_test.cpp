// The README-like fixture read by the Markdown reader and, through pandoc's
// HTML of it (data/make.sh), by the HTML reader: the same sections, notes and
// code.

#include "nilvo-text-html/src/html/html.hpp"
#include "nilvo-text-markdown/src/markdown/markdown.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace nilvo {
namespace {

std::string read_file(const std::string& name) {
  std::ifstream in(std::string(NILVO_SOURCE_DIR) + "/nilvo-text-markdown/tests/data/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every section with its identifier, every note and verbatim block with its
// text, in block order (pandoc's code classes name no "language-").
std::vector<std::string> outline(const TextModel& model, TextBlockKind note_kind) {
  std::vector<std::string> lines;
  for (const TextBlock& block : model.blocks) {
    if (block.kind == TextBlockKind::section)
      lines.push_back("section " + block.parts().title.value_or("") + " #" + block.parts().name.value_or(""));
    const std::string text(block_text(model, static_cast<std::uint64_t>(&block - model.blocks.data())));
    if (block.kind == note_kind && !block.callout) lines.push_back("note " + text);
    if (block.kind == TextBlockKind::verbatim) lines.push_back("verbatim " + text);
  }
  return lines;
}

TEST(MarkdownFixtures, TheMarkdownAndThePandocHtmlReadingsAgree) {
  const std::string markdown = read_file("notes.md");
  const std::string html = read_file("notes.html");
  ASSERT_FALSE(markdown.empty());
  ASSERT_FALSE(html.empty());
  auto from_markdown = markdown_text(markdown);
  auto from_html = html_text(html);
  ASSERT_TRUE(from_markdown && from_html);
  std::vector<std::string> ours = outline(*from_markdown, TextBlockKind::footnote);
  std::vector<std::string> theirs = outline(*from_html, TextBlockKind::endnote);
  // pandoc's notes end in a back link's arrow.
  for (std::string& line : theirs)
    if (line.ends_with("\u21a9\ufe0e")) line.resize(line.size() - std::string_view("\u21a9\ufe0e").size());
  EXPECT_EQ(ours, theirs);
  EXPECT_EQ(ours.size(), 7u);
}

}  // namespace
}  // namespace nilvo
