/*
 * Exercises the helpers that the markup importers share: walkers over a flat list of XML events,
 * builders and trimmers for inline lists, the list marker and closer readers, and the nesting
 * guard. The walkers take the index of an event and give back the index just past what they read,
 * so a caller can go on from there. Most tests build their events with xml_events and check both
 * the text and that index. The guard's count is shared between calls, so its tests follow it
 * through success, failure and a new ImportRun.
 */
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"

#include <gtest/gtest.h>

namespace nilvo::gemsu {
namespace {

// The text must be one the parser accepts, since the result is dereferenced after the check. Stray
// or missing end tags are accepted at this stage; the tests for unterminated elements depend on
// that.
XmlEventList xml_events(std::string_view xml) {
  auto parsed = parse_xml_tree(xml);
  EXPECT_TRUE(parsed) << parsed.error().message();
  return std::move(*parsed);
}

GemsuInline txt(std::string t) { return GemsuInline{GemsuInline::Text{std::move(t)}}; }

// The brackets show where one text node ends and the next begins, so "[a][b]" and "[ab]" stay
// distinct. Anything that is not text becomes <sim>, whatever it holds.
std::string texts_of(const InlineList& inlines) {
  std::string out;
  for (const GemsuInline& i : inlines) {
    if (const auto* t = std::get_if<GemsuInline::Text>(&i.node)) {
      out += "[" + t->text + "]";
    } else {
      out += "<sim>";
    }
  }
  return out;
}

TEST(ImportFrame, EventWalkers) {
  // Runs become one space but the ends are not trimmed. The no-break and em spaces below count as
  // white space too.
  EXPECT_EQ(collapse_whitespace("  a \n\t b  "), " a b ");
  EXPECT_EQ(collapse_whitespace(""), "");
  EXPECT_EQ(collapse_whitespace("a\u00A0\u2003b"), "a b");

  {
    const XmlEventList e = xml_events("<p>a <hi>b</hi>  c</p>");
    // The walk starts at 1, just inside the opening tag. There are seven events, and next is 7,
    // one past the end tag.
    auto r = element_text(e, 1, "p");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "a b c");
    EXPECT_EQ(r->next, e.size());
  }
  {
    const XmlEventList e = xml_events("<p>x</q>y</p>tail");
    auto r = element_text(e, 1, "p");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "xy");
    // The stray </q> is passed over, and index 5 is the text after </p>.
    EXPECT_EQ(r->next, 5u);
  }
  EXPECT_EQ(element_text(xml_events("<p><p>x</p>"), 1, "p").error().message(),
            "tei import: unterminated <p>");
  {
    const XmlEventList e = xml_events("<div><div/><div>x</div></div><after/>");
    auto end = find_matching_end(e, 1, "div");
    ASSERT_TRUE(end);
    // A self-closing tag is a single event, so the inner <div/> needs no end tag. The outer </div>
    // is event 5, and the result is the one after it.
    EXPECT_EQ(*end, 6u);
    EXPECT_EQ(find_matching_end(xml_events("<div><div>"), 1, "div").error().message(),
              "tei import: unterminated <div>");
  }
  {
    const XmlEventList e = xml_events("<programlisting>\n  x &lt; y\n</programlisting>");
    auto r = plain_element_text(e, 1, "programlisting");
    ASSERT_TRUE(r);
    // One line break is dropped at each end, while the indentation is kept and &lt; is decoded.
    EXPECT_EQ(r->text, "  x < y");
  }
  // Markup inside (a callout, an emphasis) gives its text, nesting and all.
  {
    const XmlEventList e = xml_events("<programlisting>a<co/> <emphasis>b<x>c</x></emphasis>d</programlisting><p/>");
    auto r = plain_element_text(e, 1, "programlisting");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "a bcd");
    EXPECT_TRUE(e[r->next].opens("p"));
  }
  EXPECT_EQ(plain_element_text(xml_events("<programlisting>a"), 1, "programlisting").error().message(),
            "docbook import: unterminated <programlisting>");
}

