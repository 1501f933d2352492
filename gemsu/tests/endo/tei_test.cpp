/*
 * Checks the TEI import by comparing compact text listings of what it builds with expected
 * strings. Small XML fragments go through two helpers, one for inline content and one for a whole
 * body, and each helper gives back either the listing or the error message, so success and failure
 * are compared the same way. Further tests call the smaller naming and milestone functions
 * directly. The last two read sample files from the data directory, one against a stored listing
 * and one against the outline of a Markdown source that pandoc has turned into TEI.
 */
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/listing.hpp"
#include "gemsu/tests/endo/tool_output.hpp"

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace nilvo::gemsu {
namespace {

using listing::block_listing;
using listing::inline_listing;

// Reading starts at event 1, past the opening tag at event 0, and runs until `closing` ends it.
// Blocks that cannot stay inside a run, such as a figure's head, come back in `lifted` and are
// listed after a bar, so a row shows both where the text went on and what left it.
std::string run_of(std::string_view xml, std::string_view closing = "p") {
  auto events = parse_xml_tree(xml);
  if (!events) return events.error().message();
  TeiImportContext context;
  ImportRun run;
  auto r = import_tei_inlines(*events, events->size(), 1, closing, context);
  if (!r) return r.error().message();
  return inline_listing(r->inlines) + (r->lifted.empty() ? "" : " | lifted: " + block_listing(r->lifted));
}

// The wrapper puts 17 characters before `body` on the same line, so the first character of `body`
// is column 18 in an error position. A stray tag after 8 characters of body is therefore reported
// at column 26. Changing the wrapper shifts the columns expected below.
std::string body_of(std::string_view body) {
  auto doc = import_tei("<TEI><text><body>" + std::string(body) + "</body></text></TEI>");
  if (!doc) return doc.error().message();
  return block_listing(doc->blocks);
}

// A std::string rather than a literal, so that `fail + "..."` concatenates; two literals cannot be
// added.
const std::string fail = "tei import: ";

TEST(TeiRun, TextAndShapingElements) {
  // In the expected column each quoted piece is one inline, so `'a' ' ' 'b'` also pins where the
  // separate space stands. The pairs hold std::string because some rows are built by
  // concatenation. Stray closers are not all alike: `</persName>` is passed over, while `</hi>` is
  // an error.
  const std::pair<std::string, std::string> rows[] = {
      {"<p>One  two\n\tthree</p>", "'One two three'"},
      {"<p> <add>a</add> <add>b</add> </p>", "'a' ' ' 'b'"},
      {"<p>a&#160;&#160; b</p>", "'a b'"},
      {"<p>a<lb/>b<lb></lb>c<pb/>d</p>", "'a' ' ' 'b' ' ' 'c' ' ' 'd'"},
      {"<p>x<gap>lost words</gap>y</p>", "'x' '[\u2026]' 'y'"},
      {"<p>a<l>b</l></p>", "'a' ' / ' 'b'"},
      {"<p><l> b </l></p>", "'b'"},
      {"<p>see<list><item>x</item><item>y</item></list></p>", "'see' ' ' 'x' '; ' 'y'"},
      {"<p>as in <bibl>Smith 1990</bibl>.</p>", "'as in ' 'Smith 1990' ' ' '.'"},
      {"<p>as in<bibl>Smith</bibl></p>", "'as in' ' ' 'Smith'"},
      // An element the table does not name is its content; an empty one nothing.
      {"<p>Hello<foo/></p>", "'Hello'"},
      {"<p>x <pc>,</pc> <orig><hi>o</hi></orig></p>", "'x ' ',' ' ' /('o')"},
      {"<p><w>word</w></p>", "'word'"},
      {"<p>a</persName>b</p></p>", "'a' 'b'"},
      {"<p>a</hi></p>", fail + "unexpected </hi> inline (near: \"...a\")"},
      {"<p>a<idno/>b<figure><head>f</head></figure>c</p>", "'a' 'b' 'c' | lifted: </f0 lemma: 'f'\n"},
      {"<p>a<delSpan/>b<anchor></anchor>c</p>", "'a' 'b' 'c'"},
      {"<p>never closed", fail + "unterminated <p>"},
      {"<p>a<milestone unit='page' n='12'/>b<milestone n='" + std::string(30, 'x') + "'/></p>",
       "'a' ms[page:12] 'b'"},
      {"<p>a<list><item>x</item>stray</list></p>", fail + "unexpected `stray` in an inline list"},
      // An internal pointer's targets go with its words; a ptr has none.
      {"<p>See <ref target='#p2'>this.</ref> Or <ptr target='#p1 #p2'/><ref target='#p1 #p2'>both</ref>.</p>",
       "'See ' D(@>[p2] 'this.') ' Or ' D(@>[p1] @>[p2]) D(@>[p1] @>[p2] 'both') '.'"},
      // Name parts written against each other are words apart.
      {"<p><persName><forename>Ann</forename><surname>Author</surname></persName></p>", "'Ann' ' ' 'Author'"},
  };
  for (const auto& [xml, expected] : rows) EXPECT_EQ(run_of(xml), expected) << xml;
  // The context is cut to its last 60 characters.
  EXPECT_EQ(run_of("<p>" + std::string(70, 'a') + "b</foo></p>"),
            fail + "unexpected </foo> inline (near: \"..." + std::string(59, 'a') + "b\")");
}

// Neither input closes its elements, yet the nesting error has to be the one reported, so the
// bound must stop the descent before the end of input is reached. The first string exercises the
// inline reader, the second the block reader.
TEST(TeiRun, NestingStopsAtTheBound) {
  std::string deep = "<p>";
  for (int i = 0; i < 100000; ++i) deep += "<add>";
  EXPECT_EQ(run_of(deep), fail + "nesting deeper than 256 levels");
  std::string divs;
  for (int i = 0; i < 100000; ++i) divs += "<div>";
  EXPECT_EQ(body_of(divs), fail + "nesting deeper than 256 levels");
  // The guard is back at 0 after a failed import.
  EXPECT_EQ(body_of("<p>fine</p>"), "P 'fine'\n");
}

TEST(TeiBlocks, Divisions) {
  EXPECT_EQ(body_of("<div><head>Book I</head><p>text</p></div>"), "=== lemma: 'Book I'\n  P 'text'\n");
  EXPECT_EQ(body_of("<div type='part'><head>One</head><div><head>Ch</head><p>x</p></div></div>"),
            "== lemma: 'One'\n  === lemma: 'Ch'\n    P 'x'\n");
  // A division without a head adds no level of its own; its paragraph stands directly in the outer
  // list.
  EXPECT_EQ(body_of("<div><p>only</p></div>"), "P 'only'\n");
  // A head only titles its division when no paragraph has come before it; a late one stays in
  // place as a classed paragraph.
  EXPECT_EQ(body_of("<div><p>first</p><head>Late</head></div>"), "P 'first'\nP ,.head('Late')\n");
  // The division's own head does not appear here: the bibliography entries take the place of the
  // section.
  EXPECT_EQ(body_of("<div><head>Refs</head><listBibl><bibl>x</bibl></listBibl></div>"),
            "E fendoquestil\n  &.misc lemma: 'bibl-1'\n    : lemma: 'note'\n      P 'x'\n");
  EXPECT_EQ(body_of("<div><head>Alone</head></div>"), "=== lemma: 'Alone'\n");
  // A milestone ahead of the head does not make the head late. It moves below the heading, in a
  // paragraph of its own.
  EXPECT_EQ(body_of("<div><milestone unit='page' n='3'/><head>H</head><p>x</p></div>"),
            "=== lemma: 'H'\n  P ms[page:3]\n  P 'x'\n");
  // Six nested heads run past the last heading mark: d4 and d5 both get `####`, though d5 is still
  // listed inside d4.
  std::string six;
  for (int level = 0; level < 6; ++level) six += "<div><head>d" + std::to_string(level) + "</head>";
  for (int level = 0; level < 6; ++level) six += "</div>";
  EXPECT_EQ(body_of(six),
            "=== lemma: 'd0'\n  # lemma: 'd1'\n    ## lemma: 'd2'\n      ### lemma: 'd3'\n        #### lemma: 'd4'\n"
            "          #### lemma: 'd5'\n");
  // Calls import_tei directly, because body_of would append closing tags and the input would then
  // fail on a mismatch, as in the next check, instead of on its end.
  EXPECT_EQ(import_tei("<TEI><text><body><div><p>x</p>").error().message(), fail + "unterminated <div> (line 1, column 18)");
  EXPECT_EQ(body_of("<div><p>x</p>"), fail + "unexpected </body> in <div> (line 1, column 31)");
  EXPECT_EQ(body_of("<p>x</p></hi>"), fail + "unexpected </hi> in <body> (line 1, column 26)");
  // A group of speeches holds its speeches; any other element its blocks.
  EXPECT_EQ(body_of("<spGrp><sp who='#a'><p>one</p></sp><sp who='#b'><p>two</p></sp></spGrp><set><p>A room.</p></set>"),
            body_of("<sp who='#a'><p>one</p></sp><sp who='#b'><p>two</p></sp><p>A room.</p>"));
  // Stray punctuation between blocks is dropped, whereas a stray word, as in the next check,
  // becomes a paragraph.
  EXPECT_EQ(body_of("<p>a</p>--<p>b</p> ; <p>c</p>"), "P 'a'\nP 'b'\nP 'c'\n");
  EXPECT_EQ(body_of("<p>a</p>word<p>b</p>"), "P 'a'\nP 'word'\nP 'b'\n");
  // Each target in `ana` becomes a mark of its own, without its `#`. The empty second paragraph
  // yields nothing, even though it carries an `ana`.
  EXPECT_EQ(body_of("<p ana='#a #b'>text</p><p ana='x'/>"), "P @?%[a] @?%[b] 'text'\n");
  EXPECT_EQ(body_of("<metamark function='line'/><metamark/>"), "P **(' * * * ')\n");
}

TEST(TeiBlocks, ListsQuotesNotesAndLetterParts) {
  EXPECT_EQ(body_of("<list type='ordered'><head>Steps</head><item>a</item><item>b</item></list>"),
            "..\n  P #_('Steps')\n  .-(1)\n    P 'a'\n  .-(2)\n    P 'b'\n");
  // The label pairs with the item after it as a definition. The unlabelled item is numbered 1, not
  // 2, so the labelled pair does not count.
  EXPECT_EQ(body_of("<list type='ordered'><label>x</label><item>ex</item><item>plain</item></list>"),
            "::;\n  :: lemma: 'x'\n    ;\n      P 'ex'\n  .-(1)\n    P 'plain'\n");
  EXPECT_EQ(body_of("<list><item>a</item></list>"), "--\n  -\n    P 'a'\n");
  // Stray text is kept as a paragraph here, while the same thing in a list inside a run is an
  // error.
  EXPECT_EQ(body_of("<list>stray</list>"), "--\n  P 'stray'\n");
  // Text and other elements in a line group are lines of their text.
  EXPECT_EQ(body_of("<lg><l>one</l> two <seg>three</seg><pb/></lg>"), body_of("<lg><l>one</l><l>two</l><l>three</l></lg>"));
  EXPECT_EQ(body_of("<quote><p>q1</p><p>q2</p></quote><q>short</q>"), "\"\n  P 'q1'\n  P 'q2'\n\"\n  P 'short'\n");
  EXPECT_EQ(body_of("<note><p>one</p><p>two</p><lg><l>sung</l></lg></note>"),
            "^!\n  P 'one'\n  P 'two'\n  V ~\n    strophe\n      L 'sung'\n");
  // An empty note still holds one empty paragraph, so the note itself is not lost.
  EXPECT_EQ(body_of("<note></note>"), "^!\n  P \n");
  EXPECT_EQ(body_of("<note>\n  <p>a</p>\n</note>"), "^!\n  P 'a'\n");
  EXPECT_EQ(body_of("<opener><dateline>Oslo, 1 May</dateline><salute>Dear Ann,</salute></opener>"
                    "<closer><signed>Bob</signed></closer><label>L</label><stage>Enter</stage>"),
            "P -/('Oslo, 1 May')\nP -=('Dear Ann,')\nP -_('Bob')\nP ,.label('L')\n:[\n  P 'Enter'\n");
  // The note cannot stay among the lines: it moves behind the verse, and the line before it,
  // 'two', gets the reference n1. The nested group becomes a second strophe of the same verse, and
  // its head a classed line there.
  EXPECT_EQ(body_of("<lg><head>Song</head><l>one</l><l>two</l><note>n</note><lg><head>Part</head><l>three</l></lg></lg>"),
            "V ~ lemma: 'Song'\n  strophe\n    L 'one'\n    L 'two' ->^(n1)\n  strophe\n    L ,.head('Part')\n"
            "    L 'three'\n^#n1\n  P 'n'\n");
  // Loose lines gather into one verse until another block arrives; the blank between them does not
  // split it.
  EXPECT_EQ(body_of("<l>a</l> <l>b</l><p>after</p>"), "V ~\n  strophe\n    L 'a'\n    L 'b'\nP 'after'\n");
  // The label gives the speaker's name without its full stop, `who` gives the reference, and the
  // surrounding paragraph dissolves. With `direct='false'`, as in the next check, the speech stays
  // an inline instead.
  EXPECT_EQ(body_of("<p><said who='#ann'><label>ANN.</label>Hello.</said></p>"),
            ": lemma: @?:[ann] 'ANN'\n  P 'Hello.'\n");
  EXPECT_EQ(body_of("<p>\n<said who='#bob' direct='false'>hi</said>\n</p>"), "D\n  P :-.indirect(@?:[bob] 'hi')\n");
  // The source named inside the `cit` is taken out of the content and becomes the attribution of
  // the whole epigraph.
  EXPECT_EQ(body_of("<epigraph><cit><quote>Words.</quote><bibl>Someone</bibl></cit></epigraph>"),
            "\"/ by: 'Someone'\n  P 'Words.'\n");
  EXPECT_EQ(body_of("<epigraph><ab>one</ab><list><item>two</item></list>three</epigraph>"),
            "\"/\n  P 'one'\n  --\n    -\n      P 'two'\n  P 'three'\n");
  EXPECT_EQ(body_of("<epigraph><p>x</p></head></epigraph>"),
            fail + "unexpected </head> in <epigraph> (line 1, column 36)");
  EXPECT_EQ(body_of("<table><row><cell>x</cell></row></table>"), "+\n  +-\n    +:\n      P 'x'\n");
}

TEST(TeiBlocks, PersonLists) {
  // A person with only a name is a paragraph; one with a note becomes a block titled by the name.
  // The malformed id `-bad` is dropped but its name kept, a blank name drops the person together
  // with the note, and of Cy's two names the first is used. The nested list is flattened into the
  // outer one.
  EXPECT_EQ(body_of("<listPerson><head>Persons</head>"
                    "<person xml:id='ann'><persName>Ann</persName></person>"
                    "<person xml:id='bob'><persName>Bob</persName><note>A <add>friend</add>.</note></person>"
                    "<listPerson><head>Others</head><personGrp xml:id='-bad'><persName>Crowd</persName></personGrp>"
                    "</listPerson><person><persName> </persName><note>dropped</note></person>"
                    "<person xml:id='cy'><persName>Cy</persName><persName>Cyrus</persName><sex>m</sex></person>"
                    "<p>and <hi>others</hi></p></listPerson>"),
            "P #_('Persons')\nP :!#ann('Ann')\n:!!#bob lemma: 'Bob'\n  P 'A ' 'friend' '.'\nP #_('Others')\n"
            "P :!('Crowd')\nP :!#cy('Cy')\nP 'and ' /('others')\n");
  EXPECT_EQ(body_of("<listPerson><person><persName>A</persName></name></person></listPerson>"),
            fail + "unexpected </name> in <person>");
  EXPECT_EQ(xml_id_onym(XmlAttributes{{"xml:id", "a.b_c:d-e"}}), "a.b_c:d-e");
  EXPECT_EQ(xml_id_onym(XmlAttributes{{"xml:id", "a b"}}), std::nullopt);
  EXPECT_EQ(xml_id_onym(XmlAttributes{{"id", "a"}}), std::nullopt);
}

TEST(TeiHelpers, MilestonesAndNames) {
  auto ms = [](std::string_view n, XmlAttributes attrs) {
    auto m = milestone_inline(n, attrs);
    return m ? inline_listing({*m}) : std::string("none");
  };
  EXPECT_EQ(ms("12", {{"unit", "Page_Num"}}), "ms[page-num:12]");
  // `resp` takes precedence over `unit` for the prefix, and the unit then follows as a class.
  // Blanks around the number are trimmed.
  EXPECT_EQ(ms(" 3.a ", {{"resp", "Editor One"}, {"unit", "line"}}), "ms[editor-one:3.a].line");
  // With neither attribute the prefix falls back to `milestone`; the doubled hyphen shrinks to one
  // and the trailing dots go.
  EXPECT_EQ(ms("1--2..", {}), "ms[milestone:1-2]");
  EXPECT_EQ(ms("4", {{"unit", "card"}}), "ms[perseus:card:4].card");
  EXPECT_EQ(ms("@@", {}), "none");
  EXPECT_EQ(identifier_slug(" Journal Article "), "journal-article");
  EXPECT_EQ(identifier_slug("Book. "), "book");
  // A slug may not begin with a digit, so there is no result rather than a repaired one.
  EXPECT_EQ(identifier_slug("2nd"), std::nullopt);
  // `ref` is one name, so its blank becomes a hyphen, while `ana` is a list that splits at the
  // blank.
  auto name = tei_name_annotation("persName", XmlAttributes{{"ref", "#ann smith"}, {"ana", "#a #b"}});
  // ASSERT, not EXPECT, since the lines below dereference the result.
  ASSERT_TRUE(name);
  EXPECT_EQ(name->genos, "persname");
  EXPECT_EQ(inline_listing(name->monos), "@?:[ann-smith] @?%[a] @?%[b]");
  // A start without an end gives an open range, `1900/`.
  auto range = tei_name_annotation("dateRange", XmlAttributes{{"from", "1900"}});
  ASSERT_TRUE(range);
  EXPECT_EQ(range->genos, "date");
  EXPECT_EQ(inline_listing(range->monos), "@?-[1900/]");
  EXPECT_FALSE(tei_name_annotation("rs", XmlAttributes{{"key", "x"}, {"type", "thing"}}));
  EXPECT_FALSE(tei_name_annotation("persName", XmlAttributes{}));
}

TEST(TeiDocument, ALetter) {
  NILVO_NEED_TOOL("xmllint", "libxml2-utils");
  const std::string dir = std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/";
  std::ifstream in(dir + "letter.xml");
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as an empty string, so this stops the test before the
  // import reports a misleading error.
  ASSERT_FALSE(xml.empty());
  // The sample is well-formed XML.
  EXPECT_EQ(std::system(("xmllint --noout " + dir + "letter.xml").c_str()), 0);
  auto doc = import_tei(xml);
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->name, "vendasorik");
  std::ifstream expected_in(dir + "letter.expected");
  const std::string expected((std::istreambuf_iterator<char>(expected_in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(block_listing(doc->blocks), expected);
}

}  // namespace
}  // namespace nilvo::gemsu

namespace nilvo::gemsu {
namespace {

using listing::flat_outline;

TEST(TeiDocument, PandocTeiReadsAsItsMarkdown) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  const std::string dir = std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/";
  // `-s` makes pandoc write a whole document with its header, which is where the extra title entry
  // below comes from.
  const std::string tei = test::run_tool("pandoc -f markdown -t tei -s " + dir + "chapter.md");
  std::ifstream in(dir + "chapter.md");
  const std::string markdown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto from_tei = import_tei(tei);
  ASSERT_TRUE(from_tei) << from_tei.error().message();
  auto from_markdown = import_markdown(markdown);
  ASSERT_TRUE(from_markdown) << from_markdown.error().message();
  std::vector<std::string> tei_outline;
  std::vector<std::string> markdown_outline;
  flat_outline(from_tei->blocks, tei_outline);
  flat_outline(from_markdown->blocks, markdown_outline);
  // pandoc's header holds an empty title; the Markdown has none.
  ASSERT_FALSE(tei_outline.empty());
  EXPECT_EQ(tei_outline.front(), "title: ");
  // Removed from the TEI side only, so that one expected list can serve both outlines.
  tei_outline.erase(tei_outline.begin());
  const std::vector<std::string> expected = {
      "heading: The chapter", "paragraph: A first paragraph over two lines.", "item", "paragraph: one item", "item",
      "paragraph: two items", "quote", "paragraph: A quotation of two lines.", "heading: A section", "ordered item",
      "paragraph: first", "ordered item", "paragraph: second", "paragraph: Last words."};
  // Both outlines are held to the written list rather than to each other, so an error shared by
  // the two importers would still show.
  EXPECT_EQ(tei_outline, expected);
  EXPECT_EQ(markdown_outline, expected);
}

}  // namespace
}  // namespace nilvo::gemsu
