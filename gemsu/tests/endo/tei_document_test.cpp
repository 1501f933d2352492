// The TEI import entry: the document level, line milestones, the finishing
// passes, bibliographies and dictionary documents.

#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/listing.hpp"
#include "gemsu/tests/endo/tool_output.hpp"

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace nilvo::gemsu {
namespace {

using listing::block_listing;
using Rows = std::vector<std::pair<std::string, std::string>>;

// Start of the expected failure texts in this file, joined to the position or the bound by the
// tests below.
const std::string tei_fail = "tei import: ";

// Runs the document import and gives name and blocks as one string, or only the message when it
// fails. Without a unit the import adds no line milestones; with "line" it numbers verse lines.
std::string tei_listing(std::string_view text, std::optional<std::string_view> unit = std::nullopt) {
  auto doc = import_tei_document(text, unit);
  if (!doc) return doc.error().message();
  return doc->name + "\n" + block_listing(doc->blocks);
}

// Front and back are inserted as given, so callers pass them with their own tags, while the body
// gets its tags here. An empty front or back leaves the element out altogether.
std::string tei_text(std::string_view body, std::string_view front = "", std::string_view back = "") {
  return "<TEI><text>" + std::string(front) + "<body>" + std::string(body) + "</body>" + std::string(back) +
         "</text></TEI>";
}

// The `n` of every milestone the line pass adds, with its unit.
std::string line_milestones(std::string_view xml) {
  // This runs the line pass directly on parsed events, without the rest of the import, so the rows
  // can be bare fragments with several top elements.
  auto events = parse_xml_tree(xml);
  if (!events) return events.error().message();
  // The events are moved into the pass, so events must not be read after this line; the loop works
  // on the list that comes back.
  const XmlEventList lined = tei_line_milestones(std::move(*events), "line");
  std::string out;
  for (std::size_t i = 0; i < lined.size(); ++i) {
    const XmlEvent e = lined[i];
    if (!e.opens("milestone")) continue;
    // These checks hold for each milestone found: it closes itself, stands right after the opening
    // of its l, and has two attributes, unit and n. The test i > 0 comes first because lined[i -
    // 1] has no meaning at the start of the list.
    EXPECT_TRUE(e.self_closing);
    EXPECT_TRUE(i > 0 && lined[i - 1].opens("l"));
    EXPECT_EQ(e.attrs.size(), 2u);
    // A missing attribute shows as "?", so it differs from an empty one in the output.
    out += std::string(attr_value(e.attrs, "unit").value_or("?")) + "=" +
           std::string(attr_value(e.attrs, "n").value_or("?")) + " ";
  }
  return out;
}

TEST(TeiImportEntry, LineMilestones) {
  // Line numbers may have leading space, a plus sign or zeros, so "+05" is 5. The largest one read
  // is 4294967295. The next number, 4294967296, would be 0 if it wrapped round in 32 bits, and 0
  // does get a milestone in the row above; the empty result shows that it is refused instead.
  const Rows rows = {
      {"<div type='book' n='3'><l n='5'/></div>", "line=3.5 "},
      {"<div type='book' n='3'><l n='7'>x</l></div>", ""},
      {"<l n='1'/>", "line=1 "},
      {"<l n=' 10'/><l n='0'/><l n='+05'/>", "line=10 line=0 line=5 "},
      {"<l n='-5'/><l n='5a'/><l n=''/><l n='+'/><l n='4294967296'/><l/>", ""},
      {"<l n='4294967295'/>", "line=4294967295 "},
      {"<div type='Book' n='2'><l n='5'/></div><div subtype='BOOK' n='4'><l n='5'/></div>", "line=2.5 line=4.5 "},
      {"<div type='books' n='2'><l n='5'/></div>", "line=5 "},
      // A book without a readable n does not count; the enclosing book numbers the lines.
      {"<div type='book' n='1'><div type='book' n='x'><l n='5'/></div><l n='10'/></div><l n='15'/>",
       "line=1.5 line=1.10 line=15 "},
      {"<div type='book' n='3'/><l n='5'/>", "line=5 "},
  };
  for (const auto& [xml, expected] : rows) EXPECT_EQ(line_milestones(xml), expected) << xml;

  // Through the import: div1 reads as div, div12 does not; no unit, no milestones.
  const std::string numbered = tei_text("<div1 type='book' n='2'><lg><l n='5'>a</l></lg></div1>");
  // The milestone is put at the head of the line's own inlines, before its text.
  EXPECT_EQ(tei_listing(numbered, "line"), "vendasorik\nV ~\n  strophe\n    L ms[line:2.5] 'a'\n");
  EXPECT_EQ(tei_listing(numbered), "vendasorik\nV ~\n  strophe\n    L 'a'\n");
  // An element the table does not name gives its blocks.
  EXPECT_EQ(tei_listing(tei_text("<div12><p>a</p></div12>"), "line"), "vendasorik\nP 'a'\n");
}

// Between the top elements only white space and byte order marks are accepted; other text or a
// stray end tag is an error with its position. The x in the first row follows 5 + 12 characters
// and so is at column 18. The root may be TEI or TEI.2, but a teiCorpus is refused.
TEST(TeiImportEntry, DocumentLevel) {
  // Milestone rows depend on what came before in the document. Bekker lines are added to the last
  // page, so 5 and then 10 after 1094a give 1094a5 and 1094a10, not a growing chain. After page 12
  // of edition ed, section 12.3 begins with that page and is listed under ed, while 13.1 keeps its
  // own scheme.
  const Rows rows = {
      {"<TEI><teiHeader/>x<text><body/></text></TEI>", tei_fail + "unexpected `x` at document level (line 1, column 18)"},
      {"\xEF\xBB\xBF<TEI> \n<teiHeader/>\xEF\xBB\xBF\t<text><body><p>a</p></body></text></TEI>", "vendasorik\nP 'a'\n"},
      {"<TEI><text><body><p>a</p></body></div></text></TEI>", tei_fail + "unexpected </div> at document level (line 1, column 33)"},
      {"<teiCorpus><TEI><text><body/></text></TEI></teiCorpus>",
       tei_fail + "unexpected <teiCorpus> at document level (line 1, column 1)"},
      {"<TEI><text><front><titlePart>T</titlePart>", tei_fail + "unterminated <front> (line 1, column 12)"},
      {"<TEI.2><text><pb n='1'></pb><gap/><body><p>a</p></body><standOff><p>no</p></standOff></text></TEI.2>",
       "vendasorik\nP 'a'\n"},
      // The back is read after the body as the body is; its listBibl yields the bibliography, last.
      {tei_text("<p>a</p>", "", "<back><p>kept</p><listBibl><bibl>B</bibl></listBibl></back>"),
       "vendasorik\nP 'a'\nP 'kept'\nE fendoquestil\n  &.misc lemma: 'bibl-1'\n    : lemma: 'note'\n      P 'B'\n"},
      {tei_text("<p>a</p>", "", "<back><div type='appendix'><head>App</head><p>b</p></div><divGen type='index'/>"
                                "<div type='notes'><note>n</note></div></back>"),
       "vendasorik\nP 'a'\n=== lemma: 'App'\n  P 'b'\n^!\n  P 'n'\n"},
      // Front matter: a titlePage is skipped whole; a docTitle directly in front is read through, and
      // any other part (a preface, a cast list, a set) is read as the body is.
      {tei_text("", "<front><titlePage><docTitle><titlePart>T</titlePart></docTitle></titlePage></front>"),
       "vendasorik\n"},
      {tei_text("", "<front>loose<docTitle><titlePart>T</titlePart></docTitle><docAuthor>A</docAuthor>"
                    "<byline>by B</byline><div><p>preface</p></div><titlePart/></front>"),
       "vendasorik\nP =('T')\nP =:('A')\nP =:('by B')\nP 'preface'\n"},
      {tei_text("", "<front><argument><p>What happens.</p></argument></front>"),
       "vendasorik\n=\"\n  P 'What happens.'\n"},
      // Milestones: a repeated scheme and value becomes one space; bekker lines take their page.
      {tei_text("<p><milestone unit='section' n='1'/>a<milestone unit='section' n='1'/>b</p>"),
       "vendasorik\nP ms[section:1] 'a' ' ' 'b'\n"},
      {tei_text("<p><milestone unit='bekker' n='1094a'/>a<milestone unit='bekker' n='5'/>b"
                "<milestone unit='bekker' n='10'/></p>"),
       "vendasorik\nP ms[bekker:1094a] 'a' ms[bekker:1094a5] 'b' ms[bekker:1094a10]\n"},
      {tei_text("<p><milestone ed='ed' unit='page' n='12'/>a<milestone unit='section' n='12.3'/>"
                "<milestone unit='section' n='13.1'/></p>"),
       "vendasorik\nP ms[ed:12].page 'a' ms[ed:12.3] ms[section:13.1]\n"},
      // A head no division takes becomes a "," phrase with genos head.
      {tei_text("<p>x</p><head>H</head>"), "vendasorik\nP 'x'\nP ,.head('H')\n"},
  };
  // The default unit is used here, so the milestones in the listings are those written in the
  // source.
  for (const auto& [xml, expected] : rows) EXPECT_EQ(tei_listing(xml), expected) << xml;

  // The display of a failure files it under the resource kind.
  auto broken = import_tei("<TEI><text><front><docTitle><titlePart>T</titlePart></docTitle>");
  // Asserted first, because error() may be asked only of a failed result.
  ASSERT_FALSE(broken);
  std::string display;
  broken.error().display(display);
  EXPECT_EQ(display, "tei import: unterminated <front> (line 1, column 12)");
}

// A division of more blocks than a list grows to before it is sized for the
// rest, without a head (its blocks join the body's) and after front matter
// (put in front of the body's): the same blocks in the same order as a short one.
TEST(TeiImportEntry, LongDivisionsKeepTheirOrder) {
  // Builds the same document for a given number of paragraphs. Paragraphs 7, 1007, 2007 and so on
  // carry a note, each paragraph is followed by a page break, and a speech ends the first
  // division. The second division has a head, so both kinds of division are present, with front
  // matter before and a back after them.
  auto document = [](std::size_t paragraphs) {
    std::string body;
    for (std::size_t k = 0; k < paragraphs; ++k)
      body += "<p>p" + std::to_string(k) + (k % 1000 == 7 ? "<note>n" + std::to_string(k) + "</note>" : "") +
              "</p><pb n='" + std::to_string(k) + "'/>\n";
    return tei_text("<div>" + body + "<sp><speaker>S</speaker><l>line</l></sp></div><div><head>H</head><p>end</p></div>",
                    "<front><docTitle><titlePart>T</titlePart></docTitle></front>", "<back><p>back</p></back>");
  };
  // Expected rows for the paragraphs from up to, but not including, to. The rows follow each other
  // directly, as the page breaks leave no trace in the listing.
  auto paragraph_rows = [](std::size_t from, std::size_t to) {
    std::string rows;
    for (std::size_t k = from; k < to; ++k) rows += "P 'p" + std::to_string(k) + "'\n";
    return rows;
  };
  // The short reading, its nine paragraphs (and its one note) cut out of the listing.
  const std::string short_listing = tei_listing(document(9));
  // The name line and the front matter's title must come before the first paragraph.
  const std::string head = "vendasorik\nP =('T')\n";
  // Paragraphs 0 to 6 have no note, so their rows can be written out and cut off as a known
  // prefix. What is left starts at paragraph 7.
  ASSERT_TRUE(short_listing.starts_with(head + paragraph_rows(0, 7))) << short_listing;
  const std::string rest = short_listing.substr(head.size() + paragraph_rows(0, 7).size());
  // Paragraph 8 has no note either, so its row marks where paragraph 7 with its note ends. The
  // short reading thereby supplies a pattern for a noted paragraph and needs no copy of the note's
  // layout here.
  const std::size_t note_end = rest.find(paragraph_rows(8, 9));
  ASSERT_NE(note_end, std::string::npos) << rest;
  const std::string note = rest.substr(0, note_end);
  const std::string tail = rest.substr(note_end + paragraph_rows(8, 9).size());
  // Speech, headed division and back must all be in the tail. Without this check, a part lost from
  // both the short and the long reading would go unnoticed, since the two are compared with each
  // other.
  ASSERT_TRUE(tail.find("line") != std::string::npos && tail.find("'end'") != std::string::npos &&
              tail.find("'back'") != std::string::npos) << tail;

  // With 9000 paragraphs the notes stand at 7, 1007 and so on up to 8007, nine in all.
  constexpr std::size_t many = 9000;
  std::string expected = head;
  for (std::size_t k = 0; k < many; ++k) {
    if (k % 1000 != 7) {
      expected += paragraph_rows(k, k + 1);
      continue;
    }
    // The k-th paragraph's note, labelled by its count.
    const std::string count = std::to_string(k / 1000 + 1);
    std::string row = note;
    // Turns the pattern of paragraph 7 into that of paragraph k. For k = 1007 the texts become
    // 'p1007' and 'n1007', and the label becomes n2 both at the reference and at the note. Quotes,
    // bracket and # are part of the search texts so that a text and a label are not taken for one
    // another.
    for (const auto& [from, to] : {std::pair{std::string("'p7'"), "'p" + std::to_string(k) + "'"},
                                   std::pair{std::string("'n7'"), "'n" + std::to_string(k) + "'"},
                                   std::pair{std::string("(n1)"), "(n" + count + ")"},
                                   std::pair{std::string("#n1"), "#n" + count}}) {
      const std::size_t at = row.find(from);
      // Stops before the replacement, as replace at npos would throw.
      ASSERT_NE(at, std::string::npos) << row;
      row.replace(at, from.size(), to);
    }
    expected += row;
  }
  // The tail is reused unchanged because it holds no note, so nothing in it depends on the number
  // of paragraphs.
  EXPECT_EQ(tei_listing(document(many)), expected + tail);
}

// Letters are put in lower case, each run of other signs becomes one hyphen, and none is left at
// the ends: "a--b__c" gives a-b-c. Text with nothing usable in it, or with a digit first, gives no
// value. The bibliography rows below show the effect: type '1st' is passed over and the entry's
// kind comes from its titles.
TEST(TeiImportEntry, IdentifierSlug) {
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"Journal Article", "journal-article"}, {" Book. ", "book"}, {"1st", std::nullopt},
      {"", std::nullopt},                     {"***", std::nullopt}, {"a--b__c", "a-b-c"},
      {"\xC3\x84rger \xC3\x9C", "\xC3\xA4rger-\xC3\xBC"},  // "Ärger Ü": full lower-case mapping
      {"x\xC2\xB2", "x\xC2\xB2"},                         // a superscript two is numeric
  };
  for (const auto& [text, slug] : rows) EXPECT_EQ(identifier_slug(text), slug) << text;
}

