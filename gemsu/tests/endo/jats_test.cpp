/*
 * Checks the JATS importer by comparing what it builds, or the error it gives, with text written
 * out by hand. A case's markup goes through import_jats, dump_result writes the resulting blocks
 * as one compact string, and that string must match exactly, so spacing and the splitting of text
 * into runs count too. Failing input is compared through displayed, position included. In the
 * dump, `^n1` is a call to a note and `^#n1(...)` is that note's body, while `#{...}(...)` is a
 * section with its title and its blocks. The nesting test also reads import_depth, a counter that
 * can be seen outside a single import.
 */
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"

#include <gtest/gtest.h>

namespace nilvo::gemsu {
namespace {

using test::displayed;
using test::dump_result;

// The frame puts 15 characters before the body, so its first character stands in column 16. The
// columns expected in Refusals count on this: in `<p><xref` the xref starts at 19. Changing the
// frame shifts them.
std::string jats_body(std::string_view body) { return "<article><body>" + std::string(body) + "</body></article>"; }

TEST(JatsImport, Body) {
  // Empty input, or a declaration alone, gives an empty document and no error. Sections gain one
  // `#` per level up to four, so the fifth nested section shows `####` like the fourth. A rid
  // holding several ids, as 'a b', gives one reference per id. An ext-link without an href uses
  // its own text as the target, while one with other words keeps them and adds the target in
  // brackets.
  const std::pair<std::string, std::string_view> cases[] = {
      {"", ""},
      {"<?xml version='1.0'?>\n", ""},
      {jats_body("<sec><title>Out</title><p>a</p><sec><title>In</title><p>b</p></sec></sec>"),
       "#{'Out'}(P['a'] ##{'In'}(P['b']))"},
      {jats_body("<sec><title>1</title><sec><title>2</title><sec><title>3</title><sec><title>4</title>"
                 "<sec><title>5</title></sec></sec></sec></sec></sec>"),
       "#{'1'}(##{'2'}(###{'3'}(####{'4'}(####{'5'}()))))"},
      // A quotation keeps the depth of the text around it.
      {jats_body("<disp-quote><p>q</p><sec><title>S</title></sec></disp-quote>"), "\"(P['q'] #{'S'}())"},
      {jats_body("<p>  a <bold> b </bold>  <italic>c</italic> <monospace>x &amp; y</monospace>  </p>"),
       "P['a ' *('b') ' ' /('c') ' ' `x & y`]"},
      {jats_body("<p>see <xref ref-type='bibr' rid='r1'>Doe 2001</xref><xref ref-type='bibr' rid='a b'/></p>"),
       "P['see ' D(@>[[r1] 'Doe 2001') @>[[a] @>[[b]]"},
      {jats_body("<p><ext-link>http://a.org</ext-link> <ext-link xlink:href='u'>text</ext-link></p>"),
       "P[><('http://a.org') ' ' 'text' ' (' ><('u') ')']"},
      {jats_body("<p/><sec><title/></sec>"), "P[] #()"},
  };
  // The markup is streamed into the failure message because the cases share this one line, which
  // alone would not tell which of them failed.
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_jats(text)), expected) << text;
}

// Notes without an id are numbered through the whole article, not per paragraph or per part: the
// title takes n1 and n2, and the body goes on with n3.
TEST(JatsImport, FootnotesAcrossTheArticle) {
  const std::string text =
      "<article><front><article-meta><title-group><article-title>On<fn><p>one</p></fn> X<fn><p>two</p></fn>"
      "</article-title></title-group></article-meta></front>"
      "<body><p>a<fn><p>three<fn><p>four</p></fn></p></fn></p><p>b</p></body></article>";
  // A body follows the block that calls it, so `^#n3` stands between the paragraphs a and b. An
  // outer note takes its number before the notes inside it: n3 is given first, then n4, whose body
  // stays within that of n3.
  EXPECT_EQ(dump_result(import_jats(text)),
            "P[=('On' ^n1 ' X' ^n2)] ^#n1(P['one']) ^#n2(P['two']) "
            "P['a' ^n3] ^#n3(P['three' ^n4] ^#n4(P['four'])) P['b']");
}

