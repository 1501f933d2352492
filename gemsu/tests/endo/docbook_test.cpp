/*
 * Feeds DocBook markup to the importer and compares the dumped blocks, or the displayed error,
 * with an expected string. Most inputs are inline snippets, usually wrapped in an article by
 * docbook_article; the last test reads whole documents from the data directory and has xmllint
 * validate them before they are imported. The tables cover mapped elements, elements without a
 * mapping, tables and refusals, while the nesting test checks the depth limit and that a refused
 * import leaves no count behind for the next one.
 */
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace nilvo::gemsu {
namespace {

using test::dump_result;

using test::displayed;

// The opening tag is nine characters long, so the body starts at column 10. The positions expected
// in the refusals rest on this, and changing the wrapper would shift them.
std::string docbook_article(std::string_view body) { return "<article>" + std::string(body) + "</article>"; }

TEST(DocbookImport, Blocks) {
  // Worked cases: a listing loses the line break after its start tag and the one before its end
  // tag, so "\n(main)\n" gives `(main)`. Of three image objects the first has no fileref, so the
  // second, a.png, is taken and b.png is dropped. A footnote keeps its own id f1, is called from
  // both places in the paragraph, and its body appears once, after that paragraph.
  const std::pair<std::string, std::string_view> cases[] = {
      {"", ""},
      {"<?xml version='1.0'?>\n<!DOCTYPE article>\n<article><title>T</title><para>x</para></article>", "P[=('T')] P['x']"},
      // Every root gives its blocks, its own title first.
      {"<book><info><title>B</title><author/></info><para>b</para></book>\n<chapter><para>c</para></chapter>",
       "P[=('B')] P['b'] P['c']"},
      {docbook_article("<section xml:id='s1'><title>Intro</title><para>Hi</para></section>"), "##s1{'Intro'}(P['Hi'])"},
      {docbook_article("<section><info><title>T</title><author><personname>A</personname></author></info><para>x</para>"
               "<sect1><title>In</title></sect1></section>"),
       "#{'T'}(P['x'] #{'In'}())"},
      // Titles that no section takes end as plain paragraphs.
      {docbook_article("<note><title>Careful</title><para>x</para></note><warning><para>w</para></warning>"),
       "!(P['Careful'] P['x']) !!(P['w'])"},
      {docbook_article("<blockquote><para>q</para></blockquote>"), ">/f0(P['q'])"},
      {docbook_article("<itemizedlist><listitem><para>a</para></listitem></itemizedlist>"
               "<orderedlist><listitem><para>b</para></listitem></orderedlist>"),
       "--(-(P['a'])) ..(.=1(P['b']))"},
      {docbook_article("<footnote xml:id='f'><para>n</para></footnote>"), "^#f(P['n'])"},
      {docbook_article("<programlisting language='lisp'>\n(main)\n</programlisting><programlisting>a &lt; b</programlisting>"),
       "V:lisp`(main)` V`a < b`"},
      {docbook_article("<mediaobject><imageobject><imagedata/></imageobject><imageobject><imagedata fileref='a.png'/>"
               "</imageobject><imageobject><imagedata fileref='b.png'/></imageobject></mediaobject>"),
       "M(a.png)"},
      {docbook_article("<anchor id='x'/><anchor xml:id='y'></anchor>"), "P[<<x>>] P[<<y>>]"},
      {docbook_article("<para/><note/>"), "P[] !()"},
      // The root's authors, each its name's words; a footnote called again by its id.
      {"<article><info><title>T</title><author><personname><firstname>Ann</firstname><surname>Author</surname>"
       "</personname><affiliation><orgname>U</orgname></affiliation></author><authorgroup><author><orgname>Org"
       "</orgname></author></authorgroup></info><para>x<footnote xml:id='f1'><para>n</para></footnote> y"
       "<footnoteref linkend='f1'/></para></article>",
       "P[=('T')] P[=:('Ann Author')] P[=:('Org')] P['x' ^f1 ' y' ^f1] ^#f1(P['n'])"},
  };
  // A failed import is dumped as error text, so it shows up as an ordinary mismatch and the
  // remaining cases still run.
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_docbook(text)), expected) << text;
}

