// HTML written by real tools from data/page.md and data/tables.md (data/make.sh
// writes them): pandoc marks its notes with document roles, Python-Markdown with
// classes only; both write the pipe table with a head, and their definition lists.

#include "nilvo-text-html/tests/draft_lines.hpp"
#include "nilvo-text-html/src/meta/meta.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace nilvo {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in("data/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}


// Both tools nest the inner list alike; the fourth item ends it and both lists.
const std::vector<std::string> kInnerList = {
    "Open ul", "Open li", "Text \"inner\"", "Close -", "Close -", "Close -", "Close -",
};

std::vector<std::string> joined(std::vector<std::string> before, const std::vector<std::string>& after) {
  before.insert(before.end(), kInnerList.begin(), kInnerList.end());
  before.insert(before.end(), after.begin(), after.end());
  return before;
}

TEST(HtmlFixtures, PandocNotesByTheirRoles) {
  const std::vector<std::string> before = {
      "Heading 1 \"A page\"",
      "AnchorName \"a-page\"",
      "Paragraph \"An opening paragraph with a link to the code and a note.\"",
      "Ref internal \"#the-code\" \"link to the code\"",
      "Callout any \"fn1\"",
      "Heading 2 \"The code\"",
      "AnchorName \"the-code\"",
      // The line anchors are aria-hidden; the lines keep their breaks and indentation.
      "Verbatim \"python\" \"def greet(name):\n    return \"hello \" + name\"",
      "Open blockquote",
      "Paragraph \"A quotation of two lines.\"",
      "Close -",
      "Open ol 3",
      "Open li",
      "Text \"third\"",
      "Close -",
      "Open li",
      "Text \"fourth\n\"",
  };
  const std::vector<std::string> after = {
      "Paragraph \"Another paragraph with an outside link.\"",
      "Callout any \"fn2\"",
      "Ref external \"https://example.org/x\" \"an outside link\"",
      // The back-links to the calls are no words of the notes; a list of notes only is no list.
      "Open note endnote \"fn1\"",
      "Paragraph \"The first note.\"",
      "Close -",
      "Open note endnote \"fn2\"",
      "Paragraph \"The second note, with emphasis.\"",
      "Close -",
  };
  EXPECT_EQ(draft_lines_of(fixture("pandoc.html")), joined(before, after));
}

TEST(HtmlFixtures, PythonMarkdownNotesByTheirClasses) {
  const std::vector<std::string> before = {
      "Heading 1 \"A page\"",
      // Its reference is a link of class footnote-ref in a sup: a call, its number no words.
      "Paragraph \"An opening paragraph with a link to the code and a note.\"",
      "Ref internal \"#the-code\" \"link to the code\"",
      "Anchor \"fnref:first\"",
      "Callout any \"fn:first\"",
      "Heading 2 \"The code\"",
      "Verbatim \"python\" \"def greet(name):\n    return \"hello \" + name\n\"",
      "Open blockquote",
      "Paragraph \"A quotation of two lines.\"",
      "Close -",
      "Open ol 1",
      "Open li",
      "Text \"third\"",
      "Close -",
      "Open li",
      "Text \"fourth\"",
  };
  const std::vector<std::string> after = {
      "Paragraph \"Another paragraph with an outside link.\"",
      "Anchor \"fnref:second\"",
      "Callout any \"fn:second\"",
      "Ref external \"https://example.org/x\" \"an outside link\"",
      // The items of the list in the div of class "footnote" are the notes;
      // their back-links (class footnote-backref) show nothing, and they make no list.
      "Open note endnote \"fn:first\"",
      "Paragraph \"The first note.\"",
      "Close -",
      "Open note endnote \"fn:second\"",
      "Paragraph \"The second note, with emphasis.\"",
      "Close -",
  };
  EXPECT_EQ(draft_lines_of(fixture("python-markdown.html")), joined(before, after));
}

// The built model: pandoc's references find their endnotes and the heading
// ids label the sections, so the internal link resolves.
TEST(HtmlFixtures, PandocReferencesResolveInTheModel) {
  auto model = html_text(fixture("pandoc.html"));
  ASSERT_TRUE(model.has_value());
  std::vector<std::string> sections, endnotes;
  std::size_t resolved_callouts = 0, resolved_refs = 0;
  for (std::size_t at = 0; at < model->blocks.size(); ++at) {
    const TextBlock& b = model->blocks[at];
    if (b.kind == TextBlockKind::section) sections.push_back(b.parts().title.value_or("") + "#" + b.parts().name.value_or(""));
    if (b.kind == TextBlockKind::endnote && !b.callout) endnotes.push_back(std::string(block_text(*model, at)));
    if (b.callout && !b.dangling && b.parts().note) ++resolved_callouts;
    if (b.kind == TextBlockKind::ref && b.internal && b.parts().link) ++resolved_refs;
  }
  EXPECT_EQ(sections, (std::vector<std::string>{"A page#a-page", "The code#the-code"}));
  EXPECT_EQ(endnotes.size(), 2u);
  EXPECT_EQ(resolved_callouts, 2u);
  EXPECT_GE(resolved_refs, 1u);  // "#the-code"; the back links point at ids the references swallowed
}

// The table's head row is its header, the empty cell keeps its place, and
// each description is a run of its item.
const std::vector<std::string> kTableAndApple = {
    "Heading 1 \"Tables and terms\"",
    "Table - [Name | Size | Note] (alpha; 3; first) (beta; ; second)",
    "Open ul",
    "Open li \"Apple\"",
};

TEST(HtmlFixtures, TablesAndDefinitionLists) {
  std::vector<std::string> pandoc = {"AnchorName \"tables-and-terms\""};
  pandoc.insert(pandoc.begin(), kTableAndApple.front());
  pandoc.insert(pandoc.end(), kTableAndApple.begin() + 1, kTableAndApple.end());
  // pandoc knows one term per description; its "Pear" lines stay a paragraph.
  for (const char* line : {"Text \"\nA fruit.\n\"", "Text \"\nA company.\n\"", "Close -", "Close -",
                           "Paragraph \"Pear Quince : Fruits with pips.\""})
    pandoc.push_back(line);
  EXPECT_EQ(draft_lines_of(fixture("pandoc-tables.html")), pandoc);

  std::vector<std::string> python_markdown = kTableAndApple;
  for (const char* line : {"Text \"A fruit.\"", "Text \"A company.\"", "Close -", "Open li \"Pear, Quince\"",
                           "Text \"Fruits with pips.\"", "Close -", "Close -"})
    python_markdown.push_back(line);
  EXPECT_EQ(draft_lines_of(fixture("python-markdown-tables.html")), python_markdown);
}

TEST(HtmlFixtures, PandocHeadMetadata) {
  auto document = parse_html_document(fixture("pandoc-tables.html"));
  ASSERT_TRUE(document.has_value());
  const TextMetadata m = read_html_metadata((*document)->tree());
  EXPECT_EQ(m.title, std::optional<std::string>("Page of tables"));
  EXPECT_EQ(m.author, std::optional<std::string>("Ann Lee"));
  EXPECT_EQ(m.tags, (std::vector<std::string>{"tables", "terms"}));
  // "dcterms.date" is an entry of its own, not a published candidate.
  ASSERT_TRUE(m.published && m.published->tag() == ValueTag::Instant);
  EXPECT_EQ(m.published->as_instant().seconds, 1714552200);
  std::vector<std::string> keys;
  for (const auto& [key, values] : m.entries) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"title", "generator", "viewport", "author", "dcterms.date", "keywords",
                                            "article:published_time"}));
}

}  // namespace
}  // namespace nilvo
