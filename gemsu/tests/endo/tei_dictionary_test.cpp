// The TEI header and TEI dictionaries, through the import entry.

#include "gemsu/src/endo/endo.hpp"
#include "gemsu/src/kanonizo/kanonizo.hpp"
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

// Prefix shared by the expected failure texts in this file. The rows join it to the rest of the
// message, so a row that expects an error has the same shape as one that expects a listing.
const std::string tei_dictionary_fail = "tei import: ";

// Wraps a header fragment in a whole document with an empty body, so that the blocks listed come
// from the header alone. The text put before the fragment is 16 characters long, so the fragment
// begins at column 17. That is why a <title> after an 11-character <titleStmt> is reported at
// column 28.
std::string tei_header_of(std::string_view header) {
  auto doc = import_tei("<TEI><teiHeader>" + std::string(header) + "</teiHeader><text><body/></text></TEI>");
  // A failed import gives its message in place of the listing, which lets one table hold good and
  // broken input.
  if (!doc) return doc.error().message();
  return block_listing(doc->blocks);
}

// Does for dictionary entries what tei_header_of does for headers. Here 17 characters come before
// the fragment, so the first <entry> stands at column 18 and its first child at column 25.
std::string tei_entries_of(std::string_view entries) {
  auto doc = import_tei("<TEI><text><body>" + std::string(entries) + "</body></text></TEI>");
  if (!doc) return doc.error().message();
  // The document's name goes on the first line, so each successful row also checks which dialektos
  // the import chose.
  return doc->name + "\n" + block_listing(doc->blocks);
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// In the listings =( is a title, =_ a subtitle, =: an author, =; an editor and =- a date. Once the
// title statement holds a title of type main, the untyped and other typed titles are dropped and
// just the sub one stays beside it. With no main title, an untyped title and one of type alt both
// count as titles. Order is that of the source, so a subtitle may come first.
TEST(TeiHeader, TitlesAuthorsAndEditors) {
  const Rows rows = {
      {"<fileDesc><titleStmt><title>One</title></titleStmt></fileDesc>", "P =('One')\n"},
      {"<fileDesc><titleStmt><title type='sub'>Sub</title><title type='main'>Main</title></titleStmt></fileDesc>",
       "P =_('Sub')\nP =('Main')\n"},
      {"<titleStmt><title type='main'>M</title><title>untyped</title><title type='desc'>d</title>"
       "<title type='sub'>S</title></titleStmt>",
       "P =('M')\nP =_('S')\n"},
      {"<titleStmt><title type='sub'>S</title><title>T</title><title type='alt'>A</title></titleStmt>",
       "P =_('S')\nP =('T')\nP =('A')\n"},
      // A main title outside the title statement's reach does not count.
      {"<fileDesc><titleStmt><title>T</title></titleStmt><sourceDesc><bibl><title type='main'>M</title></bibl>"
       "</sourceDesc></fileDesc>",
       "P =('T')\n"},
      {"<titleStmt><author>Ann</author><author><persName>Bo</persName> Berg</author><author/><author></author>"
       "<editor>Ed</editor></titleStmt>",
       "P =:('Ann')\nP =:('Bo' ' Berg')\nP =:()\nP =;('Ed')\n"},
      {"<titleStmt><title>T<note>n</note></title></titleStmt>", "P =('T' ->^(n1))\n^#n1\n  P 'n'\n"},
      {"<profileDesc><particDesc><listPerson><person xml:id='ann'><persName>Ann</persName></person></listPerson>"
       "</particDesc></profileDesc>",
       "P :!#ann('Ann')\n"},
      {"<encodingDesc><title>skipped</title></encodingDesc><revisionDesc/><titleStmt/>", ""},
      // The publication's date, the title statement's or the publication statement's: the first, its
      // "when" before its words; a creation's or a source's date is no date of this document.
      {"<fileDesc><titleStmt><title>T</title></titleStmt><publicationStmt><publisher>P</publisher>"
       "<availability><p>Free.</p></availability><date when='2020-05-01'>1 May 2020</date>"
       "<date>later</date></publicationStmt></fileDesc>",
       "P =('T')\nP =-('2020-05-01')\n"},
      {"<titleStmt><date>May 1, 2020</date></titleStmt>", "P =-('May 1, 2020')\n"},
      {"<publicationStmt><date when='1890'/></publicationStmt>", "P =-('1890')\n"},
      {"<fileDesc><sourceDesc><bibl><date>1600</date></bibl></sourceDesc></fileDesc>"
       "<profileDesc><creation><date>1599</date></creation></profileDesc>",
       ""},
      {"<titleStmt><title>T", tei_dictionary_fail + "unterminated <title> (line 1, column 28)"},
  };
  // The XML is streamed into the failure text because the rows have no names of their own.
  for (const auto& [xml, expected] : rows) EXPECT_EQ(tei_header_of(xml), expected) << xml;
  // A dropped title uses up no note number.
  auto doc = import_tei("<TEI><teiHeader><titleStmt><title type='main'>M</title><title>x<note>lost</note></title>"
                        "</titleStmt></teiHeader><text><body><p>a<note>kept</note></p></body></text></TEI>");
  // The error is read only when the import failed. ASSERT also ends the test here, before doc is
  // dereferenced below.
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(block_listing(doc->blocks), "P =('M')\nP 'a' ->^(n1)\n^#n1\n  P 'kept'\n");
  // Title and title statement are both closed here, so the element left open is the header itself.
  // It starts right after the five characters of <TEI>, at column 6.
  EXPECT_EQ(import_tei("<TEI><teiHeader><titleStmt><title>T</title></titleStmt>").error().message(),
            tei_dictionary_fail + "unterminated <teiHeader> (line 1, column 6)");
}

// A sender is listed with =: and a receiver with -:. Place and date are written on the sender
// only: the received row has both and lists neither. Types other than the sent and received
// spellings, or no type, give nothing, and so does a person whose name is empty or blank, even
// with a ref.
TEST(TeiHeader, Correspondence) {
  // How the parts of a sender are found: a ref loses its leading #, and a key is taken as it
  // stands. A place without either uses its text with hyphens for spaces, so "Bergen harbour"
  // becomes Bergen-harbour. The first place wins over a later one. A date is read from its
  // attributes: from='1890' to='1891' gives 1890, notBefore='1899' gives 1899, and notAfter is
  // used when it stands alone. A date with words only gives none here, unlike the title
  // statement's date.
  const Rows rows = {
      {"<correspDesc><correspAction type='sent'><persName ref='#karl'>Karl  Vik</persName>"
       "<placeName>Bergen harbour</placeName><date when='1890-03-03'>3 March</date></correspAction></correspDesc>",
       "P =:(@?:[karl] @?.[Bergen-harbour] @?-[1890-03-03] 'Karl Vik')\n"},
      {"<correspDesc><correspAction type='sending'><name key='k'>K</name><settlement ref='#oslo'>Oslo</settlement>"
       "<placeName>later</placeName><date from='1890' to='1891'/><date when='1900'/></correspAction></correspDesc>",
       "P =:(@?:[k] @?.[oslo] @?-[1890] 'K')\n"},
      {"<correspDesc><correspAction type='sent'><persName>Ann</persName><placeName>Bergen</placeName>"
       "<date notBefore='1899' notAfter='1900'>late</date></correspAction></correspDesc>",
       "P =:(@?.[Bergen] @?-[1899] 'Ann')\n"},
      {"<correspDesc><correspAction type='sent'><persName>Ann</persName><date notAfter='1900'/>"
       "</correspAction></correspDesc>",
       "P =:(@?-[1900] 'Ann')\n"},
      {"<correspDesc><correspAction type='sent'><orgName>Guild</orgName><date>only text</date>"
       "<placeName key='bergen'/></correspAction></correspDesc>",
       "P =:(@?.[bergen] 'Guild')\n"},
      {"<correspDesc><correspAction type='received'><persName ref='#ann'>Ann</persName><persName>Mother</persName>"
       "<placeName>Oslo</placeName><date when='1890'/></correspAction></correspDesc>",
       "P -:(@?:[ann] 'Ann')\nP -:('Mother')\n"},
      {"<correspDesc><correspAction type='sent'><persName ref='#nobody'/><persName ref='#x'> </persName>"
       "</correspAction><correspAction type='forwarded'><persName>F</persName></correspAction>"
       "<correspAction><persName>G</persName></correspAction><note>skipped</note></correspDesc>",
       ""},
      // The sender is the author already named.
      {"<titleStmt><author>Karl</author></titleStmt><correspDesc><correspAction type='sent'>"
       "<persName>Karl</persName></correspAction><correspAction type='receiving'><persName>Ann</persName>"
       "</correspAction></correspDesc>",
       "P =:('Karl')\nP -:('Ann')\n"},
      {"<correspDesc><correspAction type='sent'><persName>Karl</persName>",
       tei_dictionary_fail + "unterminated <correspDesc> (line 1, column 17)"},
  };
  for (const auto& [xml, expected] : rows) EXPECT_EQ(tei_header_of(xml), expected) << xml;
}

// The first non-empty orth in an untyped or lemma form becomes the headword, and later ones become
// variants (=~). A form of type variant or inflected does not supply the headword, so an entry
// with nothing else has an empty lemma. A form nested in an inflected one is inflected too, as
// "gone" shows.
TEST(TeiDictionary, FormsAndPronunciations) {
  // A pron without a notation counts as IPA. An empty pron is dropped but one holding a space is
  // kept as a space. Both hyph and syll give =-, a wrapper such as seg is read through, and a
  // gramGrp inside a form leaves nothing in the listing.
  const Rows rows = {
      {"<entry><form type='lemma'><orth>bank</orth><orth>banck</orth></form><form><orth>bancke</orth></form>"
       "<form type='variant'><orth>banke</orth><orth></orth></form></entry>",
       "!/f0 lemma: 'bank'\n  P =~('banck')\n  P =~('bancke')\n  P =~('banke')\n"},
      {"<entry><form type='variant'><orth>a</orth></form></entry>", "!/f0 lemma: ''\n  P =~('a')\n"},
      {"<entry><form><orth/><orth>late</orth></form></entry>", "!/f0 lemma: 'late'\n"},
      {"<entry><form><orth></orth><orth>late</orth></form></entry>", "!/f0 lemma: 'late'\n"},
      {"<entry><form type='inflected'><orth>goes</orth><orth>went</orth><form><orth>gone</orth></form></form></entry>",
       "!/f0 lemma: ''\n  P =*('goes')\n  P =*('went')\n  P =*('gone')\n"},
      {"<entry><form><orth>go</orth><pron notation='respell'>goh</pron><pron notation='IPA'>ɡəʊ</pron><pron>ɡoʊ</pron>"
       "<pron/><pron> </pron><hyph>go</hyph><syll>go</syll></form></entry>",
       "!/f0 lemma: 'go'\n  P =%.respell('goh')\n  P =%.ipa('ɡəʊ')\n  P =%.ipa('ɡoʊ')\n  P =%.ipa(' ')\n"
       "  P =-('go')\n  P =-('go')\n"},
      {"<entry><form><seg><orth>deep</orth></seg><gramGrp><pos>x</pos></gramGrp></form></entry>", "!/f0 lemma: 'deep'\n"},
  };
  // The name line is the same for all rows, so it is added here and not written in each.
  for (const auto& [xml, expected] : rows) EXPECT_EQ(tei_entries_of(xml), "brudenswak\n" + expected) << xml;
}

// Related entries become nested entries and keep a readable number from the source, while senses
// are renumbered by position. Sense numbers 5, 5 and 1 come out as 1 and 2, because the
// self-closing one is not counted. The sense inside hom carries on the count as 3, and subsenses
// start again at 1.
TEST(TeiDictionary, RelatedEntriesAndSenses) {
  // The n values in the first row mark the limits of the number reader. A plus sign is allowed,
  // but "-1", "2a", an empty value and a lone "+" leave the entry unnumbered. So does
  // 18446744073709551616, one more than a 64-bit unsigned number can hold, while
  // 18446744073709551615 is still read. In a sense, a nested sense splits the text: what stands
  // before it is one paragraph and "after" is another. A blank gramGrp survives as a space, but a
  // blank etym is dropped.
  const Rows rows = {
      {"<entry><form><orth>a</orth></form><re n='2'><form><orth>b</orth></form></re><re n='+3'/>"
       "<re n='+3'><form><orth>c</orth></form></re><re n='-1'/><re n='-1'></re><re n='2a'></re><re n=''></re>"
       "<re n='+'></re><re n='18446744073709551616'></re><re n='18446744073709551615'></re></entry>",
       "!/f0 lemma: 'a'\n  !(2)/f0 lemma: 'b'\n  !(3)/f0 lemma: 'c'\n  !/f0 lemma: ''\n  !/f0 lemma: ''\n"
       "  !/f0 lemma: ''\n  !/f0 lemma: ''\n  !/f0 lemma: ''\n"
       "  !(18446744073709551615)/f0 lemma: ''\n"},
      {"<entry n='7'><sense n='5'/><sense n='5'><def>one</def></sense><sense n='1'><def>two</def>"
       "<sense n='9'><def>two a</def></sense><sense><def>two b</def></sense></sense><hom><sense><def>three</def></sense>"
       "</hom></entry>",
       "!(7)/f0 lemma: ''\n  :(1)/f0\n    P 'one'\n  :(2)/f0\n    P 'two'\n    :(1)/f0\n      P 'two a'\n"
       "    :(2)/f0\n      P 'two b'\n  :(3)/f0\n    P 'three'\n"},
      {"<entry><sense>text <def>a def</def><cit><quote>an example</quote></cit> more<sense><def>sub</def></sense>"
       "after<def/><def></def></sense></entry>",
       "!/f0 lemma: ''\n  :(1)/f0\n    P 'text ' 'a def' ' ' ~('an example') ' more'\n    :(1)/f0\n      P 'sub'\n"
       "    P 'after'\n"},
      {"<entry><gramGrp><pos>n</pos><gen>f</gen></gramGrp><gramGrp>\n  <pos>n</pos>\n  <gen>f</gen>\n</gramGrp>"
       "<gramGrp> </gramGrp><gramGrp/></entry>",
       "!/f0 lemma: ''\n  P =&('nf')\n  P =&(' n f ')\n  P =&(' ')\n"},
      {"<entry><etym> </etym><etym/><etym>From <lang>Old Norse</lang> <mentioned>bakki</mentioned>.</etym>"
       "<usg type='geo'>north</usg><xr type='syn'>see <ref target='#b'>b</ref></xr><xr/><note>a note</note>"
       "<p>dropped text</p> stray</entry>",
       "!/f0 lemma: ''\n  P =<('From ' 'Old Norse' ' ' ~('bakki') '.')\n  P [.geo('north')\n  P 'see ' @>[b]\n"
       "  P 'a note'\n"},
      {"<entry><sense><gramGrp><pos>v</pos></gramGrp><def>go <number>pl</number></def></sense></entry>",
       "!/f0 lemma: ''\n  :(1)/f0\n    P &('v') ' ' 'go ' &('pl')\n"},
  };
  for (const auto& [xml, expected] : rows) EXPECT_EQ(tei_entries_of(xml), "brudenswak\n" + expected) << xml;
  // The def is closed and the sense is not, so the sense is reported although entry, body and text
  // are open as well. Its column is 24 for the tags up to <entry>, 27 for the whole form, and one
  // more: 52.
  auto cut = import_tei("<TEI><text><body><entry><form><orth>a</orth></form><sense><def>b</def>");
  EXPECT_EQ(cut.error().message(), tei_dictionary_fail + "unterminated <sense> (line 1, column 52)");
  // Both entry and re are open at the end of the input; the message names the inner one.
  EXPECT_EQ(import_tei("<TEI><text><body><entry><re><form><orth>a</orth></form>").error().message(),
            tei_dictionary_fail + "unterminated <re> (line 1, column 25)");
  EXPECT_EQ(import_tei("<TEI><text><body><entry><etym>a").error().message(),
            tei_dictionary_fail + "unterminated <etym> (line 1, column 25)");
  EXPECT_EQ(import_tei("<TEI><text><body><entry>").error().message(), tei_dictionary_fail + "unterminated <entry> (line 1, column 18)");
  // The self-closing form at column 25 is complete in itself and takes 7 characters. The form that
  // is reported is therefore the second, at column 32.
  EXPECT_EQ(import_tei("<TEI><text><body><entry><form/><form><orth>x</orth>").error().message(),
            tei_dictionary_fail + "unterminated <form> (line 1, column 32)");
}

// A cit becomes a translation (=>) for the types translation and translationEquivalent, and a
// plain example (~) otherwise. The comparison heeds case, so 'Translation' gives an example. The
// quote's language becomes the genos of a translation, with xml:lang taken before lang, and is
// left out of an example.
TEST(TeiDictionary, CitationsAndUsageLabels) {
  // Several usage types share one genos: hint and dom both give dom, plev and style both give reg.
  // A type the mapping does not know, here 'Dom' with a capital, keeps its label but has no genos,
  // just like a usg without a type. In a cit, bibl and author are both listed as ,.author, empty
  // ones are dropped and loose text is left out.
  const Rows rows = {
      {"<cit><quote xml:lang='en'>an example</quote></cit>", "~('an example')"},
      {"<cit type='translation'><quote xml:lang='fr'>banque</quote></cit>", "=>.fr('banque')"},
      {"<cit type='translationEquivalent'><quote lang='de'>Bank</quote></cit>", "=>.de('Bank')"},
      {"<cit type='translation'><quote>x</quote></cit>", "=>('x')"},
      {"<cit type='Translation'><quote xml:lang='fr'>x</quote></cit>", "~('x')"},
      {"<cit type='translation'><quote lang='de' xml:lang='fr'>x</quote></cit>", "=>.fr('x')"},
      {"<cit><quote>q</quote><bibl>Smith 1990</bibl><author>Ann</author><bibl></bibl><bibl/></cit>",
       "~('q') ' ' ,.author('Smith 1990') ' ' ,.author('Ann')"},
      {"<cit><quote/><quote></quote><form><quote>inner</quote></form>loose</cit>", "~() ~('inner')"},
      {"<usg type='hint'>a</usg> <usg type='dom'>b</usg> <usg type='plev'>c</usg> <usg type='style'>d</usg> "
       "<usg type='Dom'>e</usg> <usg>f</usg> <usg type='temporal'>g</usg> <usg type='language'>h</usg>",
       "[.dom('a') ' ' [.dom('b') ' ' [.reg('c') ' ' [.reg('d') ' ' [('e') ' ' [('f') ' ' [.time('g') ' ' "
       "[.lang('h')"},
  };
  // Each fragment is put in a sense, so the expected value need hold only the one paragraph's
  // inlines.
  for (const auto& [xml, expected] : rows)
    EXPECT_EQ(tei_entries_of("<entry><sense>" + xml + "</sense></entry>"),
              "brudenswak\n!/f0 lemma: ''\n  :(1)/f0\n    P " + expected + "\n")
        << xml;
  // Spellings the rows above do not use are checked on the mapping function itself.
  EXPECT_EQ(usage_type_genos("register"), "reg");
  EXPECT_EQ(usage_type_genos("geographic"), "geo");
  // An unknown type gives no value, not an empty string, so a caller can tell that there is no
  // genos to write.
  EXPECT_EQ(usage_type_genos("colloc"), std::nullopt);
  EXPECT_EQ(import_tei("<TEI><text><body><entry><sense><cit><quote>q</quote>").error().message(),
            tei_dictionary_fail + "unterminated <cit> (line 1, column 32)");
}

// Each way of nesting dictionary elements has to end in the same error once it goes past 256
// levels.
TEST(TeiDictionary, NestingStopsAtTheBound) {
  // Builds one entry with the opening text repeated depth times and then the closing text as
  // often. Where a unit opens several elements, its closing text must list them in reverse, or the
  // document would not be well formed and another error would come first.
  auto nested = [](std::string_view open, std::string_view close, int depth) {
    std::string text = "<TEI><text><body><entry>";
    for (int k = 0; k < depth; ++k) text += open;
    for (int k = 0; k < depth; ++k) text += close;
    return import_tei(text + "</entry></body></text></TEI>");
  };
  const std::string deep = tei_dictionary_fail + "nesting deeper than 256 levels";
  // The units cover senses, related entries, citations, forms and inline markup in an etymology. A
  // bound missing from one of these readers would fail its own row.
  for (const auto& [open, close] : std::vector<std::pair<std::string, std::string>>{
           {"<sense>", "</sense>"}, {"<re>", "</re>"}, {"<sense><cit><quote>", "</quote></cit></sense>"},
           {"<form>", "</form>"}, {"<etym><hi>", "</hi></etym>"}}) {
    // 300 repeats are past the bound of 256 even for the units that open a single element.
    auto doc = nested(open, close, 300);
    ASSERT_FALSE(doc) << open;
    EXPECT_EQ(doc.error().message(), deep) << open;
  }
  // The counterpart: 100 levels are below the bound and must import, so a reader that refused all
  // nesting would fail here.
  auto shallow = nested("<sense>", "</sense>", 100);
  EXPECT_TRUE(shallow) << shallow.error().message();
}

// Canonicalising gives entries their onyms, shown after # in the listing. The first part starts
// from numbers in the source, the second from none.
TEST(TeiDictionary, HomographsCanonicalise) {
  // Numbered as the source numbers them.
  auto numbered = import_tei(
      "<TEI><text><body><entry n='1'><form><orth>bank</orth></form></entry>"
      "<entry n='2'><form><orth>bank</orth></form></entry></body></text></TEI>");
  ASSERT_TRUE(numbered) << numbered.error().message();
  auto brudenswak = dialektos_by_name(".", "brudenswak");
  ASSERT_TRUE(brudenswak) << brudenswak.error().message();
  // The document is changed in place, which is why the listing below is taken from numbered again.
  ASSERT_TRUE(canonicalize(*numbered, *brudenswak, "."));
  // The onym joins headword and number, so bank with number 2 becomes bank-2.
  EXPECT_EQ(block_listing(numbered->blocks), "!(1)/f0#bank-1 lemma: 'bank'\n!(2)/f0#bank-2 lemma: 'bank'\n");
  // Unnumbered homographs are numbered in source order.
  auto doc = import_tei(
      "<TEI><text><body><entry><form><orth>bank</orth></form><sense><def>a river's side</def></sense></entry>"
      "<superEntry><entry><form><orth>bank</orth></form><sense><def>a money house</def></sense></entry></superEntry>"
      "<entry><form><orth>quay</orth></form></entry></body></text></TEI>");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->name, "brudenswak");
  // The name the import gave selects the dialektos, as a caller would do it, instead of a name
  // written out again.
  auto dialektos = dialektos_by_name(".", doc->name);
  ASSERT_TRUE(dialektos) << dialektos.error().message();
  auto done = canonicalize(*doc, *dialektos, ".");
  ASSERT_TRUE(done) << done.error().message();
  // The entry inside superEntry is listed beside the others and takes part in their numbering as
  // the second bank. Since quay occurs once, it has neither a number nor a suffix on its onym.
  EXPECT_EQ(block_listing(doc->blocks),
            "!(1)/f0#bank-1 lemma: 'bank'\n  :(1)/f0\n    P 'a river's side'\n"
            "!(2)/f0#bank-2 lemma: 'bank'\n  :(1)/f0\n    P 'a money house'\n"
            "!/f0#quay lemma: 'quay'\n");
}

