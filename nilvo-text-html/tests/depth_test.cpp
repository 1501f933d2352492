#include "nilvo-html5/tests/deep_pages.hpp"
#include "nilvo-text-html/tests/draft_lines.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace nilvo {
namespace {

std::string nested(std::string_view open, std::string_view close, std::size_t depth, std::string_view inside) {
  std::string html;
  html.reserve(depth * (open.size() + close.size()) + inside.size());
  for (std::size_t i = 0; i < depth; ++i) html += open;
  html += inside;
  for (std::size_t i = 0; i < depth; ++i) html += close;
  return html;
}

// Under the sanitizers' small stacks a walk that recursed per level would overflow.
TEST(HtmlDepth, DeepDivisionsAndSpansReadWithoutRecursion) {
  constexpr std::size_t depth = 100'000;
  EXPECT_EQ(draft_lines_of(nested("<div>", "</div>", depth, "deep")), std::vector<std::string>{"Text \"deep\""});
  EXPECT_EQ(draft_lines_of("<p>" + nested("<span>", "</span>", depth, "deep") + "</p>"),
            std::vector<std::string>{"Paragraph \"deep\""});
  // Each note is its own container: an open and a close per level, the text once.
  const auto notes = draft_lines_of(nested("<span epub:type='footnote'>", "</span>", depth, "n"));
  ASSERT_EQ(notes.size(), 2 * depth + 1);
  EXPECT_EQ(notes.front(), "Open note footnote \"\"");
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "Text \"n\""), 1);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "Close -"), static_cast<std::ptrdiff_t>(depth));
}

// Each aside looks for a heading down to the next aside, never past it, so
// nested asides cost linear work; only the one around the heading is a quotation.
TEST(HtmlDepth, NestedAsidesLookForHeadingsOnce) {
  constexpr std::size_t depth = 20'000;
  const auto lines = draft_lines_of(nested("<aside><div>", "</div></aside>", depth, "<h2>h</h2><p>p</p>"));
  EXPECT_EQ(lines, (std::vector<std::string>{"Open blockquote", "Heading 2 \"h\"", "Paragraph \"p\"", "Close -"}));
}

// Links inside notes inside links, which table cells let the parser nest:
// every level's text is read once, not once per enclosing link.
TEST(HtmlDepth, NestedLinksCostLinearWork) {
  const std::string level = "<a href='#x'>a<span epub:type='footnote'><table><tr><td>";
  const std::string html = "<p>" + nested(level, "</td></tr></table></span></a>", 200, "end") + "</p>";
  const auto lines = draft_lines_of(html);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Paragraph \"a\"");
}

// Definition lists in descriptions are walked on the walk's stack; tables in
// cells are read as the outer cell's text, once; JSON-LD past the reader's
// depth bound is ignored.
TEST(HtmlDepth, DeepDefinitionListsTablesAndJsonLd) {
  constexpr std::size_t depth = 20'000;
  // The parser bounds the open elements (deeper ones become siblings), so
  // only the balance and the one text are fixed.
  const auto lists = draft_lines_of(nested("<dl><dt>t</dt><dd>", "</dd></dl>", depth, "x"));
  const auto items = std::count(lists.begin(), lists.end(), "Open li \"t\"");
  const auto opened = std::count(lists.begin(), lists.end(), "Open ul");
  EXPECT_EQ(items, static_cast<std::ptrdiff_t>(depth));
  EXPECT_GT(opened, 100);
  EXPECT_EQ(std::count(lists.begin(), lists.end(), "Close -"), items + opened);
  EXPECT_EQ(std::count(lists.begin(), lists.end(), "Text \"x\""), 1);
  EXPECT_EQ(draft_lines_of(nested("<table><tr><td>", "</td></tr></table>", depth, "in")),
            std::vector<std::string>{"Table - - (in)"});
  auto model = html_text("<head><script type='application/ld+json'>" + nested("[", "]", 100'000, "{\"a\":1}") +
                         "</script><script type='application/ld+json'>{\"b\":2}</script></head>");
  ASSERT_TRUE(model);
  const std::vector<std::pair<std::string, std::vector<std::string>>> only_b{{"schema:b", {"2"}}};
  EXPECT_EQ(model->metadata.entries, only_b);
}

// The distinct words of every block, notes' too.
std::set<std::string> words_read(std::string_view page) {
  std::set<std::string> words;
  auto model = html_text(page);
  EXPECT_TRUE(model.has_value());
  if (!model) return words;
  for (std::uint64_t i = 0; i < model->blocks.size(); ++i) {
    const std::string_view text = block_text(*model, i);
    std::string word;
    for (char c : std::string(text) + " ") {
      if (std::isalnum(static_cast<unsigned char>(c))) {
        word += c;
      } else if (!word.empty()) {
        words.insert(word);
        word.clear();
      }
    }
  }
  return words;
}

// What an element the walk leaves out holds stays out at every depth: at the
// parser's nesting bound it is not moved out of the element as its sibling.
TEST(HtmlDepth, LeftOutElementsHoldTheirContentAtEveryDepth) {
  for (const test::HidingKind& kind : test::hiding_kinds()) {
    for (std::string_view wrapper : {"div", "span"}) {
      const std::set<std::string> shallow = words_read(test::deep_page(kind, wrapper, 3));
      ASSERT_TRUE(shallow.contains("after") && shallow.contains("inner") && shallow.contains("outer")) << kind.open;
      for (std::size_t depth : test::depths_around_bound())
        EXPECT_EQ(words_read(test::deep_page(kind, wrapper, depth)), shallow)
            << kind.open << " in " << wrapper << " at depth " << depth;
    }
  }
}

}  // namespace
}  // namespace nilvo