// Covers what is left out as well as what is kept: the journal's title, the abstract's own
// heading, the empty second subtitle and the collab contributor leave no trace in the result.
TEST(JatsImport, FrontMatter) {
  // Surname comes before given name in the markup, yet the author reads 'Jane Doe', so the order
  // is set by the importer and not by the source. A string-name is taken as written. The xref's
  // text "1" is dropped, since the call `^fn1` stands for it.
  const std::string text =
      "<article><front><journal-meta><journal-title>J</journal-title></journal-meta><article-meta>"
      "<title-group><article-title>On X</article-title><subtitle>and <italic>Y</italic><xref ref-type='fn' "
      "rid='fn1'>1</xref></subtitle><subtitle/></title-group>"
      "<contrib-group><contrib><name><surname>Doe</surname><given-names>Jane</given-names></name></contrib>"
      "<contrib><string-name>J. Roe</string-name></contrib><contrib><collab>Group</collab></contrib>"
      "</contrib-group><abstract><title>Abstract</title><p>Short.</p></abstract></article-meta></front>"
      "<body><p>x</p></body></article>";
  // The subtitle is the title's second line, its note call kept.
  EXPECT_EQ(dump_result(import_jats(text)),
            "P[=('On X')] P[=_('and ' /('Y') ^fn1)] P[=:('Jane Doe')] P[=:('J. Roe')] =\"(P['Short.']) P['x']");
}

TEST(JatsImport, AuthorNotesAreNotesOfTheFront) {
  // The correspondence, a note a contrib calls by its id, and one without an
  // id: notes, where the front has them; a paragraph there is the front's text.
  const std::string text =
      "<article><front><article-meta><title-group><article-title>On X</article-title></title-group>"
      "<contrib-group><contrib><name><surname>Doe</surname></name><xref ref-type='fn' rid='fa'/></contrib>"
      "</contrib-group><author-notes><corresp id='c1'><label>Correspondence</label>: Doe, <email>d@x</email></corresp>"
      "<fn id='fa'><p>Doe leads.</p></fn><fn fn-type='conflict'><p>Sem conflito.</p></fn><p>Loose.</p>"
      "</author-notes><author-notes/></article-meta></front><body><p>x</p></body></article>";
  // A note without an id keeps its place but gets no name, hence the bare `^(`, unlike a note
  // written inside running text, which is numbered so that its call can reach it. The contrib's
  // xref adds nothing to the author's paragraph. The label of corresp stays as words, and the
  // empty author-notes gives no block.
  EXPECT_EQ(dump_result(import_jats(text)),
            "P[=('On X')] P[=:('Doe')] ^#c1(P['Correspondence' ': Doe, ' 'd@x']) ^#fa(P['Doe leads.']) "
            "^(P['Sem conflito.']) P['Loose.'] P['x']");
}