// The entries of a document whose back holds the list, or the error.
std::string bibliography_of(std::string_view list, std::string_view header = "") {
  // The body has a paragraph whatever the list holds, so after a successful import there is a last
  // block to look at. The text before the list is 61 characters long when the header is empty,
  // which puts <listBibl> at column 62 and its first child at column 72.
  auto doc = import_tei("<TEI><teiHeader>" + std::string(header) + "</teiHeader><text><body><p>x</p></body><back>" +
                        std::string(list) + "</back></text></TEI>");
  if (!doc) return doc.error().message();
  // The bibliography is expected as the last block. Any other kind of block there means that no
  // entry was collected, and the result is "none".
  const auto* bibliography = std::get_if<GemsuBlock::Englossis>(&doc->blocks.back().node);
  if (bibliography == nullptr) return "none";
  EXPECT_EQ(bibliography->dialektos, "fendoquestil");
  // Only the inner blocks are listed, so the expected entries start without indentation.
  return block_listing(bibliography->blocks);
}

// Writes the listing expected of one entry, with each field as a nested item holding a single
// paragraph. Fields must be given in the order the import writes them, which need not be the order
// of the source.
std::string entry_listing(std::string key, std::string kind, Rows fields) {
  std::string out = "&." + kind + " lemma: '" + key + "'\n";
  for (const auto& [name, value] : fields) out += "  : lemma: '" + name + "'\n    P '" + value + "'\n";
  return out;
}

