// The TEI phrase and block converters: names and dates, milestones, verse
// quotes, lists, tables and line groups, dictionary phrases, and their
// nesting bound.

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

// Expected errors are built from this prefix, both for import_tei and for converters called
// directly.
const std::string converter_fail = "tei import: ";

// Gives the error message in place of the listing, so one table can hold rows that import and rows
// that fail.
std::string converted_body(std::string_view body) {
  auto doc = import_tei("<TEI><text><body>" + std::string(body) + "</body></text></TEI>");
  if (!doc) return doc.error().message();
  return block_listing(doc->blocks);
}

TEST(TeiConverters, NamesDatesAndMilestones) {
  // A pointer loses its "#", and an element without a usable key or date leaves just its words. A
  // range is written with a slash, and a missing end stays empty: to='1602' gives "/1602". Each
  // word of ana becomes its own mark. A milestone's n is cleaned to fit an address: " 1.-2"
  // becomes "1-2" and "--x--" becomes "x". Where nothing usable is left, as with "--" or "a:", a
  // space takes the milestone's place so that the words around it stay apart.
  const Rows rows = {
      {"<persName ref='#hamlet'>H</persName>", "P ,.persname(@?:[hamlet] 'H')\n"},
      {"<persName type='x'>H</persName>", "P 'H'\n"},
      {"<rs type='place' key='Elsinore'>E</rs>", "P ,.rs(@?.[Elsinore] 'E')\n"},
      {"<rs type='ship' key='k'>E</rs><name type='place'>N</name>", "P 'E' 'N'\n"},
      {"<date when='1602'>d</date>", "P ,.date(@?-[1602] 'd')\n"},
      {"<dateRange from='1600' to='1602'>d</dateRange>", "P ,.date(@?-[1600/1602] 'd')\n"},
      {"<date to='1602'>d</date> <date from='1600'>e</date> <date>f</date>",
       "P ,.date(@?-[/1602] 'd') ' ' ,.date(@?-[1600/] 'e') ' ' 'f'\n"},
      {"<seg ana='a   b'>s</seg>", "P ,.seg(@?%[a] @?%[b] 's')\n"},
      {"<persName ref='#h' ana='x'>H</persName>", "P ,.persname(@?:[h] @?%[x] 'H')\n"},
      {"a<persName ref='#h'/>b", "P 'a' 'b'\n"},
      {"<milestone unit='card' n='12'/>", "P ms[perseus:card:12].card\n"},
      {"<milestone resp='#Ed A' unit='Page_Break' n='3'/>", "P ms[ed-a:3].page-break\n"},
      {"a<milestone unit='x' n=' 1.-2'/>b<milestone unit='x' n='a  b'/>c<milestone unit='x' n='--x--'/>",
       "P 'a' ms[x:1-2] 'b' ms[x:a-b] 'c' ms[x:x]\n"},
      {"a<milestone unit='x' n='--'/>b<milestone unit='x' n='a:'/>c", "P 'a' ' ' 'b' ' ' 'c'\n"},
  };
  for (const auto& [phrase, expected] : rows) EXPECT_EQ(converted_body("<p>" + phrase + "</p>"), expected) << phrase;
}

