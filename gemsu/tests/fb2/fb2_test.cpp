/*
 * Checks that FictionBook XML becomes the expected block tree. Most tests run import_fb2 over a
 * short book and compare the dump, or the refusal, with a string; the names test and part of the
 * depth test call the helpers underneath directly, since their return values do not show in a
 * dump. Two tests run pandoc as a peer: one compares the words that both readers find, the other
 * imports a book that pandoc wrote. The depth limit is tested on both sides of its edge, together
 * with the rule that a reading gives back each level it entered.
 */
#include "gemsu/src/fb2/fb2.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"
#include "gemsu/tests/endo/tool_output.hpp"

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include "nilvo-base/src/text/text.hpp"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace nilvo::gemsu::fb2_test {

using test::dump_result;

// As "expected" may be a refusal, it starts with "error: " in those rows; an empty string means a
// document without blocks.
struct Case {
  std::string xml;
  std::string expected;
};

std::string book(const std::string& inside) { return "<FictionBook>" + inside + "</FictionBook>"; }
std::string body(const std::string& inside) { return book("<body>" + inside + "</body>"); }
// Gives a body element only, so it must go inside book(), beside the main body and not within it;
// body() already closes the whole book.
std::string notes(const std::string& inside) { return "<body name=\"notes\">" + inside + "</body>"; }

// A count of 0 or less gives the empty string.
std::string repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// Shared by the depth checks, so the limit in the message and the counts used there have to change
// together.
const std::string too_deep = "fb2 import: elements nested deeper than 64 levels";

// A title is settled over the whole book, not as the text is met: a book-title wins even when it
// stands after the body, and the body's own title then stays as a heading unless the two are
// equal. Without a book-title the body's title moves up and is not repeated. In the expected trees
// =, =: and =- mark title, author and date paragraphs, and ^# opens a footnote named by its onym.
TEST(Fb2Book, Table) {
  // A lone section is unwrapped only if it has no title, no id and no subsection; with id "s" it
  // stays as _#s. Notes are written after all main text, so "2" comes before n1 although its body
  // stands later. A notes section whose id is missing or yields no onym is dropped with its
  // paragraphs, as c and d are. An unclosed binary is accepted, unlike an unclosed stylesheet,
  // which is also passed over.
  const std::vector<Case> cases{
      {"", ""},
      {"<?xml version=\"1.0\"?><FictionBook><description/></FictionBook>", ""},
      {book("<description><title-info><genre>prose</genre><book-title>T</book-title><date>2000</date>"
            "<keywords>a, b</keywords></title-info></description>"),
       "P[=('T')] P[=-('2000')]"},
      // The date's machine form before its words.
      {book("<description><title-info><book-title>T</book-title><date value=\"2002-10-15\">15.10.2002</date>"
            "</title-info></description>"),
       "P[=('T')] P[=-('2002-10-15')]"},
      // The first main body's title stands in for a missing book-title...
      // ...and a later body that holds only a title keeps it as a heading.
      {book("<body><title><p>Body Title</p></title><p>x</p></body><body><title><p>Second</p></title></body>"),
       "P[=('Body Title')] P['x'] P[#_('Second')]"},
      // ...and a book-title wins wherever the title-info stands.
      {book("<body><title><p>B</p></title><p>x</p></body><description><title-info><book-title>T</book-title>"
            "</title-info></description>"),
       "P[=('T')] P['x']"},
      {book("<description><title-info><book-title>T</book-title></title-info></description>"
            "<body><title><p>B</p></title><p>x</p></body>"),
       "P[=('T')] P[#_('B')] P['x']"},
      {book("<description><title-info><book-title>T</book-title></title-info></description>"
            "<body><title><p>T</p></title><p>x</p></body>"),
       "P[=('T')] P['x']"},
      // An empty book-title keeps the body's title, whichever comes first.
      {book("<body><title><p>B</p></title></body><description><title-info><book-title> </book-title>"
            "</title-info></description>"),
       "P[=('B')]"},
      // Bodies: notes and comments give footnotes, main and unnamed ones concatenate.
      {book("<body><p>1</p></body>" + notes("<title><p>Notes</p></title><section id=\"n1\"><title><p>1</p></title>"
                                            "<p>a</p></section>") +
            "<body name=\"comments\"><section id=\"c1\"><p>c</p></section></body><body name=\"main\"><p>2</p></body>"),
       "P['1'] P['2'] ^#n1(P['a']) ^#c1(P['c'])"},
      // Note ids: made onyms, kept, or dropped with their section.
      {book(notes("<section id=\"note 1\"><p>a</p></section><section id=\"note1\"><p>b</p></section>"
                  "<section><p>c</p></section><section id=\"--\"><p>d</p></section>")),
       "^#fb2-note-1(P['a']) ^#note1(P['b'])"},
      // One untitled section of paragraphs is the body; a titled subsection keeps
      // it, one level down. (A block's onym shows after its sigil: "#" "#s" is "##s".)
      {body("<section><p>a</p><p>b</p></section>"), "P['a'] P['b']"},
      {body("<section><p>a</p><section><title><p>T</p></title><p>b</p></section></section>"),
       "_(P['a'] ##{'T'}(P['b']))"},
      {body("<section id=\"s\"><p>a</p></section>"), "_#s(P['a'])"},
      // Authors in order, their parts as written, other children passed over.
      {book("<description><title-info><author><first-name>Ann</first-name><last-name>Smith</last-name></author>"
            "<author><last-name>Jones</last-name><first-name> Bob\n  Ray </first-name><nickname>BJ</nickname>"
            "<email>b@example.org</email><home-page>h</home-page></author><author><id>x</id></author>"
            "<author><first-name/><last-name>  </last-name></author></title-info></description>"),
       "P[=:('Ann Smith')] P[=:('Jones Bob Ray BJ')]"},
      {book("<description><title-info><annotation><title><p>dropped</p></title><p>About it.</p>"
            "<text-author>dropped</text-author></annotation></title-info></description>"),
       "=\"(P['About it.'])"},
      // The source book's metadata is not this book's.
      {book("<description><src-title-info><book-title>S</book-title><author><first-name>A</first-name></author>"
            "</src-title-info><publish-info><book-name>P</book-name></publish-info>"
            "<document-info><author><nickname>D</nickname></author></document-info></description>"
            "<body><p>x</p></body>"),
       "P['x']"},
      {book("<stylesheet type=\"text/css\">p { x }</stylesheet><custom-info>c</custom-info><body><p>x</p></body>"),
       "P['x']"},
      // Binaries add nothing, whatever they hold.
      {book("<binary id=\"a\">iVBORw0KGgo=</binary><body><p>x</p></body><binary id=\"b\">!! not base64 &amp; <b>"
            "</binary><body><p>y</p></body>"),
       "P['x'] P['y']"},
      {book("<body><p>x</p></body><binary id=\"open\">AAAA"), "P['x']"},
      // Unclosed elements: a skipped one fails, a read one ends with the text.
      {book("<stylesheet>p {}"), "error: tei import: unterminated <stylesheet>"},
      {book("<description><title-info><keywords>a</title-info></description>"),
       "error: tei import: unterminated <keywords>"},
      {"<FictionBook><body><section><p>a</p>", "P['a']"},
      {"<FictionBook><body><section><title><p>T</p></title><p>a", "#{'T'}(P['a'])"},
      {"<FictionBook><body", "error: tei import: unterminated tag (line 1, column 14)"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump_result(import_fb2(c.xml)), c.expected) << c.xml;

  // Name and version of the document do not appear in the dumps, so they are checked apart.
  auto doc = import_fb2(body("<p>x</p>"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->name, "vendasorik");
  EXPECT_FALSE(doc->version);
}

TEST(Fb2Content, Table) {
  // Leaves four sections open on purpose. Each row must close them itself: the first closes four,
  // the second opens two more and closes six. Levels 5 and 6 nest further but keep the four-sign
  // sigil.
  const std::string chain = "<section><title><p>1</p></title><section><title><p>2</p></title><section><title><p>3"
                            "</p></title><section><title><p>4</p></title>";
  // Two rules run through these rows. What cannot be kept as a reference falls back to its text:
  // the link to the unknown note zz becomes '[2]', and a link typed as a note that names a section
  // gives plain 'note'. And what holds nothing is left out: a link without text, an image named
  // "..", a blank subtitle. A note may be referred to before its body is met, so the note ids must
  // be known before the paragraphs are written. In an image name slashes turn into hyphens, so
  // "../up/x.png" gives "..-up-x.png" and no path upwards.
  const std::vector<Case> cases{
      {body(chain + "<p>x</p></section></section></section></section>"),
       "#{'1'}(##{'2'}(###{'3'}(####{'4'}(P['x']))))"},
      {body(chain + "<section><title><p>5</p></title><section><title><p>6</p></title><p>x</p>" +
            repeat("</section>", 6)),
       "#{'1'}(##{'2'}(###{'3'}(####{'4'}(####{'5'}(####{'6'}(P['x']))))))"},
      {body("<section><title><p>Chapter 1</p><p/><p>The Start</p></title><p>x</p></section>"),
       "#{'Chapter 1' ' ' 'The Start'}(P['x'])"},
      {body("<section><title><p>Old</p></title><title><p>New</p></title></section>"), "#{'New'}()"},
      {body("<section id=\"s1\"><p>x</p></section><section id=\"a b\"><title><p>T</p></title></section>"),
       "_#s1(P['x']) #{'T'}()"},
      // Edges trimmed at every reading, inner runs one blank.
      {body("<p>a  <strong> b </strong>  c </p>"), "P['a ' *('b') ' c']"},
      {body("<p><emphasis>e</emphasis></p><p> </p><p><emphasis/></p><p><strong></strong></p>"),
       "P[/('e')] P[*()]"},
      {body("<p>H<sub>2</sub>O, x<sup>2</sup>, <strikethrough>no</strikethrough> <style name=\"s\">st</style>"
            "<unknown>u</unknown></p>"),
       "P['H' ,.sub('2') 'O, x' ,.sup('2') ', ' ,.strikethrough('no') ' ' 'st' 'u']"},
      {body("<p><code>a  &lt;b&gt;</code> and <code>x<emphasis> y</emphasis></code></p>"),
       "P[`a  <b>` ' and ' `x y`]"},
      // Links: outside ones in the "text ( link )" form unless the text is the target.
      {body("<p><a l:href=\"page.html\">page.html</a></p><p><a l:href=\"page.html\"> here </a></p>"
            "<p><a>text</a></p><p><a xlink:href=\"http://x.org/\"/></p><p><a href=\"u\"><code>u</code></a></p>"),
       "P[><('page.html')] P['here' ' (' ><('page.html') ')'] P['text'] P[><('u')]"},
      {book("<body><p>x<a l:href=\"#note1\" type=\"note\">[1]</a> y<a l:href=\"#zz\" type=\"note\">[2]</a></p></body>" +
            notes("<section id=\"note1\"><p>n</p></section>")),
       "P['x' ^note1 ' y' '[2]'] ^#note1(P['n'])"},
      {book("<body><p><a l:href=\"#note 1\" type=\"note\">[1]</a></p></body>" +
            notes("<section id=\"note 1\"><p>n</p></section>")),
       "P[^fb2-note-1] ^#fb2-note-1(P['n'])"},
      // A section link needs a main-body section; "note" looks among the notes.
      {body("<p><a l:href=\"#ch2\">see</a> <a l:href=\"#ch2\" type=\"note\">note</a> <a l:href=\"#ch3\">three</a></p>"
            "<section id=\"ch2\"><title><p>Two</p></title></section>"),
       "P[D(@>[ch2] 'see') ' ' 'note' ' ' 'three'] ##ch2{'Two'}()"},
      // Images: "#name" only, the name kept inside the media folder.
      {body("<p>a</p><image l:href=\"#cover.jpg\"/><image xlink:href=\"cover.jpg\"/><image l:href=\"#skip.jpg\">"
            "<p>not read</p></image><image l:href=\"#../up/x.png\"/><image l:href=\"#a\\b.png\"/>"
            "<image l:href=\"#..\"/><image l:href=\"#.\"/><image l:href=\"#\"/><p>b</p>"),
       "P['a'] M(media/cover.jpg) M(media/..-up-x.png) M(media/a-b.png) P['b']"},
      {body("<p>a<image l:href=\"#in.png\"/>b</p>"), "P['a' 'b']"},
      {body("<empty-line/><empty-line></empty-line><subtitle>* * *</subtitle><subtitle> </subtitle>"),
       "P[**(' * * * ')] P[#_('* * *')]"},
      {body("<poem><epigraph><p>E</p><text-author>EA</text-author></epigraph><title><p>Song</p></title>"
            "<subtitle>Between</subtitle><stanza><title><p>Stanza title</p></title><v>l1</v><v>l2</v></stanza><stanza><v>l3</v><v/></stanza>"
            "<stanza></stanza><text-author>Poet</text-author><text-author>Two</text-author><date>1900</date>"
            "<note>skipped</note></poem>"),
       "\"/(P['E']){'EA'} S~{'Song'}['Between']['Stanza title' / 'l1' / 'l2']['l3' / ]{'Poet' ' ' 'Two'} P[-/('1900')]"},
      {body("<poem></poem>"), "S~"},
      {body("<table><tr><th>a</th><th>b</th></tr><tbody><tr><td>1</td><td align=\"right\">2</td></tr></tbody>"
            "<tr/><tr><td/></tr></table>"),
       "S+['| ' 'a' ' ' '| ' 'b' ' ' '|' / '|---|' / '| ' '1' ' ' '| ' '2' ' ' '|' / '|' / '| ' ' ' '|']"},
      {body("<table></table>"), "S+[]"},
      {body("<cite><p>q</p><text-author>A</text-author><text-author>B</text-author></cite>"),
       "\"(P['q']){'A' ' ' 'B'}"},
      {body("<epigraph><title><p>dropped</p></title><p>e</p></epigraph>"), "\"/(P['e'])"},
      // Unknown block elements are transparent; text directly in a block is dropped.
      {body("loose<div><p>x</p><title><p>From div</p></title></div>"), "P[=('From div')] P['x']"},
      {body("<section><annotation><p>not read</p></annotation><p>x</p></section>"), "P['x']"},
      {body("<section><annotation><p>open</p></section>"),
       "error: tei import: unterminated <annotation>"},
  };
  // The rows are independent, each import starting from its own text, so they can be added or
  // moved freely.
  for (const Case& c : cases) EXPECT_EQ(dump_result(import_fb2(c.xml)), c.expected) << c.xml;
}

// The limit is inclusive: 64 levels are read and the 65th is refused. Each pair of inputs differs
// by a single element, so a comparison that is off by one fails on one side or the other.
TEST(Fb2Content, Depth) {
  // The body is one level, each section one more, the paragraph the last.
  auto sections = [](int n) {
    return body(repeat("<section>", n) + "<p>deep</p>" + repeat("</section>", n));
  };
  // One body, 62 sections and the paragraph make exactly 64; with 63 sections it is 65. rfind with
  // position 0 asks only whether the dump starts with the pattern, which saves writing out 62
  // nested brackets.
  EXPECT_EQ(dump_result(import_fb2(sections(62))).rfind("_(_(", 0), 0u);
  EXPECT_EQ(dump_result(import_fb2(sections(63))), "error: " + too_deep);

  // Inline elements use the same count as blocks: body, paragraph and 62 spans are 64. The spans
  // themselves leave no trace in the result.
  auto inlines = [](int n) { return body("<p>" + repeat("<span>", n) + "x" + repeat("</span>", n) + "</p>"); };
  EXPECT_EQ(dump_result(import_fb2(inlines(62))), "P['x']");
  // The error is kept as an object here because the dump shows its message only; the limit is
  // reported without a position and without an include chain.
  auto failed = import_fb2(inlines(63));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), too_deep);
  EXPECT_FALSE(failed.error().position());
  EXPECT_TRUE(failed.error().included_via().empty());
  // The same input as before the refusal must still be read: a count left over from the failed
  // import would push it past the limit.
  EXPECT_EQ(dump_result(import_fb2(inlines(62))), "P['x']");

  // Deep title-info readings count from 0 too.
  EXPECT_EQ(dump_result(import_fb2(book("<description><title-info><book-title>" + repeat("<s>", 63) + "t" +
                                        repeat("</s>", 63) + "</book-title></title-info></description>"))),
            "P[=('t')]");
  // The title takes one level itself, so 63 inner elements reach 64 and the 64th goes over. The
  // description and title-info around it are not counted.
  EXPECT_EQ(dump_result(import_fb2(book("<description><title-info><book-title>" + repeat("<s>", 64) + "t" +
                                        repeat("</s>", 64) + "</book-title></title-info></description>"))),
            "error: " + too_deep);

  // The counter is back at 0 after a failing reading.
  auto events = parse_xml_tree(repeat("<section>", 70));
  ASSERT_TRUE(events);
  // The context is made here and not inside import_fb2, so that its depth can be looked at after
  // the failure.
  Fb2Context context;
  auto read = read_fb2_blocks(context, *events, 0, "body", 0);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), too_deep);
  // Every level entered on the way down has to be given back on the error path too. Otherwise the
  // next reading with this context would start from a depth that is not its own.
  EXPECT_EQ(context.depth, 0u);
  {
    // enter_fb2_level hands back a guard that holds one level until it is destroyed. It needs a
    // name: as a temporary it would give the level back at the end of the statement. The braces
    // end its life before the last check.
    auto level = enter_fb2_level(context);
    ASSERT_TRUE(level);
    EXPECT_EQ(context.depth, 1u);
  }
  EXPECT_EQ(context.depth, 0u);
}

