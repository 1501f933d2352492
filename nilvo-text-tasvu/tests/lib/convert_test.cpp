/*
 * Drives the conversion of gemsu trees into reader events and compares the result with expected
 * text. `convert` wraps a block list in a document, runs `convert_gemsu_blocks` against the table
 * from `names`, and joins the `dump` of each event with spaces, so one string comparison covers
 * the kinds, order, offsets and labels together. Failures come back through the same string as
 * "error: ...". Later tests also feed the events to the text model, to check links, levels and
 * speakers, and to show that cutting a conversion into runs changes neither events nor model.
 */
#include "nilvo-text-tasvu/src/lib/convert.hpp"

#include "gemsu/src/parser/parser.hpp"
#include "nilvo-text-tasvu/tests/lib/trees.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace nilvo::tasvu {
namespace {

using gemsu::GemsuBlock;
using gemsu::GemsuInline;
using gemsu::InlineList;
using nilvo::test::isim;
using nilvo::test::mono;
using nilvo::test::para;
using nilvo::test::sim;
using nilvo::test::txt;

// A definition naming the symbols the trees below use.
gemsu::Dialektos names() {
  gemsu::Dialektos d;
  d.name = "test";
  // What the rows lack matters too: "unknown" and "unknown-block" have none, so trees using them
  // take the generic path, where {"unknown", head, x} comes out as "P'head' P'x'". "?e" has a row
  // but an empty name, and the literary cases expect its param to leave no attribute. "+" and "|"
  // share the name "table", the first for nested rows and cells, the second for tables written as
  // lines.
  const std::pair<const char*, const char*> rows[] = {
      {"#", "section"},         {"==", "part"},          {"===", "chapter"},      {".-", "ordered-item"},
      {"-", "unordered-item"},  {"..", "ordered-list"},  {"::", "definition-item"}, {"^", "footnote"},
      {">", "blockquote"},      {"=#=", "toc"},          {"###", "heading-3"},    {"#########", "heading-9"},
      {"!", "note"},            {"%", "index"},          {"%%", "index-hidden"},  {"_", "emphasis"},
      {">r", "ref"},            {">[", "cite"},          {"+", "table"},          {"^^^", "endnote"},
      {"+-", "row"},            {"+=", "header-row"},    {"+:", "cell"},          {"+>", "hspan"},
      {"+^", "vspan"},          {"|", "table"},          {"~", "verse"},          {"@p", "dramatis-persona"},
      {"@l", "dialogue-line"},  {"@c", "character"},     {":", "dialogue"},       {"&s", "stage-direction-block"},
      {"?:", "prosopon"},       {"u", "usage-label"},    {"q", "equivalent"},     {"v", "variant"},
      {"i", "inflection"},      {"lg", "languages"},     {"e", "entry"},          {"s", "sense"},
      {"ab", "abbreviations"},  {"::;", "definition-list"}, {"?~", "paradosis"}, {"?e", ""},
  };
  for (const auto& [symbol, name] : rows) {
    gemsu::Sim sim;
    sim.symbol = symbol;
    sim.name = name;
    // The key is built from the row's own pointer, not from `sim.symbol`, so moving `sim` within
    // the same call cannot leave the key empty.
    d.sims.emplace(symbol, std::move(sim));
  }
  return d;
}

// Fixes the type of the nested braces in the case tables. The elements of an initializer list are
// const, so each nesting of this call copies its blocks; that is cheap for small trees, while the
// deep ones in `Bounds` are put together with push_back and moves.
gemsu::BlockList blocks(std::initializer_list<GemsuBlock> list) { return gemsu::BlockList(list); }

// Turns one event into a short token, with `std::visit` choosing the overload by the event's type.
// Many optional parts are written only when present, so an "@1" or "#1" missing from an expected
// string is checked as well. Parts written with `value_or("")` print the same whether they are
// absent or empty, so a case that must tell the two apart needs another check.
struct EventDump {
    std::string operator()(const reader::Heading& e) { return "H" + std::to_string(e.level) + "'" + e.text + "'"; }
    std::string operator()(const reader::Paragraph& e) { return "P'" + e.text + "'"; }
    std::string operator()(const reader::OpenContainer& e) {
      // Indexed by the enumerator's integer value: the words must stay in the order of
      // `ContainerKind`, and a new kind needs its word here before a test may dump it.
      static const char* kinds[] = {"quote", "ul", "ol", "li", "note", "entry", "sense"};
      std::string out = std::string("Open:") + kinds[static_cast<int>(e.container.kind)];
      // Only notes print their kind and label. The cases show 0 for "^" and "!" notes and 1 for
      // "^^^" ones and for inline notes of class "fe". An empty label leaves the colon at the end,
      // as in "Open:note:1:".
      if (e.container.kind == ContainerKind::note)
        out += ":" + std::to_string(static_cast<int>(e.container.note_kind)) + ":" + e.container.label;
      // The offset in the preceding text at which a note is called: a call right after "x" gives
      // "Open:note:0:fn1@1". A headword also follows an "@", but after the number.
      if (e.container.in_place) out += "@" + std::to_string(*e.container.in_place);
      if (e.container.number) out += "#" + std::to_string(*e.container.number);
      if (e.container.headword) out += "@" + *e.container.headword;
      if (e.title) out += "'" + *e.title + "'";
      return out;
    }
    std::string operator()(const reader::CloseContainer& e) { return e.attribution ? "Close'" + *e.attribution + "'" : "Close"; }
    std::string operator()(const reader::Verse& e) {
      // Title and attribution stand around the first bar, then one bracket per strophe with its
      // lines parted by "/". A first strophe of "a " and an empty line, then a second of "b",
      // under the lemma "Song ", gives "Verse(Song|[a/][b])": the slash shows that the empty line
      // was kept, and the missing spaces that lemma and line were trimmed.
      std::string out = "Verse(" + e.title.value_or("") + "|" + e.attribution.value_or("");
      for (const auto& strophe : e.strophes) {
        out += "[";
        for (std::size_t k = 0; k < strophe.size(); ++k) out += (k ? "/" : "") + strophe[k];
        out += "]";
      }
      return out + ")";
    }
    std::string operator()(const reader::Verbatim& e) { return "V:" + e.lang.value_or("") + "'" + e.text + "'"; }
    std::string operator()(const reader::Callout& e) {
      return "Callout(" + e.label + (e.position ? "@" + std::to_string(*e.position) : "") + ":" +
             std::to_string(static_cast<int>(e.note_kind)) + ")";
    }
    std::string operator()(const reader::IndexMark& e) { return "Index'" + e.text + "'"; }
    std::string operator()(const reader::Ref& e) { return std::string("Ref(") + (e.internal ? "in:" : "") + e.target + ")"; }
    // An anchor placed within running text. `AnchorName` below differs: it follows the event of
    // the block that bears the id, as in "H1'Intro' Name'intro'".
    std::string operator()(const reader::Anchor& e) { return "Anchor'" + e.id + "'"; }
    std::string operator()(const reader::Cit& e) { return "Cit(" + e.target + "|" + e.locator.value_or("") + ")"; }
    std::string operator()(const reader::Bib& e) { return "Bib(" + e.key + ":" + e.genus.value_or("") + ")"; }
    std::string operator()(const reader::AnchorName& e) { return "Name'" + e.id + "'"; }
    std::string operator()(const reader::InlineSpan& e) {
      // The range is half-open over the visible text of the paragraph before it: in "an word !"
      // the emphasis on "word" is 3-7, where 7 is the space after it.
      std::string out = "Span(" + e.element + " " + std::to_string(e.start) + "-" + std::to_string(e.end);
      for (const std::string& c : e.classes) out += " ." + c;
      for (const auto& [k, v] : e.attributes) out += " " + k + "=" + v;
      return out + ")";
    }
    std::string operator()(const reader::Milestone& e) {
      // UINT32_MAX in `offset` means that the milestone has no place in a text, so no "@" is
      // written; a real offset of 0 still prints as "@0".
      return "Mile(" + e.scheme + "=" + e.value + (e.offset == UINT32_MAX ? "" : "@" + std::to_string(e.offset)) + ")";
    }
    std::string operator()(const reader::GivenTokenEvent& e) {
      std::string out = "Token(" + std::to_string(e.start) + "-" + std::to_string(e.end);
      // Each analysis prints its first two fields as "a/N"; in the token case these come from the
      // "!=" and "!/" sigils. Further fields are not shown, so a difference in them would not fail
      // a test.
      for (const TokenAnalysis& a : e.analyses) out += " " + a[0].value_or("") + "/" + a[1].value_or("");
      return out + ")";
    }
    std::string operator()(const reader::Table& e) {
      std::string out = "Table(" + e.caption.value_or("");
      // "|H" marks a header, which keeps a table with a header row apart from one whose first row
      // is an ordinary one. Each body row starts with a bare "|", so a row without cells shows as
      // "||", and a table with neither header nor rows is just "Table()".
      if (e.header) {
        out += "|H";
        for (const std::string& h : *e.header) out += "[" + h + "]";
      }
      // The notes the header's cells call, called from the table.
      for (const TextCellNote& n : e.header_notes) out += " " + std::string(n.body_follows ? "^" : "*") + n.label;
      for (const auto& row : e.rows) {
        out += "|";
        for (const TextCell& c : row) {
          out += "[" + c.text + (c.column ? ":" + *c.column : "");
          // A note call: its label and place, "^" when its body follows to stand there.
          for (const TextCellNote& n : c.notes)
            out += " " + std::string(n.body_follows ? "^" : "*") + n.label + "@" + std::to_string(n.position);
          out += "]";
        }
      }
      return out + ")";
    }
    std::string operator()(const reader::Speech& e) {
      return std::string(e.dialogue ? "Dialogue(" : "Speech(") + e.speaker + ": " + e.text + ")";
    }
    std::string operator()(const reader::DialogueLine& e) {
      std::string out = "Line('" + e.text + "'";
      for (const std::string& c : e.classes) out += " ." + c;
      for (const auto& [k, v] : e.attributes) out += " " + k + "=" + v;
      return out + ")";
    }
    std::string operator()(const reader::Character& e) {
      std::string out = "Persona(" + e.id.value_or("") + "|" + e.name + "|" + e.description;
      for (const std::string& c : e.classes) out += " ." + c;
      return out + ")";
    }
    std::string operator()(const reader::Classes& e) {
      std::string out = "Classes(";
      for (std::size_t k = 0; k < e.classes.size(); ++k) out += (k ? " " : "") + e.classes[k];
      return out + ")";
    }
    std::string operator()(const reader::Attributes& e) {
      std::string out = "Attrs(";
      for (std::size_t k = 0; k < e.attributes.size(); ++k)
        out += (k ? " " : "") + e.attributes[k].first + "=" + e.attributes[k].second;
      return out + ")";
    }
    std::string operator()(const reader::HiddenInline& e) {
      std::string out = "Hidden(" + e.element + " '" + e.text + "'";
      for (const auto& [k, v] : e.attributes) out += " " + k + "=" + v;
      return out + ")";
    }
    std::string operator()(const reader::GivenSentence& e) {
      return "Sent(" + e.label.value_or("") + " " + std::to_string(e.start) + "-" + std::to_string(e.end) + ")";
    }
    // Overload resolution prefers the plain overloads when both match equally well, so this
    // template takes only the event types that have none. `std::visit` must be callable for each
    // alternative, so without it such a type would stop the build; with it, the "?" shows up in
    // the dump and fails the comparison.
    template <class Other>
    std::string operator()(const Other&) { return "?"; }
};

std::string dump(const ReaderEvent& event) { return std::visit(EventDump{}, event); }

// The list is taken by value so that a caller can move a deep tree in. `dialektos_name` only sets
// the document's name, the symbol table being the same in each call: with "brudenswak" an "e"
// block becomes a dictionary entry, with the default "test" the same tree is a generic block
// giving "P'bank'".
std::string convert(gemsu::BlockList list, bool literary = false, std::string dialektos_name = "test") {
  gemsu::GemsuDocument document;
  document.name = std::move(dialektos_name);
  document.blocks = std::move(list);
  const auto events = convert_gemsu_blocks(document, names(), literary);
  // An error takes the place of the whole dump, so a refused document can be expected with the
  // same string comparison as a converted one.
  if (!events) return "error: " + events.error().message();
  std::string out;
  for (const ReaderEvent& event : *events) out += (out.empty() ? "" : " ") + dump(event);
  return out;
}

TEST(GemsuEvents, Blocks) {
  // The expected "V:python'code'" shows the line breaks around the code stripped, the class
  // "python" taken as the language, and "numbered" leaving no trace in the dump.
  GemsuBlock::Verbatim code{"\n\ncode\n", {std::nullopt, {"python", "numbered"}}};
  // A block in another language is passed on as verbatim text under that language's name, its
  // paragraphs joined by a blank line: "one" and "two" give "V:gv-other'one\n\ntwo'".
  GemsuBlock::Englossis other{"gv-other", blocks({para({txt("one")}), para({txt("two")})}), {}};
  GemsuBlock::Stichoi verse;
  verse.lemma = {txt("Song ")};
  verse.strophes = {{{txt("a ")}, {}}, {{txt("b")}}};
  // Items standing side by side share one list: two ".-" blocks open a single "ol", the "-" after
  // them closes it and opens a "ul", and the paragraph closes that. A section's level is its
  // nesting: part 1, the chapter in it 2, the section in that 3, while the sections after the part
  // are back at 1. "heading-3" gives level 3, but "heading-9" a plain paragraph. A contents block
  // leaves no event, and a quote drops its lemma but trims its hypograph into the closing
  // attribution.
  const std::pair<gemsu::BlockList, std::string> cases[] = {
      {blocks({sim(".-", {}, blocks({para({txt("i1")})})), sim(".-", {}, blocks({para({txt("i2")})})),
               sim("-", {}, blocks({para({txt("u")})})), para({txt("after")})}),
       "Open:ol Open:li P'i1' Close Open:li P'i2' Close Close Open:ul Open:li P'u' Close Close P'after'"},
      {blocks({sim("..", {}, blocks({sim(".-", {}, blocks({para({txt("a")})})), sim(".-", {}, blocks({para({txt("b")})}))}))}),
       "Open:ol Open:li P'a' Close Open:li P'b' Close Close"},
      {blocks({sim("#", {txt("S")}, blocks({para({isim("###", {txt("Three")}, {}, "h3")})})),
               para({isim("#########", {txt("Nine")})})}),
       "H1'S' H3'Three' Name'h3' P'Nine'"},
      {blocks({sim("==", {txt("P")}, blocks({sim("===", {txt("C")}, blocks({sim("#", {txt("S")}, {}, {}, "s1")}))})),
               sim("#", {txt("T1")}, {}), sim("#", {txt("T2")}, {})}),
       "H1'P' H2'C' H3'S' Name's1' H1'T1' H1'T2'"},
      {blocks({sim("=#=", {txt("Contents")}, blocks({para({txt("x")}), para({txt("y")})}))}), ""},
      {blocks({sim(">", {txt("ignored")}, blocks({para({txt("Sing, goddess")})}), {txt(" Homer ")}),
               sim(">", {}, blocks({para({txt("q")})}))}),
       "Open:quote P'Sing, goddess' Close'Homer' Open:quote P'q' Close"},
      {blocks({GemsuBlock{code}}), "V:python'code'"},
      {blocks({GemsuBlock{other}}), "V:gv-other'one\n\ntwo'"},
      {blocks({GemsuBlock{verse}}), "Verse(Song|[a/][b])"},
      {blocks({sim("^", {}, blocks({para({txt("body")})}), {}, "fn1"), sim("^^^", {}, blocks({para({txt("e")})}))}),
       "Open:note:0:fn1 P'body' Close Open:note:1: P'e' Close"},
      // A note block stands where it is first called, once; a later call points to it.
      {blocks({para({txt("x"), GemsuInline{GemsuInline::Deixis{"^", "fn1", {}}}}), para({txt("y")}),
               sim("^", {}, blocks({para({txt("body")})}), {}, "fn1"),
               para({txt("z"), GemsuInline{GemsuInline::Deixis{"^", "fn1", {}}}})}),
       "P'x' Open:note:0:fn1@1 P'body' Close P'y' P'z' Callout(fn1@1:0)"},
      // Wherever its body stands (beside its paragraph in a section, in an
      // item, in back matter after the text), a note is read once, at its call;
      // one inside what is dropped is not brought out.
      {blocks({sim("#", {txt("S")},
                   blocks({para({txt("x"), GemsuInline{GemsuInline::Deixis{"^", "fn1", {}}}}),
                           sim("^", {}, blocks({para({txt("in section")})}), {}, "fn1"),
                           sim("-", {}, blocks({para({txt("item"), GemsuInline{GemsuInline::Deixis{"^", "fn2", {}}}}),
                                                sim("^", {}, blocks({para({txt("in item")})}), {}, "fn2")}))})),
               para({txt("y"), GemsuInline{GemsuInline::Deixis{"^", "fn3", {}}}}),
               sim("unknown", {}, blocks({sim("unknown", {}, blocks({sim("^", {}, blocks({para({txt("in back")})}), {}, "fn3")}))})),
               sim("=#=", {}, blocks({sim("^", {}, blocks({para({txt("in toc")})}), {}, "fn4")})),
               para({txt("z"), GemsuInline{GemsuInline::Deixis{"^", "fn4", {}}}})}),
       "H1'S' P'x' Open:note:0:fn1@1 P'in section' Close Open:ul Open:li P'item' Open:note:0:fn2@4 P'in item' Close "
       "Close Close P'y' Open:note:0:fn3@1 P'in back' Close P'z' Callout(fn4@1:0)"},
      {blocks({sim("::", {txt("term")}, blocks({para({txt("def")})}))}), "Open:li'term' P'def' Close"},
      {blocks({sim("unknown", {txt("head")}, blocks({para({txt("x")})}))}), "P'head' P'x'"},
  };
  for (const auto& [list, expected] : cases) EXPECT_EQ(convert(list), expected);

  // A paragraph of a milestone alone on the lit: route.
  GemsuBlock milestone = para({GemsuInline{GemsuInline::Milestone{"verse", "3", {}}}});
  EXPECT_EQ(convert(blocks({milestone}), true), "P'' Mile(verse=3)");
  // Followed by text, it stands at that text's start (a chapter's marker
  // before its first verse), not at the end of the text before it.
  EXPECT_EQ(convert(blocks({para({txt("before")}), milestone, para({txt("next")})}), true),
            "P'before' P'' P'next' Mile(verse=3@0)");
  // Without the literary flag the milestone itself is left out, yet its paragraph still yields an
  // empty event.
  EXPECT_EQ(convert(blocks({milestone})), "P''");
  // Within a paragraph the offset is the length of the text before the milestone, here 2 for "ab".
  // The mark still comes after the paragraph's event, since an event has to exist before an offset
  // can refer to it.
  EXPECT_EQ(convert(blocks({para({txt("ab"), GemsuInline{GemsuInline::Milestone{"v", "1", {}}}, txt(" c")})}), true),
            "P'ab c' Mile(v=1@2)");
}

TEST(GemsuEvents, Inlines) {
  // Each "!=" begins another analysis and the "!/" after it fills the second field, so four sigils
  // make the two analyses a/N and b/V. The sigils add nothing to the text, so the token covers
  // only "x", 0-1.
  GemsuInline token{GemsuInline::Diaphane{{mono("!=", "a"), mono("!/", "N"), mono("!=", "b"), mono("!/", "V"), txt("x")},
                                          {std::string("t1"), {}}}};
  // The trailing space tests the end of the range: after "Yes. " the sentence starts at 5, and "Hi
  // there." has nine characters, so it ends at 14, with the space trimmed from the paragraph and
  // left out of the sentence.
  GemsuInline sentence{GemsuInline::Diaphane{{mono("!.", "s1"), txt("Hi there. ")}, {}}};
  // With a single key, the words beside it become the locator, trimmed: "Cit(smith2020|(Smith
  // 2020))". The case with two keys in one group expects both locators empty, the words then
  // standing only in the text.
  GemsuInline citation{GemsuInline::Diaphane{{mono(">[", "smith2020"), txt(" (Smith 2020) ")}, {}}};
  // White space is folded across the borders of inlines: "  a", "b \t\n" and " c" give "ab c", and
  // offsets count the folded text. Inline notes are numbered through the whole list, so "note-3"
  // falls in the second paragraph, and each position is the text length so far, 3 after "one" and
  // 7 after "one two". An index term shows only its last part, "Greek>verbs> aorist " giving
  // "aorist", while the mark keeps the full string; the hidden kind shows nothing.
  const std::pair<gemsu::BlockList, std::string> cases[] = {
      {blocks({para({txt("  a"), txt("b \t\n"), txt(" c")})}), "P'ab c'"},
      {blocks({para({txt("one"), isim("!", {txt("n1")}), txt(" two"), isim("!", {txt("n2")}, {"fe"})}),
               para({txt("three"), isim("!", {txt(" n 3 ")})})}),
       // Each note's body stands where it is called: no call-out beside it.
       "P'one two' Open:note:0:note-1@3 P'n1' Close Open:note:1:note-2@7 P'n2' Close "
       "P'three' Open:note:0:note-3@5 P' n 3 ' Close"},
      {blocks({para({txt("see "), isim("%", {txt("Greek>verbs> aorist ")}), isim("%%", {txt("hidden")})})}),
       "P'see aorist' Index'Greek>verbs> aorist ' Index'hidden'"},
      {blocks({para({isim("><", {txt("#intro")}), txt(" and "), isim("><", {txt(" http://x ")})})}),
       "P'#intro and http://x' Ref(in:#intro) Ref(http://x)"},
      {blocks({para({txt("see "), mono(">r", "bank-2"), txt(" and "), mono(">[", "k")})}),
       "P'see bank-2 and k' Ref(in:bank-2) Cit(k|)"},
      {blocks({para({txt("cf. "), citation})}), "P'cf. (Smith 2020)' Cit(smith2020|(Smith 2020))"},
      // Words glued to their target: the words are the text, the target only the ref's.
      {blocks({para({txt("see the next paragraph"), mono(">r", "p2"), txt(" and "), isim("_", {txt("shore")}),
                     mono(">r", "New-York")})}),
       "P'see the next paragraph and shore' Ref(in:p2) Ref(in:New-York)"},
      // After a space or punctuation a reference stands alone and writes its target.
      {blocks({para({txt("syn:"), mono(">r", "shore"), txt(" (cf. "), mono(">r", "beach"), txt(")")})}),
       "P'syn:shore (cf. beach)' Ref(in:shore) Ref(in:beach)"},
      // A reference manager's field citing two works: both, in order, no key in the text.
      {blocks({para({GemsuInline{GemsuInline::Diaphane{
           {mono(">[", "smith-2020"), mono(">[", "doe-2019"), txt("(Smith 2020; Doe 2019)")}, {}}}})}),
       "P'(Smith 2020; Doe 2019)' Cit(smith-2020|) Cit(doe-2019|)"},
      {blocks({para({txt("an "), isim("_", {txt(" word ")}), txt("!")})}), "P'an word !'"},
      {blocks({para({token})}), "P'x' Token(0-1 a/N b/V)"},
      {blocks({para({txt("Yes. "), sentence})}), "P'Yes. Hi there.' Sent(s1 5-14)"},
      {blocks({para({txt("a"), GemsuInline{GemsuInline::Axioma{"ax", {txt("hidden")}}}, GemsuInline{GemsuInline::Anchor{"here"}}})}),
       "P'a' Anchor'here'"},
      {blocks({para({txt("x"), GemsuInline{GemsuInline::Deixis{"^", "fn1", {}}}})}), "P'x' Callout(fn1@1:0)"},
  };
  for (const auto& [list, expected] : cases) EXPECT_EQ(convert(list), expected);

  // On the lit: route a sim also records a span over its visible text only.
  EXPECT_EQ(convert(blocks({para({txt("an"), isim("_", {txt(" word ")}), txt("!")})}), true),
            "P'an word !' Span(emphasis 3-7)");
}

TEST(GemsuEvents, Bounds) {
  InlineList deep;
  deep.push_back(txt("x"));
  // Each pass moves the list under one more emphasis, so the tree grows without copying what is
  // already built. `deep` is assigned anew right after it was moved from, which makes it usable
  // for the next pass.
  for (int k = 0; k < 10000; ++k) {
    InlineList outer;
    outer.push_back(isim("_", std::move(deep)));
    deep = std::move(outer);
  }
  gemsu::BlockList one;  // moved in: an initializer list would copy the deep tree
  one.push_back(para(std::move(deep)));
  EXPECT_EQ(convert(std::move(one)), "error: document nested deeper than 256 levels");
  GemsuBlock nested = para({txt("leaf")});
  for (int k = 0; k < 10000; ++k) {
    gemsu::BlockList children;
    children.push_back(std::move(nested));
    nested = sim("unknown", {}, std::move(children));
  }
  gemsu::BlockList top;
  top.push_back(std::move(nested));
  // Nested blocks meet the same bound and message as nested inlines above, and the caller gets the
  // error alone, not the events made before it.
  EXPECT_EQ(convert(std::move(top)), "error: document nested deeper than 256 levels");
  // 255 levels under a section still convert.
  InlineList fine;
  fine.push_back(txt("y"));
  // 254 emphases and the paragraph holding them make 255 levels, and the section around them makes
  // 256, which is not yet "deeper than 256". The expected string has no spans, because this call
  // is not on the literary route.
  for (int k = 0; k < 254; ++k) {
    InlineList outer;
    outer.push_back(isim("_", std::move(fine)));
    fine = std::move(outer);
  }
  gemsu::BlockList children;
  children.push_back(para(std::move(fine)));
  gemsu::BlockList section;
  section.push_back(sim("#", {txt("S")}, std::move(children)));
  EXPECT_EQ(convert(std::move(section)), "H1'S' P'y'");

  // A span whose offsets do not fit the text it follows is not pushed.
  ConversionState state;
  // The text that the marks below are measured against: three characters, so an end of 3 still
  // fits and an end of 9 does not.
  push_event(state, reader::Paragraph{"abc"});
  PendingMark faulty;
  faulty.kind = PendingMark::Kind::span;
  faulty.text = "emphasis";
  faulty.start = 2;
  faulty.end = 9;
  state.pending_marks.push_back(faulty);
  PendingMark fits = faulty;
  fits.end = 3;
  state.pending_marks.push_back(fits);
  // The mark that does not fit is dropped without stopping the flush: the second one, queued
  // behind it, still becomes an event. That makes two events in all, the paragraph and the span
  // 2-3.
  flush_pending(state);
  // An ASSERT and not an EXPECT, because the next line reads index 1 and must not run on a shorter
  // list.
  ASSERT_EQ(state.events.size(), 2u);
  EXPECT_EQ(dump(state.events[1]), "Span(emphasis 2-3)");

  // The note counter never wraps.
  ConversionState full;
  // Sets the counter to its last value directly, since reaching it through a document would take
  // 4294967295 notes. One more note must then be refused; a wrapped counter would hand out labels
  // already in use.
  full.note_counter = UINT32_MAX;
  std::string buffer;
  const auto refused = render_inlines(full, {isim("!", {txt("n")})}, names(), buffer);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "more than 4294967295 notes");
}

