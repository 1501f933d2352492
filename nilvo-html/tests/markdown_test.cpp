#include "nilvo-html/src/markdown/markdown.hpp"
#include "nilvo-html/tests/markdown_events_dump.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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
// outgrows the parser's memory is refused, however few bytes it takes (before
// the parse where the scan is sure of it, else where the counted parse or
// walk passes the limit). The rendering holds the whole tree; the events'
// reading holds a top-level block at a time, so a text of many small blocks
// that the rendering refuses reads there.
TEST(MarkdownParseBound, SmallTextsOfLargeTreesAreRefusedBeforeTheParse) {
  std::string wide_table = "|";
  for (int i = 0; i < 3000; ++i) wide_table += "a|";
  wide_table += "\n|";
  for (int i = 0; i < 3000; ++i) wide_table += "-|";
  wide_table += "\n";
  for (int i = 0; i < 9000; ++i) wide_table += "b\n";  // each row padded to the header's cells
  std::string references = "[x]: /" + std::string(1 << 20, 'u') + " \"t\"\n\n";
  for (int i = 0; i < 6600; ++i) references += "[x] ";  // each link copies the destination
  std::string empty_paragraphs;
  for (int i = 0; i < 15'000'000; ++i) empty_paragraphs += "a\n\n";
  std::string bare_returns;
  for (int i = 0; i < 15'000'000; ++i) bare_returns += "a\r\r";
  std::string quotes;
  for (int i = 0; i < 1'200'000; ++i) quotes += "> - 1. ";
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
    const std::string message = "Markdown input of " + std::to_string(text->size()) +
                                " bytes is too large: its parse needs more than 2 GiB of memory";
    auto html = markdown_html_document(*text);
    ASSERT_FALSE(html.has_value()) << name;
    EXPECT_EQ(html.error(), message) << name;
  }
  // One block holds it all: the reading is refused too.
  for (const std::string* text : {static_cast<const std::string*>(&wide_table), static_cast<const std::string*>(&references), static_cast<const std::string*>(&quotes)}) {
    const std::string message = "Markdown input of " + std::to_string(text->size()) +
                                " bytes is too large: its parse needs more than 2 GiB of memory";
    auto events = MarkdownEvents::parse(*text);
    std::string refusal = events ? "" : events.error().text();
    if (events) {
      while (events->next()) {
      }
      if (events->refusal()) refusal = events->refusal()->text();
    }
    EXPECT_EQ(refusal, message);
  }
  // Many small blocks: the reading is not refused, and its events come. The
  // events' reading holds a block at a time, so what it holds does not grow
  // with the text: the shapes beside the plain one are read at an eighth of
  // the size under an eighth of the limit (the sanitizers make the full
  // parse slow).
  const auto reads_on = [](const std::string& text, std::uint64_t limit) {
    auto events = limit == markdown_parse_memory_limit ? MarkdownEvents::parse(text) : MarkdownEvents::parse(text, limit);
    ASSERT_TRUE(events.has_value()) << events.error().text();
    std::uint64_t paragraphs = 0;
    for (int k = 0; k < 3000; ++k)
      if (auto event = events->next(); event && event->element == MarkdownElement::paragraph) ++paragraphs;
    EXPECT_GT(paragraphs, 900u);
    EXPECT_FALSE(events->refusal().has_value());
  };
  EXPECT_FALSE(markdown_parse_surely_too_large(empty_paragraphs));
  reads_on(empty_paragraphs, markdown_parse_memory_limit);
  const std::string eighth = empty_paragraphs.substr(0, empty_paragraphs.size() / 8);
  const std::uint64_t eighth_limit = markdown_parse_memory_limit / 8;
  for (const std::string& text : {"<!--\n\n```\n-->\n\n" + eighth, "- a\n\n  ```\n" + eighth, bare_returns.substr(0, eighth.size())}) {
    EXPECT_LE(markdown_parse_memory_bound(text) / markdown_bound_most_over_peak, eighth_limit);
    reads_on(text, eighth_limit);
  }
}