TEST(ImportFrame, TreeBuildersAndSmallReaders) {
  const GemsuBlock p = paragraph_with_inline_sim("=", {txt("T")}, std::string("t1"));
  const auto& sim = std::get<GemsuInline::Simmere>(std::get<GemsuBlock::Paragraph>(p.node).inlines.at(0).node);
  EXPECT_EQ(sim.symbol, "=");
  EXPECT_EQ(sim.episim.onym, "t1");
  EXPECT_EQ(sim.form_code, 1);
  EXPECT_EQ(texts_of(concat_inlines({txt("a")}, {txt("b"), txt("c")})), "[a][b][c]");
  const InlineList wrapped = inline_sim_list(",", {txt("x")}, {"head"});
  EXPECT_EQ(std::get<GemsuInline::Simmere>(wrapped[0].node).episim.genoses, std::vector<std::string>{"head"});
  InlineList nested = {txt("a"), inline_sim_list("*", {txt("b"), inline_sim_list("/", {txt("c")}, {})[0]}, {})[0],
                       make_monosim("?:", "x")};
  // Simmeres are replaced by their contents at every depth, in order; the monosim has no contents
  // to lift out and stays.
  const InlineList flat = unwrap_sims(std::move(nested));
  ASSERT_EQ(flat.size(), 4u);
  EXPECT_EQ(texts_of(flat), "[a][b][c]<sim>");

  struct Row {
    InlineList run;
    std::string trimmed;
  };
  // Blank texts at either end are removed whole, and then the outer edges of what remains are
  // trimmed; the space inside "a " survives because b follows. A simmere at the start ends the
  // trimming on that side, so " tail" keeps its space.
  Row rows[] = {
      {{txt("  "), txt(" a "), txt("b  "), txt("\t")}, "[a ][b]"},
      {{inline_sim_list("*", {txt("x")}, {})[0], txt(" tail ")}, "<sim>[ tail]"},
      {{txt("   "), txt("\n")}, ""},
      {{txt(" one ")}, "[one]"},
  };
  for (Row& row : rows) {
    trim_inline_run(row.run);
    EXPECT_EQ(texts_of(row.run), row.trimmed);
  }

  std::string plain;
  plain_inline_text({txt(" a "), inline_sim_list("*", {txt("b")}, {})[0], GemsuInline{GemsuInline::Verbatim{"v", {}}}},
                    plain);
  EXPECT_EQ(plain, " a b");
  plain.clear();
  inline_plain_text_with_verbatim(
      {txt(" a "), inline_sim_list("*", {txt("b"), GemsuInline{GemsuInline::Verbatim{"c", {}}}}, {})[0],
       make_monosim("?:", "x"), GemsuInline{GemsuInline::Verbatim{"v", {}}}},
      plain);
  // Unlike the reader above, this one also takes verbatim text, nested or not: " a ", b, c and v.
  // The monosim adds nothing.
  EXPECT_EQ(plain, " a bcv");
  EXPECT_EQ(std::get<GemsuInline::Monosim>(make_mono("?:", "  #Ann  Smith ").node).param, "Ann-Smith");
  const GemsuInline link = link_inline("http://x");
  EXPECT_EQ(std::get<GemsuInline::Simmere>(link.node).symbol, "><");

  const auto twelve = ordered_list_marker("12) x");
  ASSERT_TRUE(twelve);
  EXPECT_EQ(twelve->number, 12u);
  EXPECT_EQ(twelve->rest, "x");
  // Just one space belongs to the marker; the second stays in rest.
  EXPECT_EQ(ordered_list_marker("3.  two")->rest, " two");
  // Refused in turn: a number one past the 64-bit maximum, no digits, no space after the dot, no
  // delimiter, no digits again, and nothing after the bracket.
  for (std::string_view line : {"18446744073709551616. x", "x. y", "1.x", "12", ". x", "1)"})
    EXPECT_FALSE(ordered_list_marker(line)) << line;
  EXPECT_EQ(ordered_list_marker("18446744073709551615. x")->number, UINT64_MAX);

  EXPECT_EQ(find_closer(U"*a* b", 0), 2u);
  // The star at 3 follows a space and cannot close, so the one at 5 does. In the next case the
  // star is followed by a letter and is refused too.
  EXPECT_EQ(find_closer(U"*a *b*.", 0), 5u);
  EXPECT_EQ(find_closer(U"*a*b", 0), std::nullopt);
  EXPECT_EQ(find_closer(U"_x_", 0), 2u);
}

// A converter that nests `levels` calls through the guard.
Result<void> descend(std::size_t levels) {
  // The guard has to be a named local: it is held until the function returns, so the recursion
  // below has all its guards open at once.
  auto guard = enter_import_depth("html", ImportErrorKind::Other);
  if (!guard) return std::unexpected(std::move(guard.error()));
  if (levels > 1) return descend(levels - 1);
  return {};
}