// The kind follows from the title levels: a with j is an article, a with m an incollection, m
// alone a book, j alone a periodical, and a single unlevelled title misc. A type attribute that
// gives a slug comes before all of these. A series title adds no field.
TEST(TeiImportEntry, Bibliography) {
  // Further field rules: several authors are trimmed and joined with "and", and page ranges with
  // "; ". A date's when is taken before its words, and a date that is not just a year goes to the
  // field date. A scope of an unlisted unit or none is dropped, a repeated note is kept once, and
  // a note's type can name a field, as isbn does. In the nested row the outer title is kept
  // although the inner bibl has one, and author is written before title.
  const Rows rows = {
      {"<listBibl><biblStruct><analytic><title level='a'>A</title></analytic><monogr><title level='j'>J</title>"
       "</monogr></biblStruct></listBibl>",
       entry_listing("bibl-1", "article", {{"title", "A"}, {"journal", "J"}})},
      {"<listBibl><biblStruct><analytic><title level='a'>A</title></analytic><monogr><title level='m'>M</title>"
       "</monogr></biblStruct></listBibl>",
       entry_listing("bibl-1", "incollection", {{"title", "A"}, {"booktitle", "M"}})},
      // A first unlevelled title before a levelled one is the analytic title.
      {"<listBibl><bibl><title>A</title><title level='m'>M</title></bibl></listBibl>",
       entry_listing("bibl-1", "incollection", {{"title", "A"}, {"booktitle", "M"}})},
      {"<listBibl><bibl><title level='m'>B</title><title level='s'>S</title></bibl></listBibl>",
       entry_listing("bibl-1", "book", {{"title", "B"}})},
      {"<listBibl><bibl><title level='j'>P</title></bibl></listBibl>",
       entry_listing("bibl-1", "periodical", {{"title", "P"}})},
      {"<listBibl><bibl><title>T</title></bibl></listBibl>", entry_listing("bibl-1", "misc", {{"title", "T"}})},
      {"<listBibl><bibl type='Journal Article'><title level='m'>B</title></bibl></listBibl>",
       entry_listing("bibl-1", "journal-article", {{"title", "B"}})},
      {"<listBibl><bibl type='1st'><title level='m'>B</title></bibl></listBibl>",
       entry_listing("bibl-1", "book", {{"title", "B"}})},
      {"<listBibl><bibl><author>A</author><author>\n  B\n</author><editor>E</editor></bibl></listBibl>",
       entry_listing("bibl-1", "misc", {{"author", "A and B"}, {"editor", "E"}})},
      {"<listBibl><bibl><date when='1813'>in 1813</date></bibl><bibl><date>12 May 1813</date></bibl>"
       "<bibl><date when='-44'/><date>-44</date></bibl></listBibl>",
       entry_listing("bibl-1", "misc", {{"year", "1813"}}) + entry_listing("bibl-2", "misc", {{"date", "12 May 1813"}}) +
           entry_listing("bibl-3", "misc", {{"year", "-44"}})},
      {"<listBibl><bibl><biblScope unit='pp'>1-2</biblScope><biblScope unit='chapter'>3</biblScope>"
       "<biblScope type='pages'>5</biblScope><biblScope unit='vol'>7</biblScope><biblScope>9</biblScope>"
       "<pubPlace>Oslo</pubPlace><publisher>Vik</publisher><note>a</note><note>a</note><note type='isbn'>1</note>"
       "</bibl></listBibl>",
       entry_listing("bibl-1", "misc",
                     {{"pages", "1-2; 5"}, {"volume", "7"}, {"location", "Oslo"}, {"publisher", "Vik"}, {"note", "a"},
                      {"isbn", "1"}})},
      {"<listBibl><bibl>Some <hi>Book</hi></bibl></listBibl>", entry_listing("bibl-1", "misc", {{"note", "Some Book"}})},
      // Keys: identifiers, else bibl-N past the identifiers in use; a repeated key is skipped.
      {"<listBibl><bibl xml:id='k1'><title>A</title></bibl><bibl id='k2'><title>B</title></bibl>"
       "<bibl xml:id='k1'><title>C</title></bibl><bibl><title>D</title></bibl></listBibl>"
       "<listBibl><bibl xml:id='bibl-3'/></listBibl>",
       entry_listing("k1", "misc", {{"title", "A"}}) + entry_listing("k2", "misc", {{"title", "B"}}) +
           entry_listing("bibl-4", "misc", {{"title", "D"}})},
      // A nested bibl belongs to the outer entry.
      {"<listBibl><bibl><title>Outer</title><bibl><author>Inner</author><title>No</title></bibl></bibl></listBibl>",
       entry_listing("bibl-1", "misc", {{"author", "Inner"}, {"title", "Outer"}})},
      // Outside a listBibl, or self-closing: no entry.
      {"<bibl><title>A</title></bibl><listBibl><bibl/></listBibl>", "none"},
      {"<listBibl><biblStruct><title>x</title>", tei_fail + "unterminated <biblStruct> (line 1, column 72)"},
      {"<listBibl><bibl><title>x</bibl></listBibl>", tei_fail + "unterminated <title> (line 1, column 78)"},
  };
  // A list that fails to parse is compared by its message, through the same helper as the good
  // ones.
  for (const auto& [list, expected] : rows) EXPECT_EQ(bibliography_of(list), expected) << list;

  // Header bibls are no entries, but their identifiers are avoided by the generated keys.
  const std::string header = "<fileDesc><sourceDesc><listBibl><bibl xml:id='bibl-1'>H</bibl></listBibl></sourceDesc>"
                             "</fileDesc>";
  // Identifier bibl-1 is used in the header, so the generated key moves on to bibl-2 although it
  // belongs to the first entry collected.
  EXPECT_EQ(bibliography_of("<listBibl><bibl>A</bibl></listBibl>", header),
            entry_listing("bibl-2", "misc", {{"note", "A"}}));
  EXPECT_EQ(bibliography_of("", header), "none");

  // Pointers to collected entries cite them; a pointer to a header bibl stays a reference.
  EXPECT_EQ(tei_listing("<TEI><teiHeader><fileDesc><sourceDesc><listBibl><bibl xml:id='h'>H</bibl></listBibl>"
                        "</sourceDesc></fileDesc></teiHeader><text><body><p><ref target='#b'>B</ref> "
                        "<ref target='#h'>H</ref></p></body><back><listBibl><bibl xml:id='b'>B</bibl></listBibl>"
                        "</back></text></TEI>"),
            "vendasorik\nP D(@>[[b] 'B') ' ' D(@>[h] 'H')\nE fendoquestil\n  &.misc lemma: 'b'\n    : lemma: 'note'\n"
            "      P 'B'\n");

  // The scan is flat: 10,000 nested bibls are one entry.
  std::string deep = "<listBibl>";
  // Far more levels than the 256 at which nested elements fail elsewhere. An entry scan that
  // counted depth would give that error here instead of an entry.
  for (int i = 0; i < 10000; ++i) deep += "<bibl>";
  deep += "<title>T</title>";
  for (int i = 0; i < 10000; ++i) deep += "</bibl>";
  EXPECT_EQ(bibliography_of(deep + "</listBibl>"), entry_listing("bibl-1", "misc", {{"title", "T"}}));
}