TEST(DocbookImport, Inlines) {
  // Runs of white space shrink to one space and the start of a paragraph is trimmed, so "  one
  // \n\t two  " before a quote gives 'one two '. A link with linkend keeps only its words, while
  // one with xlink:href also shows its target. Footnotes without an id get n1, n2 and so on in
  // reading order, and their bodies follow the block that calls them; a footnoteref may name such
  // a generated id, as the one to n1 does.
  const std::pair<std::string, std::string_view> cases[] = {
      {docbook_article("<para><emphasis role='strong'>a</emphasis> <emphasis>b</emphasis></para>"), "P[*('a') ' ' /('b')]"},
      {docbook_article("<para>  one \n\t two  <quote>q</quote> <code>c &amp; d</code><literal/></para>"),
       "P['one two ' \"\"('\u201C' 'q' '\u201D') ' ' `c & d` ``]"},
      {docbook_article("<para><ulink url='x'>x</ulink> <link xlink:href='u'>see here</link> <link linkend='s1'>see</link>"
               " <link xlink:href='v'/></para>"),
       "P[><('x') ' ' 'see here' ' (' ><('u') ')' ' ' 'see' ' ' ><('v')]"},
      {docbook_article("<para>a<footnote><para>one</para></footnote> b<footnote><para>two</para></footnote></para>"
               "<para>c<footnoteref linkend='n1'/></para>"),
       "P['a' ^n1 ' b' ^n2] ^#n1(P['one']) ^#n2(P['two']) P['c' ^n1]"},
      // Footnotes are numbered across titles, roots and nesting.
      {"<article><title>T<footnote><para>t</para></footnote></title></article><article><para>"
       "<emphasis>x<footnote><para>y</para></footnote></emphasis></para></article>",
       "P[=('T' ^n1)] ^#n1(P['t']) P[/('x' ^n2)] ^#n2(P['y'])"},
      {docbook_article("<para><anchor xml:id='a'/>x<emphasis/></para>"), "P[<<a>> 'x' /()]"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_docbook(text)), expected) << text;
}

TEST(DocbookImport, Refusals) {
  // Unterminated elements are reported where they open, not where the input ends, and the
  // innermost open one that matters is named: "<article><para>x" blames the para at column 10, not
  // the article at column 1. Inside "<article><para>" the next tag starts at 9 + 6 + 1 = column
  // 16. A refusal at document level names what was found there, be it a tag or plain text.
  const std::pair<std::string, std::string_view> cases[] = {
      {docbook_article("<anchor/>"), "docbook import: anchor without xml:id (line 1, column 10)"},
      {docbook_article("<para><anchor/></para>"), "docbook import: anchor without xml:id (line 1, column 16)"},
      {"<article><mediaobject><imagedata fileref='a.png'/>", "docbook import: unterminated <mediaobject> (line 1, column 10)"},
      {"<article><info><title>T</title>", "docbook import: unterminated <info> (line 1, column 10)"},
      {"<article><articleinfo><title>T</title>", "docbook import: unterminated <articleinfo> (line 1, column 10)"},
      {docbook_article("</para>"), "docbook import: unexpected </para> in <article> (line 1, column 10)"},
      {docbook_article("<para><footnoteref/></para>"), "docbook import: footnoteref without linkend (line 1, column 16)"},
      {"<article><para>x", "docbook import: unterminated <para> (line 1, column 10)"},
      {"<article>", "docbook import: unterminated <article> (line 1, column 1)"},
      // A root of another vocabulary is no DocBook document.
      {"<sec/>", "docbook import: unexpected <sec> at document level (line 1, column 1)"},
      {"<html><body/></html>", "docbook import: unexpected <html> at document level (line 1, column 1)"},
      {"text", "docbook import: unexpected `text` at document level (line 1, column 1)"},
      // An author the root's info leaves open is DocBook's refusal, placed where it opens.
      {"<article><info><author>", "docbook import: unterminated <author> (line 1, column 16)"},
  };
  for (const auto& [text, expected] : cases) {
    auto doc = import_docbook(text);
    // The error is read next, which needs a failed result, so a case that imports after all ends
    // the test here.
    ASSERT_FALSE(doc) << text;
    // DocBook failures are filed as resource errors.
    EXPECT_EQ(displayed(doc.error()), expected) << text;
  }
}