TEST(GemsuEvents, EmbeddedBibliography) {
  // Only the entry yields an event: the loose paragraph beside it leaves none. The genus "book" is
  // reported as "liber", and the author field does not appear because the dump prints key and
  // genus alone. The block is passed twice to show that a repeated key is reported each time and
  // not merged.
  GemsuBlock::Englossis bibliography{"fendoquestil",
                                     blocks({gemsu::bibliography_entry_block("k1", "book", {gemsu::field_block("author", "A")}),
                                             para({txt("loose")})}),
                                     {}};
  EXPECT_EQ(convert(blocks({GemsuBlock{bibliography}, GemsuBlock{bibliography}})), "Bib(k1:liber) Bib(k1:liber)");
}

// A parsed document through the builder: the model finds the note from its
// callout, the anchor an internal link names and the heading levels.
// The model as lines, one per block: enough to tell two builds apart.
std::vector<std::string> model_lines(const TextModel& model) {
  std::vector<std::string> out;
  for (std::uint64_t i = 0; i < model.blocks.size(); ++i) {
    const TextBlock& b = model.blocks[i];
    // Parent, whole text and own text together pin down the shape of the tree: a block hung under
    // the wrong parent, or one that took over a neighbour's words, changes its line. A block
    // without a parent prints 0.
    std::string line = std::string(kind_word(b).value_or("?")) + " <" + std::to_string(b.parent.value_or(0)) + " '" +
                       std::string(block_text(model, i)) + "' own '" + std::string(block_own_text(model.blocks, i)) + "' " + b.parts().title.value_or("") + " " +
                       b.parts().element.value_or("") + " " + b.parts().name.value_or("") + " " + b.parts().target.value_or("");
    // The optional parts carry their own signs, "@" for the span, "->" for the link, "n" for the
    // note, so that two numbers cannot be mistaken for each other when one of them is absent in
    // one build.
    if (b.span()) line += " @" + std::to_string(b.span()->start) + "-" + std::to_string(b.span()->end);
    if (b.parts().link) line += " ->" + std::to_string(*b.parts().link);
    if (b.parts().note) line += " n" + std::to_string(*b.parts().note);
    for (const auto& [k, v] : b.parts().attributes) line += " " + k + "=" + v;
    for (const std::string& c : b.parts().classes) line += " ." + c;
    out.push_back(std::move(line));
  }
  return out;
}

