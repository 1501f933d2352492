// The TEI run loop's phrase rows and the rich block readers, through the
// import entry and the readers themselves.

#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/listing.hpp"
#include "gemsu/tests/endo/tool_output.hpp"

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::gemsu {
namespace {

using listing::block_listing;
using listing::inline_listing;

// Error rows compare the complete message, so this prefix is joined to the specific text.
// Unexpected and unterminated tags reported through import_tei also carry a line and column at the
// end, while the same kinds of error from the inline entry in tei_phrase_run carry none.
const std::string tei_phrase_fail = "tei import: ";

// Feeds one paragraph straight to the inline reader and returns its listing, or the error message
// as text, so success and failure rows share one comparison. The fixed arguments 1 and "p" suit
// only XML whose first element is a p, which the rows therefore supply. Mismatched tags may be
// passed in, since the rows expect the reader itself to report them.
std::string tei_phrase_run(std::string_view xml, TeiImportContext context = {}) {
  auto events = parse_xml_tree(xml);
  if (!events) return events.error().message();
  // This call bypasses import_tei, so the run object is created here and must stay alive until the
  // reader returns. The rows rely on a fresh one for each call: note labels are expected to begin
  // at n1 each time.
  ImportRun guard;
  auto r = import_tei_inlines(*events, events->size(), 1, "p", context);
  if (!r) return r.error().message();
  // Notes and other blocks that cannot stay inside a run come back separately in lifted. They are
  // shown only when present, so a row without them expects just the inlines.
  return inline_listing(r->inlines) + (r->lifted.empty() ? "" : " | lifted: " + block_listing(r->lifted));
}

// Goes through the full document import, so paragraphs, lifted notes and block order show in the
// result. The back argument lands after the body and inside text, where a bibliography can sit. A
// failure comes back as its message.
std::string tei_phrase_body(std::string_view body, std::string_view back = "") {
  auto doc = import_tei("<TEI><text><body>" + std::string(body) + "</body>" + std::string(back) + "</text></TEI>");
  if (!doc) return doc.error().message();
  return block_listing(doc->blocks);
}

// A body whose events end inside it.
std::string tei_phrase_cut(std::string_view body) {
  // Body, text and TEI stay open as well, so a row can tell whether the innermost open reader
  // reports the missing end tag or one of its parents does.
  auto doc = import_tei("<TEI><text><body>" + std::string(body));
  return doc ? block_listing(doc->blocks) : doc.error().message();
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// Empty phrase elements leave nothing behind, not even an empty wrapper, and a quote that contains
// verse is flattened with ' / ' between its lines.
TEST(TeiPhrases, HighlightingQuotationAndSpeech) {
  // The rend value is matched exactly: 'bold' and 'b' give bold, while 'Bold', 'b i' or no rend at
  // all fall back to emphasis. A language code is lowered instead, so LA becomes the class la. For
  // said and q, the who, direct and aloud attributes each add something on their own: q with only
  // aloud='false' becomes a thought, and q with direct='true' stays a plain quotation.
  const Rows rows = {
      {"<p><hi rend='bold'>x</hi><hi rend='b'>y</hi></p>", "*('x') *('y')"},
      {"<p><hi rend='italic'>a</hi><hi rend='Bold'>b</hi><hi rend='b i'>c</hi><hi>d</hi></p>",
       "/('a') /('b') /('c') /('d')"},
      // The simple scheme's bold, as pandoc writes it.
      {"<p><hi rendition='simple:bold'>x</hi><hi rendition='simple:italic'>y</hi></p>", "*('x') /('y')"},
      {"<p><emph> stress </emph></p>", "/('stress')"},
      {"<p><foreign xml:lang='LA'>ecce</foreign><foreign>x</foreign></p>", "/.foreign.la('ecce') /.foreign('x')"},
      {"<p><title>Book</title> <term>word</term></p>", "/.title('Book') ' ' /.term('word')"},
      {"<p><said who='#speaker1' direct='false' aloud='false' ana='#irony #aside'>words</said></p>",
       "\"\".said.indirect.thought(@?:[speaker1] @?%[irony] @?%[aside] 'words')"},
      {"<p><q>a</q><q who='#b'>b</q><q direct='true'>c</q><q aloud='false'>d</q></p>",
       "\"\"('a') \"\".said(@?:[b] 'b') \"\"('c') \"\".thought('d')"},
      {"<p><soCalled who='#x'>so</soCalled> <stage>exit</stage></p>", "\"\"('so') ' ' :(('exit')"},
      {"<p><quote>  prose <emph>quote</emph>  </quote></p>", "\"\"('prose ' /('quote'))"},
      {"<p><quote>\n <l>one</l>\n <l>two</l></quote></p>", "\"\"('one' ' / ' 'two')"},
      {"<p><quote type='verse'>lead <lg><l>one</l></lg> <sp><speaker>A</speaker><l>two</l></sp></quote></p>",
       "\"\"('lead' ' / ' 'one' ' / ' 'A' ' / ' 'two')"},
      {"<p><quote><lg><l>sung<note>n</note></l></lg></quote></p>",
       "\"\"('sung' ->^(n1)) | lifted: ^#n1\n  P 'n'\n"},
      {"<p><quote><l>one</l></p>", tei_phrase_fail + "unexpected </p> in a verse quote"},
      {"<p><quote><l>one</l>", tei_phrase_fail + "unterminated verse <quote>"},
      {"<p>a<emph/><hi/><term/><said/><q/><soCalled/><stage/><quote type='verse'/>b</p>", "'a' 'b'"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the streamed XML tells which row failed.
  for (const auto& [xml, expected] : rows) EXPECT_EQ(tei_phrase_run(xml), expected) << xml;
}

// A name or date is wrapped only when an attribute yields a pointer. Without one its text stays
// plain, as with the second Anna and 'someday'.
TEST(TeiPhrases, NamesDatesAndEditorialPhrases) {
  // The element or its type selects the kind of pointer, so rs with type 'place' gives a place and
  // type 'thing' drops its key. Blanks in a key turn into hyphens: 'Acme Works' becomes
  // Acme-Works. A date with only an end keeps the slash, giving /1900. In a choice the corrected
  // or expanded reading is the text and the other becomes its pointer, in whichever order they
  // come; two equal seg readings give just the first. An app keeps its lem and drops the rest,
  // notes included.
  const Rows rows = {
      {"<p><persName ref='#p1'>Anna</persName> <persName>Anna</persName></p>",
       ",.persname(@?:[p1] 'Anna') ' ' 'Anna'"},
      {"<p><rs type='place' key='rome'>Rome</rs><rs type='thing' key='t'>it</rs></p>", ",.rs(@?.[rome] 'Rome') 'it'"},
      {"<p><name type='organization' ref='Acme Works'>Acme</name><orgName key='guild'>G</orgName></p>",
       ",.name(@?&[Acme-Works] 'Acme') ,.orgname(@?&[guild] 'G')"},
      {"<p><placeName ref='#oslo'>O</placeName><name type='person' key='k'>K</name></p>",
       ",.placename(@?.[oslo] 'O') ,.name(@?:[k] 'K')"},
      {"<p><date when='1813-01-28'>then</date></p>", ",.date(@?-[1813-01-28] 'then')"},
      {"<p><dateRange from='1813-01-28' to='1813-02-01'>weeks</dateRange></p>",
       ",.date(@?-[1813-01-28/1813-02-01] 'weeks')"},
      {"<p><date to='1900'>before</date> <date>someday</date></p>", ",.date(@?-[/1900] 'before') ' ' 'someday'"},
      {"<p><seg ana='#a #b'>x</seg> <seg type='code'>y</seg></p>", ",.seg(@?%[a] @?%[b] 'x') ' ' 'y'"},
      {"<p><persName ref='#p'/>after</p>", "'after'"},
      {"<p><del>gone</del><sic>teh</sic><corr>fix</corr><gloss>g</gloss><label>L</label><unclear>u</unclear>"
       "<supplied>s</supplied><reg>kept</reg><desc>too</desc></p>",
       ",.del('gone') ,.sic('teh') ,.corr('fix') ,.gloss('g') ,.label('L') ,.unclear('u') ,.supplied('s') 'kept' "
       "'too'"},
      {"<p><choice><sic>teh</sic><corr>the</corr></choice></p>", "D(@?~[teh] 'the')"},
      {"<p><choice> <corr>the</corr> <sic> t  e h </sic> </choice></p>", "D(@?~[t e h] 'the')"},
      {"<p><choice><abbr>(sic</abbr><expan>x</expan></choice></p>", "'x'"},
      {"<p><choice><orig>olde</orig></choice></p>", "'olde'"},
      {"<p><choice><orig>a</orig><reg/><sic/></choice><choice/>b</p>", "'a' 'b'"},
      // One reading of a choice, whatever else it holds.
      {"<p><choice><sic>a</sic><gap/></choice></p>", "'a'"},
      {"<p><choice><sic>a</sic> or <corr>b</corr></choice></p>", "D(@?~[a] 'b')"},
      {"<p><choice><seg>one</seg><seg>two</seg></choice></p>", "'one'"},
      {"<p><choice><unclear>ab</unclear><reg>abc</reg></choice></p>", "D(@?~[ab] 'abc')"},
      {"<p><choice>loose<expan>x</expan></choice></p>", "D(@?~[loose] 'x')"},
      {"<p><choice><sic>a</sic></seg></choice></p>", tei_phrase_fail + "unexpected </seg> in <choice>"},
      {"<p><choice><sic>a</sic>", tei_phrase_fail + "unterminated <choice>"},
      {"<p><app><lem>a</lem><rdg>b</rdg></app> <app><rdgGrp><lem>c</lem><rdg>d</rdg></rdgGrp></app></p>",
       "'a' ' ' 'c'"},
      {"<p><app><rdg>b</rdg><wit/>text<note>n</note></app><app/></p>", ""},
      {"<p><app><lem>a</lem>", tei_phrase_fail + "unterminated <app>"},
      {"<p><app><rdg>never closed</app></p>", tei_phrase_fail + "unterminated <rdg>"},
  };
  for (const auto& [xml, expected] : rows) EXPECT_EQ(tei_phrase_run(xml), expected) << xml;
}

// Covers how a target is classified, when a reference merges with its note, and how notes are
// numbered across readers.
TEST(TeiPhrases, PointersAndNotes) {
  TeiImportContext bibliography;
  // Only this identifier counts as a bibliography entry in the rows below, so #smith1990 is listed
  // with @>[[ and #sec2 with @>[. The type 'bibr' gives the bibliography form without a match
  // here, as #a and #b show.
  bibliography.bibliography_ids = {"smith1990"};
  // A reference directly before the note it points to is replaced by that note's mark, and blank
  // text between them does not matter. With 'y' between them both survive. A target that mixes
  // '#a' with a bare word is not split into pointers but kept whole as a link. Empty notes use up
  // no number, so the note after 'd' is n2.
  const Rows rows = {
      {"<p><ref target='#sec2'>see above</ref></p>", "D(@>[sec2] 'see above')"},
      {"<p><ref target='#smith1990'>Smith</ref></p>", "D(@>[[smith1990] 'Smith')"},
      {"<p><ref target='#smith1990 #sec2'/></p>", "@>[[smith1990] @>[sec2]"},
      {"<p><ptr type='bibr' target='#a #b'/></p>", "@>[[a] @>[[b]"},
      {"<p>x<ref target='#fn3'>[3]</ref> \n <note xml:id='fn3'>The note.</note></p>",
       "'x' ->^(n1) | lifted: ^#n1\n  P 'The note.'\n"},
      {"<p>x<ref target='#fn3'>[3]</ref>y<note xml:id='fn3'>The note.</note></p>",
       "'x' D(@>[fn3] '[3]') 'y' ->^(n1) | lifted: ^#n1\n  P 'The note.'\n"},
      {"<p><ref target='https://example.org/a'>the site</ref>; <ref target='https://example.org/a'/></p>",
       "'the site' ' (' ><('https://example.org/a') ')' '; ' ><('https://example.org/a')"},
      {"<p><ref target='Gen.1.1 Gen.1.3'>Genesis 1</ref></p>", ",.ref(@?>[Gen.1.1-Gen.1.3] 'Genesis 1')"},
      {"<p><ptr target='Gen.2'/></p>", ",.ref(@?>[Gen.2])"},
      {"<p><ref target='#a b'>mixed</ref></p>", "'mixed' ' (' ><('#a b') ')'"},
      {"<p><ref>plain</ref> <ref target='#'>lone</ref></p>", "'plain' ' ' 'lone'"},
      {"<p>a<note>one</note>b<note></note>c<note><p/></note>d<note>two</note></p>",
       "'a' ->^(n1) 'b' 'c' 'd' ->^(n2) | lifted: ^#n1\n  P 'one'\n^#n2\n  P 'two'\n"},
      {"<p>a<note/>b</p>", "'a' 'b'"},
      {"<p><ref target='#x'>never closed</p>", tei_phrase_fail + "unterminated <ref>"},
  };
  for (const auto& [xml, expected] : rows) EXPECT_EQ(tei_phrase_run(xml, bibliography), expected) << xml;
  // Identifiers come from the document's bibliography entries.
  EXPECT_EQ(tei_phrase_body("<p>as <ref target='#smith1990'>Smith</ref> says</p>",
                            "<back><listBibl><bibl xml:id='smith1990'>Smith 1990</bibl></listBibl></back>"),
            "P 'as ' D(@>[[smith1990] 'Smith') ' says'\nE fendoquestil\n  &.misc lemma: 'smith1990'\n"
            "    : lemma: 'note'\n      P 'Smith 1990'\n");
  // Notes are numbered through one import, whichever reader numbers them.
  EXPECT_EQ(tei_phrase_body("<p>a<note>one</note></p><lg><l>b<note>two</note></l></lg>"),
            "P 'a' ->^(n1)\n^#n1\n  P 'one'\nV ~\n  strophe\n    L 'b' ->^(n2)\n^#n2\n  P 'two'\n");
  // A long pointer list: every word a pointer, in order.
  std::string target;
  // The list ends in a blank, which must not produce an extra pointer: the words run from t0 to
  // t99999 and exactly 100000 are expected.
  for (int k = 0; k < 100000; ++k) target += "#t" + std::to_string(k) + " ";
  auto events = parse_xml_tree("<p><ptr target='" + target + "'/></p>");
  ASSERT_TRUE(events);
  TeiImportContext context;
  ImportRun guard;
  // The reader is called directly here because the checks below look at the nodes and not only at
  // a listing.
  auto run = import_tei_inlines(*events, events->size(), 1, "p", context);
  ASSERT_TRUE(run) << run.error().message();
  // Has to stop the test on failure, because front() below is undefined on an empty list.
  ASSERT_EQ(run->inlines.size(), 1U);
  // get_if gives null when the inline holds another alternative, so the pointer is asserted before
  // it is followed.
  const auto* pointers = std::get_if<GemsuInline::Diaphane>(&run->inlines.front().node);
  ASSERT_NE(pointers, nullptr);
  ASSERT_EQ(pointers->inlines.size(), 100000U);
  EXPECT_EQ(inline_listing({pointers->inlines.back()}), "@>[t99999]");
}

// Word attributes and sentence numbers become pointers on the wrapped text. A sentence takes
// xml:id first, then n, then a running count.
TEST(TeiPhrases, TokensAndSentences) {
  // The pos attribute wins over type, which is used only when pos is absent, and the bars in msd
  // turn into commas. In the fifth row 's 12' becomes s-12 and n='#n4' loses its mark, while the
  // lone '#' gives no name and falls back to the count. That sentence gets 1, so named sentences
  // do not advance the counter. An empty s does not either.
  const Rows rows = {
      {"<p><w lemma='walk' pos='VERB' msd='Tense=Past|VerbForm=Fin'>walked</w></p>",
       "D(@!=[walk] @!/[VERB] @!%[Tense=Past,VerbForm=Fin] 'walked')"},
      {"<p><w type='noun'>a</w><w pos='ADJ' type='x'>b</w><w lemma='New York'>NY</w></p>",
       "D(@!/[noun] 'a') D(@!/[ADJ] 'b') D(@!=[New-York] 'NY')"},
      {"<p><pc ana='#punct'>,</pc><w ana='#a #b'>w</w></p>", "D(@?%[punct] ',') D(@?%[a] @?%[b] 'w')"},
      {"<p><s>one</s> <s>two</s></p>", "D(@!.[1] 'one') ' ' D(@!.[2] 'two')"},
      {"<p><s xml:id='s 12' n='9'>a</s><s n='#n4' ana='#q'>b</s><s xml:id='#'>c</s></p>",
       "D(@!.[s-12] 'a') D(@!.[n4] @?%[q] 'b') D(@!.[1] 'c')"},
      {"<p><w lemma='x'/><s/><s>after</s></p>", "D(@!.[1] 'after')"},
  };
  // The rows give only the inlines; each body is one paragraph, so its block frame is added here.
  for (const auto& [xml, expected] : rows) EXPECT_EQ(tei_phrase_body(xml), "P " + expected + "\n") << xml;
}

// Different readers recurse into one another, so each is driven past the same limit and must end
// in an error instead of exhausting the stack.
TEST(TeiPhrases, SharedNestingGuard) {
  // Builds depth openings, a single x and depth closings. With the choice and app pairs each step
  // nests two elements, so 300 steps exceed 256 however the levels are counted.
  auto nested = [](std::string_view open, std::string_view close, int depth) {
    std::string text;
    for (int k = 0; k < depth; ++k) text += open;
    text += "x";
    for (int k = 0; k < depth; ++k) text += close;
    return text;
  };
  const std::string deep = tei_phrase_fail + "nesting deeper than 256 levels";
  EXPECT_EQ(tei_phrase_body("<p>" + nested("<choice><sic>", "</sic></choice>", 300) + "</p>"), deep);
  EXPECT_EQ(tei_phrase_body("<p>" + nested("<app><lem>", "</lem></app>", 300) + "</p>"), deep);
  EXPECT_EQ(tei_phrase_body(nested("<sp>", "</sp>", 300)), deep);
  EXPECT_EQ(tei_phrase_body("<p>" + nested("<ref target='#a'>", "</ref>", 300) + "</p>"), deep);
  // The limit must not catch ordinary nesting. Speeches without a speaker add no block of their
  // own, so twenty of them reduce to one paragraph.
  EXPECT_EQ(tei_phrase_body(nested("<sp>", "</sp>", 20)), "P 'x'\n");
}

// The shape of a speech depends on its content. With lines alone the speaker labels the verse
// itself; as soon as prose is present, the label moves to a surrounding block that holds verse and
// paragraphs in order.
TEST(TeiRich, SpeechesAndVerse) {
  // Without a speaker there is nothing to label, so the blocks stand bare and who is not shown. A
  // note joins the line before it, or takes a line of its own when none precedes it. Columns count
  // the 17 characters that the test wrapper puts in front: in '<sp><l>one</l></p>' the stray tag
  // follows 14 more characters, hence column 32.
  const Rows rows = {
      {"<sp who='#guard'><speaker>Guard</speaker>\n<l>one</l>\n<l>two</l></sp>",
       "V :~ lemma: @?:[guard] 'Guard'\n  strophe\n    L 'one'\n    L 'two'\n"},
      {"<sp who='#guard'><speaker>Guard</speaker><l>one</l><p>said</p></sp>",
       ": lemma: @?:[guard] 'Guard'\n  V ~\n    strophe\n      L 'one'\n  P 'said'\n"},
      {"<sp><l>one</l></sp><sp who='#x'><p>a</p><p>b</p></sp>", "V ~\n  strophe\n    L 'one'\nP 'a'\nP 'b'\n"},
      {"<sp><speaker>A</speaker> then <l>one</l></sp>", ": lemma: 'A'\n  P 'then'\n  V ~\n    strophe\n      L 'one'\n"},
      {"<sp><speaker>A</speaker><lg><note>first</note><l>one</l></lg></sp>",
       "V :~ lemma: 'A'\n  strophe\n    L ->^(n1)\n    L 'one'\n^#n1\n  P 'first'\n"},
      {"<sp><speaker>A</speaker><l>one</l><gap/><stage>aside</stage><milestone unit='line' n='5'/><lb/><l/></sp>",
       "V :~ lemma: 'A'\n  strophe\n    L 'one'\n    L '[\u2026]'\n    L :(('aside')\n    L ms[line:5]\n"},
      {"<sp><speaker>A<note>who</note></speaker><l>one<note>n</note></l></sp>",
       "V :~ lemma: 'A' ->^(n1)\n  strophe\n    L 'one' ->^(n2)\n^#n1\n  P 'who'\n^#n2\n  P 'n'\n"},
      {"<sp><speaker/><l>one</l></sp>", "V ~\n  strophe\n    L 'one'\n"},
      // Prose among a speech's lines follows the speech.
      {"<sp><l>one</l> and <l>two</l><list><item>x</item></list></sp>",
       "V ~\n  strophe\n    L 'one'\n    L 'two'\nP 'and'\n--\n  -\n    P 'x'\n"},
      {"<sp><l>one</l></p></sp>", tei_phrase_fail + "unexpected </p> in a verse speech (line 1, column 32)"},
      {"<ab type='Strophe'><lg><l>a</l><l>b</l></lg><lg><l>c</l><l>d</l></lg><lg></lg></ab>",
       "V ~.strophe\n  strophe\n    L 'a'\n    L 'b'\n  strophe\n    L 'c'\n    L 'd'\n"},
      {"<ab><l>a</l><lg><l>b</l></lg><note>after</note><l>c</l></ab>",
       "V ~\n  strophe\n    L 'a'\n    L 'b' ->^(n1)\n  strophe\n    L 'c'\n^#n1\n  P 'after'\n"},
      {"<ab><lg><note>first</note><l>a</l></lg></ab>", "V ~\n  strophe\n    L ->^(n1)\n    L 'a'\n^#n1\n  P 'first'\n"},
      {"<ab><l>a</l><gap/><seg>b</seg></ab>", "V ~\n  strophe\n    L 'a'\nP 'b'\n"},
      {"<ab><l>a</l></seg></ab>", tei_phrase_fail + "unexpected </seg> in an <ab> verse (line 1, column 30)"},
      {"<ab>plain <hi>prose</hi></ab>", "P 'plain ' /('prose')\n"},
  };
  for (const auto& [xml, expected] : rows) EXPECT_EQ(tei_phrase_body(xml), expected) << xml;
}

// Each cast item becomes its own paragraph and a cast group adds no level, so its items sit beside
// the others.
TEST(TeiRich, CastLists) {
  // An xml:id is kept only when usable: 'ann' appears on its item, but 'a b' contains a blank and
  // is dropped while Bob's text remains. Blank descriptions and empty items produce no paragraph.
  const Rows rows = {
      {"<castList><head>Persons</head><castItem xml:id='ann'><role>Ann</role>, <roleDesc>a maid</roleDesc></castItem>"
       "<castItem xml:id='a b'>Bob</castItem></castList>",
       "P #_('Persons')\nP :!#ann('Ann' ', ' 'a maid')\nP :!('Bob')\n"},
      {"<castList><castGroup><castItem>A</castItem><castItem>B</castItem><roleDesc>twins</roleDesc></castGroup>"
       "<roleDesc> </roleDesc><roleDesc/><castItem/></castList>",
       "P :!('A')\nP :!('B')\nP 'twins'\n"},
      {"<castList><castGroup><castItem>A</castItem><p>x</p></castGroup></castList>",
       "P :!('A')\nP 'x'\n"},
      {"<castList><p>x</p></castList>",
       "P 'x'\n"},
      // A cast list inside a phrase follows its paragraph.
      {"<p>in a run <castList><castItem>A</castItem></castList>kept</p>", "P 'in a run ' 'kept'\nP :!('A')\n"},
  };
  for (const auto& [xml, expected] : rows) EXPECT_EQ(tei_phrase_body(xml), expected) << xml;
}

// These readers pick one child for a special role, such as source, lemma or caption, and have to
// decide what becomes of the others.
TEST(TeiRich, CitationsApparatusAndFigures) {
  // With two bibl elements the last one is the source, and its note is placed inside the quotation
  // block. An app whose lem is missing or blank gives no block at all. In a lem, text before the
  // first paragraph makes everything one paragraph. A figure's head is preferred as caption even
  // when a p comes earlier, and a graphic without a url adds no picture line.
  const Rows rows = {
      {"<cit>\n<quote>Words.</quote>\n<bibl>Source</bibl></cit>", "\" by: 'Source'\n  P 'Words.'\n"},
      {"<cit><quote><p>a</p><p>b</p></quote><bibl>One</bibl><bibl>Two<note>n</note></bibl></cit>",
       "\" by: 'Two' ->^(n1)\n  P 'a'\n  P 'b'\n  ^#n1\n    P 'n'\n"},
      {"<cit><quote>q</quote> word <ref>r</ref><lg><l>l</l></lg></cit>",
       "\"\n  P 'q'\n  P 'word ' 'r'\n  V ~\n    strophe\n      L 'l'\n"},
      {"<cit><quote>q</quote></bibl></cit>", tei_phrase_fail + "unexpected </bibl> in <cit> (line 1, column 39)"},
      {"<app><lem> plain text </lem><rdg>a</rdg><rdg>b</rdg></app>", "P 'plain text'\n"},
      {"<app><lem>\n<p>one</p><p>two</p></lem></app>", "P 'one'\nP 'two'\n"},
      {"<app><lem>text<p>more</p></lem></app>", "P 'text' ' ' 'more'\n"},
      {"<app><rdg>a</rdg><rdgGrp><rdg>b</rdg></rdgGrp></app><app><lem/></app><app><lem> </lem></app>", ""},
      {"<figure><graphic url='a.png'/><head>Head</head></figure>", "</f0 lemma: 'Head'\n  M a.png\n"},
      {"<figure><p>first</p><p>second</p></figure>", "</f0 lemma: 'first'\n"},
      {"<figure><p>first</p><head>head</head><graphic/><graphic url='b.png'></graphic></figure>",
       "</f0 lemma: 'head'\n  M b.png\n"},
      {"<figure><graphic url='a.png'> </graphic></figure>", "</f0\n  M a.png\n"},
      // Like figDesc, a desc describes the picture; other content follows the figure.
      {"<figure><desc>d</desc><lg><l>l</l></lg>t</figure>", "</f0\nV ~\n  strophe\n    L 'l'\nP 't'\n"},
      {"<figure></head></figure>", tei_phrase_fail + "unexpected </head> in <figure> (line 1, column 26)"},
      {"<figure xml:id='not an id'><figDesc>dropped <hi>here</hi></figDesc><figDesc/></figure>", "</f0#not an id\n"},
      {"<figure><head>h<note>n</note></head></figure>", "</f0 lemma: 'h' ->^(n1)\n^#n1\n  P 'n'\n"},
  };
  for (const auto& [xml, expected] : rows) EXPECT_EQ(tei_phrase_body(xml), expected) << xml;
}

TEST(TeiRich, UnterminatedReaders) {
  for (const std::string name : {"sp", "ab", "castList", "cit", "app", "figure"}) {
    // Each reader gets a complete child that it accepts, so the only thing missing is its own end
    // tag. For ab the line is also what selects the verse reading, as an ab without lines is read
    // as prose.
    const std::string first = name == "castList" ? "<castItem>A</castItem>" : name == "app" ? "<lem>a</lem>"
                              : name == "cit" ? "<quote>q</quote>" : name == "figure" ? "<head>h</head>"
                                                                                      : "<l>one</l>";
    // The position is that of the opening tag, not of the end of input: the wrapper's three tags
    // take 5 + 6 + 6 = 17 characters, so the element starts at column 18 whatever its name.
    EXPECT_EQ(tei_phrase_cut("<" + name + ">" + first), tei_phrase_fail + "unterminated <" + name + "> (line 1, column 18)") << name;
  }
}

TEST(TeiHelpers, BibliographyPointersAndMilestoneNumbers) {
  auto events = parse_xml_tree(
      "<TEI><listBibl xml:id='list'><bibl xml:id='b1' id='x'>a</bibl><bibl id='b2'/><bibl>none</bibl>"
      "<biblStruct xml:id='b3'/><Bibl xml:id='no'/><bibl xml:id=' spaced '/><bibl xml:id='b1'/></listBibl></TEI>");
  ASSERT_TRUE(events);
  std::set<std::string, std::less<>> ids;
  collect_bibliography_ids(*events, ids);
  // On the first bibl, xml:id wins over id, so 'x' is absent; id counts only when xml:id is
  // missing. Element names are case-sensitive, which leaves out 'no', and the surrounding list
  // does not contribute its own identifier. Blanks are kept as written, and the repeated b1
  // collapses in the set.
  EXPECT_EQ(ids, (std::set<std::string, std::less<>>{"b1", "b2", "b3", " spaced "}));

  using Words = std::vector<std::string_view>;
  // Words are split at spaces, tabs and newlines and lose their leading mark. A lone '#' has
  // nothing left and yields no word, not an empty one.
  EXPECT_EQ(pointer_words("  #a \t #b\n"), (Words{"a", "b"}));
  EXPECT_EQ(pointer_words("#"), Words{});
  EXPECT_EQ(pointer_words(""), Words{});
  // Only hyphens and dots are stripped, and only at the ends. A blank stops the stripping and is
  // itself kept, as the last of these three cases shows.
  EXPECT_EQ(trim_number_marks("-1.2."), "1.2");
  EXPECT_EQ(trim_number_marks("..."), "");
  EXPECT_EQ(trim_number_marks(" 3-"), " 3");
  // Milestone numbers: 24 characters still give one, 25 do not.
  EXPECT_EQ(tei_phrase_run("<p>a<milestone n='" + std::string(24, '7') + "'/>b</p>"),
            "'a' ms[milestone:" + std::string(24, '7') + "] 'b'");
  // Without a usable number and without a unit no milestone is made, but a blank still separates
  // the two texts so that a and b do not run together.
  EXPECT_EQ(tei_phrase_run("<p>a<milestone n='" + std::string(25, '7') + "'/>b</p>"), "'a' ' ' 'b'");
  // The value has blanks outside its marks, so they must be trimmed before the marks; the other
  // order would leave the marks in place.
  EXPECT_EQ(tei_phrase_run("<p><milestone unit='page' n=' -.12.- '/></p>"), "ms[page:12]");
}

TEST(TeiPhraseDocuments, DramaEditionAndTokens) {
  NILVO_NEED_TOOL("xmllint", "libxml2-utils");
  for (const std::string name : {"drama", "edition", "tokens"}) {
    // Imports each sample as a whole document, which exercises the readers together, and compares
    // the complete listing with the stored one.
    auto doc = import_tei(test::well_formed_sample(name + ".xml"));
    ASSERT_TRUE(doc) << name << ": " << doc.error().message();
    const std::string path = std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/" + name + ".expected";
    std::ifstream in(path);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. If the file cannot be opened the string is empty, and the comparison below
    // reports the mismatch.
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(block_listing(doc->blocks), expected) << name;
  }
  // Sentence numbers start again with every import.
  auto again = import_tei(test::well_formed_sample("tokens.xml"));
  ASSERT_TRUE(again);
  // The same sample was the last one imported in the loop, so a counter that survived an import
  // would number its sentences onward and the 1 would not be found.
  EXPECT_NE(block_listing(again->blocks).find("D(@!.[1] "), std::string::npos);
}

TEST(TeiPhraseDocuments, PandocNotesEmphasisAndQuotations) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  const std::string dir = std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/";
  // The -s option makes pandoc write a complete document with a header instead of a fragment,
  // which is where the empty title in the expected listing comes from.
  auto doc = import_tei(test::run_tool("pandoc -f markdown -t tei -s " + dir + "phrases.md"));
  ASSERT_TRUE(doc) << doc.error().message();
  // A link appears as its text followed by the address in parentheses, as in the pointer rows.
  // Each note follows the block that mentions it, and numbering continues past the quotation.
  EXPECT_EQ(block_listing(doc->blocks),
            // pandoc's header gives an empty title.
            "P =()\n"
            "P 'Some ' /('emphasis') ', ' *('strong') ' and ' \"\"('quoted') ' words.' ->^(n1) ' A ' 'link' ' (' "
            "><('http://example.org/x') ')' ' and ' 'code' '.'\n"
            "^#n1\n  P 'The first note.'\n"
            "\"\n  P 'A block quote over two lines.'\n"
            "P 'Second note here.' ->^(n2)\n"
            // A note pretty-printed with blank text before its first
            // paragraph keeps its paragraphs.
            "^#n2\n  P 'The second note with ' /('two') ' paragraphs.'\n  P 'Really.'\n");
}

}  // namespace
}  // namespace nilvo::gemsu