// What the element table does not name is read: blocks as their blocks or a
// paragraph of their text, inlines as their content, index terms passed over.
TEST(DocbookImport, UnmappedElementsRead) {
  // A title makes a section only when it comes before the content; after a para it is read as a
  // plain paragraph and no section is built. A cross reference with words of its own gives just
  // those words, an empty one to a known section gives the title and the reference, and an empty
  // one to an unknown id gives the reference alone. A media object with no file and no text gives
  // nothing, one with text or a caption beside its image becomes a figure, and one with text only
  // becomes a paragraph.
  const std::pair<std::string, std::string_view> cases[] = {
      {docbook_article("<section><para>x</para><title>T</title></section>"), "P['x'] P['T']"},
      {docbook_article("<para>a</para> b <emphasis>c</emphasis>"), "P['a'] P['b ' /('c')]"},
      {docbook_article("<sect2><title>T</title><simpara>s</simpara></sect2><sidebar><title>S</title><para>p</para>"
                       "</sidebar>"),
       "#{'T'}(P['s']) P['S'] P['p']"},
      {docbook_article("<para>See <filename>a.txt</filename>, <citetitle>Book</citetitle>, <acronym>XML</acronym>,"
                       " <tag>p</tag> <sgmltag>q</sgmltag> <phrase role='x'>and <emphasis>y</emphasis></phrase>"
                       "<indexterm><primary>hidden</primary></indexterm>.</para>"),
       "P['See ' 'a.txt' ', ' 'Book' ', ' 'XML' ', ' 'p' ' ' 'q' ' ' 'and ' /('y') '.']"},
      {docbook_article("<para>Go to <xref linkend='s1'/> or <xref linkend='s2'>there</xref>; x<superscript>2</superscript>"
                       "</para>"),
       "P['Go to ' _s1 ' or ' 'there' '; x' ,.sup('2')]"},
      // An empty cross reference shows the title of what it points at.
      {docbook_article("<section xml:id='s9'><info><title>Nine</title></info><para>x</para></section>"
                       "<para>See <xref linkend='s9'/>.</para>"),
       "##s9{'Nine'}(P['x']) P['See ' 'Nine' _s9 '.']"},
      {docbook_article("<para><quote>q</quote></para>"), "P[\"\"('\u201C' 'q' '\u201D')]"},
      {docbook_article("<programlisting>a<co xml:id='c1'/> <emphasis>b</emphasis></programlisting>"), "V`a b`"},
      {docbook_article("<mediaobject><imageobject><imagedata/></imageobject></mediaobject><mediaobject/>"
                       "<informalfigure><mediaobject><imageobject><imagedata fileref='f.png'/></imageobject>"
                       "</mediaobject><caption><para>Cap</para></caption></informalfigure>"),
       "</f0(M(f.png) P['Cap'])"},
      {docbook_article("<figure xml:id='f1'><title>Fig</title><mediaobject><imageobject><imagedata fileref='g.png'/>"
                       "</imageobject></mediaobject></figure>"),
       "<#f1/f0{'Fig'}(M(g.png))"},
      // The alternate text keeps its words where it stands (the model has no
      // alternate text of an image), its note a note of its own.
      {docbook_article("<figure><title>Fig</title><mediaobject><imageobject><imagedata fileref='g.png'/>"
                       "</imageobject><textobject><phrase>Alt<footnote><para>n</para></footnote></phrase>"
                       "</textobject></mediaobject></figure>"),
       "</f0{'Fig'}(M(g.png) P['Alt' ^n1] ^#n1(P['n']))"},
      {docbook_article("<mediaobject><imageobject><imagedata fileref='g.png'/></imageobject><textobject>"
                       "<para>Said</para></textobject><caption><para>Cap</para></caption></mediaobject>"
                       "<mediaobject><textobject><phrase>Only</phrase></textobject></mediaobject>"),
       "</f0(M(g.png) P['Said'] P['Cap']) P['Only']"},
      {docbook_article("<para>Items:<itemizedlist><listitem><para>i</para></listitem></itemizedlist>after</para>"),
       "P['Items:'] --(-(P['i'])) P['after']"},
      {docbook_article("<variablelist><varlistentry><term>T</term><listitem><para>d</para></listitem></varlistentry>"
                       "</variablelist>"),
       "P['T'] P['d']"},
      // A definition's list stands one deep, as it would after a paragraph.
      {docbook_article("<variablelist><varlistentry><term>T</term><listitem><para>d</para><itemizedlist>"
                       "<listitem><para>i</para></listitem></itemizedlist></listitem></varlistentry></variablelist>"),
       "P['T'] P['d'] --(-(P['i']))"},
      {"<article><articleinfo><title>Old</title><author><firstname>A</firstname></author></articleinfo>"
       "<para>x</para></article>",
       "P[=('Old')] P[=:('A')] P['x']"},
      // Any sectioning element is a document of its own.
      {"<preface><title>P</title><para>x</para></preface>", "P[=('P')] P['x']"},
      {"<appendix><title>A</title><para>x</para></appendix>", "P[=('A')] P['x']"},
      {"<glossary><title>G</title><glossentry><glossterm>t</glossterm><glossdef><para>d</para></glossdef>"
       "</glossentry></glossary>",
       "P[=('G')] P['t'] P['d']"},
      {"<part><title>Pt</title><chapter><title>C</title><para>x</para></chapter></part>", "P[=('Pt')] #{'C'}(P['x'])"},
      {"<set><title>S</title><book><title>B</title><para>x</para></book></set>", "P[=('S')] #{'B'}(P['x'])"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_docbook(text)), expected) << text;
}

