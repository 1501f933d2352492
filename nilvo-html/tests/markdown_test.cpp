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
  for (int i = 0; i < 1100; ++i) text += "[x] ";
  auto refused = markdown_html_document(text);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Markdown input of " + std::to_string(text.size()) +
                                 " bytes is too large: its HTML rendering must stay under 1 GiB");
}

}  // namespace
}  // namespace nilvo
