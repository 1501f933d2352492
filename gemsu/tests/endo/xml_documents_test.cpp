// One Markdown source written by pandoc as DocBook, HTML and JATS: the three
// imports carry the same headings, paragraphs, lists and quotations, and
// where a writer leaves an importer's subset the refusal is asserted.

#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/listing.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"
#include "gemsu/tests/endo/tool_output.hpp"

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace nilvo::gemsu {
namespace {

using listing::flat_outline;
using test::displayed;
using test::run_tool;

struct XmlPandocRun {
  std::string docbook;
  std::string html;
  std::string jats;
};

std::string xml_pandoc_source(std::string_view markdown) {
  const std::string path = ::testing::TempDir() + "xml_documents.md";
  std::ofstream(path) << markdown;
  return path;
}

XmlPandocRun xml_pandoc_run(std::string_view markdown) {
  const std::string source = xml_pandoc_source(markdown);
  // Lines are not wrapped: HTML keeps the white space of its texts.
  // The title goes to DocBook's and JATS's front matter; HTML keeps it in
  // the head, which its import drops.
  return {run_tool("pandoc -f markdown --wrap=none -t docbook5 -s --metadata title=Doc " + source),
          run_tool("pandoc -f markdown --wrap=none -t html5 -s --metadata pagetitle=Doc " + source),
          run_tool("pandoc -f markdown --wrap=none -t jats -s --metadata title=Doc " + source)};
}

// The outline, or the error as shown.
template <class Imported>
std::vector<std::string> xml_outline(const Imported& imported) {
  if (!imported) return {"error: " + displayed(imported.error())};
  std::vector<std::string> out;
  flat_outline(imported->blocks, out);
  return out;
}

struct XmlConstruct {
  std::string_view markdown;
  std::vector<std::string> docbook;
  std::vector<std::string> html;  // empty: as DocBook
  std::vector<std::string> jats;  // empty: as DocBook
};

TEST(XmlDocuments, PandocWritesTheSameConstructs) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  const std::vector<XmlConstruct> constructs = {
      {"Para with *emphasis*, **strong** and `code`.\n", {"paragraph: Para with emphasis, strong and code."}, {}, {}},
      {"# Head\n\nText.\n\n## Sub\n\nMore.\n",
       {"heading: Head", "paragraph: Text.", "heading: Sub", "paragraph: More."},
       {},
       {}},
      {"- one\n- two\n",
       {"item", "paragraph: one", "item", "paragraph: two"},
       {},
       {}},
      {"1. first\n2. second\n",
       {"ordered item", "paragraph: first", "ordered item", "paragraph: second"},
       {},
       {}},
      {"> quoted\n", {"quote", "paragraph: quoted"}, {}, {}},
      {"See [the site](http://example.org).\n", {"paragraph: See the site (http://example.org)."}, {}, {}},
      {"Data at <https://a.example/>, mail <me@a.example>.\n",
       {"paragraph: Data at https://a.example/, mail me@a.example."},
       {"paragraph: Data at https://a.example/, mail me@a.example (mailto:me@a.example)."},
       {}},
      {"```\nx < 1\n```\n",
       {"verbatim: x < 1"},
       {"verbatim: x < 1\n"},
       {"verbatim: x < 1"}},
  };
  for (const XmlConstruct& c : constructs) {
    const XmlPandocRun run = xml_pandoc_run(c.markdown);
    std::vector<std::string> docbook = xml_outline(import_docbook(run.docbook));
    std::vector<std::string> jats = xml_outline(import_jats(run.jats));
    std::vector<std::string> html = xml_outline(import_html(run.html));
    // The front matter's title (an HTML head's) comes first where the format has one.
    for (auto* outline : {&docbook, &jats, &html}) {
      ASSERT_FALSE(outline->empty()) << c.markdown;
      if (outline->front() == "title: Doc") outline->erase(outline->begin());
    }
    EXPECT_EQ(docbook, c.docbook) << c.markdown;
    EXPECT_EQ(html, c.html.empty() ? c.docbook : c.html) << c.markdown;
    EXPECT_EQ(jats, c.jats.empty() ? c.docbook : c.jats) << c.markdown;
  }
}

// Nested lists of every kind, in the two article vocabularies.
TEST(XmlDocuments, PandocNestedListsInArticles) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  const XmlPandocRun run = xml_pandoc_run("1. first\n    - inner\n        1. deep\n2. second\n");
  const std::vector<std::string> expected = {"ordered item", "paragraph: first", "item", "paragraph: inner",
                                             "ordered item", "paragraph: deep", "ordered item", "paragraph: second"};
  for (auto outline : {xml_outline(import_docbook(run.docbook)), xml_outline(import_jats(run.jats))}) {
    ASSERT_FALSE(outline.empty());
    if (outline.front() == "title: Doc") outline.erase(outline.begin());
    EXPECT_EQ(outline, expected);
  }
}

TEST(XmlDocuments, PandocJatsReferenceList) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  const std::string refs = std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/refs.json";
  const std::string source = xml_pandoc_source("As shown [@doe2001].\n");
  const std::string common = " -s --citeproc --bibliography " + refs + " " + source;
  auto elements = import_jats(run_tool("pandoc -f markdown -t jats+element_citations" + common));
  ASSERT_TRUE(elements) << elements.error().message();
  EXPECT_EQ(test::dump(elements->blocks),
            "P['As shown (Doe and Roe 2001).'] E:fendoquestil(&{'ref-doe2001'}("
            ":{'author'}(P['Doe, Jane and Roe, Rick']) :{'title'}(P['On things']) :{'journal'}(P['Journal of Tests']) "
            ":{'year'}(P['2001']) :{'volume'}(P['3'])))");
  const GemsuBlock& entry = std::get<GemsuBlock::Englossis>(elements->blocks.back().node).blocks.at(0);
  EXPECT_EQ(std::get<GemsuBlock::Simmere>(entry.node).episim.genoses, std::vector<std::string>{"article-journal"});
  auto mixed = import_jats(run_tool("pandoc -f markdown -t jats" + common));
  ASSERT_TRUE(mixed) << mixed.error().message();
  EXPECT_EQ(test::dump(mixed->blocks),
            "P['As shown (Doe and Roe 2001).'] E:fendoquestil(&{'ref-doe2001'}("
            ":{'note'}(P['Doe, Jane, and Rick Roe. 2001. “On Things.” Journal of Tests 3.'])))");
}

