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

std::string docbook_article(std::string_view body) { return "<article>" + std::string(body) + "</article>"; }

TEST(DocbookImport, Blocks) {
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
       "--(-(P['a'])) ..(-(P['b']))"},
      {docbook_article("<footnote xml:id='f'><para>n</para></footnote>"), "^#f(P['n'])"},
      {docbook_article("<programlisting language='lisp'>\n(main)\n</programlisting><programlisting>a &lt; b</programlisting>"),
       "V:lisp`(main)` V`a < b`"},
      {docbook_article("<mediaobject><imageobject><imagedata/></imageobject><imageobject><imagedata fileref='a.png'/>"
               "</imageobject><imageobject><imagedata fileref='b.png'/></imageobject></mediaobject>"),
       "M(a.png)"},
      {docbook_article("<anchor id='x'/><anchor xml:id='y'></anchor>"), "P[<<x>>] P[<<y>>]"},
      {docbook_article("<para/><note/>"), "P[] !()"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_docbook(text)), expected) << text;
}

TEST(DocbookImport, Inlines) {
  const std::pair<std::string, std::string_view> cases[] = {
      {docbook_article("<para><emphasis role='strong'>a</emphasis> <emphasis>b</emphasis></para>"), "P[*('a') ' ' /('b')]"},
      {docbook_article("<para>  one \n\t two  <quote>q</quote> <code>c &amp; d</code><literal/></para>"),
       "P['one two ' \"\"('q') ' ' `c & d` ``]"},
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
  const std::pair<std::string, std::string_view> cases[] = {
      {docbook_article("<section><para>x</para><title>T</title></section>"), "docbook import: section without a title"},
      {docbook_article("<anchor/>"), "docbook import: anchor without xml:id"},
      {docbook_article("<para><anchor/></para>"), "docbook import: anchor without xml:id"},
      {docbook_article("<mediaobject><imageobject><imagedata/></imageobject></mediaobject>"),
       "docbook import: mediaobject without an imagedata fileref"},
      {docbook_article("<mediaobject/>"), "docbook import: mediaobject without an imagedata fileref"},
      {"<article><mediaobject><imagedata fileref='a.png'/>", "docbook import: unterminated <mediaobject>"},
      {"<article><info><title>T</title>", "docbook import: unterminated <info>"},
      {docbook_article("<para>a</para> b"), "docbook import: bare text at block level: `b`"},
      {docbook_article("<sect2><title>T</title></sect2>"),
       "docbook import: unsupported Open { name: \"sect2\", attrs: [], self_closing: false } at block level"},
      {docbook_article("</para>"), "docbook import: unsupported Close(\"para\") at block level"},
      {docbook_article("<para><phrase>x</phrase></para>"),
       "docbook import: unsupported Open { name: \"phrase\", attrs: [], self_closing: false } inline"},
      {docbook_article("<para><footnoteref/></para>"), "docbook import: footnoteref without linkend"},
      {docbook_article("<programlisting>a<b/></programlisting>"),
       "docbook import: unsupported Open { name: \"b\", attrs: [], self_closing: true } in <programlisting>"},
      {"<article><para>x", "docbook import: unterminated <para>"},
      {"<article>", "docbook import: unterminated <article>"},
      {"<sec/>", "docbook import: unexpected Open { name: \"sec\", attrs: [], self_closing: true } at document level"},
      {"text", "docbook import: unexpected Text(\"text\") at document level"},
      // Skipping inside info uses the frame's walker and its wording.
      {"<article><info><author>", "tei import: unterminated <author>"},
  };
  for (const auto& [text, expected] : cases) {
    auto doc = import_docbook(text);
    ASSERT_FALSE(doc) << text;
    // DocBook failures are filed as resource errors.
    EXPECT_EQ(displayed(doc.error()), "missing or unreadable resource: " + std::string(expected)) << text;
  }
}

TEST(DocbookImport, NestingGuard) {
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
  for (const auto& text : {sections(63, ""), sections(65, "")}) {
    auto deep = import_docbook(text);
    ASSERT_FALSE(deep);
    EXPECT_EQ(displayed(deep.error()), "missing or unreadable resource: docbook import: nesting deeper than 64 levels");
    EXPECT_EQ(import_depth(), 0u);
  }
  EXPECT_EQ(dump_result(import_docbook(docbook_article("<para>after</para>"))), "P['after']");
}

std::string docbook_fixture(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// DocBook 4.5 documents, valid against the DTD Debian ships.
TEST(DocbookImport, ValidDocbook45) {
  NILVO_NEED_TOOL("xmllint", "libxml2-utils");
  const std::string dtd = "/usr/share/xml/docbook/schema/dtd/4.5/docbookx.dtd";
  NILVO_NEED(std::ifstream(dtd) ? std::nullopt
                                : std::optional<std::string>("the DocBook 4.5 DTD is missing: install the Debian "
                                                             "package docbook-xml (scripts/deps.sh)"));
  const std::string dir = std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/";
  for (const char* name : {"manual45.xml", "sect2_45.xml"})
    EXPECT_EQ(std::system(("xmllint --valid --nonet --noout " + dir + name).c_str()), 0) << name;
  auto manual = import_docbook(docbook_fixture(dir + "manual45.xml"));
  ASSERT_TRUE(manual) << manual.error().message();
  EXPECT_EQ(manual->name, "gv-docbook");
  std::string expected = docbook_fixture(dir + "manual45.expected");
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(test::dump(manual->blocks), expected);
  auto sect2 = import_docbook(docbook_fixture(dir + "sect2_45.xml"));
  ASSERT_FALSE(sect2);
  EXPECT_EQ(displayed(sect2.error()),
            "missing or unreadable resource: docbook import: unsupported Open { name: \"sect2\", attrs: [(\"id\", "
            "\"deeper\")], self_closing: false } at block level");
}

}  // namespace
}  // namespace nilvo::gemsu