// Follows references from the call in the text to the entries, with and without a publication
// type, with no content at all, and with a ref standing outside the ref-list, which still joins
// the same list.
TEST(JatsImport, ReferenceList) {
  const std::string text =
      "<article><body><p>As shown <xref ref-type='bibr' rid='r1'>[1]</xref>.</p></body><back><ref-list>"
      "<ref id='r1'><element-citation publication-type='journal'><person-group person-group-type='author'>"
      "<name><surname>Doe</surname><given-names>J</given-names></name><name><surname>Roe</surname></name>"
      "</person-group><article-title>T</article-title><source>S</source><year>2001</year><fpage>1</fpage>"
      "<lpage>9</lpage></element-citation></ref>"
      "<ref id='r2'><mixed-citation publication-type='book'>Doe J. <source>Book</source>.\n  2001.</mixed-citation>"
      "</ref><ref id='r3'><element-citation publication-type='thesis'><year> 2001 </year><volume></volume>"
      "</element-citation></ref><ref id='r4'/></ref-list>"
      "<ref id='r5'><string-name><surname>Doe</surname>, <given-names>J</given-names></string-name></ref></back>"
      "</article>";
  // Several persons are joined by " and " into a single author field. A mixed-citation becomes one
  // note with its white space collapsed, so the line break before 2001 turns into a space, while a
  // year keeps its spaces as ' 2001 '. The empty volume yields no field, and r4 remains as an
  // entry without fields, so a call to it would still find a target.
  EXPECT_EQ(dump_result(import_jats(text)),
            "P['As shown ' D(@>[[r1] '[1]') '.'] E:fendoquestil("
            "&{'r1'}(:{'author'}(P['Doe, J and Roe']) :{'title'}(P['T']) :{'journal'}(P['S']) "
            ":{'year'}(P['2001']) :{'pages'}(P['1']) :{'lpages'}(P['9'])) "
            "&{'r2'}(:{'note'}(P['Doe J. Book. 2001.'])) "
            "&{'r3'}(:{'year'}(P[' 2001 '])) &{'r4'}() &{'r5'}(:{'author'}(P[',']))"
            ")");
  // Each entry's one genos is its type.
  auto doc = import_jats(text);
  // Must stop the test here on failure, because the lines below dereference the document.
  ASSERT_TRUE(doc);
  std::vector<std::string> types;
  // The bibliography has to be the last block, and its entries must be of the Simmere kind, or
  // std::get throws. Joining with "|" makes an entry with two genoses show as "a|b" and fail the
  // comparison, which a look at the first one alone would miss.
  for (const GemsuBlock& entry : std::get<GemsuBlock::Englossis>(doc->blocks.back().node).blocks)
    types.push_back(join_texts(std::get<GemsuBlock::Simmere>(entry.node).episim.genoses, "|"));
  // The publication type journal is mapped to article, book and thesis keep their names, and r4
  // and r5, which state no type, become misc.
  EXPECT_EQ(types, (std::vector<std::string>{"article", "book", "thesis", "misc", "misc"}));
}

// Who wrote the article and who wrote each reference: the name rules of the
// front matter ("given surname") and of references ("surname, given").
TEST(JatsImport, Persons) {
  // In the front, a string-name wins over a surname after it, and of two surnames the last one
  // counts, so A, B and C give 'C B'. In a reference, persons are gathered across its parts, so
  // the editor group's E and the citation's F share one author field. With a repeated id attribute
  // the first value names the entry. The front and back elements are accepted here as roots,
  // without an article around them.
  const std::pair<std::string, std::string_view> cases[] = {
      {"<front><contrib><string-name>J. Doe</string-name><surname>X</surname></contrib>"
       "<contrib><surname> Doe </surname></contrib><contrib><given-names>Ann</given-names></contrib>"
       "<contrib><collab>Group</collab></contrib><contrib/><surname>Late</surname></contrib></front>",
       "P[=:('J. Doe')] P[=:('Doe')] P[=:('Ann')] P[=:('Late')]"},
      {"<front><contrib><surname>A</surname><surname>B</surname><given-names>C</given-names></contrib></front>",
       "P[=:('C B')]"},
      {"<back><ref id='r'><string-name><surname>Doe</surname> <given-names>J</given-names></string-name>"
       "<name><given-names>Ann</given-names></name><name/><string-name> A &amp; B </string-name></ref></back>",
       "E:fendoquestil(&{'r'}(:{'author'}(P['Doe, J and , Ann and  and A & B'])))"},
      {"<back><ref id='r'><person-group person-group-type='editor'><name><surname>E</surname></name>"
       "</person-group><element-citation><name><surname>F</surname></name></element-citation></ref></back>",
       "E:fendoquestil(&{'r'}(:{'author'}(P['E and F'])))"},
      {"<front/><back><ref id='a' id='b'><mixed-citation> One  <x/>two&amp;<b>three</b>\n</mixed-citation>"
       "<year>9</year></ref></back>",
       "E:fendoquestil(&{'a'}(:{'note'}(P['One two&three']) :{'year'}(P['9'])))"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_jats(text)), expected) << text;
}