TEST(Fb2Content, Names) {
  struct Row {
    std::string id;
    std::optional<std::string> onym;
  };
  // An id that already is a name stays as it is. Otherwise each run of unfit characters becomes
  // one hyphen, the ends are trimmed and "fb2-" goes in front: "a..b" gives fb2-a-b and "_12"
  // gives fb2-12. If nothing is left, as with "--", there is no onym. The broken byte in "n\xff"
  // "1" counts as unfit. Its literal is in two parts because a hex escape takes all the digits
  // that follow, so "\xff1" would be read as one escape.
  const Row rows[] = {
      {"", std::nullopt},          {"note1", "note1"},           {"Matt_5.3", "Matt_5.3"},
      {"note 1", "fb2-note-1"},    {"--", std::nullopt},         {"_12", "fb2-12"},
      {"a..b", "fb2-a-b"},         {"глава 1", "fb2-глава-1"},   {"n\xff" "1", "fb2-n-1"},
      {"#", std::nullopt},         {"x-", "fb2-x"},
  };
  for (const Row& r : rows) EXPECT_EQ(fb2_note_onym(r.id), r.onym) << r.id;

  EXPECT_EQ(media_name("a/b\\c"), "a-b-c");
  // media_name only replaces slashes of both kinds and leaves ".." alone. Refusing such a name
  // falls to the image reading, which the image rows of the content table cover.
  EXPECT_EQ(media_name(".."), "..");

  // The list is taken by value so that the calls can write the attributes in braces.
  auto target = [](std::vector<XmlAttribute> attrs) { return link_target(attrs); };
  // The first attribute that fits wins, in the order written, and a prefixed one counts as much as
  // the bare name. Any prefix before the colon will do, as "foo:href" shows, but "xhref" has no
  // colon and does not match.
  EXPECT_EQ(target({{"type", "note"}, {"l:href", "#a"}, {"href", "#b"}}), "#a");
  EXPECT_EQ(target({{"xlink:href", "x"}}), "x");
  EXPECT_EQ(target({{"foo:href", "y"}}), "y");
  EXPECT_EQ(target({{"xhref", "z"}, {"hrefs", "z"}}), std::nullopt);

  // Only onyms already gathered in the context count as known. For an unknown or absent one the
  // result is empty, which is the case where a note link keeps its text.
  Fb2Context context;
  context.note_onyms.insert("n1");
  EXPECT_EQ(known_note_onym("n1", context), "n1");
  EXPECT_EQ(known_note_onym("n2", context), std::nullopt);
  EXPECT_EQ(known_note_onym(std::nullopt, context), std::nullopt);

  auto events = parse_xml_tree("<code>a <b>x</b>&amp;<code>in</code> z</code>tail");
  ASSERT_TRUE(events);
  // Reading starts at 1, behind the opening tag. The inner code element opens and closes once
  // more, so the search must count the nesting: stopping at the first closing tag would lose " z".
  // "next" is then the index of the "tail" event.
  const CollectedText text = collect_text_until(*events, 1, "code");
  EXPECT_EQ(text.text, "a x&in z");
  EXPECT_EQ(text.next, events->size() - 1);
  // An end that never comes is no error here; the reading runs to the end of the events.
  EXPECT_EQ(collect_text_until(*events, 2, "none").next, events->size());
  // Skipping and collecting must agree on where an element ends, or the text after it would be
  // read twice or lost.
  EXPECT_EQ(fb2_skip_until(*events, 1, "code"), text.next);

  EXPECT_TRUE(has_sectioning_block({para_sim_block("_/", {}, {}, {}, std::nullopt)}));
  EXPECT_FALSE(has_sectioning_block({para_sim_block("\"", {}, {}, {}, std::nullopt),
                                     GemsuBlock{GemsuBlock::Paragraph{}}}));
}