TEST(TeiConverters, SmallHelpers) {
  const std::u32string a = U"*a *b*";
  // The star at 3 follows a space and is passed over, so the closer is 5. In the next text the
  // star at 3 has a letter after it and closes nothing.
  EXPECT_EQ(find_closer(a, 0), std::optional<std::size_t>(5));
  const std::u32string b = U"*ab*c";
  EXPECT_EQ(find_closer(b, 0), std::nullopt);
  // Trimming drops whole blank items at either end, then cuts the outer side of the text that
  // becomes the edge. The spaces next to the starred phrase are inside the run and stay.
  InlineList run = {text_inline(" "), text_inline("  a "), inline_sim_list("*", {text_inline("s")}, {})[0],
                    text_inline(" b "), text_inline("\t")};
  trim_inline_edges(run);
  EXPECT_EQ(listing::inline_listing(run), "'a ' *('s') ' b'");
  EXPECT_TRUE(contains_hash("a#b"));
  EXPECT_FALSE(contains_hash("ab"));
  // These bytes are U+3000, the ideographic space, which counts as white space; the zero width
  // space U+200B below does not.
  EXPECT_TRUE(ends_with_whitespace("a\xE3\x80\x80"));
  EXPECT_FALSE(ends_with_whitespace(""));
  EXPECT_FALSE(ends_with_whitespace("a\xE2\x80\x8B"));
  // The parameter is trimmed, loses its "#", and has its inner run of spaces joined by one hyphen.
  EXPECT_EQ(std::get<GemsuInline::Monosim>(aphanes_monosim("?:", " #Ann  Vik ").node).param, "Ann-Vik");
}

TEST(TeiConverters, VerseQuotes) {
  // An n of 25 digits makes no milestone, while the n of 3 after it does; the row below shows both
  // side by side.
  const std::string too_long(25, '1');
  // Verse in a quote is flattened into one inline run, with " / " between lines; a speaker counts
  // as a line too. Either an l inside or type='verse' leads here. Nested quotes stay quotes, notes
  // and page breaks are dropped, and a gap becomes an ellipsis.
  const Rows rows = {
      {"<quote><l>a</l><l>b</l></quote>", "P \"\"('a' ' / ' 'b')\n"},
      {"<quote type='verse'>x<gap/></quote>", "P \"\"('x' '\xE2\x80\xA6')\n"},
      {"<quote><l>a</l><milestone unit='x' n='" + too_long + "'/><milestone unit='x' n='3'/></quote>",
       "P \"\"('a' ' ' ms[x:3])\n"},
      {"<quote><lg><sp><speaker>A</speaker><l>one</l></sp></lg> tail <bibl>B</bibl></quote>",
       "P \"\"('A' ' / ' 'one' ' ' 'tail' ' ' 'B' ' ')\n"},
      {"<quote><l>a</l><quote><l>b</l></quote><q> c </q><note>n</note><pb/></quote>",
       "P \"\"('a' ' / ' \"\"('b') \"\"('c'))\n"},
      // What the verse quote does not name is its content.
      {"<quote><l>a</l><list/></quote>", "P \"\"('a')\n"},
      {"<quote><l>a</l><list><item>b <hi>c</hi></item></list></quote>", "P \"\"('a' ' ' 'b ' /('c'))\n"},
      {"<quote><l>a</l></list></quote>", converter_fail + "unexpected </list> in a verse quote"},
  };
  for (const auto& [quote, expected] : rows) EXPECT_EQ(converted_body("<p>" + quote + "</p>"), expected) << quote;
  EXPECT_EQ(import_tei("<TEI><text><body><p><quote><l>a</l>").error().message(),
            converter_fail + "unterminated verse <quote>");
}