// Imports entries without a unit, so that numbering and references can be seen as the import
// itself leaves them, before any canonicalising.
std::string dictionary_of(std::string_view body) {
  return tei_listing("<TEI><text><body>" + std::string(body) + "</body></text></TEI>");
}

// Builds an entry with a lemma form. The attributes are joined straight onto the tag name, so
// attrs must begin with a space; rest follows the form inside the entry.
std::string entry(std::string_view headword, std::string_view attrs = "", std::string_view rest = "") {
  return "<entry" + std::string(attrs) + "><form type='lemma'><orth>" + std::string(headword) + "</orth></form>" +
         std::string(rest) + "</entry>";
}

// Entries with the same headword get numbers, and a headword used once gets none. Numbers given in
// the source stay: with 2 taken by the first bank, the other two get 1 and 3. A number with a
// space before it or a letter after it is not read, but "+3" is.
TEST(TeiImportEntry, Dictionaries) {
  // A reference to an entry is pointed at the headword with hyphens for spaces, and at the number
  // too if it has one: New-York or New-York-2. The headword "?!" leaves nothing to point at, so
  // the identifier p stays; with number 2 the target is just -2. A target that no entry bears,
  // such as elsewhere, is left as written.
  const Rows rows = {
      {entry("bank") + entry("bank") + entry("bank") + entry("lone"),
       "brudenswak\n!(1)/f0 lemma: 'bank'\n!(2)/f0 lemma: 'bank'\n!(3)/f0 lemma: 'bank'\n!/f0 lemma: 'lone'\n"},
      // The unnumbered take the numbers the source leaves free.
      {entry("bank", " n='2'") + entry("bank") + entry("bank"),
       "brudenswak\n!(2)/f0 lemma: 'bank'\n!(1)/f0 lemma: 'bank'\n!(3)/f0 lemma: 'bank'\n"},
      {entry("a", " n=' 2'") + entry("b", " n='2a'") + entry("c", " n='+3'"),
       "brudenswak\n!/f0 lemma: 'a'\n!/f0 lemma: 'b'\n!(3)/f0 lemma: 'c'\n"},
      // Anchors: a reference to an entry's identifier points at its headword form.
      {entry("New York", " xml:id='ny'") + "<p>see <ref target='#ny'>NY</ref> and <ref target='#elsewhere'>E</ref></p>",
       "brudenswak\n!/f0 lemma: 'New York'\nP 'see ' D(@>[New-York] 'NY') ' and ' D(@>[elsewhere] 'E')\n"},
      {entry("New York", " xml:id='ny' n='2'") + "<p><ref target='#ny'>NY</ref></p>",
       "brudenswak\n!(2)/f0 lemma: 'New York'\nP D(@>[New-York-2] 'NY')\n"},
      {entry("?!", " xml:id='p'") + "<p><ref target='#p'>P</ref></p>", "brudenswak\n!/f0 lemma: '?!'\nP D(@>[p] 'P')\n"},
      {entry("?!", " xml:id='p' n='2'") + "<p><ref target='#p'>P</ref></p>",
       "brudenswak\n!(2)/f0 lemma: '?!'\nP D(@>[-2] 'P')\n"},
      // Loose text and heads; front, back and standOff never reach the result.
      {"<div><head>Letter <hi>B</hi></head>loose &amp; text" + entry("b") + "  \n</div>"
       "<front><p>no</p></front><back/><standOff><p>no</p></standOff><p/><entry/>",
       "brudenswak\n# lemma: 'Letter ' /('B')\nP 'loose & text'\n!/f0 lemma: 'b'\n"},
  };
  // Rows are compared together with the name line, so a body taken for an ordinary text and not a
  // dictionary would fail at once.
  for (const auto& [body, expected] : rows) EXPECT_EQ(dictionary_of(body), expected) << body;

  // A self-closing entry anywhere makes a dictionary.
  EXPECT_EQ(dictionary_of("<p>a</p><entry/>"), "brudenswak\nP 'a'\n");
  // Nested entries are read flat: the first end tag closes the entry.
  std::string deep;
  // Twice 10,000 tags give one entry: the first end tag closes it, and the end tags left over add
  // no blocks.
  for (int i = 0; i < 10000; ++i) deep += "<entry>";
  for (int i = 0; i < 10000; ++i) deep += "</entry>";
  EXPECT_EQ(dictionary_of(deep), "brudenswak\n!/f0 lemma: ''\n");
}

