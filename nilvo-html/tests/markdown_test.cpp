#include "nilvo-html/src/markdown/markdown.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

// The texts of every element of that name, in document order.
std::vector<std::string> texts_of(const HtmlAdapter& doc, std::string_view name) {
  std::vector<std::string> out;
  std::vector<NodeId> stack{doc.root()};
  while (!stack.empty()) {
    const NodeId node = stack.back();
    stack.pop_back();
    if (doc.name(node) == name) out.emplace_back(doc.node_text(node));
    auto children = doc.children(node);
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return out;
}

TEST(MarkdownHtmlDocument, ReadsTheFourExtensionsAndRawHtml) {
  auto doc = markdown_html_document("# T\n\n| a |\n|---|\n| 1 |\n\n~~d~~ x[^1]\n\n<div>raw</div>\n\n[^1]: n\n\n- [ ] t\n");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  const HtmlAdapter& html = **doc;
  EXPECT_EQ(texts_of(html, "h1"), std::vector<std::string>{"T"});
  EXPECT_EQ(texts_of(html, "th"), std::vector<std::string>{"a"});
  EXPECT_EQ(texts_of(html, "td"), std::vector<std::string>{"1"});
  EXPECT_EQ(texts_of(html, "del"), std::vector<std::string>{"d"});
  EXPECT_EQ(texts_of(html, "div"), std::vector<std::string>{"raw"});
  EXPECT_EQ(texts_of(html, "section").size(), 1u);  // the footnotes
  EXPECT_EQ(texts_of(html, "input").size(), 1u);    // the task box
}

TEST(MarkdownHtmlDocument, NoOtherExtension) {
  // No autolinks, and no tag filter: a raw <title> stays an element.
  auto html = render_markdown_html("see www.example.com and https://example.com\n\n<title>t</title>\n");
  ASSERT_TRUE(html.has_value());
  EXPECT_EQ(html->find("<a"), std::string::npos) << *html;
  EXPECT_NE(html->find("<title>t</title>"), std::string::npos) << *html;
}

TEST(MarkdownHtmlDocument, DeepNestingAndEmptyText) {
  auto deep = markdown_html_document(std::string(10000, '>') + " x\n");
  ASSERT_TRUE(deep.has_value()) << deep.error();
  EXPECT_FALSE(texts_of(**deep, "blockquote").empty());
  auto empty = markdown_html_document("");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(texts_of(**empty, "p").empty());
}

TEST(MarkdownHtmlDocument, ARenderingPastTheLimitIsRefusedBeforeItIsWritten) {
  // One definition of a long URL used many times: the HTML holds the URL at every use.
  const std::string url(1 << 20, 'u');
  std::string text = "[x]: /" + url + "\n\n";
  for (int i = 0; i < 400; ++i) text += "[x] ";
  auto refused = markdown_html_document(text);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Markdown input of " + std::to_string(text.size()) +
                                 " bytes is too large: its HTML rendering must stay under 1 GiB");
}

// The parser ends the process when an allocation fails: a text whose tree
// would outgrow the parser's memory is refused before it is parsed, by either
// road, however few bytes it takes.
TEST(MarkdownParseBound, SmallTextsOfLargeTreesAreRefusedBeforeTheParse) {
  std::string wide_table = "|";
  for (int i = 0; i < 3000; ++i) wide_table += "a|";
  wide_table += "\n|";
  for (int i = 0; i < 3000; ++i) wide_table += "-|";
  wide_table += "\n";
  for (int i = 0; i < 3000; ++i) wide_table += "b\n";  // each row padded to the header's cells
  std::string references = "[x]: /" + std::string(1 << 20, 'u') + " \"t\"\n\n";
  for (int i = 0; i < 2200; ++i) references += "[x] ";  // each link copies the destination
  std::string empty_paragraphs;
  for (int i = 0; i < 4'000'000; ++i) empty_paragraphs += "a\n\n";
  std::string bare_returns;
  for (int i = 0; i < 4'000'000; ++i) bare_returns += "a\r\r";
  std::string quotes;
  for (int i = 0; i < 400'000; ++i) quotes += "> - 1. ";
  quotes = quotes + "a\n" + quotes + "b\n" + quotes + "c\n" + quotes + "d\n";
  // A fence the parser reads as text (in an HTML comment, or in a list item
  // the next lines leave) hides nothing that follows it.
  const std::string commented_fence = "<!--\n\n```\n-->\n\n" + empty_paragraphs;
  const std::string listed_fence = "- a\n\n  ```\n" + empty_paragraphs;
  const std::pair<const char*, const std::string*> refused[] = {
      {"a fence in an HTML comment", &commented_fence},
      {"a fence in a list item", &listed_fence},
      {"a header's cells padded into every row", &wide_table},
      {"a long reference destination used again and again", &references},
      {"empty paragraphs", &empty_paragraphs},
      {"lines ended by a lone carriage return", &bare_returns},
      {"nested containers", &quotes},
  };
  for (const auto& [name, text] : refused) {
    EXPECT_GT(markdown_parse_memory_bound(*text), markdown_parse_memory_limit) << name;
    const std::string message = "Markdown input of " + std::to_string(text->size()) +
                                " bytes is too large: its parse needs more than 2 GiB of memory";
    auto events = MarkdownEvents::parse(*text);
    ASSERT_FALSE(events.has_value()) << name;
    EXPECT_EQ(events.error().text(), message) << name;
    auto html = markdown_html_document(*text);
    ASSERT_FALSE(html.has_value()) << name;
    EXPECT_EQ(html.error(), message) << name;
  }
}

// Ordinary text of the same size reads: prose, lists, links and a table
// whose rows fill their own cells.
TEST(MarkdownParseBound, OrdinaryTextsOfTheSameSizeRead) {
  std::string text;
  std::uint64_t paragraphs = 0;
  while (text.size() < (std::size_t{12} << 20)) {
    text += "A paragraph of *plain* prose with a [link](https://example.com/a) and `code`,\n"
            "wrapped at seventy-two columns as editors wrap it, and its second line.\n\n"
            "- an item\n- another item\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    paragraphs += 1;
  }
  EXPECT_LT(markdown_parse_memory_bound(text), markdown_parse_memory_limit);
  auto events = MarkdownEvents::parse(text);
  ASSERT_TRUE(events.has_value()) << events.error().text();
  std::uint64_t seen = 0;
  while (auto event = events->next())
    if (event->element == MarkdownElement::paragraph && event->entering) ++seen;
  EXPECT_EQ(seen, paragraphs);
}

}  // namespace
}  // namespace nilvo