// A parse is left where it passes its limit, everything it held freed (the
// leak check at exit sees a block kept), and the next parse on the thread
// reads right: the refusal follows what the tree holds, whatever the bound.
TEST(MarkdownParseBound, AParsePastItsLimitIsLeftAndFreed) {
  std::string text;
  std::uint64_t paragraphs = 0;
  for (; paragraphs < 30000; ++paragraphs)
    text += paragraphs % 3 == 0 ? "> *a* [b](c)\n\n" : paragraphs % 3 == 1 ? "- item `x`\n\n" : "| a |\n|---|\n| 1 |\n\n";
  const std::uint64_t peak = markdown_parse_peak(text);
  ASSERT_GT(peak, 0u);
  for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{4096}, peak / 2, peak - 1})
    EXPECT_FALSE(markdown_parse_fits(text, limit)) << limit;
  EXPECT_TRUE(markdown_parse_fits(text, peak));
  EXPECT_EQ(markdown_parse_peak(text), peak);
  // The peak is met in the walk (a block's inlines beside the tree): there
  // the events end early, refused, all the tree freed.
  auto cut = MarkdownEvents::parse(text, peak - 1);
  ASSERT_TRUE(cut.has_value());
  while (cut->next()) {
  }
  ASSERT_TRUE(cut->refusal().has_value());
  EXPECT_EQ(cut->refusal()->text(), "Markdown input of " + std::to_string(text.size()) +
                                         " bytes is too large: its parse needs more than 2 GiB of memory");
  EXPECT_FALSE(cut->next().has_value());
  auto html = markdown_html_document(text);
  ASSERT_TRUE(html.has_value()) << html.error();
  auto events = MarkdownEvents::parse(text);
  ASSERT_TRUE(events.has_value()) << events.error().text();
  std::uint64_t quotes = 0, items = 0, tables = 0;
  while (auto event = events->next()) {
    if (!event->entering) continue;
    quotes += event->element == MarkdownElement::block_quote;
    items += event->element == MarkdownElement::item;
    tables += event->element == MarkdownElement::table;
  }
  EXPECT_EQ(quotes, 10000u);
  EXPECT_EQ(items, 10000u);
  EXPECT_EQ(tables, 10000u);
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