// The words of a tree in reading order: lemmas, content, hypographs.
void words_of(const BlockList& blocks, std::string& out) {
  // Each run gets a blank in front so that words of neighbouring blocks do not grow together; the
  // surplus blanks go when the caller normalizes the whole. The lambda and the recursive call
  // append to the same string, so the order of the calls is the order of the words.
  auto inlines = [&](const InlineList& list) {
    std::string text;
    inline_plain_text_with_verbatim(list, text);
    out += " " + text;
  };
  for (const GemsuBlock& block : blocks) {
    // Only these three block kinds are visited. Others add no words, and a new kind that carries
    // text needs its own branch here.
    if (const auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
      inlines(p->inlines);
    } else if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
      // The lemma is the heading and comes before the content, the hypograph, such as a
      // quotation's author, after it. Changing the order would break the comparison with pandoc.
      inlines(sim->lemma);
      words_of(sim->grammata, out);
      inlines(sim->hypograph);
    } else if (const auto* verse = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
      inlines(verse->lemma);
      for (const Strophe& strophe : verse->strophes)
        for (const StichosLine& line : strophe) inlines(line);
      inlines(verse->hypograph);
    }
  }
}

// pandoc's own FictionBook reader reads the same words in the same order.
TEST(Fb2Book, SameWordsAsPandoc) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  const std::vector<std::string> bodies{
      "<section><title><p>Chapter 1</p><p>The Start</p></title><p>a  <strong> b </strong>  c </p>"
      "<section><title><p>Inner</p></title><p>Deep <emphasis>text</emphasis> here.</p></section></section>"
      "<section><title><p>Two</p></title><p>More &amp; more &lt;text&gt;.</p></section>",
      "<section><epigraph><p>Epi text</p><text-author>Someone</text-author></epigraph><p>Body</p>"
      "<subtitle>Sub</subtitle><cite><p>Quoted</p><text-author>Q. Author</text-author></cite></section>",
      "<section><title><p>T</p></title><poem><epigraph><p>pe</p></epigraph><title><p>Song</p></title>"
      "<stanza><v>one</v><v>two</v></stanza><stanza><v>three</v></stanza><text-author>Poet</text-author>"
      "<date>1900</date></poem></section>",
      // (The plain writer marks sub, sup and strikethrough in its own way: not compared.)
      "<section><p>x <code>a  b</code> <style name=\"s\">styled</style> "
      "<a l:href=\"http://e.org/\">http://e.org/</a></p><p>Дом и школа, <emphasis>лес</emphasis>.</p></section>",
  };
  const std::string path = ::testing::TempDir() + "gemsu-fb2-peer.fb2";
  for (const std::string& inside : bodies) {
    // The namespace declarations cover the prefix "l" that the link in the last body uses; the
    // short books of the other tests do without them.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FictionBook xmlns=\"http://www.gribuser.ru/"
                            "xml/fictionbook/2.0\" xmlns:l=\"http://www.w3.org/1999/xlink\"><body>" +
                            inside + "</body></FictionBook>";
    // The stream is a temporary and is destroyed at the end of this statement, so the file is
    // written out and closed before pandoc opens it. A named stream would have to be closed first.
    std::ofstream(path, std::ios::binary) << xml;
    // Both sides pass through normalize_text_run, so line breaks, blank lines and indents do not
    // count, only the words and their order.
    const std::string peer = normalize_text_run(test::run_tool("pandoc -f fb2 -t plain --wrap=none " + path));
    auto doc = import_fb2(xml);
    ASSERT_TRUE(doc) << doc.error().message();
    std::string ours;
    words_of(doc->blocks, ours);
    EXPECT_EQ(normalize_text_run(ours), peer) << inside;
  }
  std::remove(path.c_str());
}