// The piecewise conversion against the whole one: the same events in the same
// order, however they are cut into runs, and the same model from the runs fed
// one by one as from the whole list.
TEST(GemsuEvents, PiecewiseMatchesWhole) {
  GemsuBlock::Stichoi verse;
  verse.lemma = {txt("Song ")};
  verse.strophes = {{{txt("a ")}, {}}, {{txt("b")}}};
  GemsuBlock milestone = para({GemsuInline{GemsuInline::Milestone{"verse", "3", {}}}});
  // The flag beside each list is the literary route. The lists are chosen for state that has to
  // outlive a single top-level block: an open implicit list, the note counter, note bodies called
  // from another block, and marks waiting for a text.
  const std::pair<gemsu::BlockList, bool> cases[] = {
      // Items of one implicit list standing as top-level blocks, then another list.
      {blocks({sim(".-", {}, blocks({para({txt("i1")})})), sim(".-", {}, blocks({para({txt("i2")})})),
               sim("-", {}, blocks({para({txt("u")})})), para({txt("after")})}),
       false},
      // Notes called in one block, numbered across blocks; anchors and refs across blocks.
      {blocks({sim("#", {txt("Intro")}, blocks({para({txt("one"), isim("!", {txt("n1")})})}), {}, "intro"),
               para({txt("see "), mono(">r", "intro"), isim("!", {txt("n2")}, {"fe"})}),
               sim("^", {}, blocks({para({txt("body")})}), {}, "fn1"), para({txt("x"), GemsuInline{GemsuInline::Deixis{"^", "fn1", {}}}})}),
       false},
      // A note nested in a later block, called before it; one nested and met
      // before its call, called from a later block once its own is freed.
      {blocks({para({txt("x"), GemsuInline{GemsuInline::Deixis{"^", "fn1", {}}}}),
               sim("#", {txt("S")}, blocks({sim("^", {}, blocks({para({txt("one")})}), {}, "fn1"),
                                             sim("^", {}, blocks({para({txt("two")})}), {}, "fn2")})),
               para({txt("z"), GemsuInline{GemsuInline::Deixis{"^", "fn2", {}}}})}),
       false},
      // Blocks whose marks follow no text of their own: they are checked against the last event.
      {blocks({para({txt("an"), isim("_", {txt(" word ")}), txt("!")}), milestone, milestone,
               para({isim("%", {txt("term")})}), para({txt("ab"), GemsuInline{GemsuInline::Milestone{"v", "1", {}}}, txt(" c")})}),
       true},
      {blocks({sim(">", {}, blocks({para({txt("q")})}), {txt(" Homer ")}), GemsuBlock{verse}, para({txt("end")})}), true},
      {blocks({sim("==", {txt("P")}, blocks({sim("===", {txt("C")}, blocks({sim("#", {txt("S")}, {}, {}, "s1")}))})),
               sim("#", {txt("T1")}, {}), sim("#", {txt("T2")}, blocks({para({txt("t")})}))}),
       false},
      {blocks({}), false},
  };
  for (const auto& [list, literary] : cases) {
    gemsu::GemsuDocument document;
    document.name = "test";
    // A copy, because the document is moved into the piecewise conversion further down while
    // `list` is still needed for its size.
    document.blocks = list;
    auto whole = convert_gemsu_blocks(document, names(), literary);
    ASSERT_TRUE(whole) << whole.error().message();
    std::string whole_dump;
    // Dumped now, since the events are moved into `build_text_model` at the end of the pass and
    // cannot be read after that.
    for (const ReaderEvent& event : *whole) whole_dump += (whole_dump.empty() ? "" : " ") + dump(event);

    std::string pieces_dump;
    std::size_t runs = 0;
    TextModelBuilder builder(1);
    auto done = convert_gemsu_blocks_piecewise(std::move(document), names(), literary, [&](ReaderDocument& events) {
      ++runs;
      // Must come before `builder.add`, which empties the list it is given, as the check after it
      // confirms; in the other order `pieces_dump` would stay empty.
      for (const ReaderEvent& event : events) pieces_dump += (pieces_dump.empty() ? "" : " ") + dump(event);
      builder.add(events);
      EXPECT_TRUE(events.empty());
    });
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(pieces_dump, whole_dump);
    // Guards the test itself: if the conversion handed everything over in a single run, the
    // comparisons would hold without the cutting ever being tried. Lists of two blocks or fewer
    // are exempt, the empty one among them.
    if (list.size() > 2) EXPECT_GT(runs, 1u) << whole_dump;
    // Both sides are used up here: `finish` is called on the moved builder, and the whole list's
    // events go into the model.
    EXPECT_EQ(model_lines(std::move(builder).finish()), model_lines(build_text_model(std::move(*whole)))) << whole_dump;
  }

  // A failure part-way is the whole conversion's failure.
  gemsu::BlockList deep = {para({txt("before")})};
  GemsuBlock nested = para({txt("x")});
  // Goes past the bound by counting from `max_conversion_depth` itself, so the case stays valid if
  // the bound changes. The plain paragraph put first in `deep` means that the failure comes only
  // after a block that converts.
  for (std::size_t k = 0; k < max_conversion_depth + 4; ++k) nested = sim(">", {}, blocks({std::move(nested)}));
  deep.push_back(std::move(nested));
  gemsu::GemsuDocument document;
  document.name = "test";
  document.blocks = deep;
  // Runs first because it only reads the document, which the piecewise call then takes over by
  // move.
  const auto whole = convert_gemsu_blocks(document, names(), false);
  ASSERT_FALSE(whole);
  const auto piecewise = convert_gemsu_blocks_piecewise(std::move(document), names(), false, [](ReaderDocument&) {});
  ASSERT_FALSE(piecewise);
  EXPECT_EQ(piecewise.error().message(), whole.error().message());
}