// The finishing passes are called directly on blocks built by hand, which allows shapes and depths
// that need not come from a TEI source.
TEST(TeiImportEntry, EntryReferencesAndFinishingPassesAreBounded) {
  // References in stichoi are not rewritten; others are, into sims and diaphanes.
  BlockList blocks;
  // The paragraph holds a plain reference, and one inside a phrase next to a citation with the
  // same target. The citation has the symbol ">[", not ">", and must come out unchanged.
  blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{
      {make_monosim(">", "ny"), inline_sim_list(",", {make_monosim(">", "ny"), make_monosim(">[", "ny")}, {})[0]}}});
  GemsuBlock::Stichoi verse;
  verse.strophes.push_back({{make_monosim(">", "ny")}});
  blocks.push_back(GemsuBlock{std::move(verse)});
  // The pass changes the blocks in place and its result tells only whether it succeeded.
  ASSERT_TRUE(rewrite_entry_references(blocks, {{"ny", "New-York"}}));
  EXPECT_EQ(block_listing(blocks), "P @>[New-York] ,(@>[New-York] @>[[ny])\nV \n  strophe\n    L @>[ny]\n");

  // 300 nested sims: each pass fails at the TEI bound instead of recursing on.
  auto deep = [] {
    // Builds from the inside out: the paragraph is wrapped 300 times, each round moving the whole
    // tree into a new outer block.
    BlockList inner;
    inner.push_back(GemsuBlock{GemsuBlock::Paragraph{{text_inline("x")}}});
    for (int i = 0; i < 300; ++i) {
      BlockList outer;
      outer.push_back(GemsuBlock{GemsuBlock::Simmere{">", Taxis::none(), {}, std::move(inner)}});
      inner = std::move(outer);
    }
    return inner;
  };
  const std::string too_deep = tei_fail + "nesting deeper than 256 levels";
  // Each pass gets a tree of its own, since the passes take their blocks by reference and may have
  // changed them before they fail.
  BlockList a = deep();
  MilestoneState state;
  EXPECT_EQ(normalize_milestones(a, state).error().message(), too_deep);
  BlockList b = deep();
  EXPECT_EQ(demote_head_placeholders(b).error().message(), too_deep);
  BlockList c = deep();
  EXPECT_EQ(rewrite_entry_references(c, {{"x", "y"}}).error().message(), too_deep);
  // The depth count must be back at zero after the three failures. If a pass left its count
  // raised, later imports would reach the bound at a smaller depth.
  EXPECT_EQ(import_depth(), 0u);

  // 10,000 nested divisions fail the same way through the import.
  std::string divs;
  for (int i = 0; i < 10000; ++i) divs += "<div>";
  for (int i = 0; i < 10000; ++i) divs += "</div>";
  // The unit is given as well, so the line pass runs on this input before the error is reported.
  EXPECT_EQ(tei_listing(tei_text(divs), "line"), too_deep);
}