// Exercises the entry builder directly, without any markup, so its rules for absent values hold
// apart from the JATS reader.
TEST(JatsImport, BibliographyEntryBuilder) {
  // Both an empty value and a missing one must leave no field: of these four only title and pages
  // survive, in the order given.
  const std::pair<std::string, std::optional<std::string>> fields[] = {
      {"title", "T"}, {"note", ""}, {"year", std::nullopt}, {"pages", "3"}};
  const GemsuBlock entry = make_bibliography_entry("k1", "book", fields);
  EXPECT_EQ(test::dump(entry), "&{'k1'}(:{'title'}(P['T']) :{'pages'}(P['3']))");
  const auto& sim = std::get<GemsuBlock::Simmere>(entry.node);
  EXPECT_EQ(sim.episim.genoses, std::vector<std::string>{"book"});
  EXPECT_TRUE(sim.matches_brackets);
  // The key is kept as the entry's bracketed lemma, shown as `{'k1'}`, and not as its onym, which
  // stays unset.
  EXPECT_FALSE(sim.episim.onym);
  EXPECT_TRUE(sim.taxis.is_none());
  BlockList blocks;
  // The skipping of empty values is done when a single field is pushed, so callers can pass what
  // they read without testing it first.
  push_bibliography_field(blocks, "a", "");
  push_bibliography_field(blocks, "b", "v");
  EXPECT_EQ(test::dump(blocks), ":{'b'}(P['v'])");
}

TEST(JatsImport, Refusals) {
  // An unterminated element is reported at its opening tag, and it is the innermost open one that
  // is named: with front and contrib both open, contrib at column 17. An unexpected end tag is
  // reported where it stands itself, as `</body>` at column 50. An id must be a plain id
  // attribute, since `xml:id` does not count.
  const std::pair<std::string, std::string_view> cases[] = {
      {jats_body("<p><xref ref-type='bibr'/></p>"), "jats import: xref without rid (line 1, column 19)"},
      {jats_body("<p><xref ref-type='bibr' rid='r'>x"), "jats import: unexpected </body> in <xref> (line 1, column 50)"},
      {"<article><body><p>x</p>", "jats import: unterminated <body> (line 1, column 10)"},
      {"<article><back><ref-list><ref><mixed-citation>x</mixed-citation></ref></ref-list></back></article>",
       "jats import: ref without id (line 1, column 26)"},
      {"<article><back><ref xml:id='r'/></back></article>", "jats import: ref without id (line 1, column 16)"},
      {"<article><back><ref id='r'>", "jats import: unterminated <ref> (line 1, column 16)"},
      {"<article><back>", "jats import: unterminated <back> (line 1, column 10)"},
      {"<article><front><contrib>", "jats import: unterminated <contrib> (line 1, column 17)"},
      {"<article><front>", "jats import: unterminated <front> (line 1, column 10)"},
      {"<article></body></article>", "jats import: unexpected </body> at document level (line 1, column 10)"},
      {"<article>words</article>", "jats import: unexpected `words` at document level (line 1, column 10)"},
      // A root of another vocabulary is no article.
      {"<book><body/></book>", "jats import: unexpected <book> at document level (line 1, column 1)"},
      {"<back><ref id='r'><name><surname>D</surname>", "jats import: unterminated <name> (line 1, column 19)"},
      {"<back><ref id='r'><string-name>D", "jats import: unterminated <string-name> (line 1, column 19)"},
      {"<back><ref id='r'><mixed-citation>D <i>x</i>", "jats import: unterminated <mixed-citation> (line 1, column 19)"},
  };
  for (const auto& [text, expected] : cases) {
    auto doc = import_jats(text);
    // Comes before the error is read, since only a failed result holds one. An ASSERT leaves the
    // whole test, so a text wrongly accepted keeps the cases after it from running, while a wrong
    // message does not.
    ASSERT_FALSE(doc) << text;
    EXPECT_EQ(displayed(doc.error()), expected) << text;
  }
}