TEST(GemsuEvents, ThroughTheBuilder) {
  // The source names its own dialektos in the first line, and the definition is looked up by that
  // name below in place of the table from `names`. The id stands at the closing mark, "#@(intro)",
  // yet its event follows the heading directly, before the section's paragraphs.
  const auto document = gemsu::parse_document(
      "@@@!vendasorik\n"
      "@# Intro\n"
      "See @>(later) for more.\n"
      "#@(intro)\n\n"
      "@# Later\n"
      "@## Deeper\n"
      "Text.\n"
      "##@\n"
      "#@(later)\n",
      "<memory>.gvx");
  ASSERT_TRUE(document) << document.error().message();
  const auto dialektos = gemsu::dialektos_by_name_with(gemsu::MemoryResolver{}, "vendasorik");
  ASSERT_TRUE(dialektos) << dialektos.error().message();
  auto events = convert_gemsu_blocks(*document, *dialektos, false);
  ASSERT_TRUE(events) << events.error().message();
  // The dump has to be made before `build_text_model` takes the events by move.
  std::string out;
  for (const ReaderEvent& event : *events) out += (out.empty() ? "" : " ") + dump(event);
  EXPECT_EQ(out, "H1'Intro' Name'intro' P'See later for more.' Ref(in:later) H1'Later' Name'later' H2'Deeper' P'Text.'");
  const TextModel model = build_text_model(std::move(*events));
  std::vector<std::uint8_t> levels;
  std::optional<std::uint64_t> ref_link;
  for (const TextBlock& block : model.blocks) {
    if (block.parts().level) levels.push_back(*block.parts().level);
    // The reference names "later" before that section has been read, so this checks a forward
    // link: it can be settled only once the later heading is known. The link is an index into
    // `model.blocks`, not an id.
    if (block.kind == TextBlockKind::ref) ref_link = block.parts().link;
  }
  // Levels in document order: Intro 1, Later 1, and Deeper 2 because it sits inside Later.
  EXPECT_EQ(levels, (std::vector<std::uint8_t>{1, 1, 2}));
  ASSERT_TRUE(ref_link);
  EXPECT_EQ(model.blocks.at(*ref_link).kind, TextBlockKind::section);
}

}  // namespace
}  // namespace nilvo::tasvu