TEST(TeiConverters, ListsTablesAndLineGroups) {
  // Ordered items are numbered by their place in the list. A gloss label waits for the next item:
  // X is replaced by B before an item comes, and T at the end has none, so both vanish. In a
  // table, spans such as cols='1', 'x' or '-2' add no mark. A note inside a cell or a line leaves
  // a reference there, and its text follows the whole block. The head of an outer lg is the lemma,
  // that of an inner one a line of its strophe.
  const Rows rows = {
      {"<list type='ordered'><item>a</item><item>b</item><item>c</item></list>",
       "..\n  .-(1)\n    P 'a'\n  .-(2)\n    P 'b'\n  .-(3)\n    P 'c'\n"},
      {"<list><head>H</head><item>a</item></list>", "--\n  P #_('H')\n  -\n    P 'a'\n"},
      {"<list type='gloss'><label>A</label><item>a</item><label>X</label><label>B</label><item>b</item>"
       "<label>T</label></list>",
       "::;\n  :: lemma: 'A'\n    ;\n      P 'a'\n  :: lemma: 'B'\n    ;\n      P 'b'\n"},
      // Loose text in a list is a paragraph of it.
      {"<list>x</list>", "--\n  P 'x'\n"},
      {"<table><head>T</head><row role='label'><cell>h</cell></row><row><cell cols='3'>wide</cell>"
       "<cell rows='+2' cols='1'/><cell cols='x'> </cell><cell cols='-2'>n</cell></row></table>",
       "+ lemma: 'T'\n  +=\n    +:\n      P 'h'\n  +-\n    +:\n      P @+>[3] ' ' 'wide'\n    +:\n      P @+_[+2]\n"
       "    +:\n    +:\n      P 'n'\n"},
      {"<table><row><cell>a<note>N</note></cell></row></table>",
       "+\n  +-\n    +:\n      P 'a' ->^(n1)\n^#n1\n  P 'N'\n"},
      // What stands between rows or cells follows the table.
      {"<table><row><p>x</p><cell>c</cell></row></table>", "+\n  +-\n    +:\n      P 'c'\nP 'x'\n"},
      {"<table>x<row><cell>c</cell></row><ab>t</ab></table>", "+\n  +-\n    +:\n      P 'c'\nP 'x'\nP 't'\n"},
      {"<table><row></cell></row></table>", converter_fail + "unexpected </cell> in <row> (line 1, column 30)"},
      {"<lg><l>a</l><l>b</l></lg>", "V ~\n  strophe\n    L 'a'\n    L 'b'\n"},
      {"<lg><head>H</head><lg><l>a</l></lg><lg><head>Two</head><l>b<note>N</note></l><gap/></lg></lg>",
       "V ~ lemma: 'H'\n  strophe\n    L 'a'\n  strophe\n    L ,.head('Two')\n    L 'b' ->^(n1)\n    L '[\xE2\x80\xA6]'\n"
       "^#n1\n  P 'N'\n"},
  };
  for (const auto& [block, expected] : rows) EXPECT_EQ(converted_body(block), expected) << block;
  // The position is that of the opening tag left unclosed. The wrapper takes 17 characters, so the
  // block starts at column 18, and a <row> after the 7 characters of <table> stands at column 25.
  const std::pair<std::string, std::string> cut[] = {
      {"<table><row><cell>a</cell>", "unterminated <row> (line 1, column 25)"},
      {"<table><row></row>", "unterminated <table> (line 1, column 18)"},
      {"<lg><l>a</l>", "unterminated <lg> (line 1, column 18)"},
      {"<list><item>a</item>", "unterminated <list> (line 1, column 18)"},
  };
  for (const auto& [block, message] : cut)
    EXPECT_EQ(import_tei("<TEI><text><body>" + block).error().message(), converter_fail + message) << block;
}