// What the element table does not name is read: a cross reference of any
// kind is its text and an internal link, superscripts are phrases, lists,
// figures, tables and boxes keep their forms, identifiers pass over.
TEST(JatsImport, UnmappedElementsRead) {
  // An xref with ref-type fn becomes a note call and loses its text; the other kinds keep their
  // text and add a link, or give the link alone when empty. A label and title are joined by one
  // space. A section without a title gives its blocks directly, and a title with no section to
  // head, or a second one, is read as a paragraph. A box becomes a section only when its caption
  // has a title.
  const std::pair<std::string, std::string_view> cases[] = {
      {jats_body("<p>See <xref ref-type='fig' rid='f1'>Figure 1</xref>, <xref rid='t1'>Table 1</xref>"
                 "<xref ref-type='fn' rid='n1'>*</xref> and <xref ref-type='sec' rid='s2'/>.</p>"),
       "P['See ' 'Figure 1' _f1 ', ' 'Table 1' _t1 ^n1 ' and ' _s2 '.']"},
      {jats_body("<p>E = mc<sup>2</sup>, H<sub>2</sub>O, <sc>caps</sc> <named-content>nc</named-content></p>"),
       "P['E = mc' ,.sup('2') ', H' ,.sub('2') 'O, ' 'caps' ' ' 'nc']"},
      {jats_body("<sec><p>x</p></sec><sec><label>2.</label><title>Methods</title><p>m</p></sec>"),
       "P['x'] #{'2.' ' ' 'Methods'}(P['m'])"},
      {jats_body("<sec><title>a</title><title>b</title></sec><title>c</title>"), "#{'a'}(P['b']) P['c']"},
      {jats_body("words <italic>here</italic><p>p</p>"), "P['words ' /('here')] P['p']"},
      {jats_body("<list list-type='bullet'><list-item><p>x</p></list-item></list>"
                 "<list list-type='order'><list-item><p>a</p></list-item><list-item><p>b</p></list-item></list>"),
       "--(-(P['x'])) ..(.-=1(P['a']) .-=2(P['b']))"},
      {jats_body("<preformat>x &lt; 1\n  y</preformat><p><monospace>a<b/></monospace></p>"), "V`x < 1\n  y` P[`a`]"},
      {jats_body("<fig id='f1'><label>Figure 1.</label><caption><title>Gauges.</title><p>Detail.</p></caption>"
                 "<graphic xlink:href='f1.tif'/><object-id>10.7554/x</object-id></fig>"),
       "</f0{'Figure 1.' ' ' 'Gauges.'}(P['Detail.'])"},
      {jats_body("<table-wrap id='t1'><label>Table 1.</label><caption><title>Levels</title></caption><table><thead>"
                 "<tr><th>a</th><th colspan='2'>b</th></tr></thead><tbody><tr><td>1</td><td>2</td><td>3</td></tr>"
                 "</tbody></table><table-wrap-foot><fn><p>note</p></fn></table-wrap-foot></table-wrap>"),
       "+{'Table 1.' ' ' 'Levels'}(+=(+:(P['a']) +:(P[@+>[2] ' ' 'b'])) +-(+:(P['1']) +:(P['2']) +:(P['3']))) ^(P['note'])"},
      {jats_body("<boxed-text><caption><title>Box 1</title></caption><p>inside</p></boxed-text>"
                 "<boxed-text><p>plain</p></boxed-text>"),
       "#{'Box 1'}(P['inside']) P['plain']"},
      {jats_body("<p>a<self-uri xlink:href='x'>self</self-uri><object-id>id</object-id>b</p>"), "P['a' 'b']"},
      {"<article><body><p>x</p></body><floats-group><fig><caption><p>c</p></caption></fig></floats-group></article>",
       "P['x'] </f0(P['c'])"},
      // The references' text fields keep the text of markup inside them.
      {"<article><back><ref id='r'><element-citation><article-title>A <italic>b</italic></article-title>"
       "<year>2001<sup>a</sup></year></element-citation></ref></back></article>",
       "E:fendoquestil(&{'r'}(:{'title'}(P['A b']) :{'year'}(P['2001a'])))"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_jats(text)), expected) << text;
}