namespace nilvo::tasvu {
namespace {

using nilvo::test::isim;
using nilvo::test::mono;
using nilvo::test::para;
using nilvo::test::sim;
using nilvo::test::txt;

// Builds a cell whose first paragraph may open with "+>" or "+^" and a count, the columns or rows
// it spans. Blocks in `more` follow that paragraph and are joined to its text by a space, so "a"
// with a list holding "b" reads "a b". The lemma names the cell's column and wins over the
// header's word, as in "[r:own]".
GemsuBlock cell(InlineList first, gemsu::BlockList more = {}, InlineList lemma = {}) {
  gemsu::BlockList children;
  children.push_back(para(std::move(first)));
  for (GemsuBlock& b : more) children.push_back(std::move(b));
  return sim("+:", std::move(lemma), std::move(children));
}
// The symbol decides whether the row is a header: "+=" makes it one, but only for the first such
// row. A second "+=" row comes out as an ordinary body row.
GemsuBlock row(gemsu::BlockList cells, const char* symbol = "+-") { return sim(symbol, {}, std::move(cells)); }
// The caption comes from the lemma, "Caption " being trimmed; in the case without a lemma the
// hypograph serves instead, giving "Table(below|...".
GemsuBlock table(gemsu::BlockList rows, InlineList lemma = {}, InlineList hypograph = {}) {
  return sim("+", std::move(lemma), std::move(rows), std::move(hypograph));
}
// Builds a table written as plain lines, one strophe under the symbol "|". A line is split at its
// bars, so "| x | y |" gives four cells, the outer two empty, and "3|4|" gives [3][4][]. A rule
// makes a header only of a line standing before it: with "---" first, "a|b" stays an ordinary row.
// Blank lines give no row.
GemsuBlock line_table(std::vector<std::string> lines) {
  GemsuBlock::Stichoi stichoi;
  stichoi.symbol = "|";
  gemsu::Strophe strophe;
  for (std::string& line : lines) strophe.push_back({txt(std::move(line))});
  stichoi.strophes.push_back(std::move(strophe));
  return GemsuBlock{std::move(stichoi)};
}

// Takes the lines as ready inline lists, for those that mix text and note calls. A call belongs to
// the cell between whose bars it stands: after "| Beacon | black" call 6 lands in the third cell
// at 5, the length of "black", while call 7, right after a bar, stands at 0.
GemsuBlock line_table_of(gemsu::Strophe lines) {
  GemsuBlock::Stichoi stichoi;
  stichoi.symbol = "|";
  stichoi.strophes.push_back(std::move(lines));
  return GemsuBlock{std::move(stichoi)};
}

TEST(GemsuEvents, Tables) {
  const auto call = [](std::string label) { return GemsuInline{GemsuInline::Deixis{"^", std::move(label), {}}}; };
  // In the first case "a" spans two rows, so the next row opens with an empty placeholder and "c"
  // keeps the second column. A column span of 3 writes the text once with two empty cells after
  // it. The values "abc" and "0" act as 1, whereas "+2" acts as 2. With headers h1, h2, h3 and an
  // empty fourth, a cell over the first two columns is named "h1 / h2", the one over the last two
  // just "h3".
  const std::pair<gemsu::BlockList, std::string> cases[] = {
      {blocks({table({row({cell({mono("+^", "2"), txt("a")}), cell({txt("b")})}), row({cell({txt("c")})})})}),
       "Table(|[a][b]|[][c])"},
      {blocks({table({row({cell({mono("+>", "3"), txt("a")}), cell({txt("d")})})})}), "Table(|[a][][][d])"},
      {blocks({table({row({cell({mono("+>", "2"), mono("+^", "2"), txt("a")}), cell({txt("b")})}),
                      row({cell({txt("c")}), cell({txt("d")})})})}),
       "Table(|[a][][b]|[][][c][d])"},
      {blocks({table({row({cell({txt("x")}), cell({mono("+^", "2"), txt("y")})}), row({}),
                      row({cell({txt("p")}), cell({txt("q")})})})}),
       "Table(|[x][y]||[p][q])"},
      {blocks({table({row({cell({mono("+>", "abc"), txt("a")}), cell({mono("+>", "0"), txt("b")}),
                           cell({mono("+>", "+2"), txt("c")}), cell({txt("d")})})})}),
       "Table(|[a][b][c][][d])"},
      // A span covers all its columns in the rows below it, and only as many rows as it says, a row too
      // short to reach it counted too.
      {blocks({table({row({cell({mono("+>", "2"), mono("+^", "3"), txt("a")}), cell({txt("b")})}), row({}),
                      row({cell({txt("c")})}), row({cell({txt("d")})})})}),
       "Table(|[a][][b]|[][]|[][][c]|[d])"},
      // A body cell spanning columns is named by every header cell it covers, the empty ones left out, so
      // a header over a column no cell starts in keeps its words; a cell's own name stands.
      {blocks({table({row({cell({txt("h1")}), cell({txt("h2")}), cell({txt("h3")}), cell({})}, "+="),
                      row({cell({mono("+>", "2"), txt("x")}), cell({mono("+>", "2"), txt("y")})}),
                      row({cell({txt("p")}), cell({mono("+>", "3"), txt("q")})}),
                      row({cell({mono("+>", "4"), txt("r")}, {}, {txt("own")})})})}),
       "Table(|H[h1][h2][h3][]|[x:h1 / h2][][y:h3][]|[p][q:h2 / h3][][]|[r:own][][][])"},
      {blocks({table({row({cell({txt("h1")}, {}, {txt("col")})}, "+="), row({cell({txt("h2")})}, "+="),
                      row({cell({txt("r")}, {}, {txt("named ")})})},
                     {txt("Caption ")})}),
       "Table(Caption|H[h1]|[h2]|[r:named])"},
      {blocks({table({row({cell({txt("a")}, blocks({sim("-", {}, blocks({para({txt("b")})}))}))})}, {}, {txt("below")})}),
       "Table(below|[a b])"},
      // A note the cell calls, its body in the cell (DocBook) or after the
      // table (TEI): the cell has the call at its place and the body follows
      // the table to stand there, no words of the cell; a call whose body the
      // document lacks stays a call-out in the cell; a header row that calls
      // a note stays the header, the call the table's.
      {blocks({table({row({cell({txt("a"), GemsuInline{GemsuInline::Deixis{"^", "c1", {}}}},
                                blocks({sim("^", {}, blocks({para({txt("in cell")})}), {}, "c1")})),
                           cell({txt("b"), GemsuInline{GemsuInline::Deixis{"^", "c2", {}}}})})}),
               sim("^", {}, blocks({para({txt("after table")})}), {}, "c2")}),
       "Table(|[a ^c1@1][b ^c2@1]) Open:note:0:c1@0 P'in cell' Close Open:note:0:c2@0 P'after table' Close"},
      {blocks({table({row({cell({txt("head"), GemsuInline{GemsuInline::Deixis{"^", "gone", {}}}})}, "+="),
                      row({cell({txt("x")}, blocks({para({txt("y"), GemsuInline{GemsuInline::Deixis{"^", "c3", {}}}})}))})}),
               sim("^", {}, blocks({para({txt("three")})}), {}, "c3")}),
       "Table(|H[head] *gone|[x y ^c3@3]) Open:note:0:c3@0 P'three' Close"},
      {blocks({line_table({"a | b", "---", "1 | 2", "", "3|4|"})}), "Table(|H[a][b]|[1][2]|[3][4][])"},
      {blocks({line_table({"| x | y |"})}), "Table(|[][x][y][])"},
      // A rule written with bars and crosses is a rule too (Org's "|---+---|").
      {blocks({line_table({"--- | ---"})}), "Table()"},
      {blocks({line_table({"| a | b |", "|---+---|", "| 1 | 2 |"})}), "Table(|H[][a][b][]|[][1][2][])"},
      {blocks({line_table({"---", "a|b", " - - "})}), "Table(|[a][b])"},
      // An Org line's note call is a call-out in its cell, at its place there, its body after the
      // table; a header line that calls one stays the header, its call-out the table's.
      {blocks({line_table_of({{txt("| h | k |")}, {txt("|---+---|")}, {txt("| Beacon | black"), call("6"), txt(" |")},
                              {txt("|"), call("7"), txt(" x | y |")}}),
               sim("^", {}, blocks({para({txt("Painted.")})}), {}, "6")}),
       "Table(|H[][h][k][]|[][Beacon][black ^6@5][]|[][x *7@0][y][]) Open:note:0:6@0 P'Painted.' Close"},
      {blocks({line_table_of({{txt("| h"), call("8"), txt(" |")}, {txt("|---|")}, {txt("| x |")}})}),
       "Table(|H[][h][] *8|[][x][])"},
      {blocks({table({row({cell({mono("+>", "1001"), txt("a")})})})}), "error: table span too large (1001 cells)"},
  };
  for (const auto& [list, expected] : cases) EXPECT_EQ(convert(list), expected);

  gemsu::BlockList wide;
  // A span of 1000 is not refused by itself, as 1001 is above; here the sum counts. Each row adds
  // 999 empty cells beyond the one written, so 1002 rows add 1002 * 999 = 1000998, the number in
  // the message. With 1001 rows it would be 999999, so this is the first count to pass a million.
  for (int k = 0; k < 1002; ++k) wide.push_back(row({cell({mono("+>", "1000"), txt("w")})}));
  EXPECT_EQ(convert(blocks({table(std::move(wide))})), "error: table span too large (1000998 cells)");
}

TEST(GemsuEvents, LiteraryReading) {
  GemsuBlock::Stichoi verse;
  verse.strophes = {{{txt("a line")}}};
  // One tree with its two expected readings, literary and plain, so that a change in one route
  // that leaks into the other fails at once.
  struct Case {
    gemsu::BlockList blocks;
    std::string lit;
    std::string tasvu;
  };
  // The plain reading keeps the words and drops what the literary one adds: classes, attributes,
  // personae, milestones. A "?:" annotation attaches to the nearest inline around it, so inside an
  // emphasis the span gets `prosopon` and the line does not. For a heading the attribute follows
  // the section's content. In the choice case "a " takes two characters and "color" five, hence
  // 2-7.
  const Case cases[] = {
      {blocks({sim("&s", {}, blocks({para({txt("Exit.")})}), {}, std::nullopt, {"quiet"})}),
       "P'Exit.' Classes(stage-direction quiet)", "P'Exit.'"},
      // Every prose paragraph of a speech is the speaker's, a stage direction first or not.
      {blocks({sim(":", {txt("HAMLET ")}, blocks({para({txt("To be.")}), para({txt("Or not.")})}), {txt("aside")})}),
       "Dialogue(HAMLET: To be.) Dialogue(HAMLET: Or not.) P'aside'",
       "Speech(HAMLET: To be.) Speech(HAMLET: Or not.) P'aside'"},
      {blocks({sim(":", {txt("HAMLET")}, blocks({sim("&s", {}, blocks({para({txt("Aside.")})})), para({txt("To be.")})}))}),
       "P'Aside.' Classes(stage-direction) Dialogue(HAMLET: To be.)", "P'Aside.' Speech(HAMLET: To be.)"},
      // A speech with no prose paragraph keeps its speaker, a paragraph where it begins.
      {blocks({sim(":", {txt("CHORUS")}, blocks({GemsuBlock{verse}}))}), "P'CHORUS' Verse(|[a line])",
       "P'CHORUS' Verse(|[a line])"},
      {blocks({para({isim("@l", {mono("?:", "guard"), txt("Who's there?")}, {"urgent"})})}),
       "Line('Who's there?' .urgent prosopon=guard)", "P'Who's there?'"},
      {blocks({para({isim("@l", {isim("_", {mono("?:", "guard"), txt("Stand")})})})}),
       "Line('Stand') Span(emphasis 0-5 prosopon=guard)", "P'Stand'"},
      {blocks({sim("#", {mono("?:", "x"), txt("Act")}, blocks({para({txt("text")})}))}),
       "H1'Act' P'text' Attrs(prosopon=x)", "H1'Act' P'text'"},
      {blocks({para({isim("@l", {mono("?e", "dropped"), mono("?:", "kept"), txt("x")})})}), "Line('x' prosopon=kept)",
       "P'x'"},
      {blocks({para({isim("@p", {txt("Hamlet")}, {"royal"}, "hamlet")})}), "Persona(hamlet|Hamlet| .royal)", "P'Hamlet'"},
      {blocks({sim("@c", {txt("Ophelia")}, blocks({para({txt("Daughter.")}), sim("-", {}, blocks({para({txt("l")})})),
                                                   para({txt("Sister.")})}),
                   {}, "ophelia")}),
       "Persona(ophelia|Ophelia|Daughter.\n\nSister.)", "P'Ophelia' P'Daughter.' Open:ul Open:li P'l' Close Close P'Sister.'"},
      {blocks({para({txt("a "), GemsuInline{GemsuInline::Diaphane{{mono("?~", "colour"), txt("color")}, {}}}})}),
       "P'a color' Span(choice 2-7 paradosis=colour)", "P'a color'"},
      {blocks({para({txt("x"), GemsuInline{GemsuInline::Milestone{"line", "4", {}}}})}), "P'x' Mile(line=4@1)", "P'x'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert(c.blocks, true), c.lit);
    EXPECT_EQ(convert(c.blocks, false), c.tasvu);
  }

  // Nested classed blocks: each paragraph carries its own block's classes
  // first, then those of the blocks around it.
  GemsuBlock inner = sim("&s", {txt("in")}, {});
  gemsu::BlockList around;
  around.push_back(std::move(inner));
  GemsuBlock outer = sim("@c", {txt("out")}, std::move(around));
  EXPECT_EQ(convert(blocks({sim("unknown-block", {}, blocks({outer}))}), true),
            "Persona(|out|)");
  gemsu::BlockList two;
  two.push_back(sim("&s", {txt("in")}, {}));
  EXPECT_EQ(convert(blocks({sim("&s", {txt("out")}, std::move(two))}), true),
            "P'out' Classes(stage-direction) P'in' Classes(stage-direction) Classes(stage-direction)");
  // Two hundred levels stay within the nesting bound; the events grow with the depth only.
  GemsuBlock deep = sim("&s", {txt("leaf")}, {});
  for (int k = 0; k < 200; ++k) {
    gemsu::BlockList children;
    children.push_back(std::move(deep));
    deep = sim("&s", {}, std::move(children));
  }
  // Set up by hand and not through `convert`, because the number of events is what is checked, not
  // their text.
  gemsu::GemsuDocument document;
  document.name = "test";
  document.blocks.push_back(std::move(deep));
  const auto events = convert_gemsu_blocks(document, names(), true);
  ASSERT_TRUE(events) << events.error().message();
  // One paragraph, then one class event for each of the 201 directions holding it, the leaf and
  // the 200 wrapped around it. Repeating the paragraph per level would multiply this.
  EXPECT_EQ(events->size(), 1u + 201u);
}

TEST(GemsuEvents, Dictionaries) {
  // The `sim` helper has no parameter for the number, so it is set on the finished block;
  // `std::get` throws if the block were of another kind. The number is what keeps two entries with
  // the headword "bank" apart, "#1" and "#2".
  auto entry = [](std::string headword, std::uint64_t taxis, gemsu::BlockList children) {
    GemsuBlock block = sim("e", {txt(std::move(headword))}, std::move(children));
    std::get<GemsuBlock::Simmere>(block.node).taxis = gemsu::Taxis::numbered(taxis);
    return block;
  };
  GemsuBlock sense = sim("s", {txt("money")}, blocks({para({txt("a place")})}));
  std::get<GemsuBlock::Simmere>(sense.node).taxis = gemsu::Taxis::numbered(1);
  // Used twice in one case, on both sides of an entry: the list before the first entry is marked
  // as abbreviations, the same list after it stays a plain "ul".
  const GemsuBlock definitions = sim("::;", {}, blocks({sim("::", {txt("adj.")}, blocks({para({txt("adjective")})}))}));
  // Classes are read by the kind of field: on a usage label "reg" becomes kind=register while
  // "archaic" stays a class, on an equivalent each class is a language, and "inflection" on a
  // variant becomes "inflected". An inflection leaves the visible text and comes as a hidden
  // event, so "bank" followed by "banks" reads "bank". The spans appear although the literary flag
  // is off, since the dictionary's name asks for them.
  const std::pair<gemsu::BlockList, std::string> cases[] = {
      {blocks({para({isim("u", {txt("arch.")}, {"reg", "archaic"})})}), "P'arch.' Span(label 0-5 .archaic kind=register)"},
      {blocks({para({isim("q", {txt("banque")}, {"fr", "de"})})}), "P'banque' Span(equivalent 0-6 lang=fr lang=de)"},
      {blocks({para({isim("v", {txt("banck")}, {"inflection"})})}), "P'banck' Span(variant 0-5 kind=inflected)"},
      {blocks({para({txt("bank"), isim("i", {txt("banks")}, {"sort"})})}), "P'bank' Hidden(inflection 'banks' kind=sort)"},
      {blocks({para({isim("lg", {txt("en")})})}), "P''"},
      {blocks({definitions, entry("bank", 1, blocks({sense})), definitions}),
       "Open:ul Attrs(kind=abbreviations) Open:li'adj.' P'adjective' Close Close "
       "Open:entry#1'bank' Open:sense#1'money' P'a place' Close Close "
       "Open:ul Open:li'adj.' P'adjective' Close Close"},
      {blocks({entry("bank", 1, {}), entry("bank", 2, {})}), "Open:entry#1'bank' Close Open:entry#2'bank' Close"},
      {blocks({sim("ab", {}, blocks({definitions, para({txt("more")})}))}),
       "Open:ul Attrs(kind=abbreviations) Open:li'adj.' P'adjective' Close P'more' Close"},
      {blocks({para({txt("x "), GemsuInline{GemsuInline::Diaphane{{txt("shown")}, {std::nullopt, {"secondary"}}}}})}),
       "P'x shown' Span(span 2-7 kind=secondary)"},
  };
  for (const auto& [list, expected] : cases) EXPECT_EQ(convert(list, false, "brudenswak"), expected);
  // Outside a dictionary an entry is a generic block.
  EXPECT_EQ(convert(blocks({entry("bank", 1, {})})), "P'bank'");
}

}  // namespace
}  // namespace nilvo::tasvu

namespace nilvo::tasvu {
namespace {

// Documents written as gemsu texts, through the builder.
TextModel model_of(std::string_view text, bool literary) {
  // Parsing yields the document together with the dialektos its first line names, so document and
  // symbol table cannot fall out of step.
  auto parsed = gemsu::parse_source(text, "<memory>.gvx");
  EXPECT_TRUE(parsed) << parsed.error().message();
  // The ASSERT macros need a function returning void, so a failure is recorded by EXPECT and an
  // empty model is returned; the caller's comparison of its list then fails too, without reading a
  // missing value.
  if (!parsed) return {};
  auto events = convert_gemsu_blocks(parsed->document, parsed->dialektos, literary);
  EXPECT_TRUE(events) << events.error().message();
  if (!events) return {};
  return build_text_model(std::move(*events));
}

TEST(GemsuEvents, DramaAndDictionaryThroughTheBuilder) {
  const TextModel scene = model_of(R"(@@@!vendasorik
@:# The platform
@:!! Hamlet
Prince of Denmark.
!!:@(hamlet)

@:!! Horatio
Friend to Hamlet.
!!:@(horatio)

@:[
Enter Hamlet and Horatio.
]:@

@: @?:(horatio) HORATIO
Hail to your lordship!
:@

@: @?:(hamlet) HAMLET
I am glad to see you well.
:@
#:@)", true);
  // Title and linked persona are put side by side. Horatio speaks first although Hamlet is
  // introduced first, and the titles are in capitals while the ids are not, so neither a match by
  // position nor one by plain name comparison would give this result; the link comes from the id
  // in "@?:(horatio)".
  std::vector<std::string> speakers;
  for (const TextBlock& block : scene.blocks) {
    if (block.kind != TextBlockKind::dialogue) continue;
    ASSERT_TRUE(block.parts().extras().character) << block.parts().title.value_or("");
    // `character` is an index into the model's blocks, checked on the line before so that it is
    // not read when absent.
    const TextBlock& speaker = scene.blocks.at(*block.parts().extras().character);
    speakers.push_back(block.parts().title.value_or("") + "->" + speaker.parts().name.value_or(""));
  }
  EXPECT_EQ(speakers, (std::vector<std::string>{"HORATIO->horatio", "HAMLET->hamlet"}));

  const TextModel bank = model_of(R"(@@@!brudenswak
@!(1) bank
@:(1) money
A place that keeps money.
:@
@:(2) river
The land beside a river.
:@
!@

@!(2) bank
@:(1)
To tilt in turning.
:@
!@)", false);
  // Senses are gathered per entry through its children, which are indices into the same block
  // list. A sense without a title shows as "-", so "bank#2: -" proves that the second entry has a
  // sense of its own and that it was not joined to the first entry's money and river.
  std::vector<std::string> entries;
  for (const TextBlock& block : bank.blocks) {
    if (block.kind != TextBlockKind::entry) continue;
    std::string line = block.parts().name.value_or("") + "#" + std::to_string(block.number().value_or(0)) + ":";
    for (std::uint64_t child : block.children)
      if (bank.blocks.at(child).kind == TextBlockKind::sense) line += " " + bank.blocks.at(child).parts().title.value_or("-");
    entries.push_back(line);
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"bank#1: money river", "bank#2: -"}));
}

}  // namespace
}  // namespace nilvo::tasvu
