/*
 * Tests the XML reader the imports stand on: its events and their places, its refusals, its
 * bounds, and how it decodes references and attributes. The copying `parse_xml_tree` is the
 * yardstick for the variants that take over or view the caller's text. For the reader itself the
 * yardstick is libxml2: `our_events` and `libxml2_events` bring both parsers' output into one line
 * format, which is then compared on small rows and on files written by pandoc. The tests that run
 * pandoc or xmllint first ask for the tool.
 */
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/tool_output.hpp"

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace nilvo::gemsu {
namespace {

// The events in their diagnostic forms, one a line.
std::string events_of(std::string_view xml) {
  // A refusal is returned as its message, so one table can hold readable and refused input.
  auto events = parse_xml_tree(xml);
  if (!events) return events.error().message();
  std::string out;
  // An event is built from the list by index and holds views of text, so the list has to stay
  // alive while its events are used.
  for (std::size_t i = 0; i < events->size(); ++i) out += (*events)[i].diagnostic() + "\n";
  return out;
}

// `events` against the copy's reading of `xml`: the same refusal, or the same
// events at the same places. True where both read.
template <class Events>
bool reads_as_the_copy(const Events& events, const std::string& xml) {
  // This list has its own copy of the text, so it does not depend on what the tested variant did
  // with the caller's string.
  auto copied = parse_xml_tree(std::string_view(xml));
  EXPECT_EQ(events.has_value(), copied.has_value()) << xml;
  // Two refusals must agree word for word, place included. False tells the caller that there are
  // no events to look into.
  if (!events || !copied) {
    if (!events && !copied) EXPECT_EQ(events.error().message(), copied.error().message()) << xml;
    return false;
  }
  EXPECT_EQ(events->size(), copied->size()) << xml;
  // The size check above does not stop the function, so the smaller size keeps the index inside
  // both lists.
  for (std::size_t i = 0; i < std::min(events->size(), copied->size()); ++i) {
    EXPECT_EQ((*events)[i].diagnostic(), (*copied)[i].diagnostic()) << xml << " event " << i;
    // Places are asked of the list, not of the event, and are compared separately because the
    // diagnostic form does not show them.
    EXPECT_EQ(events->position(i), copied->position(i)) << xml << " event " << i;
  }
  return true;
}

// A text handed over is kept by the list instead of copied: the same events
// and places, the same refusals, and the caller's string left empty.
TEST(XmlTokenizer, TextHandedOverReadsAsTheCopy) {
  // Past the in-place room of a string, so the move hands over its buffer.
  const std::string long_text = "<a x='1'>" + std::string(40, 'w') + "&amp;<b/>\n<c y=\"&lt;\">t</c></a>";
  // The first row is short enough for a string's in-place room, where a move copies the bytes and
  // views of the old string would not do. The last two are refused, so the handover is tested on
  // failure too.
  for (const std::string& xml : {std::string("<a>b</a>"), long_text, std::string("<a"), std::string("<a b=>")}) {
    // `xml` has to survive as the text for the comparison and the messages, so a second string is
    // given away.
    std::string owned = xml;
    auto events = parse_xml_tree_owned(std::move(owned));
    // Holds for the refused rows as well: the text is taken whether or not it reads.
    EXPECT_TRUE(owned.empty()) << xml;
    reads_as_the_copy(events, xml);
  }
}

// A text read in place gives the copy's events, places and refusals; its
// events view the caller's bytes, unless line ends had to be folded.
TEST(XmlTokenizer, TextReadInPlaceReadsAsTheCopy) {
  // Has references in text and in an attribute, a line end and nested tags, so views and places
  // are tested beyond the first tag.
  const std::string long_text = "<a x='1'>" + std::string(40, 'w') + "&amp;<b/>\n<c y=\"&lt;\">t</c></a>";
  for (const std::string& xml : {std::string("<a>b</a>"), long_text, std::string("<a>x\r\ny\rz</a>"),
                                 std::string("<a"), std::string("<a b=>")}) {
    // The events point into `xml`, which must outlive them unchanged; the list the loop runs over
    // lives until the loop ends.
    auto events = parse_xml_tree_in_place(xml);
    if (!reads_as_the_copy(events, xml)) continue;
    // Folding CR LF to LF shortens the text, so it cannot be a view of the caller's bytes.
    const bool folded = xml.find('\r') != std::string::npos;
    for (std::size_t i = 0; i < events->size(); ++i) {
      const XmlEvent event = (*events)[i];
      // A text event has its bytes in `text`, a tag in `name`; the other field would not tell
      // where the event points.
      const std::string_view bytes = event.is_text() ? event.text : event.name;
      const bool inside = bytes.data() >= xml.data() && bytes.data() < xml.data() + xml.size();
      // A single CR anywhere moves all the events off the caller's bytes, tag names included, so
      // for such a row each event has to lie outside.
      EXPECT_EQ(inside, !folded) << xml << " event " << i;
    }
  }
}

// A position goes in front as `file:line:column`, and without one the message stands bare. The
// trail is printed from its last entry to its first, so {"A", "B"} reads `B -> A`.
TEST(GemsuErrorDisplay, Messages) {
  const GemsuError trail(GemsuErrorKind::other("bad"), Position{"f", 1, 2}, {"A", "B"});
  // Bytes that are not UTF-8, in a file name or in the trail, show as U+FFFD. The literal "a\xff"
  // is split before "b.gvx" because `b` is a hex digit and would be read as part of the escape.
  const std::pair<GemsuError, std::string> rows[] = {
      {GemsuError(GemsuErrorKind::deixis_target_mismatch("^", "x")), "deixis `@^(x)` does not point at a `@^` simmere"},
      {GemsuError(GemsuErrorKind::inconsistent_taxis(3, 5)), "inconsistent taxis: expected 3, found 5"},
      {GemsuError(GemsuErrorKind::other("free text")), "free text"},
      {GemsuError(GemsuErrorKind::sim_constraint("sim `x` requires a lemma"), Position{"f", 1, 2}),
       "f:1:2: sim `x` requires a lemma"},
      {trail, "f:1:2: bad (included via B -> A)"},
      {GemsuError(GemsuErrorKind::resource("usfm import: \\id without a book code")),
       "missing or unreadable resource: usfm import: \\id without a book code"},
      {GemsuError(GemsuErrorKind::invalid_utf8(), Position{"a\xff" "b.gvx", 3, 4}, {"c\xfe"}),
       "a\xEF\xBF\xBD" "b.gvx:3:4: input is not valid UTF-8 (included via c\xEF\xBF\xBD)"},
  };
  for (const auto& [error, text] : rows) EXPECT_EQ(error.message(), text);
}

// The reader does not pair tags: an open tag without its end is accepted, and nesting is left to
// the importers. Element names keep their case while attribute names are lowered, `osisID` to
// `osisid`.
TEST(XmlReader, Events) {
  // Text events stay undecoded, so CDATA is escaped to match: `a & b` becomes `a &amp; b`, and one
  // later decoding suits both. A `>` inside quotes does not end a tag, nor one inside a DOCTYPE's
  // brackets the declaration. A comment splits the text around it into two events. A refusal gives
  // the place where the tag begins, not that of the faulty attribute.
  const std::pair<std::string, std::string> rows[] = {
      {"", ""},
      {"plain", "Text(\"plain\")\n"},
      {"<a/>", "Open { name: \"a\", attrs: [], self_closing: true }\n"},
      {"<a></a>", "Open { name: \"a\", attrs: [], self_closing: false }\nClose(\"a\")\n"},
      {"<a b='x>y'>", "Open { name: \"a\", attrs: [(\"b\", \"x>y\")], self_closing: false }\n"},
      {"<t:A xml:id=\"i\" osisID=\"Gen.1\" flag>x &amp; y</t:A>",
       "Open { name: \"t:A\", attrs: [(\"xml:id\", \"i\"), (\"osisid\", \"Gen.1\"), (\"flag\", \"\")], self_closing: false "
       "}\nText(\"x &amp; y\")\nClose(\"t:A\")\n"},
      {"<![CDATA[a & b]]><![CDATA[]]>", "Text(\"a &amp; b\")\nText(\"\")\n"},
      {"<?xml version='1.0'?><!DOCTYPE d [<!ENTITY e 'f'>]><d/>",
       "Open { name: \"d\", attrs: [], self_closing: true }\n"},
      {"<!-->x", "Text(\"x\")\n"},
      {"a<!-- c -->b", "Text(\"a\")\nText(\"b\")\n"},
      {"</ b >", "Close(\"b\")\n"},
      {"</>", "Close(\"\")\n"},
      {"< >", "tei import: empty tag (line 1, column 1)"},
      {"< />", "tei import: empty tag (line 1, column 1)"},
      {"a < b", "tei import: unterminated tag (line 1, column 3)"},
      {"<a b='>", "tei import: unterminated tag (line 1, column 1)"},
      {"<!-- open", "tei import: unterminated comment (line 1, column 1)"},
      {"<![CDATA[ open", "tei import: unterminated CDATA section (line 1, column 1)"},
      {"<!DOCTYPE d [ <!ENTITY e 'f'>", "tei import: unterminated declaration (line 1, column 1)"},
      {"<?pi", "tei import: unterminated declaration (line 1, column 1)"},
      {"<a b=c>", "tei import: unquoted attribute value after `b` (line 1, column 1)"},
      {"<r>\n  <a b='1' c=\"2>", "tei import: unterminated tag (line 2, column 3)"},
      {"<r>\n  <a b='1' c=2>", "tei import: unquoted attribute value after `c` (line 2, column 3)"},
      {" \t<p>\n</p>", "Text(\" \\t\")\nOpen { name: \"p\", attrs: [], self_closing: false }\nText(\"\\n\")\nClose(\"p\")\n"},
  };
  for (const auto& [xml, expected] : rows) EXPECT_EQ(events_of(xml), expected) << xml;
}

// The loop runs from 0 to 1024 inclusive and so writes 1025 attributes, one more than is allowed.
TEST(XmlReader, Bounds) {
  std::string many = "<a";
  for (int i = 0; i <= 1024; ++i) many += " k" + std::to_string(i) + "=''";
  many += "/>";
  EXPECT_EQ(events_of(many), "tei import: more than 1024 attributes on one element (line 1, column 1)");
  // The value alone fills the limit, and the nine characters around it take the tag over.
  const std::string long_tag = "<a b='" + std::string(max_tag_bytes, 'x') + "'/>";
  EXPECT_EQ(events_of(long_tag), "tei import: a tag over 1048576 bytes is not read (line 1, column 1)");
  // The reader gives a flat list and has no depth bound of its own, so 100000 open tags are 100000
  // events; a bound on nesting is the business of the code that walks them.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<d>";
  auto events = parse_xml_tree(deep);
  ASSERT_TRUE(events);
  EXPECT_EQ(events->size(), 100000u);
}

// What cannot be decoded stays as written: zero, a surrogate, a number past 0x10FFFF, a malformed
// number, an unknown name. Names are matched by case, so `&LT;` stays.
TEST(XmlReader, References) {
  // The number of twenty digits must not wrap round to a valid character, while leading zeros do
  // no harm. In `&&amp;` the first ampersand begins no reference and stands for itself.
  const std::pair<std::string, std::string> rows[] = {
      {"&#65;&#x41;&#X41;", "AAA"},
      {"&#0;&#xD800;&#x110000;&#;&#x;&#12a;&unknown;", "&#0;&#xD800;&#x110000;&#;&#x;&#12a;&unknown;"},
      {"&LT;&lt;&gt;&amp;&quot;&apos;", "&LT;<>&\"'"},
      {"&nbsp;", "\u00A0"},
      {"&&amp;", "&&"},
      {"&eacute;", "&eacute;"},
      {"&" + std::string(32, 'a') + ";", "&" + std::string(32, 'a') + ";"},
      {"&#x" + std::string(26, '0') + "41;", "A"},
      {"&#99999999999999999999;", "&#99999999999999999999;"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [text, decoded] : rows) EXPECT_EQ(unescape_xml_entities(text), decoded) << text;
  // Each ampersand is escaped singly, giving the form that CDATA text has in the `Events` rows.
  EXPECT_EQ(escape_ampersands("a & b && c"), "a &amp; b &amp;&amp; c");
}

TEST(XmlReader, Attributes) {
  // Outside an import the refusal is the XML reader's own ("tei import").
  EXPECT_EQ(read_attributes(" A='1' b=\"2\" c d=x").error().message(), "tei import: unquoted attribute value after `d`");
  // A missing end quote and a missing value are told apart. None of these messages has a line or
  // column, since the function is given only a tag's attribute text.
  EXPECT_EQ(read_attributes("a='1").error().message(), "tei import: unterminated attribute `a`");
  EXPECT_EQ(read_attributes("a=").error().message(), "tei import: unquoted attribute value after `a`");
  // Both names lower to `id` and both entries are kept in their order. A value without a name is
  // skipped, and a name without a value gets an empty one.
  auto attrs = read_attributes("  ID='1' id = \"two &amp; 2\" =\"skipped\" Flag ");
  ASSERT_TRUE(attrs) << attrs.error().message();
  EXPECT_EQ(*attrs, (XmlAttributes{{"id", "1"}, {"id", "two & 2"}, {"flag", ""}}));
  // With duplicates the first one wins.
  EXPECT_EQ(attr_value(*attrs, "id"), "1");
  // The lookup compares exactly, and since the stored names are already lowered, an upper-case key
  // finds nothing.
  EXPECT_EQ(attr_value(*attrs, "ID"), std::nullopt);
}

// What libxml2's SAX parser reports, in the same shape: names, attributes
// (names lower-cased), texts merged and decoded.
struct SaxEvents {
  // Finished lines: `O ` for a start tag with its attributes, `T ` for text, `C ` for an end tag.
  std::vector<std::string> out;
  // Text gathered since the last tag. It is not in `out` until `flush` moves it there.
  std::string text;
  // Has to run before a tag's line is added, or the text would land after the tag. Empty text adds
  // no line, so an empty CDATA section leaves no trace here, though the reader reports an event
  // for it.
  void flush() {
    if (!text.empty()) out.push_back("T " + text);
    text.clear();
  }
};

// `ctx` is the `SaxEvents` handed to the parse call. `attrs` is null for an element without
// attributes, otherwise name and value by turns up to a null, hence the step of two.
void sax_start(void* ctx, const xmlChar* name, const xmlChar** attrs) {
  auto* s = static_cast<SaxEvents*>(ctx);
  s->flush();
  std::string line = "O " + std::string(reinterpret_cast<const char*>(name));
  for (std::size_t i = 0; attrs && attrs[i]; i += 2) {
    std::string n = reinterpret_cast<const char*>(attrs[i]);
    // The cast to unsigned char is needed: `tolower` is undefined for negative values, which bytes
    // of UTF-8 names can be where char is signed.
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    line += " " + n + "=" + reinterpret_cast<const char*>(attrs[i + 1]);
  }
  s->out.push_back(line);
}
// libxml2 calls this for an empty element such as `<b/>` too, so each start line gets its end
// line.
void sax_end(void* ctx, const xmlChar* name) {
  auto* s = static_cast<SaxEvents*>(ctx);
  s->flush();
  s->out.push_back("C " + std::string(reinterpret_cast<const char*>(name)));
}
// `ch` is not null-terminated, so `len` sets its extent. libxml2 may deliver one text in several
// calls, for instance around a reference, and appending joins the pieces.
void sax_characters(void* ctx, const xmlChar* ch, int len) {
  static_cast<SaxEvents*>(ctx)->text.append(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
}

// The handler is zeroed, so events without a callback are ignored and libxml2 uses the older
// `startElement` interface, which gives names with their prefix, as the reader does.
std::vector<std::string> libxml2_events(const std::string& xml) {
  xmlSAXHandler handler{};
  handler.startElement = sax_start;
  handler.endElement = sax_end;
  handler.characters = sax_characters;
  // CDATA goes to the same function as plain text, so the two merge into one `T ` line.
  handler.cdataBlock = sax_characters;
  handler.ignorableWhitespace = sax_characters;
  SaxEvents events;
  // Must come before the parse, as a parser context takes over this default when it is created.
  xmlSubstituteEntitiesDefault(1);  // attribute values decoded, as ours are
  // Zero means well-formed. On another result the test fails, but the events gathered so far are
  // still returned for comparison.
  EXPECT_EQ(xmlSAXUserParseMemory(&handler, &events, xml.data(), static_cast<int>(xml.size())), 0);
  events.flush();
  return events.out;
}

// Turns the reader's events into the lines the SAX callbacks write, using the same `SaxEvents`
// buffer to merge neighbouring texts.
std::vector<std::string> our_events(const std::string& xml) {
  auto events = parse_xml_tree(xml);
  // Does not stop the function, so the loop condition tests `events` again before using it; after
  // a refusal the result is empty.
  EXPECT_TRUE(events) << events.error().message();
  SaxEvents out;
  for (std::size_t i = 0; events && i < events->size(); ++i) {
    const XmlEvent e = (*events)[i];
    if (e.is_text()) {
      // The reader's text is undecoded while libxml2 reports characters. Texts on either side of a
      // comment join here, as they do in `sax_characters`.
      out.text += unescape_xml_entities(e.text);
      continue;
    }
    out.flush();
    if (e.is_close()) {
      out.out.push_back("C " + std::string(e.name));
      continue;
    }
    std::string line = "O " + std::string(e.name);
    // Attribute values are decoded already and names lowered; decoding once more would turn
    // `&amp;lt;` into `<`.
    for (const XmlAttribute& a : e.attrs) line += " " + a.name + "=" + a.value;
    out.out.push_back(line);
    // The reader reports `<b/>` as a single event, so the end line is added to match libxml2's two
    // calls.
    if (e.self_closing) out.out.push_back("C " + std::string(e.name));
  }
  // Text after the last tag is still waiting. It has to become a line before the loops below can
  // drop it, such as the line end that closes a file.
  out.flush();
  // libxml2 reports no text outside the root element.
  while (!out.out.empty() && out.out.front().starts_with("T ")) out.out.erase(out.out.begin());
  while (!out.out.empty() && out.out.back().starts_with("T ")) out.out.pop_back();
  return out.out;
}

using test::run_tool;

// Line ends read as XML 1.0 reads them: CR LF and a lone CR are one LF in
// text and CDATA; in an attribute a literal tab, LF or CR is a space before
// references expand, so "&#10;" keeps its line end.
TEST(XmlReader, LineEndsAndAttributeWhiteSpaceAsLibxml2ReadsThem) {
  // Folding comes before the change to blanks, so the CR LF in `a` gives one blank and not two: `x
  // y`. The references in `c` are expanded afterwards and keep their LF, tab and CR.
  const std::pair<std::string, std::vector<std::string>> rows[] = {
      {"<r>a\r\nb\rc\nd</r>", {"O r", "T a\nb\nc\nd", "C r"}},
      {"<r><![CDATA[a\r\nb\rc]]></r>", {"O r", "T a\nb\nc", "C r"}},
      {"<r a=\"x\r\ny\" b=\"1\t2\n3\r4\" c=\"k&#10;l&#9;m&#13;n\"/>",
       {"O r a=x y b=1 2 3 4 c=k\nl\tm\rn", "C r"}},
      {"<r>\r\n<s t='u\r\n'>v</s>\r\n</r>", {"O r", "T \n", "O s t=u ", "T v", "C s", "T \n", "C r"}},
  };
  for (const auto& [xml, events] : rows) {
    // The expectations inside both helper functions do not all print the row, so the trace adds it
    // to their failures.
    SCOPED_TRACE(xml);
    EXPECT_EQ(our_events(xml), events);
    // libxml2 has to give the same lines, which shows that the expected values are XML's and not
    // merely the reader's habit.
    EXPECT_EQ(libxml2_events(xml), events);
  }
  // A refusal after CR LF lines names the line it is on.
  const auto refused = parse_xml_tree("<r>\r\n\r\n<!-- open");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "tei import: unterminated comment (line 3, column 1)");
}

TEST(XmlReader, AgreesWithLibxml2OnToolWrittenFiles) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  NILVO_NEED_TOOL("xmllint", "libxml2-utils");
  // Chosen to bring references into text and attributes, the `<` in code and the `&` in the link,
  // along with lists, a table and a note.
  const std::string markdown =
      "# Title & more\n\nA *para* with `code < x` and a [link](http://e.org/?a=1&b=2 \"t\").\n\n"
      "> quoted\n\n1. one\n2. two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nNote.[^1]\n\n[^1]: The note \"here\".\n";
  const std::string source = ::testing::TempDir() + "gemsu-xml-test.md";
  std::FILE* f = std::fopen(source.c_str(), "w");
  std::fwrite(markdown.data(), 1, markdown.size(), f);
  // Closing writes out the buffered bytes, so it must come before pandoc opens the file.
  std::fclose(f);
  std::vector<std::string> files;
  files.push_back(run_tool("pandoc -s -f markdown -t docbook5 " + source));
  files.push_back(run_tool("pandoc -s -f markdown -t jats " + source));
  // Formatting adds line ends and indentation between elements, so there are more texts of pure
  // white space to agree on.
  files.push_back(run_tool("pandoc -s -f markdown -t jats " + source + " | xmllint --format -"));
  files.push_back(run_tool("pandoc -s -f markdown -t docbook4 " + source + " | xmllint --format --dropdtd -"));
  // Can go already: `files` holds the tools' output, and the source is not read again.
  std::remove(source.c_str());
  // The same files with CR LF line ends, as Windows tools write them.
  for (std::size_t i = 0, n = files.size(); i < n; ++i) {
    // The count was taken before the loop, so the copies added here are not converted in turn:
    // four files become eight.
    std::string crlf;
    for (const char c : files[i]) c == '\n' ? crlf += "\r\n" : crlf += c;
    files.push_back(crlf);
  }
  for (const std::string& xml : files) {
    ASSERT_FALSE(xml.empty());
    const auto ours = our_events(xml);
    const auto peer = libxml2_events(xml);
    // Two nearly empty lists would agree as well, so a minimum size shows that the files had real
    // content.
    EXPECT_GT(ours.size(), 20u);
    // Counts the events both lists share from the start, so that a failure names the first
    // difference instead of leaving it to be found in two long lists.
    std::size_t same = 0;
    while (same < ours.size() && same < peer.size() && ours[same] == peer[same]) ++same;
    // Where one list ends early, `(end)` is printed in place of an event past its last one.
    EXPECT_EQ(ours, peer) << "first difference at event " << same << ": "
                          << (same < ours.size() ? ours[same] : "(end)") << " | "
                          << (same < peer.size() ? peer[same] : "(end)");
  }
}

}  // namespace
}  // namespace nilvo::gemsu