// pandoc's DocBook 4.5 is valid against Debian's DTD, and its article starts
// with an articleinfo, outside the subset.
TEST(XmlDocuments, PandocDocbook45) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  NILVO_NEED_TOOL("xmllint", "libxml2-utils");
  NILVO_NEED(std::ifstream("/usr/share/xml/docbook/schema/dtd/4.5/docbookx.dtd")
                 ? std::nullopt
                 : std::optional<std::string>("the DocBook 4.5 DTD is missing: install the Debian package "
                                              "docbook-xml (scripts/deps.sh)"));
  const std::string out = ::testing::TempDir() + "xml_documents45.xml";
  run_tool("pandoc -f markdown -t docbook4 -s --metadata title=Doc -o " + out + " " +
           xml_pandoc_source("# Head\n\nText.\n"));
  EXPECT_EQ(std::system(("xmllint --valid --nonet --noout " + out).c_str()), 0);
  std::ifstream in(out);
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // DocBook 4's articleinfo is the front matter, as info is.
  EXPECT_EQ(xml_outline(import_docbook(xml)), (std::vector<std::string>{"title: Doc", "heading: Head", "paragraph: Text."}));
}

// Small Markdown sources written by pandoc as HTML, reStructuredText and
// DocBook 5: each reads whole; what a subset does not name gives its text.
TEST(XmlDocuments, PandocSubsetsOfHtmlRstDocbook) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  const std::string dir = std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/";
  auto pandoc = [&](std::string_view to, std::string_view file) {
    return run_tool("pandoc -f markdown -t " + std::string(to) + " " + dir + std::string(file));
  };
  EXPECT_EQ(test::dump_result(import_html(pandoc("html", "subset.md"))),
            "P[#('The subset')] P['A paragraph with ' /('emphasis') ', ' !('strong') ' and\n' `code` ', a ' "
            "'named link' ' (' ><('http://example.org/a') ')' ' and\n' ><('http://example.org/b') '.'] P[##('Lists')] "
            "..(.=3(P['three']) .=4(P['four'])) --(-(P['one']) -(P['two'])) P['Last words.']");
  // pandoc's bullets are followed by two spaces: the item's text lines up after them.
  EXPECT_EQ(test::dump_result(import_rst(pandoc("rst", "subset.md"))),
            "P[=('The subset')] P['A paragraph with ' *('emphasis') ', ' **('strong') ' and ' `code` ', a ' "
            "'named link' ' (' ><('http://example.org/a') ')' ' and http://example.org/b.'] P[#('Lists')] "
            ".=3(P['three']) .=4(P['four']) -(P['one']) -(P['two']) P['Last words.']");
  EXPECT_EQ(test::dump_result(import_docbook(pandoc("docbook5 -s --metadata title=Subset", "subset.md"))),
            "P[=('Subset')] ##the-subset{'The subset'}(P['A paragraph with ' /('emphasis') ', ' *('strong') ' and ' "
            "`code` ', a ' 'named link' ' (' ><('http://example.org/a') ')' ' and ' ><('http://example.org/b') '.'] "
            "##lists{'Lists'}(..(.=1(P['three']) .=2(P['four'])) --(-(P['one']) -(P['two'])) P['Last words.']))");
  EXPECT_EQ(test::dump_result(import_docbook(pandoc("docbook5", "subset.md"))),
            "P[=('The subset')] P['A paragraph with ' /('emphasis') ', ' *('strong') ' and ' `code` ', a ' 'named link' "
            "' (' ><('http://example.org/a') ')' ' and ' ><('http://example.org/b') '.'] ##lists{'Lists'}(..(.=1(P['three']) "
            ".=2(P['four'])) --(-(P['one']) -(P['two'])) P['Last words.'])");
  EXPECT_EQ(test::dump_result(import_docbook(pandoc("docbook5 -s --metadata title=Subset", "footnotes.md"))),
            "P[=('Subset')] P['Text with a note' ^n1 ' and another' ^n2 '.'] ^#n1(P['The first.']) "
            "^#n2(P['The second.'])");
  // pandoc's calls are deixes to the notes its endnotes list holds, with no
  // number in the words and no back-link; so are its older class-only forms.
  EXPECT_EQ(test::dump_result(import_html(pandoc("html", "footnotes.md"))),
            "P['Text with a note' ^fn1 ' and another' ^fn2 '.'] ^#fn1(P['The first.']) ^#fn2(P['The second.'])");
  EXPECT_EQ(test::dump_result(import_html(pandoc("html4", "footnotes.md"))),
            "P['Text with a note' ^fn1 ' and another' ^fn2 '.'] ^#fn1(P['The first.']) ^#fn2(P['The second.'])");
  EXPECT_EQ(test::dump_result(import_rst(pandoc("rst", "footnotes.md"))),
            "P['Text with a note ' ^1 ' and another ' ^2 '.'] ^#1(P['The first.']) ^#2(P['The second.'])");
}

}  // namespace
}  // namespace nilvo::gemsu