// pandoc writes the book from a Markdown source: title block, two authors,
// two sections, emphasis, a footnote, an image and a table.
TEST(Fb2Book, PandocWrittenBook) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  // The literals are joined by the preprocessor's neighbouring-string rule, so NILVO_SOURCE_DIR
  // has to be defined as a string literal.
  const std::string dir = NILVO_SOURCE_DIR "/gemsu/tests/fb2/data";
  // The resource path lets pandoc find the image that book.md names whatever the working directory
  // is; -s makes it write a whole book, with title and authors, instead of a fragment.
  const std::string fb2 = test::run_tool("pandoc -s --resource-path=" + dir + " -f markdown -t fb2 " + dir + "/book.md");
  // Stops early if pandoc put no image into the book, since the comparison below expects
  // media/image1; the message then shows the whole text.
  ASSERT_NE(fb2.find("<binary"), std::string::npos) << fb2;
  // The footnote is referred to in the first section but written at the very end, after both
  // sections. The link's text differs from its target, so it takes the form with the target in
  // brackets.
  EXPECT_EQ(dump_result(import_fb2(fb2)),
            "P[=('The Lighthouse')] P[=:('Ann Smith')] P[=:('Bob Jones')] "
            "##the-keeper{'The Keeper'}(P['She climbed the ' /('narrow') ' stair and lit the ' *('lamp') '.' ^n1] "
            "M(media/image1) S+['| ' 'Night' ' ' '| ' 'Ships' ' ' '|' / '|---|' / '| ' '1' ' ' '| ' '3' ' ' '|']) "
            "##the-storm{'The Storm'}(P['The log is kept at ' 'the harbour office' ' (' "
            "><('http://example.org/harbour') ')' '.']) "
            "^#n1(P['The storm came on the third night.'])");
}

}  // namespace nilvo::gemsu::fb2_test