// CALS tables: header rows, spans by namest/nameend, spanname and morerows, the title
// as the lemma; the HTML table model alike.
TEST(DocbookImport, Tables) {
  // Spans are counted from column positions: namest c2 to nameend c3 covers columns 2 and 3 and is
  // dumped as +>[2]. morerows counts the extra rows, so morerows 1 gives +_[2], and the next row
  // lists just its two remaining cells. A span of one, c2 to c2, leaves no mark. In the second
  // tgroup the name s has no spanspec, so that entry stays a plain cell. Header rows are dumped
  // with += and body rows with +-, whether they come from thead or from a tr of th cells.
  const std::pair<std::string, std::string_view> cases[] = {
      {docbook_article("<table><title>T</title><tgroup cols='3'><colspec colname='c1'/><colspec colname='c2'/>"
                       "<colspec colname='c3'/><thead><row><entry>a</entry><entry namest='c2' nameend='c3'>bc</entry>"
                       "</row></thead><tbody><row><entry morerows='1'>d</entry><entry>e</entry><entry>f</entry></row>"
                       "<row><entry>g</entry><entry><para>h</para></entry></row></tbody></tgroup></table>"),
       "+{'T'}(+=(+:(P['a']) +:(P[@+>[2] ' ' 'bc'])) +-(+:(P[@+_[2] ' ' 'd']) +:(P['e']) +:(P['f'])) "
       "+-(+:(P['g']) +:(P['h'])))"},
      {docbook_article("<informaltable><tr><th>x</th></tr><tr><td colspan='2'>y</td></tr></informaltable>"),
       "+(+=(+:(P['x'])) +-(+:(P[@+>[2] ' ' 'y'])))"},
      // spanname takes its tgroup's spanspec (namest/nameend on the entry win); a later tgroup has its own.
      {docbook_article("<informaltable><tgroup cols='3'><colspec colnum='2' colname='c2'/><colspec colnum='3' "
                       "colname='c3'/><spanspec spanname='s' namest='c2' nameend='c3'/><tbody><row><entry>a</entry>"
                       "<entry spanname='s'>b</entry></row><row><entry spanname='s' namest='c2' nameend='c2'>x</entry>"
                       "</row></tbody></tgroup><tgroup cols='3'><colspec colname='c1'/><colspec colname='c2'/>"
                       "<colspec colname='c3'/><tbody><row><entry spanname='s'>c</entry></row></tbody></tgroup>"
                       "</informaltable>"),
       "+(+-(+:(P['a']) +:(P[@+>[2] ' ' 'b'])) +-(+:(P['x'])) +-(+:(P['c'])))"},
      // an entrytbl is a cell holding its own table; the row it stands in keeps its other cells.
      {docbook_article("<informaltable><tgroup cols='2'><tbody><row><entry>a</entry><entrytbl cols='2'><tbody>"
                       "<row><entry>b</entry><entry>c</entry></row></tbody></entrytbl><entry>d</entry></row>"
                       "</tbody></tgroup></informaltable>"),
       "+(+-(+:(P['a']) +:(+(+-(+:(P['b']) +:(P['c'])))) +:(P['d'])))"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_docbook(text)), expected) << text;
}