// Names are put in lower case and values keep theirs, with entities resolved. No space is needed
// between two attributes, a name without a value gets an empty one, and a quoted value without a
// name is dropped. An unquoted or unclosed value is an error that names the attribute, or shows an
// empty name where there is none.
TEST(TeiImportEntry, AttributeReaderAndTrimming) {
  const std::pair<std::string, std::string> rows[] = {
      {"href = 'a&amp;b'  CLASS='x y'", "href=a&b class=x y "},
      {"a='1'b='2'", "a=1 b=2 "},
      {"='x' lang='en'", "lang=en "},
      {"xml:Lang='de' osisID='g'", "xml:lang=de osisid=g "},
      {"t='say \"hi\"' u=\"it's\"", "t=say \"hi\" u=it's "},
      {"hidden disabled", "hidden= disabled= "},
      {"width=100", "tei import: unquoted attribute value after `width`"},
      {"=x", "tei import: unquoted attribute value after ``"},
      {"title='open", "tei import: unterminated attribute `title`"},
  };
  for (const auto& [tag, expected] : rows) {
    auto attrs = read_attributes(tag);
    std::string out;
    if (!attrs) out = attrs.error().message();
    // After a failure value_or gives an empty list, so nothing is added to the message. It returns
    // by value, and the range-for keeps that list alive while the loop runs.
    for (const XmlAttribute& a : attrs.value_or(XmlAttributes{})) out += a.name + "=" + a.value + " ";
    EXPECT_EQ(out, expected) << tag;
  }
  // Of two attributes with the same name the first is found. An empty value is still a value,
  // unlike a missing attribute.
  const XmlAttributes attrs{{"style", "first"}, {"style", "second"}, {"empty", ""}};
  EXPECT_EQ(attr_value(attrs, "style"), "first");
  EXPECT_EQ(attr_value(attrs, "empty"), "");
  // The lookup compares names exactly. It finds Style='s' in the parsed element below because the
  // parser has already put the name in lower case.
  EXPECT_EQ(attr_value(attrs, "Style"), std::nullopt);
  EXPECT_EQ(attr_value(attrs, "missing"), std::nullopt);
  auto events = parse_xml_tree("<p Style='s'/>");
  ASSERT_TRUE(events);
  EXPECT_EQ(attr_value((*events)[0].attrs, "style"), "s");

  const GemsuInline milestone{GemsuInline::Milestone{"line", "1", {}}};
  struct Row {
    InlineList run;
    std::string trimmed;
  };
  // Both ends of a run are trimmed, and inlines left empty are removed. The no-break space and the
  // ideographic space count as white space, the zero width space does not. Trimming stops at the
  // first inline that is no text, so the blank between two milestones stays, and so does the one
  // inside the * phrase.
  Row trims[] = {
      {{text_inline("\xC2\xA0"), text_inline(" a\xE3\x80\x80"), text_inline("\xE3\x80\x80")}, "'a'"},
      {{text_inline("\xE2\x80\x8B a "), text_inline(" ")}, "'\xE2\x80\x8B a'"},
      {{milestone, text_inline(" "), milestone}, "ms[line:1] ' ' ms[line:1]"},
      {{text_inline("  x"), inline_sim_list("*", {text_inline(" s")}, {})[0], text_inline(" ")}, "'x' *(' s')"},
      {{}, ""},
  };
  // The loop variable is a plain reference because trim_inline_run works on the run in place.
  for (Row& row : trims) {
    trim_inline_run(row.run);
    EXPECT_EQ(listing::inline_listing(row.run), row.trimmed);
  }
}