TEST(TeiConverters, ParagraphsAndProseSpeech) {
  // A said that fills its paragraph becomes a block: a speech under its speaker when it has a
  // label, whose final dot is cut, and otherwise a dialogue. Milestones before the label move into
  // the speech, and the one without n is dropped. A p inside a phrase cannot open a block, so its
  // words join the phrase after a space.
  const Rows rows = {
      {"<q><p>a</p></q>", "\"\n  P 'a'\n"},
      {"<q>plain</q>", "\"\n  P 'plain'\n"},
      {"<q></q>", "\"\n  P \n"},
      {"text <p>b</p>", "P 'text'\nP 'b'\n"},
      {" \n <p>b</p>", "P 'b'\n"},
      {"<hi>a<p>b</p></hi><p>c</p>", "P /('a' ' ' 'b')\nP 'c'\n"},
      {"<p><said who='#barnardo'><label>BARNARDO.</label> Who's there? </said></p>",
       ": lemma: @?:[barnardo] 'BARNARDO'\n  P 'Who\'s there?'\n"},
      {"<p><said who='#barnardo' direct='false' aloud='false'>x</said></p>",
       "D\n  P :-.indirect.thought(@?:[barnardo] 'x')\n"},
      {"<p> <said>x</said> </p>", "D\n  P 'x'\n"},
      {"<p><said who='#b'><milestone unit='x' n='1'/> <milestone unit='x' n='2'/><milestone unit='x'/>"
       "<label>B.</label>t</said></p>",
       ": lemma: @?:[b] 'B'\n  P ms[x:1] ms[x:2] 't'\n"},
  };
  for (const auto& [block, expected] : rows) EXPECT_EQ(converted_body(block), expected) << block;

  // A said followed by text, or nested in another, does not end the paragraph.
  const std::pair<std::string, bool> ends[] = {
      {"<p><said>x</said> and more</p>", false}, {"<p><said>x</said> </p>", true},
      {"<p><said>x <said>y</said></said></p>", true}, {"<p><said/></p>", false}, {"<p><said>x</said>", false},
  };
  for (const auto& [xml, expected] : ends) {
    auto events = parse_xml_tree(xml);
    ASSERT_TRUE(events);
    // Event 0 is the <p>, so 1 is the outer said. White space after its end is allowed; an empty
    // said or one never closed answers false.
    EXPECT_EQ(said_ends_paragraph(*events, events->size(), 1), expected) << xml;
  }
  auto nested = parse_xml_tree("<p><said>x <said>y</said> z</said></p>");
  ASSERT_TRUE(nested);
  // Event 3 is the inner said, after the outer said's tag and its text; the " z" behind it is what
  // makes the answer false.
  EXPECT_FALSE(said_ends_paragraph(*nested, nested->size(), 3));
}

// Steps through the entry and its first sense and lists what the sense holds, so rows need not
// repeat those wrappers. A tree of another shape makes at or std::get throw, which fails the test.
std::string dictionary_sense(std::string_view def) {
  auto doc = import_tei("<TEI><text><body><entry><sense>" + std::string(def) + "</sense></entry></body></text></TEI>");
  if (!doc) return doc.error().message();
  const auto& entry = std::get<GemsuBlock::Simmere>(doc->blocks.at(0).node);
  return block_listing(std::get<GemsuBlock::Simmere>(entry.grammata.at(0).node).grammata);
}

TEST(TeiConverters, DictionaryPhrases) {
  // Words equal to the target are not repeated: "big" for "#big" gives the reference alone, while
  // "the word" for "#w" keeps both. A target of just "#" counts as none. An empty <pos></pos>
  // still makes a phrase, but <pos/> makes nothing, and a stray </p> is skipped.
  const Rows rows = {
      {"<xr type='synonymy'><lbl>Syn.</lbl> <ref target='#big'>big</ref>, <ref target='#large'>large</ref></xr>",
       "P 'Syn. ' @>[big] ', ' @>[large]\n"},
      // A ref's words stay before its target; without a target they are it.
      {"<xr><ref>  a   word </ref><ref target='#'>gone</ref><ref target='#w'>the word</ref></xr>",
       "P @>[ a word ] 'gone' 'the word' @>[w]\n"},
      {"<usg type='colloquial'>coll.</usg> <usg type='plev'>formal</usg>", "P [('coll.') ' ' [.reg('formal')\n"},
      {"<def><pos>noun</pos><pos></pos><pos/></def>", "P &('noun') &('')\n"},
      {"<def> <hi> word </hi> </def>", "P 'word'\n"},
      {"<def>a</p>b</def>", "P 'a' 'b'\n"},
      {"<def><mentioned>m</mentioned> <quote>q</quote></def>", "P ~('m') ' ' ~('q')\n"},
  };
  for (const auto& [content, expected] : rows) EXPECT_EQ(dictionary_sense(content), expected) << content;

  // The references carry the kind of their cross-reference, or none.
  auto events = parse_xml_tree("<xr type='syn'><ref target='#a'/>x</ref></xr><xr type='odd'><ref target='b'/></xr>");
  ASSERT_TRUE(events);
  auto typed = dictionary_element_inlines(*events, 0);
  ASSERT_TRUE(typed) << typed.error().message();
  ASSERT_EQ(typed->inlines.size(), 2u);  // the ref and the text after it
  EXPECT_EQ(std::get<GemsuInline::Monosim>(typed->inlines[0].node).episim.genoses, std::vector<std::string>{"syn"});
  // next is the event after the first xr's end, so this call reads the second one, whose type
  // "odd" gives no kind.
  auto untyped = dictionary_element_inlines(*events, typed->next);
  ASSERT_TRUE(untyped) << untyped.error().message();
  ASSERT_EQ(untyped->inlines.size(), 1u);
  EXPECT_TRUE(std::get<GemsuInline::Monosim>(untyped->inlines[0].node).episim.genoses.empty());
  // Reading at or past the end answers an empty run.
  auto past = dictionary_item_inlines(*events, events->size());
  ASSERT_TRUE(past);
  EXPECT_TRUE(past->inlines.empty());

  // parse_xml_tree accepts elements left open, so the converters themselves must notice when the
  // events run out.
  auto cut = parse_xml_tree("<def>running");
  ASSERT_TRUE(cut);
  EXPECT_EQ(dictionary_inlines_until_close(*cut, 1, "def").error().message(), converter_fail + "unterminated <def>");
  auto xr = parse_xml_tree("<xr><ref>a</ref>");
  ASSERT_TRUE(xr);
  EXPECT_EQ(dictionary_element_inlines(*xr, 0).error().message(), converter_fail + "unterminated <xr>");
}