TEST(TeiDictionaryDocuments, LetterHeaderAndDictionary) {
  // The need is stated before any sample is asked for. xmllint is the XML checker that comes in
  // the libxml2-utils package.
  NILVO_NEED_TOOL("xmllint", "libxml2-utils");
  // Imported entries have no onym yet: the headwords are listed without a #. The reference inside
  // the second cloud sense already says bank-2, the onym which that entry gets when the document
  // is canonicalised further down.
  const Rows samples = {
      {"letter_header.xml",
       "P =('Letters from the Coast')\nP =_('A letter of 3 March 1890')\nP =;('Inga Lund')\nP :!#karl('Karl Vik')\n"
       "P :!#ann('Ann Vik')\nP =:(@?:[karl] @?.[Bergen-harbour] @?-[1890-03-03] 'Karl Vik')\nP -:(@?:[ann] 'Ann Vik')\n"
       "P -:('Mother')\nP 'Dear Ann,'\n"},
      {"dictionary.xml",
       "P =('A Small Harbour Dictionary')\n!(1)/f0 lemma: 'bank'\n  P =%.ipa('bæŋk')\n  P =~('banke')\n  P =*('banks')\n"
       "  P =&('n')\n  P =<('From ' 'Old Norse' ' ' ~('bakki') '.')\n  :(1)/f0\n"
       "    P [.reg('formal') ' ' 'The rising ground along a river.' ' ' ~('They sat on the bank.') ' ' "
       ",.author('Harbour Tales') ' ' =>.nb('elvebredd')\n"
       "    :(1)/f0\n      P 'A slope in the sea bed.'\n    :(2)/f0\n      P [.geo('northern') ' ' 'A sandbank.'\n"
       "  :(2)/f0\n    P 'A heap of cloud.' ' ' 'See ' 'bank' @>[bank-2]\n  !/f0 lemma: 'bankside'\n    :(1)/f0\n"
       "      P 'The side of a river.'\n!(2)/f0 lemma: 'bank'\n  P =%.respell('bangk')\n  P =-('bank')\n"
       "  P =&(' n m ')\n  :(1)/f0\n    P 'A place where money is kept.' ' ' [('to the bank')\n"},
  };
  // The sample's name is put into each message, since the listings are long and do not say which
  // file they came from.
  for (const auto& [name, expected] : samples) {
    auto doc = import_tei(test::well_formed_sample(name));
    ASSERT_TRUE(doc) << name << ": " << doc.error().message();
    EXPECT_EQ(block_listing(doc->blocks), expected) << name;
  }
  // The dictionary in canonical form: its homographs are bank-1 and bank-2.
  auto doc = import_tei(test::well_formed_sample("dictionary.xml"));
  // A fresh import is needed: the documents of the loop are gone with its scope, and
  // canonicalising changes the one it is given.
  ASSERT_TRUE(doc);
  auto brudenswak = dialektos_by_name(".", doc->name);
  ASSERT_TRUE(brudenswak) << brudenswak.error().message();
  auto done = canonicalize(*doc, *brudenswak, ".");
  ASSERT_TRUE(done) << done.error().message();
  std::vector<std::string> onyms;
  // The walk covers the top level only. The title is a paragraph and is passed over, and the
  // related entry bankside lies inside the first bank, so two onyms are expected. An entry without
  // an onym would show as "-" in the comparison and not vanish from it.
  for (const GemsuBlock& block : doc->blocks)
    if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) onyms.push_back(sim->episim.onym.value_or("-"));
  EXPECT_EQ(onyms, (std::vector<std::string>{"bank-1", "bank-2"}));
}

