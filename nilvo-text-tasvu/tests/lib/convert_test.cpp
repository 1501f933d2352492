#include "nilvo-text-tasvu/src/lib/convert.hpp"

#include "gemsu/src/parser/parser.hpp"
#include "nilvo-text-tasvu/tests/lib/trees.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace nilvo {
namespace {

using gemsu::GemsuBlock;
using gemsu::GemsuInline;
using gemsu::InlineList;
using test::isim;
using test::mono;
using test::para;
using test::sim;
using test::txt;

// A definition naming the symbols the trees below use.
gemsu::Dialektos names() {
  gemsu::Dialektos d;
  d.name = "test";
  const std::pair<const char*, const char*> rows[] = {
      {"#", "section"},         {"==", "part"},          {"===", "chapter"},      {".-", "ordered-item"},
      {"-", "unordered-item"},  {"..", "ordered-list"},  {"::", "definition-item"}, {"^", "footnote"},
      {">", "blockquote"},      {"=#=", "toc"},          {"###", "heading-3"},    {"#########", "heading-9"},
      {"!", "note"},            {"%", "index"},          {"%%", "index-hidden"},  {"_", "emphasis"},
      {">r", "ref"},            {">[", "cite"},          {"+", "table"},          {"^^^", "endnote"},
  };
  for (const auto& [symbol, name] : rows) {
    gemsu::Sim sim;
    sim.symbol = symbol;
    sim.name = name;
    d.sims.emplace(symbol, std::move(sim));
  }
  return d;
}

std::vector<GemsuBlock> blocks(std::initializer_list<GemsuBlock> list) { return std::vector<GemsuBlock>(list); }

struct EventDump {
    std::string operator()(const reader::Heading& e) { return "H" + std::to_string(e.level) + "'" + e.text + "'"; }
    std::string operator()(const reader::Paragraph& e) { return "P'" + e.text + "'"; }
    std::string operator()(const reader::OpenContainer& e) {
      static const char* kinds[] = {"quote", "ul", "ol", "li", "note", "entry", "sense"};
      std::string out = std::string("Open:") + kinds[static_cast<int>(e.container.kind)];
      if (e.container.kind == ContainerKind::note)
        out += ":" + std::to_string(static_cast<int>(e.container.note_kind)) + ":" + e.container.label;
      if (e.title) out += "'" + *e.title + "'";
      return out;
    }
    std::string operator()(const reader::CloseContainer& e) { return e.attribution ? "Close'" + *e.attribution + "'" : "Close"; }
    std::string operator()(const reader::Verse& e) {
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
    std::string operator()(const reader::Anchor& e) { return "Anchor'" + e.id + "'"; }
    std::string operator()(const reader::Cit& e) { return "Cit(" + e.target + "|" + e.locator.value_or("") + ")"; }
    std::string operator()(const reader::Bib& e) { return "Bib(" + e.key + ":" + e.genus.value_or("") + ")"; }
    std::string operator()(const reader::AnchorName& e) { return "Name'" + e.id + "'"; }
    std::string operator()(const reader::InlineSpan& e) {
      return "Span(" + e.element + " " + std::to_string(e.start) + "-" + std::to_string(e.end) + ")";
    }
    std::string operator()(const reader::Milestone& e) {
      return "Mile(" + e.scheme + "=" + e.value + (e.offset == UINT32_MAX ? "" : "@" + std::to_string(e.offset)) + ")";
    }
    std::string operator()(const reader::GivenTokenEvent& e) {
      std::string out = "Token(" + std::to_string(e.start) + "-" + std::to_string(e.end);
      for (const TokenAnalysis& a : e.analyses) out += " " + a[0].value_or("") + "/" + a[1].value_or("");
      return out + ")";
    }
    std::string operator()(const reader::GivenSentence& e) {
      return "Sent(" + e.label.value_or("") + " " + std::to_string(e.start) + "-" + std::to_string(e.end) + ")";
    }
    template <class Other>
    std::string operator()(const Other&) { return "?"; }
};

std::string dump(const ReaderEvent& event) { return std::visit(EventDump{}, event); }

std::string convert(std::vector<GemsuBlock> list, bool literary = false) {
  gemsu::GemsuDocument document;
  document.name = "test";
  document.blocks = std::move(list);
  const auto events = convert_gemsu_blocks(document, names(), literary);
  if (!events) return "error: " + events.error().message();
  std::string out;
  for (const ReaderEvent& event : *events) out += (out.empty() ? "" : " ") + dump(event);
  return out;
}

TEST(GemsuEvents, Blocks) {
  GemsuBlock::Verbatim code{"\n\ncode\n", {std::nullopt, {"python", "numbered"}}};
  GemsuBlock::Englossis other{"gv-other", blocks({para({txt("one")}), para({txt("two")})}), {}};
  GemsuBlock::Stichoi verse;
  verse.lemma = {txt("Song ")};
  verse.strophes = {{{txt("a ")}, {}}, {{txt("b")}}};
  const std::pair<std::vector<GemsuBlock>, std::string> cases[] = {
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
      {blocks({sim("::", {txt("term")}, blocks({para({txt("def")})}))}), "Open:li'term' P'def' Close"},
      // Not read here yet: a table is a generic block (head, children, tail).
      {blocks({sim("+", {txt("cap")}, blocks({para({txt("cell")})}), {txt("tail")})}), "P'cap' P'cell' P'tail'"},
      {blocks({sim("unknown", {txt("head")}, blocks({para({txt("x")})}))}), "P'head' P'x'"},
  };
  for (const auto& [list, expected] : cases) EXPECT_EQ(convert(list), expected);

  // A paragraph of a milestone alone on the lit: route.
  GemsuBlock milestone = para({GemsuInline{GemsuInline::Milestone{"verse", "3", {}}}});
  EXPECT_EQ(convert(blocks({milestone}), true), "P'' Mile(verse=3)");
  EXPECT_EQ(convert(blocks({milestone})), "P''");
  EXPECT_EQ(convert(blocks({para({txt("ab"), GemsuInline{GemsuInline::Milestone{"v", "1", {}}}, txt(" c")})}), true),
            "P'ab c' Mile(v=1@2)");
}

TEST(GemsuEvents, Inlines) {
  GemsuInline token{GemsuInline::Diaphane{{mono("!=", "a"), mono("!/", "N"), mono("!=", "b"), mono("!/", "V"), txt("x")},
                                          {std::string("t1"), {}}}};
  GemsuInline sentence{GemsuInline::Diaphane{{mono("!.", "s1"), txt("Hi there. ")}, {}}};
  GemsuInline citation{GemsuInline::Diaphane{{mono(">[", "smith2020"), txt(" (Smith 2020) ")}, {}}};
  const std::pair<std::vector<GemsuBlock>, std::string> cases[] = {
      {blocks({para({txt("  a"), txt("b \t\n"), txt(" c")})}), "P'ab c'"},
      {blocks({para({txt("one"), isim("!", {txt("n1")}), txt(" two"), isim("!", {txt("n2")}, {"fe"})}),
               para({txt("three"), isim("!", {txt(" n 3 ")})})}),
       "P'one two' Callout(note-1@3:0) Callout(note-2@7:1) Open:note:0:note-1 P'n1' Close Open:note:1:note-2 P'n2' Close "
       "P'three' Callout(note-3@5:0) Open:note:0:note-3 P' n 3 ' Close"},
      {blocks({para({txt("see "), isim("%", {txt("Greek>verbs> aorist ")}), isim("%%", {txt("hidden")})})}),
       "P'see aorist' Index'Greek>verbs> aorist ' Index'hidden'"},
      {blocks({para({isim("><", {txt("#intro")}), txt(" and "), isim("><", {txt(" http://x ")})})}),
       "P'#intro and http://x' Ref(in:#intro) Ref(http://x)"},
      {blocks({para({txt("see "), mono(">r", "bank-2"), txt(" and "), mono(">[", "k")})}),
       "P'see bank-2 and k' Ref(in:bank-2) Cit(k|)"},
      {blocks({para({txt("cf. "), citation})}), "P'cf. (Smith 2020)' Cit(smith2020|(Smith 2020))"},
      {blocks({para({txt("an "), isim("_", {txt(" word ")}), txt("!")})}), "P'an word !'"},
      {blocks({para({token})}), "P'x' Token(0-1 a/N b/V)"},
      {blocks({para({txt("Yes. "), sentence})}), "P'Yes. Hi there.' Sent(s1 5-14)"},
      {blocks({para({txt("a"), GemsuInline{GemsuInline::Axioma{"ax", {txt("hidden")}}}, GemsuInline{GemsuInline::Anchor{"here"}}})}),
       "P'a' Anchor'here'"},
      {blocks({para({txt("x"), GemsuInline{GemsuInline::Deixis{"^", "fn1", {}}}})}), "P'x' Callout(fn1:0)"},
  };
  for (const auto& [list, expected] : cases) EXPECT_EQ(convert(list), expected);

  // On the lit: route a sim also records a span over its visible text only.
  EXPECT_EQ(convert(blocks({para({txt("an"), isim("_", {txt(" word ")}), txt("!")})}), true),
            "P'an word !' Span(emphasis 3-7)");
}

TEST(GemsuEvents, Bounds) {
  InlineList deep;
  deep.push_back(txt("x"));
  for (int k = 0; k < 10000; ++k) {
    InlineList outer;
    outer.push_back(isim("_", std::move(deep)));
    deep = std::move(outer);
  }
  std::vector<GemsuBlock> one;  // moved in: an initializer list would copy the deep tree
  one.push_back(para(std::move(deep)));
  EXPECT_EQ(convert(std::move(one)), "error: document nested deeper than 256 levels");
  GemsuBlock nested = para({txt("leaf")});
  for (int k = 0; k < 10000; ++k) {
    std::vector<GemsuBlock> children;
    children.push_back(std::move(nested));
    nested = sim("unknown", {}, std::move(children));
  }
  std::vector<GemsuBlock> top;
  top.push_back(std::move(nested));
  EXPECT_EQ(convert(std::move(top)), "error: document nested deeper than 256 levels");
  // 255 levels under a section still convert.
  InlineList fine;
  fine.push_back(txt("y"));
  for (int k = 0; k < 254; ++k) {
    InlineList outer;
    outer.push_back(isim("_", std::move(fine)));
    fine = std::move(outer);
  }
  std::vector<GemsuBlock> children;
  children.push_back(para(std::move(fine)));
  std::vector<GemsuBlock> section;
  section.push_back(sim("#", {txt("S")}, std::move(children)));
  EXPECT_EQ(convert(std::move(section)), "H1'S' P'y'");

  // A span whose offsets do not fit the text it follows is not pushed.
  ConversionState state;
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
  flush_pending(state);
  ASSERT_EQ(state.events.size(), 2u);
  EXPECT_EQ(dump(state.events[1]), "Span(emphasis 2-3)");

  // The note counter never wraps.
  ConversionState full;
  full.note_counter = UINT32_MAX;
  std::string buffer;
  const auto refused = render_inlines(full, {isim("!", {txt("n")})}, names(), buffer);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "more than 4294967295 notes");
}

TEST(GemsuEvents, EmbeddedBibliography) {
  GemsuBlock::Englossis bibliography{"fendoquestil",
                                     blocks({gemsu::bibliography_entry_block("k1", "book", {gemsu::field_block("author", "A")}),
                                             para({txt("loose")})}),
                                     {}};
  EXPECT_EQ(convert(blocks({GemsuBlock{bibliography}, GemsuBlock{bibliography}})), "Bib(k1:liber) Bib(k1:liber)");
}

// A parsed document through the builder: the model finds the note from its
// callout, the anchor an internal link names and the heading levels.
TEST(GemsuEvents, ThroughTheBuilder) {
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
  std::string out;
  for (const ReaderEvent& event : *events) out += (out.empty() ? "" : " ") + dump(event);
  EXPECT_EQ(out, "H1'Intro' Name'intro' P'See later for more.' Ref(in:later) H1'Later' Name'later' H2'Deeper' P'Text.'");
  const TextModel model = build_text_model(std::move(*events));
  std::vector<std::uint8_t> levels;
  std::optional<std::uint64_t> ref_link;
  for (const TextBlock& block : model.blocks) {
    if (block.level) levels.push_back(*block.level);
    if (block.kind == TextBlockKind::ref) ref_link = block.link;
  }
  EXPECT_EQ(levels, (std::vector<std::uint8_t>{1, 1, 2}));
  ASSERT_TRUE(ref_link);
  EXPECT_EQ(model.blocks.at(*ref_link).kind, TextBlockKind::section);
}

}  // namespace
}  // namespace nilvo