TEST(TeiConverters, NestingBound) {
  auto nested = [](std::string_view open, std::string_view close, int n, std::string_view inside) {
    std::string out;
    for (int i = 0; i < n; ++i) out += open;
    out += inside;
    for (int i = 0; i < n; ++i) out += close;
    return out;
  };
  const std::string too_deep = converter_fail + "nesting deeper than 256 levels";
  // Quotes, line groups, dictionary phrases and table cells each nest by their own route, so each
  // needs its own check against the bound.
  EXPECT_EQ(converted_body("<p>" + nested("<quote>", "</quote>", 10000, "<l>a</l>") + "</p>"), too_deep);
  EXPECT_EQ(converted_body(nested("<lg>", "</lg>", 10000, "<l>a</l>")), too_deep);
  EXPECT_EQ(dictionary_sense("<def>" + nested("<hi>", "</hi>", 10000, "w") + "</def>"), too_deep);
  EXPECT_EQ(converted_body("<table><row><cell>" + nested("<hi>", "</hi>", 10000, "w") + "</cell></row></table>"),
            too_deep);
  // 200 nested quotes import.
  const std::string fine = converted_body("<p>" + nested("<quote>", "</quote>", 200, "<l>a</l>") + "</p>");
  // Searching back from position 0 can match only at the start, so this asks whether the listing
  // begins with a paragraph; an error message would not.
  EXPECT_EQ(fine.rfind("P ", 0), 0u) << fine.substr(0, 200);
}

TEST(TeiConverters, PandocListsAndTable) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  // The shell's printf writes each argument as a line, and the empty ones end one list before the
  // next block starts.
  const std::string tei = test::run_tool(
      "printf '%s\\n' '- one' '- two' '' '1. first' '2. second' '' '| a | b |' '|---|---|' '| 1 | 2 |' | "
      "pandoc -f markdown -t tei -s");
  auto doc = import_tei(tei);
  ASSERT_TRUE(doc) << doc.error().message();
  const std::string listed = block_listing(doc->blocks);
  // The parts are looked for inside the listing, so whatever else pandoc puts in its document does
  // not matter here.
  EXPECT_NE(listed.find("--\n  -\n    P 'one'\n  -\n    P 'two'\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("..\n  .-(1)\n    P 'first'\n  .-(2)\n    P 'second'\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("+\n  +=\n    +:\n      P 'a'\n    +:\n      P 'b'\n  +-\n    +:\n      P '1'\n"),
            std::string::npos)
      << listed;
}

}  // namespace
}  // namespace nilvo::gemsu
