/*
 * Checks the USX import by comparing listings of what it builds, or the exact text of its refusal,
 * with rows of expected strings. Whole documents go through `usx_of`, one paragraph's content
 * through `para_of` on top of it, and a note alone through `note_body_of`, which skips the
 * importer and calls `usx_note_body` on parsed items. Each of the three returns the error message
 * in place of a listing, so good and refused input share a table. Columns in the expected messages
 * count the wrapper text these functions put in front.
 */
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/listing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::gemsu {
namespace {

using listing::block_listing;
using listing::inline_listing;

// Compared as part of the whole message, so a refusal under another importer's prefix fails the
// row.
const std::string usx_fail = "usx import: ";

// Puts `content` behind a root and a GEN book, 19 and 42 characters long, so content begins at
// column 62. The stray `</sidebar>` row reports that column; a change to the wrapper shifts the
// expected columns. Each successful listing begins with the lemma line of this book.
std::string usx_of(std::string_view content) {
  auto doc = import_usx("<usx version='3.0'><book code='GEN' style='id'>Genesis</book>" + std::string(content) + "</usx>");
  if (!doc) return doc.error().message();
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a function
  // that returns a string.
  EXPECT_EQ(doc->name, "gv-usfm");
  return block_listing(doc->blocks);
}

// Cuts the book's lemma line, the `P ` mark and the last line end off the listing, leaving the
// inlines. A listing of another shape, or a refusal, comes back whole, so the failed comparison
// shows all of it. The paragraph tag adds 16 characters and `inner` begins at column 78: after the
// 20 characters of `<note style='f'>open` the refused `</para>` is at column 98.
std::string para_of(std::string_view inner) {
  const std::string listed = usx_of("<para style='p'>" + std::string(inner) + "</para>");
  const std::string head = "# lemma: 'GEN'\n  P ";
  if (!listed.starts_with(head) || !listed.ends_with("\n")) return listed;
  return listed.substr(head.size(), listed.size() - head.size() - 1);
}

// Poetry lines in a row gather in one `V` block. An empty or blank `b` ends the strophe, but opens
// none by itself: the `qm` row ends with two of them and lists a single strophe. A `b` with text
// is an ordinary paragraph of class `b`.
TEST(UsxBooks, BooksChaptersAndParagraphStyles) {
  // A chapter without a number leaves nothing behind, and neither do `rem` and `ide` paragraphs.
  // Heading levels are brought into range, `s` to `s1` and `s4` to `s3`. In the table, cell text
  // loses its outer blanks, and the row without cells still lists as a row.
  const std::pair<std::string, std::string> rows[] = {
      {"<chapter number='1' style='c'/><para style='p'>In the beginning</para>",
       "# lemma: 'GEN'\n  P @##[1]\n  P 'In the beginning'\n"},
      {"<chapter style='c'/><para style='s'>Title</para><para style='s4'>Low</para>",
       "# lemma: 'GEN'\n  P _.s1('Title')\n  P _.s3('Low')\n"},
      {"<para style='rem'>a remark</para><para style='ide'>UTF-8</para><para style='m'>x</para>",
       "# lemma: 'GEN'\n  P _.m('x')\n"},
      {"<para style='q1'>a</para><para style='q2'>b</para><para style='b'/><para style='q'>c</para>"
       "<para style='p'>prose</para>",
       "# lemma: 'GEN'\n  V ~\n    strophe\n      L ,.q1('a')\n      L ,.q2('b')\n    strophe\n      L ,.q1('c')\n"
       "  P 'prose'\n"},
      {"<para style='qm'>m</para><para style='b'> </para><para style='b'/>",
       "# lemma: 'GEN'\n  V ~\n    strophe\n      L ,.qm1('m')\n"},
      // A style USFM does not map is a paragraph of its text, the style its class.
      {"<para style='q12'>x</para>", "# lemma: 'GEN'\n  P _.q12('x')\n"},
      {"<para style='iot'>Outline</para><para style='sr'>(1-3)</para>",
       "# lemma: 'GEN'\n  P _.iot('Outline')\n  P _.sr('(1-3)')\n"},
      {"<para style='b'>text</para>", "# lemma: 'GEN'\n  P _.b('text')\n"},
      {"<para>x</para>", "# lemma: 'GEN'\n  P 'x'\n"},
      {"<table><row style='tr'><cell style='th1'>A</cell><cell style='tc1'> b </cell></row><row/></table>",
       "# lemma: 'GEN'\n  +\n    +-\n      +:\n        P 'A'\n      +:\n        P 'b'\n    +-\n"},
      // Wrappers are read through; loose text is a paragraph.
      {"<sidebar style='esb'><para style='p'>in</para></sidebar>stray", "# lemma: 'GEN'\n  P 'in'\n  P 'stray'\n"},
      {"</sidebar>", usx_fail + "unexpected </sidebar> at book level (line 1, column 62)"},
  };
  // The streamed content names the failing row, and the loop goes on to the others.
  for (const auto& [content, expected] : rows) EXPECT_EQ(usx_of(content), expected) << content;

  // A document without a book points at its root element.
  EXPECT_EQ(import_usx("<?xml version='1.0'?>\n<usx><para style='p'>x</para></usx>").error().message(),
            usx_fail + "missing <book code> (line 2, column 1)");
  // The document's start is 23 characters and each `<sidebar>` is 9, so the 257th begins at column
  // 24 + 256 * 9 = 2328. The expected column thus proves that 256 levels are let through and the
  // next is refused.
  std::string wrappers = "<usx><book code='GEN'/>";
  for (int i = 0; i < 300; ++i) wrappers += "<sidebar>";
  EXPECT_EQ(import_usx(wrappers).error().message(), usx_fail + "nesting deeper than 256 levels (line 1, column 2328)");
  // Column 6 is the `<book>` tag itself, right after the five characters of `<usx>`.
  EXPECT_EQ(import_usx("<usx><book style='id'/></usx>").error().message(), usx_fail + "<book> without a code (line 1, column 6)");
  // Paragraphs before the first book belong to it; a second book closes the
  // first and its open poetry.
  auto two = import_usx(
      "<usx><para style='p'>before</para><book code='MAT'/><para style='q1'>a</para>"
      "<book code='Mrk'/><para style='p'>b</para></usx>");
  // Must stop the test here, as the next statement dereferences the result.
  ASSERT_TRUE(two) << two.error().message();
  EXPECT_EQ(block_listing(two->blocks),
            "# lemma: 'MAT'\n  P 'before'\n  V ~\n    strophe\n      L ,.q1('a')\n# lemma: 'Mrk'\n  P 'b'\n");
}

// Blanks at a mark's edges move or go: the `wj` text is trimmed, and the blank after `Come` moves
// out behind `said`. A verse gets a blank on each side, except at the paragraph's start or end or
// where the text already has one.
TEST(UsxInlines, CharactersReferencesVersesAndNotes) {
  // A `loc` whose book is unknown keeps its written form with hyphens for blanks, `XYZ-1:1`. A
  // speech milestone that is never closed runs to the paragraph's end, and one with only a blank
  // after it leaves no mark.
  const std::pair<std::string, std::string> rows[] = {
      {"He said <char style='wj'> Follow me </char>", "'He said ' ,.wj(@?:[jesus] 'Follow me')"},
      {"the <char style='nd'>Lord</char>", "'the ' ,.nd('Lord')"},
      {"a<char style='w' strong='H1'> word </char>b", "'a' ' word ' 'b'"},
      {"<char style='xx'>odd</char>", ",.xx('odd')"},
      {"<char>x</char>", "'x'"},
      {"see <ref loc='GEN 1:1'>Gen 1:1</ref>", "'see ' ,.ref(@?>[Gen.1.1] 'Gen 1:1')"},
      {"<ref loc='GEN 1:1-3;EXO 2'>both</ref>", ",.ref(@?>[Gen.1.1-Gen.1.3,Exod.2] 'both')"},
      {"<ref loc='XYZ 1:1'>odd</ref>", ",.ref(@?>[XYZ-1:1] 'odd')"},
      {"<ref>plain</ref><ref loc='GEN 1'/>", "'plain'"},
      {"<ms style='qt-s' who='Jesus'/>Come <ms style='qt-e'/>then", ",.said(@?:[Jesus] 'Come') ' ' 'then'"},
      {"<ms style='qt1-s'/>never closed", ",.said('never closed')"},
      {"text<ms style='qt-s'/> ", "'text'"},
      {"<ms style='ts'/>kept", "'kept'"},
      {"one<verse number='3' style='v'/>three<verse eid='GEN 1:3'/>", "'one' ' ' @|[3] ' ' 'three'"},
      {"a<optbreak/>b", "'a' ' ' 'b'"},
      {"x<note style='fe' caller='+'><char style='fr'>1.1 </char><char style='ft'>end</char></note>",
       "'x' ^.fe(,.fr('1.1') ' ' 'end')"},
      {"x<note style='ef' caller='-'>t</note><note style='x'><char style='xt'>GEN 2</char></note>",
       "'x' ^.f('t') ^.x('GEN 2')"},
      {"a<figure style='fig'/>b <figure>caption</figure>", "'a' 'b ' 'caption'"},
      {"<note style='f'>open", usx_fail + "unexpected </para> in a note (line 1, column 98)"},
      {"<verse number='1'/>first", "@|[1] ' ' 'first'"},
      {"two <verse number='2'/>", "'two ' @|[2]"},
  };
  for (const auto& [inner, expected] : rows) EXPECT_EQ(para_of(inner), expected) << inner;
}

// A note's body read over the items after its start tag.
std::string note_body_of(std::string_view note) {
  // Parsing alone does not pair tags, so the rows with missing or stray end tags get past this
  // step and are refused by `usx_note_body`.
  auto events = parse_xml_tree(note);
  if (!events) return events.error().message();
  // Item 0 is the `<note>` start tag, so reading begins at item 1.
  auto body = usx_note_body(*events, events->size(), 1);
  if (!body) return body.error().message();
  // The notes below end the text: the index is after the last item.
  EXPECT_EQ(body->next, events->size()) << note;
  // Inlines only: a note's body has no lemma or paragraph mark to cut off, unlike the listing in
  // `para_of`.
  return inline_listing(body->inlines);
}

// `fr` and `xo` are trimmed and set off by one blank, while `fv` keeps its blanks. Styles such as
// `fk`, `fq` and `w` give bare text. A `<char>` without a style keeps an empty class here, though
// in a paragraph it gives plain text.
TEST(UsxNotes, BodiesOverItems) {
  // In plain text references are decoded and runs of blanks become one, `a &amp;  b` to `a & b`. A
  // verse inside a note is dropped. Input that ends too early is refused without a place, a stray
  // end tag with one.
  const std::pair<std::string, std::string> rows[] = {
      // The shape USFM's «\f + \fr 1.2 \ft first part\f*» gives.
      {"<note style='f' caller='+'><char style='fr'> 1.2 </char> <char style='ft'>first part</char></note>",
       ",.fr('1.2') ' ' 'first part'"},
      {"<note><char style='xo'>2.1</char><char style='xt'>see </char><ref loc='GEN 1:1'> Gen 1:1 </ref></note>",
       ",.xo('2.1') ' ' 'see ' ,.ref(@?>[Gen.1.1] 'Gen 1:1')"},
      {"<note><char style='fk'>k</char><char style='fq'>q</char><char style='fqa'>a</char><char style='fl'>l</char>"
       "<char style='xq'>x</char><char style='w'>w</char><char style='wh'>h</char></note>",
       "'k' 'q' 'a' 'l' 'x' 'w' 'h'"},
      {"<note><char style='fv'> 3 </char><char> plain </char></note>", ",.fv(' 3 ') ,.(' plain ')"},
      {"<note><ref>plain</ref><ref loc='GEN 1'/><char style='fr'/>a &amp;  b</note>", "'plain' 'a & b'"},
      {"<note>x<verse number='2'/></note>", "'x'"},
      {"<note><char style='fr'>1.2", usx_fail + "unterminated <char>"},
      {"<note>text", usx_fail + "unterminated <note>"},
      {"<note><para style='p'>x</para></note>", "'x'"},
      {"<note>a</char></note>", usx_fail + "unexpected </char> in a note (line 1, column 8)"},
  };
  for (const auto& [note, expected] : rows) EXPECT_EQ(note_body_of(note), expected) << note;
}

// With 100000 open tags, a reader that recursed without a bound could exhaust the stack. The
// refusal must come from the depth check, and this one carries no line or column.
TEST(UsxInlines, NestingStopsAtTheBound) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<char style='add'>";
  EXPECT_EQ(para_of(deep), usx_fail + "nesting deeper than 256 levels");
  // A short paragraph still reads after the refusal, which would fail if the depth counted before
  // were carried over.
  EXPECT_EQ(para_of("fine"), "'fine'");
}

// In a range the end takes what it leaves out from the start: `1:1-3` ends at `Gen.1.3`, while
// `1:1-2:4` names its own chapter. Without a verse the numbers are chapters.
TEST(UsxHelpers, ReferencesMarkersAndMilestones) {
  // Book codes match in either case and outer blanks are ignored. An unknown book, a missing or
  // non-numeric chapter and an empty string give no value.
  const std::pair<std::string, std::optional<std::string>> references[] = {
      {"GEN 1:1-3", "Gen.1.1-Gen.1.3"},  {"GEN 1-3", "Gen.1-Gen.3"}, {" gen 1:1-2:4 ", "Gen.1.1-Gen.2.4"},
      {"EXO", "Exod"},                   {"REV 22:21", "Rev.22.21"},  {"GEN :1", std::nullopt},
      {"GEN x:1", std::nullopt},         {"QQQ 1:1", std::nullopt},   {"", std::nullopt},
  };
  for (const auto& [reference, expected] : references) EXPECT_EQ(usfm_book_codes(reference), expected) << reference;
  // One part that cannot be resolved keeps the whole list as written: `GEN 1:1` would read alone,
  // but `nope` does not. Outer blanks go and inner ones become hyphens.
  EXPECT_EQ(usx_loc_list(" GEN 1:1 ; nope "), "GEN-1:1-;-nope");

  // `q` stays bare here, although a paragraph of style `q` lists as `q1`.
  const std::pair<std::string, std::string> markers[] = {{"s", "s1"}, {"s4", "s3"}, {"mt", "mt1"}, {"li", "li1"}, {"q", "q"}, {"p", "p"}};
  for (const auto& [written, canonical] : markers) EXPECT_EQ(usfm_canonical_marker(written), canonical);

  // The milestone sits inside a simmere, not directly in the paragraph, so the search has to
  // descend to find it.
  InlineList marked;
  marked.push_back(GemsuInline{GemsuInline::Text{"a"}});
  marked.push_back(GemsuInline{GemsuInline::Simmere{",", {GemsuInline{GemsuInline::Milestone{"page", "4", {}}}}, true, {}, 1}});
  const GemsuBlock block{GemsuBlock::Paragraph{std::move(marked)}};
  EXPECT_TRUE(block_has_milestone("page", block));
  // The name has to match too: a milestone of another kind does not count.
  EXPECT_FALSE(block_has_milestone("line", block));
}

}  // namespace
}  // namespace nilvo::gemsu