namespace nilvo {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Paragraphs naming reference links (full and collapsed), their definitions
// in one block at the end, as documentation generators write them.
std::string reference_links(std::size_t paragraphs, std::size_t definitions) {
  std::string text;
  for (std::size_t n = 0; n < paragraphs; ++n) {
    const std::string k = std::to_string(n % definitions);
    text += "Paragraph " + std::to_string(n) + " mentions [item " + std::to_string(n) + "][r" + k +
            "] and also [`fn" + k + "()`][] in passing.\n\n";
  }
  for (std::size_t k = 0; k < definitions; ++k) {
    text += "[r" + std::to_string(k) + "]: https://example.com/items/" + std::to_string(k) + "\n";
    text += "[`fn" + std::to_string(k) + "()`]: https://example.com/api#fn" + std::to_string(k) + "\n";
  }
  return text;
}

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(NILVO_SOURCE_DIR) + "/nilvo-html/tests/data/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bound against the parser's measured peak over the shapes it answers
// for: never below it, and near it for real documents (the Node.js manuals,
// which the bound once put at eight times their peak and refused past 28 MB)
// and the dense forms, within `markdown_bound_most_over_peak` of it, so the
// refusal before the parse never meets a text the parse would hold. The peak
// is the reading's: the blocks whole, one top-level block's inlines at a time.
TEST(MarkdownParseBound, TheBoundFollowsTheParsersMeasuredPeak) {
  std::string table = "|";
  for (int i = 0; i < 60; ++i) table += " h |";
  table += "\n|";
  for (int i = 0; i < 60; ++i) table += "---|";
  table += "\n" + repeated("| c |\n", 20000);
  const std::string prose = repeated(
      "A paragraph of *plain* prose with a [link](https://example.com/a) and `code`,\n"
      "wrapped at seventy-two columns as editors wrap it, and its second line.\n\n"
      "- an item\n- another item\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n", 2500);
  std::string quotes;
  for (int i = 0; i < 500; ++i) quotes += repeated("> ", 100) + "a\n";
  const std::string manuals = fixture("node-events.md") + fixture("node-url.md");
  ASSERT_GT(manuals.size(), 100000u);
  struct Shape {
    const char* name;
    std::string text;
    double most;  // the most the bound may be, in peaks
  };
  const Shape shapes[] = {
      {"joined manuals", repeated(manuals, 4), 2},
      {"definitions ending a text, a blank line after", fixture("node-url.md") + "\n", 2},
      {"reference links", reference_links(20000, 6000), 2},
      {"empty paragraphs", repeated("a\n\n", 25000), 2},
      {"quoted paragraphs", repeated("> a\n\n", 75000), 2},
      {"deep quotes", quotes, 2},
      {"list items", repeated("- a\n", 75000), 2},
      {"loose items", repeated("1. a\n\n", 50000), 2},
      {"nested items", repeated(repeated("- ", 50) + "a\n", 1250), 2},
      {"a long table", table, 2},
      {"prose", prose, 2},
      {"headings", repeated("# a heading of some words\n", 20000), 2},
      {"one long line", repeated("word ", 25000), 2},
      {"long words", repeated(std::string(89, 'a') + "\n", 20000), 2},
      {"emphasis", repeated("*a* _b_ `c` ", 25000), 2},
      {"unmatched stars", repeated("a * ", 75000), 2},
      {"autolinks", repeated("x <http://a.b/c> ", 25000), 2},
      {"inline links", repeated("see [a link](http://example.com/x \"t\") here ", 10000), 2},
      {"images and strikethrough", repeated("![a](b) ~~c~~ ", 25000), 2},
      {"entities and escapes", repeated("&amp; \\* &#42; \\_ ", 25000), 2},
      {"footnotes", repeated("x[^n]\n\n", 25000) + repeated("[^n]: a\n\n", 25000), 2},
      {"invalid bytes", repeated("\xff", 500000), 2},
      {"invalid lines", repeated("\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\n", 62500), 2},
      {"fenced code", "```\n" + repeated("code code code code code code code code code code\n", 10000) + "```\n", 2},
      {"a comment", "<!--\n" + repeated("text text text text text text text text text text\n", 10000) + "-->\n", 2},
      {"indented code", repeated("    code code code code code code code code code code\n", 10000), 2},
      {"an HTML block", "<div>\n" + repeated("text text text text text text text text text text\n", 10000), 2},
  };
  for (const Shape& shape : shapes) {
    const std::uint64_t peak = markdown_parse_peak(shape.text);
    const std::uint64_t bound = markdown_parse_memory_bound(shape.text);
    ASSERT_GT(peak, 0u) << shape.name;
    EXPECT_GE(bound, peak) << shape.name;
    EXPECT_LE(static_cast<double>(bound), shape.most * static_cast<double>(peak)) << shape.name;
  }
}

}  // namespace
}  // namespace nilvo