TEST(DocbookImport, NestingGuard) {
  // Each section carries a title, so every level has inlines to read even when inner is empty.
  auto sections = [](std::size_t depth, std::string_view inner) {
    std::string text = "<article>";
    for (std::size_t i = 0; i < depth; ++i) text += "<section><title>t</title>";
    text += inner;
    for (std::size_t i = 0; i < depth; ++i) text += "</section>";
    return text + "</article>";
  };
  // The root's content is the first level, the innermost title's or
  // paragraph's inlines the 64th.
  EXPECT_TRUE(import_docbook(sections(62, "<para>x</para>")));
  // With 62 sections the levels are 1 for the root, 2 to 63 for the sections and 64 for the
  // paragraph's text. A 63rd section takes level 64 itself, so its title would need a 65th and the
  // import fails although inner is empty. With 65 sections the limit is passed by the sections
  // alone.
  for (const auto& text : {sections(63, ""), sections(65, "")}) {
    auto deep = import_docbook(text);
    ASSERT_FALSE(deep);
    // The message has no line and column, unlike the other refusals.
    EXPECT_EQ(displayed(deep.error()), "docbook import: nesting deeper than 64 levels");
    // The failure happens with many levels open, and each of them must have given its count back
    // on the way out.
    EXPECT_EQ(import_depth(), 0u);
  }
  // A normal import right after the refused ones shows that they have not used up part of its
  // depth.
  EXPECT_EQ(dump_result(import_docbook(docbook_article("<para>after</para>"))), "P['after']");
}

std::string docbook_fixture(const std::string& path) {
  std::ifstream in(path);
  // The stream buffer iterators copy every character, white space and line breaks included, which
  // formatted reading would skip. A file that cannot be opened gives an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// DocBook 4.5 documents, valid against the DTD Debian ships.
TEST(DocbookImport, ValidDocbook45) {
  // The fixtures are checked by an outside program, named here together with the Debian package
  // that provides it.
  NILVO_NEED_TOOL("xmllint", "libxml2-utils");
  const std::string dtd = "/usr/share/xml/docbook/schema/dtd/4.5/docbookx.dtd";
  // The macro is handed an empty optional when the DTD can be opened, and otherwise the text that
  // says what to install. The stream is a temporary that is there just for this check.
  NILVO_NEED(std::ifstream(dtd) ? std::nullopt
                                : std::optional<std::string>("the DocBook 4.5 DTD is missing: install the Debian "
                                                             "package docbook-xml (scripts/deps.sh)"));
  // The closing slash is needed because the file names are appended directly.
  const std::string dir = std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/";
  // Validation comes before the import, so that a later mismatch can be put down to the importer
  // and not to a malformed fixture. --nonet keeps xmllint from fetching anything over the network,
  // and --noout stops it from printing the document, which leaves the exit status as the answer: 0
  // means valid.
  for (const char* name : {"manual45.xml", "sect2_45.xml"})
    EXPECT_EQ(std::system(("xmllint --valid --nonet --noout " + dir + name).c_str()), 0) << name;
  auto manual = import_docbook(docbook_fixture(dir + "manual45.xml"));
  // The result is dereferenced below, so a failed import has to end the test here, with its
  // message.
  ASSERT_TRUE(manual) << manual.error().message();
  EXPECT_EQ(manual->name, "gv-docbook");
  // The expected dump lies in a file that may end in line breaks; the dump itself does not, so
  // they are removed before the comparison.
  std::string expected = docbook_fixture(dir + "manual45.expected");
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(test::dump(manual->blocks), expected);
  // Every level of section nests, sect2 under sect1.
  auto sect2 = import_docbook(docbook_fixture(dir + "sect2_45.xml"));
  ASSERT_TRUE(sect2) << sect2.error().message();
  // Deeper must stand inside the parentheses of Top, after its paragraph; as a sibling it would
  // follow the closing one.
  EXPECT_EQ(test::dump(sect2->blocks), "P[=('Nested sections')] #{'Top'}(P['Above.'] #{'Deeper'}(P['Below.']))");
}

}  // namespace
}  // namespace nilvo::gemsu