// Two samples go through the whole import, one an ordinary document and one a dictionary.
TEST(TeiImportEntry, WholeFiles) {
  NILVO_NEED_TOOL("xmllint", "libxml2-utils");
  auto doc = import_tei(test::well_formed_sample("tei_document.xml"));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->name, "vendasorik");
  // The pointer in the first paragraph is listed as a citation, since its target onx is an entry
  // of the bibliography, and that bibliography comes last, after the back's paragraph.
  EXPECT_EQ(block_listing(doc->blocks),
            "P =('On Harbours')\nP =('On Harbours')\nP =:('Ann Vik')\n"
            "P 'The first paragraph, as ' D(@>[[onx] 'the essay') ' says.'\nP 'The second paragraph.'\n"
            "P 'Read after the body.'\nE fendoquestil\n  &.article lemma: 'onx'\n    : lemma: 'author'\n      P 'Karl Vik'\n"
            "    : lemma: 'title'\n      P 'On X'\n    : lemma: 'journal'\n      P 'Harbour Review'\n"
            "    : lemma: 'year'\n      P '1890'\n    : lemma: 'pages'\n      P '3-9'\n");

  const std::string dictionary = test::well_formed_sample("dictionary.xml");
  auto entries = import_tei(dictionary);
  ASSERT_TRUE(entries) << entries.error().message();
  std::size_t written = 0;
  // Counts opening entry tags in the raw text, going on one character after each find so that the
  // same tag is not found twice.
  for (std::size_t at = dictionary.find("<entry"); at != std::string::npos; at = dictionary.find("<entry", at + 1))
    ++written;
  std::size_t imported = 0;
  for (const GemsuBlock& block : entries->blocks)
    if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node); sim && sim->symbol == "!") ++imported;
  EXPECT_EQ(imported, written);
  // Keeps the comparison above from passing with nothing on both sides.
  EXPECT_GT(written, 1u);
}

TEST(TeiImportEntry, PandocTeiImports) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  const std::string tei =
      test::run_tool("pandoc -f markdown -t tei -s " NILVO_SOURCE_DIR "/gemsu/tests/endo/data/phrases.md");
  // Empty output is caught here, so it is not mistaken for a failure of the import.
  ASSERT_FALSE(tei.empty());
  auto doc = import_tei_document(tei, "line");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->name, "vendasorik");
  // Just a lower bound is checked, because the exact blocks depend on the markup pandoc writes.
  EXPECT_GT(doc->blocks.size(), 3u);
}

}  // namespace
}  // namespace nilvo::gemsu