namespace nilvo {
namespace {

using testing::events_of;

// The walk parses a top-level block's inlines when it reaches it; the events
// are those of the parse that takes every inline at its finish, whatever a
// later block defines (references, notes) or the last line adds.
TEST(MarkdownEvents, InlinesParsedAsWalkedMatchThoseOfTheWholeParse) {
  const std::string shapes[] = {
      "a ~~b~~ c\n\nx\n",
      "see [the site][s] and [s]\n\n> in a quote [s] and [t]\n\n[s]: /site \"title\"\n\n- item [t]\n\n[t]: </t t>\n",
      "[s]: /first\n[s]: /second\n\n[s] [S] [ s ]\n",
      "x[^1] and y[^2] and z[^1]\n\n[^2]: second *note*\n\n[^1]: first [link][r]\n\n[^3]: unused\n\n[r]: /r\n",
      "> [^q]: a quoted note\n\nuse [^q] and [^missing]\n",
      "| a | b |\n|---|---|\n| [r] | ~~s~~ |\n\n[r]: /r\n",
      "# Heading [r] {#id}\n\nSetext [r]\n===\n\n[r]: /r\n\nlast line [r] without a newline",
      "para\n[r]: /r",
      "text\n===",
      "a\n| b |\n|---|",
      "- tight [r]\n- items\n\n1. loose\n\n2. items `code` <b>html</b> &amp; \\* *em* **strong**\n\n[r]: /r\n",
      "```js\ncode [r]\n```\n\n    indented\n\n<div>\n[r]\n</div>\n\n***\n\n![img [r]](/i)\n\n[r]: /r\n",
      "[link](/a \"t\") <http://x.y> \xff\xfe broken bytes [r]\r\n\r\n[r]: /r\r\n",
      "- a\n  [r]: /r\n\n[r]\n",
      "escaped \\[^1] and `[^1]` and [^1]\n\n[^1]: n\n",
      "before\nthe table\n| a |\n|---|\n| b |\n",
      "first\n\nbefore\n| a |\n|---|\n",
      "first\n\nsetext\nheading\n---\n",
      "- [ ] task [r]\n- [x] done\n\nafter\n\n[r]: /r\n",
      "[^n]: a note\n\nfirst\n\n> quoted [^n]\n\nplain [r]\n\n[^n]: again\n\n[r]: /r",
      "",
      "\n\n\n",
      "[r]: /only-a-definition\n",
      // A note defined inside another's definition, calling the outer one.
      "[^a]: [^b]: Body[^a].\n",
      "x[^b] y[^a]\n\n[^a]: [^b]: Body[^a].\n\nafter[^b]\n",
      "x[^a] y[^b]\n\n[^a]: [^b]: Body[^a].\n\nafter[^b]\n",
      "x[^a]\n\n[^a]: [^b]: Body[^a].\n",
      "x[^a]\n\n[^a]: [^b]: Body[^b].\n",
      "[^a]: [^b]: Body[^a].\n\nx[^a]\n",
      "[^a]: [^b]: [^c]: Body[^a][^b].\n\nx[^c] y[^a]\n",
  };
  for (const std::string& text : shapes) EXPECT_EQ(events_of(text, false), events_of(text, true)) << text;
  // The text is read again a piece at a time: the last block made late (a
  // table out of a paragraph, a heading's underline), notes and references
  // far from their uses, past the first pieces.
  const std::string far = repeated("a paragraph [r]\n\n", 6000) + "x[^n]\n\n" + repeated("a paragraph [r]\n\n", 6000);
  for (const std::string& tail : {std::string("before\nthe table\n| a |\n|---|\n| b |\n"),
                                  std::string("setext\nheading\n==="), "[^n]: the note\n\n[r]: /r\n" + repeated("- item\n", 9000),
                                  "> " + repeated("quoted line [r]\n", 9000),
                                  // The last block once a paragraph of definitions after it goes.
                                  "```\ncode\n```\n\n" + repeated("[d]: /d\n", 900) + "\n"}) {
    const std::string text = far + tail;
    EXPECT_EQ(events_of(text, false), events_of(text, true)) << tail;
  }
  // Real documents, joined: every construct of the Node.js manuals.
  const std::string manuals = fixture("node-events.md") + fixture("node-url.md");
  EXPECT_EQ(events_of(manuals, false), events_of(manuals, true));
}

}  // namespace
}  // namespace nilvo