TEST(ImportFrame, NestingGuard) {
  {
    ImportRun run;
    EXPECT_TRUE(descend(64));
    EXPECT_EQ(import_depth(), 0u);
  }
  {
    ImportRun run;
    auto failed = descend(65);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "html import: nesting deeper than 64 levels");
    EXPECT_EQ(import_depth(), 0u);
  }
  {
    // A guard left held by a failed import does not count in the next one.
    auto stray = enter_import_depth("tei", ImportErrorKind::Resource);
    ASSERT_TRUE(stray);
    ImportRun run;
    // The new run starts at 0 although stray is still held, and the full 64 levels are available
    // again.
    EXPECT_EQ(import_depth(), 0u);
    EXPECT_TRUE(descend(64));
  }
  EXPECT_EQ(import_depth(), 0u);
}

TEST(ImportFrame, UnmappedMarkup) {
  // pass_over_element: the index after the element, same-named ones nesting.
  {
    const XmlEventList e = xml_events("<x><script>a<script>b</script>c</script><p>d</p></x>");
    auto next = pass_over_element(e, 1, "html");
    ASSERT_TRUE(next);
    EXPECT_TRUE(e[*next].opens("p"));
    const XmlEventList self = xml_events("<a/><b/>");
    EXPECT_EQ(*pass_over_element(self, 0, "html"), 1u);
    const XmlEventList open = xml_events("<svg><text>t</text>");
    auto broken = pass_over_element(open, 0, "html");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(), "html import: unterminated <svg> (line 1, column 1)");  // nothing is missing
  }
  // loose_run_end: stops at a block, at the container's Close, or at the end,
  // passing the run's own elements whole (their Closes and blocks inside too).
  {
    auto is_block = [](const XmlEvent& e) { return e.name == "p"; };
    // Each case names the event the run stops at, as written; an empty string means it reached the
    // end of the list. In the first, the p inside i is skipped and the later one stops the run.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"<d>a <i>b<p>in</p></i> c<p>x</p></d>", "<p>"},
        {"<d>a <i>b</i></d>", "</d>"},
        {"<d>a <i/> b", ""},
    };
    for (const auto& [xml, stop] : cases) {
      const XmlEventList e = xml_events(xml);
      auto at = loose_run_end(e, e.size(), 1, is_block, "tei");
      ASSERT_TRUE(at) << xml;
      EXPECT_EQ(*at < e.size() ? e[*at].written() : std::string(), stop) << xml;
    }
    const XmlEventList e = xml_events("<d>a <i>b");
    // An element opened within the run must be closed, whereas the container d may stay open, as
    // in the last case above.
    EXPECT_FALSE(loose_run_end(e, e.size(), 1, is_block, "tei"));
  }
  // unmapped_paragraph: trimmed, classed, none when blank.
  {
    InlineList inlines;
    inlines.push_back(txt("  "));
    inlines.push_back(txt(" a "));
    auto plain = unmapped_paragraph(inlines);
    ASSERT_TRUE(plain);
    EXPECT_EQ(test::dump(*plain), "P['a']");
    // The same list is used again, so the first call must have left it as it was.
    auto classed = unmapped_paragraph(inlines, "iot");
    ASSERT_TRUE(classed);
    EXPECT_EQ(test::dump(*classed), "P[_.iot('a')]");
    EXPECT_FALSE(unmapped_paragraph({txt(" \n ")}));
    EXPECT_FALSE(unmapped_paragraph({}));
  }
}

TEST(ImportFrame, EventsAsWrittenAndWhere) {
  const XmlEventList e = xml_events("<a>\n  <spGrp who='x'>one two</spGrp>\n</a>");
  EXPECT_EQ(e[0].written(), "<a>");
  EXPECT_EQ(e[2].written(), "<spGrp>");
  EXPECT_EQ(e[3].written(), "`one two`");
  EXPECT_EQ(e[4].written(), "</spGrp>");
  EXPECT_EQ(e.position(0), (std::pair<std::size_t, std::size_t>{1, 1}));
  EXPECT_EQ(e.position(2), (std::pair<std::size_t, std::size_t>{2, 3}));
  // The start tag fills columns 3 to 17 and the text 18 to 24. Attributes count here although
  // written() leaves them out.
  EXPECT_EQ(e.position(4), (std::pair<std::size_t, std::size_t>{2, 25}));
  // An index past the last event gives 0, 0, which no real position can be.
  EXPECT_EQ(e.position(99), (std::pair<std::size_t, std::size_t>{0, 0}));
  // A long text is cut at a character, never inside one.
  const XmlEventList long_text = xml_events("<a>" + std::string(39, 'x') + "\u00e9\u00e9</a>");
  // Each é takes two bytes in UTF-8, here bytes 40 and 41, so a cut after 40 bytes would split the
  // first one; it is left out whole.
  EXPECT_EQ(long_text[1].written(), "`" + std::string(39, 'x') + "`");
}

}  // namespace
}  // namespace nilvo::gemsu