// Every symbol the TEI import writes is one its dialektos declares, and the
// canonical form takes the imported samples.
TEST(TeiDictionaryDocuments, SamplesAreCanonical) {
  NILVO_NEED_TOOL("xmllint", "libxml2-utils");
  for (const char* name :
       {"letter.xml", "drama.xml", "edition.xml", "tokens.xml", "letter_header.xml", "dictionary.xml"}) {
    auto doc = import_tei(test::well_formed_sample(name));
    ASSERT_TRUE(doc) << name << ": " << doc.error().message();
    // Samples are of different kinds, so each is held against the dialektos its own import named.
    auto dialektos = dialektos_by_name(".", doc->name);
    ASSERT_TRUE(dialektos) << dialektos.error().message();
    std::set<std::string> symbols;
    // Symbols are gathered before canonicalising, so they are the ones the import itself wrote.
    // The set keeps a symbol that occurs often from being reported more than once.
    listing::block_symbols(doc->blocks, symbols);
    // EXPECT lets the loop go on, so one run reports all undeclared symbols of a sample.
    for (const std::string& symbol : symbols)
      EXPECT_TRUE(dialektos->sims.contains(symbol)) << name << ": " << symbol << " in " << doc->name;
    auto done = canonicalize(*doc, *dialektos, ".");
    EXPECT_TRUE(done) << name << ": " << done.error().message();
  }
}

}  // namespace
}  // namespace nilvo::gemsu