// The back matter is read as the body is: notes, acknowledgements,
// appendices; a note in the title keeps the authors after the title.
TEST(JatsImport, BackMatterAndTitleNotes) {
  const std::string text =
      "<article><front><article-meta><title-group><article-title>T<fn><p>tn</p></fn></article-title></title-group>"
      "<contrib-group><contrib><name><surname>Doe</surname><given-names>Ann</given-names></name></contrib>"
      "</contrib-group><abstract><p>abs</p></abstract></article-meta></front><body><p>b</p></body>"
      "<back><ack><title>Acknowledgements</title><p>thanks</p></ack><fn-group><fn fn-type='COI-statement'>"
      "<p>none</p></fn></fn-group><app-group><app><title>Appendix 1</title><p>app</p></app></app-group></back>"
      "</article>";
  // The title note's body waits until the front is finished, so it stands after the authors and
  // the abstract and before the first body paragraph. The note in the fn-group has no id and no
  // call, so it stays unnamed and does not take n2.
  EXPECT_EQ(dump_result(import_jats(text)),
            "P[=('T' ^n1)] P[=:('Ann Doe')] =\"(P['abs']) ^#n1(P['tn']) P['b'] #{'Acknowledgements'}(P['thanks']) "
            "^(P['none']) #{'Appendix 1'}(P['app'])");
}

// A note called by a cross reference is that note: its body in the back
// matter's fn-group or a table's foot keeps its id for the call, and its
// label is the call's mark, not words of the note.
TEST(JatsImport, CalledNotes) {
  const std::string text =
      "<article><body><p>Said<xref ref-type='fn' rid='fn1'><sup>1</sup></xref>.</p>"
      "<table-wrap><table><tr><td>c<xref ref-type='table-fn' rid='tf1'>a</xref></td></tr></table>"
      "<table-wrap-foot><fn id='tf1'><label>a</label><p>foot</p></fn></table-wrap-foot></table-wrap>"
      "<p>in<fn id='fn3'><p>inline</p></fn></p></body>"
      "<back><fn-group><fn id='fn1'><label>1</label><p>back</p></fn><fn><p>uncalled</p></fn></fn-group></back>"
      "</article>";
  // An id in the markup takes the place of a number, so the inline note is fn3 and not n1. Bodies
  // stay where the source has them: tf1 follows its table, and fn1 comes last, though it is called
  // first. Both ref-types, fn and table-fn, make note calls.
  EXPECT_EQ(dump_result(import_jats(text)),
            "P['Said' ^fn1 '.'] +(+-(+:(P['c' ^tf1]))) ^#tf1(P['foot']) P['in' ^fn3] ^#fn3(P['inline']) ^#fn1(P['back']) "
            "^(P['uncalled'])");
}

TEST(JatsImport, NestingGuard) {
  // Two separate loops put the quotations inside one another; opening and closing in the same loop
  // would make them siblings of depth one.
  auto nested = [](std::size_t depth) {
    std::string body;
    for (std::size_t i = 0; i < depth; ++i) body += "<disp-quote>";
    for (std::size_t i = 0; i < depth; ++i) body += "</disp-quote>";
    return jats_body(body);
  };
  // The body is the first level.
  EXPECT_TRUE(import_jats(nested(255)));
  // With the body as level one, 255 quotations reach level 256, the last one allowed, and one more
  // makes 257.
  auto deep = import_jats(nested(256));
  ASSERT_FALSE(deep);
  EXPECT_EQ(displayed(deep.error()), "jats import: nesting deeper than 256 levels");
  // A refusal leaves the reader from deep inside, so the counter must have been wound back on that
  // path too. If levels were left on it, a later import would start partway to the limit, which is
  // why a plain one is run afterwards.
  EXPECT_EQ(import_depth(), 0u);
  EXPECT_EQ(dump_result(import_jats(jats_body("<p>after</p>"))), "P['after']");
}

}  // namespace
}  // namespace nilvo::gemsu
