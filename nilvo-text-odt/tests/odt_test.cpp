/*
 * Checks the OpenDocument text reader from whole inputs down to single lookups. Small builders
 * wrap XML fragments into a content member or a zip, and the results are flattened into lines of
 * text, so one comparison covers the kind, order and nesting of the events. Errors, probing and
 * the size bound go through the public calls on bytes. Block and table cases skip the zip and go
 * straight to the body walk, while inline cases drive the XML reader to one paragraph by hand.
 * Most tests are tables of input and expected lines, printing the input when a case fails.
 */
#include "nilvo-text-odt/src/odt/odt.hpp"
#include "nilvo-archive/tests/fixtures.hpp"
#include "nilvo-text/tests/reader_events.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using archive_tests::zip_bytes;
using archive_tests::ZipMember;
using reader_tests::describe_all;

constexpr std::string_view kTextMime = "application/vnd.oasis.opendocument.text";

// Builds a complete content member with its automatic styles ahead of the body. No namespace is
// declared, because the reader compares the prefixed names as they are written.
std::string content(std::string_view body, std::string_view automatic_styles = "") {
  return "<office:document-content><office:automatic-styles>" + std::string(automatic_styles) +
         "</office:automatic-styles><office:body><office:text>" + std::string(body) +
         "</office:text></office:body></office:document-content>";
}

// The third argument lands in the content member's automatic styles, the second in a separate
// styles member. That member is left out altogether when `styles` is empty, so most packages here
// also cover a document without one.
std::string package(std::string_view body, std::string_view styles = "", std::string_view automatic = "") {
  std::vector<ZipMember> members = {{"mimetype", std::string(kTextMime)}, {"content.xml", content(body, automatic)}};
  if (!styles.empty()) members.push_back({"styles.xml", "<office:document-styles><office:styles>" +
                                                            std::string(styles) +
                                                            "</office:styles></office:document-styles>"});
  return zip_bytes(members);
}

// Folds success and failure into one string, "read" standing for success, so that a table can hold
// both outcomes in the same column.
std::string odt_error(const std::string& bytes, std::optional<std::string_view> label = std::nullopt) {
  auto model = odt_text(bytes, label);
  return model ? "read" : model.error().message();
}

// Runs the styles and the body walk without a zip, so no mimetype, decoding or metadata takes
// part. A failure comes back as a single "error: " line, which makes the comparison fail with the
// reader's message in view.
std::vector<std::string> walk(std::string_view body, std::string_view styles = "", std::string_view automatic = "") {
  OdtPackage odt;
  odt.content = content(body, automatic);
  if (!styles.empty()) odt.styles = "<office:styles>" + std::string(styles) + "</office:styles>";
  auto events = read_odt_body(odt);
  if (!events) return {"error: " + events.error().message()};
  return describe_all(*events);
}

using Lines = std::vector<std::string>;

// Sorts inputs by how far each gets. Text that is no zip is read as a flat document, even when
// empty, while "PK" alone is already held to be a zip and fails as one. A missing mimetype is
// accepted, but one that names another kind of document is refused.
TEST(OdtPackage, Errors) {
  // The XML is sound and only the declared encoding is unknown. It serves twice: without a label
  // it must fail, and with the label "utf-8" at the end of the test it must read.
  const std::string declared_unknown = "<?xml version=\"1.0\" encoding=\"x-nothing\"?>" + content("<text:p>a</text:p>");
  struct Case {
    std::string bytes;
    std::string message;  // a prefix; "read" for none
  };
  // The byte in the UTF-8 case counts from zero: "<office:text>" takes 13 bytes, "<text:p>" 8 and
  // "caf" 3, so the bad byte is at 24. Broken XML is fatal in the content and styles members but
  // not in the metadata. The trailing "<broken" does no harm because the walk stops at the end of
  // "office:text".
  const Case cases[] = {
      {"", "read"},
      {"<office:document/>", "read"},
      {"PK", "not an OpenDocument (zip) container: zip: "},
      {zip_bytes({{"mimetype", " application/vnd.oasis.opendocument.text\n"}, {"content.xml", content("")}}), "read"},
      {zip_bytes({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content("")}}),
       "the package's mimetype is \"application/vnd.oasis.opendocument.spreadsheet\", not an OpenDocument text"},
      {zip_bytes({{"content.xml", content("")}}), "read"},
      {zip_bytes({{"mimetype", std::string(kTextMime)}}), "content.xml is missing \u2014 not an OpenDocument package"},
      // An encrypted (here: unreadable) content member counts as missing.
      {zip_bytes({{"content.xml", content(""), UINT64_MAX, 0, 1}}),
       "content.xml is missing \u2014 not an OpenDocument package"},
      {zip_bytes({{"content.xml", declared_unknown}}), "member content.xml: unknown encoding label \"x-nothing\""},
      {"<office:text><text:p>caf\xe9</text:p></office:text>", "member (flat document): not valid UTF-8 at byte 24"},
      {zip_bytes({{"content.xml", content("")}, {"styles.xml", "<office:styles><style:style></x>"}}),
       "malformed ODF XML in styles.xml: end tag </x> does not close <style:style>"},
      {zip_bytes({{"content.xml", content("<text:p>a</text:span>")}}), "malformed ODF XML in content.xml: "},
      {zip_bytes({{"content.xml", content("")}, {"meta.xml", "<office:meta><dc:title>x</dc:creator>"}}), "read"},
      {zip_bytes({{"content.xml", content("") + "<broken"}}), "read"},
  };
  // Only the beginning is compared, so a case can leave out the tail that comes from the zip or
  // XML reader, as the "PK" case does after "zip: ".
  for (const Case& c : cases) EXPECT_TRUE(odt_error(c.bytes).starts_with(c.message)) << odt_error(c.bytes);
  // The label decodes the member whatever it declares.
  EXPECT_EQ(odt_error(zip_bytes({{"content.xml", declared_unknown}}), "utf-8"), "read");
}

// The probe asks for more than the reader does: a package without a mimetype member is read by
// `odt_text` yet is not recognised here. The newline after the master document's type shows the
// trimming, and the stray 0xFF byte shows that invalid UTF-8 means no rather than an error.
TEST(OdtPackage, ProbeTable) {
  struct Case {
    std::string bytes;
    bool odt;
  };
  const Case cases[] = {
      {zip_bytes({{"mimetype", "application/vnd.oasis.opendocument.text"}}), true},
      {zip_bytes({{"mimetype", "application/vnd.oasis.opendocument.text-master\n"}}), true},
      {zip_bytes({{"mimetype", "application/vnd.sun.xml.writer"}}), true},
      {zip_bytes({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}}), false},
      {zip_bytes({{"mimetype", "application/vnd.oasis.opendocument.text\xff"}}), false},
      {zip_bytes({{"content.xml", content("")}}), false},
      {"not a zip", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_odt_package(c.bytes), c.odt) << c.bytes;
}

// Covers the containers the body walk must open and close itself, since quotations exist in the
// input only as paragraph styles and note bodies have to be moved behind the body.
TEST(OdtBody, BlocksListsQuotationsAndNotes) {
  // Q2 is a quotation only through its parent, so the test needs the style chain to be followed as
  // well as the name matched.
  constexpr std::string_view quotations =
      "<style:style style:name=\"Quotations\" style:family=\"paragraph\"/>"
      "<style:style style:name=\"Q2\" style:family=\"paragraph\" style:parent-style-name=\"Quotations\"/>";
  // Three quoted paragraphs in a row share one quote, though the middle one has another style. The
  // heading has no quotation style and so closes the quote before it is emitted.
  EXPECT_EQ(walk("<text:p text:style-name=\"Quotations\">a</text:p><text:p text:style-name=\"Q2\">b</text:p>"
                 "<text:p text:style-name=\"Quotations\">c</text:p><text:h text:outline-level=\"1\">H</text:h>",
                 quotations),
            (Lines{"open quote", "text a", "text b", "text c", "close", "heading 1 H"}));

  // Level 1 is numbered and level 2 is not, so a walk that looked up the wrong level would swap
  // "open ordered list" and "open list" below.
  constexpr std::string_view lists =
      "<text:list-style style:name=\"L1\"><text:list-level-style-number text:level=\"1\"/>"
      "<text:list-level-style-bullet text:level=\"2\"/></text:list-style>";
  // The inner list names no style and is looked up in L1 at level 2, hence the plain "open list".
  // The four closes at the end are the inner item, the inner list, the second outer item and the
  // outer list, in that order.
  EXPECT_EQ(walk("<text:list text:style-name=\"L1\"><text:list-item><text:p>one</text:p></text:list-item>"
                 "<text:list-item><text:p>two</text:p><text:list><text:list-item><text:p>inner</text:p>"
                 "</text:list-item></text:list></text:list-item></text:list>",
                 lists),
            (Lines{"open ordered list", "open item", "text one", "close", "open item", "text two", "open list",
                   "open item", "text inner", "close", "close", "close", "close"}));
  // A nested list without a style takes the outer one at level 2; a header opens an item.
  EXPECT_EQ(walk("<text:list text:style-name=\"L2\"><text:list-header><text:p>h</text:p></text:list-header>"
                 "<text:list-item><text:list><text:list-item><text:p>x</text:p></text:list-item></text:list>"
                 "</text:list-item></text:list>",
                 "<text:list-style style:name=\"L2\"><text:list-level-style-bullet text:level=\"1\"/>"
                 "<text:list-level-style-number text:level=\"2\"/></text:list-style>"),
            (Lines{"open list", "open item", "text h", "close", "open item", "open ordered list", "open item",
                   "text x", "close", "close", "close", "close"}));

  // An outline level written on the element wins over its style: level 0 makes the "text:h" a
  // plain paragraph although style H says 2. The "text:p" has no level of its own, so H turns it
  // into a heading. Nothing of the table of contents appears, neither its title nor its entry.
  EXPECT_EQ(walk("<text:h text:outline-level=\"0\" text:style-name=\"H\">plain</text:h>"
                 "<text:p text:style-name=\"H\">head</text:p>"
                 "<text:p>x<draw:frame><draw:text-box><text:p>boxed</text:p></draw:text-box></draw:frame></text:p>"
                 "<text:table-of-contents><text:index-body><text:index-title><text:p>Contents</text:p>"
                 "</text:index-title><text:p>entry</text:p></text:index-body></text:table-of-contents>",
                 "<style:style style:name=\"H\" style:family=\"paragraph\" style:default-outline-level=\"2\"/>"),
            (Lines{"paragraph plain", "heading 2 head", "paragraph x", "paragraph boxed"}));

  // Each call-out follows its own paragraph, and both note bodies come after the last body
  // paragraph. The label is the note's id, not the citation "1", which must not leak into the text
  // either. Without a class the note is a footnote, shown as 0, and an endnote is shown as 1.
  EXPECT_EQ(walk("<text:p>a<text:note text:id=\"n1\"><text:note-citation>1</text:note-citation><text:note-body>"
                 "<text:p>first</text:p></text:note-body></text:note></text:p>"
                 "<text:p>b<text:note text:id=\"n2\" text:note-class=\"endnote\"><text:note-body>"
                 "<text:h text:outline-level=\"1\">second</text:h></text:note-body></text:note></text:p>"),
            (Lines{"paragraph a", "noteref 0 n1", "paragraph b", "noteref 1 n2", "open note 0 n1", "paragraph first",
                   "close", "open note 1 n2", "heading 1 second", "close"}));
}

TEST(OdtBody, TextBoxesAndShapesAreBlocksWhereAnchored) {
  struct Case {
    std::string body;
    Lines events;
  };
  // In the first case the second note paragraph holds nothing but the frame, so it yields no line
  // of its own and only the table appears. The words after the note still join the paragraph that
  // calls it, giving "a b", because the note and the box are read aside from its text.
  const Case cases[] = {
      // LibreOffice's table inside a note: a frame anchored as a character in the note's paragraph.
      {"<text:p>a<text:note text:id=\"n1\"><text:note-body><text:p>Note.</text:p><text:p><draw:frame "
       "text:anchor-type=\"as-char\"><draw:text-box><table:table><table:table-row><table:table-cell><text:p>c1"
       "</text:p></table:table-cell></table:table-row></table:table></draw:text-box></draw:frame></text:p>"
       "</text:note-body></text:note> b</text:p>",
       {"paragraph a b", "noteref 0 n1", "open note 0 n1", "paragraph Note.", "table | [c1]", "close"}},
      // A shape's own text (LibreOffice's reading of a Word text box): its heading heads no section, its
      // table is a table, its geometry and title no text.
      {"<text:p>Anchor.<draw:custom-shape text:anchor-type=\"char\"><svg:title>alt</svg:title>"
       "<text:h text:outline-level=\"2\">Boxed</text:h><text:p>one</text:p><loext:table><loext:table-row>"
       "<loext:table-cell><text:p>x</text:p></loext:table-cell></loext:table-row></loext:table>"
       "<draw:enhanced-geometry/></draw:custom-shape></text:p><text:p>After.</text:p>",
       {"paragraph Anchor.", "paragraph Boxed", "paragraph one", "table | [x]", "paragraph After."}},
      // A frame anchored to the page among the body's blocks; a box in a list item stays in the item.
      {"<draw:frame text:anchor-type=\"page\"><draw:text-box><text:p>paged</text:p></draw:text-box></draw:frame>"
       "<text:list><text:list-item><text:p>item<draw:frame><draw:text-box><text:list><text:list-item><text:p>inner"
       "</text:p></text:list-item></text:list></draw:text-box></draw:frame></text:p></text:list-item></text:list>",
       {"paragraph paged", "open list", "open item", "text item", "open list", "open item", "text inner", "close",
        "close", "close", "close"}},
      // An image's frame carries no text; a box in a cell gives the cell its words, a note it calls its call.
      {"<text:p>pic<draw:frame><draw:image><text:p>not text</text:p></draw:image><svg:desc>d</svg:desc></draw:frame>"
       "</text:p><table:table><table:table-row><table:table-cell><text:p>cell<draw:frame><draw:text-box><text:p>"
       "boxed</text:p></draw:text-box></draw:frame></text:p></table:table-cell></table:table-row></table:table>",
       {"paragraph pic", "table | [cell boxed]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(c.body), c.events) << c.body;
}

// Nests 40 boxes, well past the bound of 16, to show that the depth limit loses no words and
// repeats none.
TEST(OdtBody, BoxesInBoxesAreBounded) {
  std::string body = "<text:p>top";
  // The space after each word matters: below the bound the words run on in one paragraph, and
  // without it "level15" and "level16" would merge into a word the count below does not know.
  for (int i = 0; i < 40; ++i) body += "<draw:frame><draw:text-box><text:p>level" + std::to_string(i) + " ";
  for (int i = 0; i < 40; ++i) body += "</text:p></draw:text-box></draw:frame>";
  body += "</text:p>";
  const Lines events = walk(body);
  // Past the bound a box's words are its paragraph's: every level's word is read once.
  std::map<std::string, int> seen;
  // Counts whole words rather than searching for substrings, since "level1" also begins "level10"
  // to "level19".
  for (const std::string& line : events) {
    std::istringstream words(line);
    for (std::string word; words >> word;) ++seen[word];
  }
  for (int i = 0; i < 40; ++i) EXPECT_EQ(seen["level" + std::to_string(i)], 1) << ::testing::PrintToString(events);
  // One line for "top" and one for each of the 16 boxes that become blocks, 17 in all. The other
  // 24 boxes add words but no line.
  EXPECT_EQ(events.size(), odt_note_nesting + 1) << ::testing::PrintToString(events);
}

// The same bound for notes, where each level inside it must produce a container of its own.
TEST(OdtBody, NotesInNotesAreBounded) {
  std::string body = "<text:p>top";
  for (int i = 0; i < 40; ++i)
    body += "<text:note text:id=\"n" + std::to_string(i) + "\"><text:note-body><text:p>level" + std::to_string(i) + " ";
  for (int i = 0; i < 40; ++i) body += "</text:p></text:note-body></text:note>";
  body += "</text:p>";
  auto events = walk(body);
  std::size_t notes = 0;
  // The prefix picks out the containers and passes over the "noteref" lines of the call-outs.
  for (const std::string& line : events) notes += line.starts_with("open note");
  // Levels 0 to 15 become notes, which makes 16. The check that follows therefore looks for level
  // 16 and level 17 inside the paragraph of level 15.
  EXPECT_EQ(notes, odt_note_nesting);
  // The deepest note paragraph holds the text of the notes below the bound.
  bool deep_text = false;
  for (const std::string& line : events) deep_text |= line.starts_with("paragraph level15 level16 level17");
  EXPECT_TRUE(deep_text) << ::testing::PrintToString(events);
}

// The record and its inline events for one paragraph inside the body.
struct ReadParagraph {
  std::string text;
  Lines events;
};

// Returns the first paragraph or heading of the fragment and reads no further. `state` keeps a
// reference to `styles`, which holds for the default argument too, because the state ends with
// this call.
ReadParagraph paragraph_of(std::string_view fragment, const OdtStyles& styles = {}) {
  OdtBodyState state{{}, {}, styles, false};
  const std::string text = "<office:text>" + std::string(fragment) + "</office:text>";
  StrictXmlReader reader(text);
  while (true) {
    auto next = reader.next();
    // An XML error before any paragraph is reported in the same way as the end of the input, so
    // the loop ends on bad fragments too.
    if (!next || (*next)->kind == StrictXmlKind::eof) return {"no paragraph", {}};
    if ((*next)->kind == StrictXmlKind::start && ((*next)->name == "text:p" || (*next)->name == "text:h")) {
      // The reader must stand just after the start tag here, which is why the call is made at
      // once, before another event is taken.
      auto read = read_odt_paragraph(state, reader, **next);
      if (!read) return {"error: " + read.error().message(), {}};
      ReadParagraph out{read->text, {}};
      ReaderDocument events;
      // The inline events go to a list of their own, apart from the one in `state`, so that only
      // this paragraph's marks are compared.
      flush_odt_inline_items(events, *read);
      out.events = describe_all(events);
      // Positions are appended after all the described events as separate lines. 999 marks a
      // call-out without a position, a value larger than any text in these fragments.
      for (const ReaderEvent& event : events)
        if (const auto* callout = std::get_if<reader::Callout>(&event))
          out.events.push_back("position " + std::to_string(callout->position.value_or(999)));
      return out;
    }
  }
}

TEST(OdtParagraph, ContentTable) {
  OdtStyles styles;
  // The styles are passed as a bare run of elements with no root around them. I2 has no properties
  // of its own and is italic through I, while M is both fixed pitch and bold to make the two kinds
  // of span compete.
  ASSERT_TRUE(read_odt_styles("<style:style style:name=\"I\" style:family=\"text\"><style:text-properties "
                              "fo:font-style=\"italic\"/></style:style>"
                              "<style:style style:name=\"I2\" style:family=\"text\" style:parent-style-name=\"I\"/>"
                              "<style:style style:name=\"M\" style:family=\"text\"><style:text-properties "
                              "style:font-pitch=\"fixed\" fo:font-weight=\"bold\"/></style:style>",
                              "styles.xml", styles));
  struct Case {
    std::string fragment;
    std::string text;
    Lines events;
  };
  // Offsets count in the finished text, after spaces are folded. In "word <note>more" the call-out
  // is at 4, the end of "word", not at 5 behind the space. In "a tilt mono " the spans are 2-6 and
  // 7-11, end excluded; M gives code and no emphasis, and the span holding only spaces gives none.
  // A space count that is unreadable or too large still yields one space, and only 0 yields none.
  const Case cases[] = {
      {"<text:p>  Hello \n\t world  </text:p>", "Hello world ", {}},
      {"<text:p>a<text:s text:c=\"5\"/>b</text:p>", "a b", {}},
      {"<text:p>a<text:s text:c=\"0\"/>b</text:p>", "ab", {}},
      {"<text:p>a<text:s text:c=\"x\"/>b<text:s text:c=\"99999999999999999999999\"/>c</text:p>", "a b c", {}},
      {"<text:p>word <text:note text:id=\"f\"><text:note-citation>7</text:note-citation><text:note-body><text:p>n"
       "</text:p></text:note-body></text:note>more</text:p>",
       "word more",
       {"noteref 0 f", "position 4"}},
      {"<text:p>x<text:note text:note-class=\"footnote\"/><text:note text:note-class=\"endnote\"></text:note>"
       "<text:note text:note-class=\"other\"></text:note></text:p>",
       "x",
       {"noteref 1 ", "noteref 0 ", "position 1", "position 1"}},
      {"<text:p>a <text:span text:style-name=\"I2\">tilt</text:span> <text:span text:style-name=\"M\">mono"
       "</text:span><text:span text:style-name=\"I\">   </text:span></text:p>",
       "a tilt mono ",
       {"span emphasis 2-6", "span code 7-11"}},
      {"<text:p><text:a xlink:href=\"#Chapter 2|outline\">see</text:a> <text:a xlink:href=\"http://x.org/a#b\">"
       "web</text:a></text:p>",
       "see web",
       {"internal ref Chapter 2 'see'", "external ref http://x.org/a#b 'web'"}},
      {"<text:p><text:bookmark text:name=\"b1\"/><text:bookmark-start text:name=\"b2\"/>t<text:bookmark "
       "text:name=\"b3\"/><text:bookmark-ref text:ref-name=\"b1\"/><text:reference-ref text:ref-name=\"b2\">"
       "here</text:reference-ref></text:p>",
       "there",
       {"id b1", "anchor b2", "anchor b3", "internal ref b1 ''", "internal ref b2 'here'"}},
      {"<text:p>the <text:alphabetical-index-mark-start text:id=\"i\"/>red tide<text:alphabetical-index-mark-end "
       "text:id=\"i\"/> and <text:alphabetical-index-mark text:string-value=\"harbour\"/>port</text:p>",
       "the red tide and port",
       {"index red tide", "index harbour"}},
      {"<text:p>a<![CDATA[hidden]]>b&amp;&#x41;&bogus;</text:p>", "ab&A", {}},
  };
  // Text and events are compared separately, so a failure shows whether the words or the marks
  // over them went wrong.
  for (const Case& c : cases) {
    const ReadParagraph read = paragraph_of(c.fragment, styles);
    EXPECT_EQ(read.text, c.text) << c.fragment;
    EXPECT_EQ(read.events, c.events) << c.fragment;
  }
}

// Looks styles up by name after two readings into the same tables, as happens with the styles
// member followed by the content member.
TEST(OdtStyles, Lookups) {
  OdtStyles styles;
  // Zitat is found by its display name, not its own. E closes itself, so the bold properties after
  // it belong to no style and must not stick to it. N has an unreadable level and falls back to
  // its parent's. Self names itself as parent, and the lookup still has to end.
  ASSERT_TRUE(read_odt_styles(
      "<style:style style:name=\"Heading_20_1\" style:family=\"paragraph\" style:default-outline-level=\"1\"/>"
      "<style:style style:name=\"Zitat\" style:display-name=\"Quotations\" style:family=\"paragraph\"/>"
      "<style:style style:name=\"W7\" style:family=\"text\"><style:text-properties fo:font-weight=\"700\"/>"
      "</style:style><style:style style:name=\"W5\" style:family=\"text\"><style:text-properties "
      "fo:font-weight=\"500\"/></style:style><style:style style:name=\"WB\" style:family=\"text\">"
      "<style:text-properties fo:font-weight=\"bold\"/></style:style>"
      "<style:style style:name=\"E\" style:family=\"text\"/><style:text-properties fo:font-weight=\"bold\"/>"
      "<style:style style:name=\"N\" style:family=\"paragraph\" style:default-outline-level=\"x\" "
      "style:parent-style-name=\"Heading_20_1\"/>"
      "<style:style style:name=\"Self\" style:family=\"paragraph\" style:parent-style-name=\"Self\"/>",
      "styles.xml", styles));
  // A chain of 40 styles, C0 to C39, where only the last carries an outline level. How far a
  // lookup climbs then shows in whether it finds 3.
  std::string chain;
  for (int i = 0; i < 40; ++i)
    chain += "<style:style style:name=\"C" + std::to_string(i) + "\" style:family=\"paragraph\"" +
             (i < 39 ? " style:parent-style-name=\"C" + std::to_string(i + 1) + "\"" : " style:default-outline-level=\"3\"") +
             "/>";
  // P1 arrives in the second reading, but its parent came in the first, so it resolves only if the
  // second reading adds to the tables instead of replacing them.
  chain += "<style:style style:name=\"P1\" style:family=\"paragraph\" style:parent-style-name=\"Heading_20_1\"/>";
  ASSERT_TRUE(read_odt_styles(chain, "content.xml", styles));

  EXPECT_EQ(odt_outline_level(styles, "P1"), 1);
  EXPECT_TRUE(odt_is_quotation_style(styles, "Zitat"));
  EXPECT_TRUE(text_style_is_emphasis(styles, "W7"));
  // A weight of 500 is not yet emphasis, while 700 and the word "bold" are.
  EXPECT_FALSE(text_style_is_emphasis(styles, "W5"));
  EXPECT_TRUE(text_style_is_emphasis(styles, "WB"));
  EXPECT_FALSE(text_style_is_emphasis(styles, "E"));
  EXPECT_TRUE(styles.text_styles.contains("E"));
  EXPECT_EQ(odt_outline_level(styles, "N"), 1);
  // C0 is 39 links away from the level and passes the limit of 32, so it finds nothing. C8 needs
  // 31 links and still gets 3.
  EXPECT_EQ(odt_outline_level(styles, "C0"), std::nullopt);
  EXPECT_EQ(odt_outline_level(styles, "C8"), 3);
  EXPECT_EQ(odt_outline_level(styles, "Self"), std::nullopt);
  EXPECT_EQ(odt_outline_level(styles, "nothing"), std::nullopt);
}

// Checks which rows and cells a table yields. Repeated header rows, covered cells and nested
// tables are the places where the row and cell counts could slip.
TEST(OdtTables, Rows) {
  auto row = [](std::initializer_list<std::string_view> cells) {
    std::string out = "<table:table-row>";
    for (std::string_view cell : cells) out += "<table:table-cell><text:p>" + std::string(cell) + "</text:p></table:table-cell>";
    return out + "</table:table-row>";
  };
  auto table = [](const std::string& rows) { return "<table:table>" + rows + "</table:table>"; };
  struct Case {
    std::string body;
    Lines events;
  };
  // Two header rows give one header, the second following as an ordinary row. A table with no rows
  // gives no event at all. The covered cell stays as an empty one, so "x" keeps its third column.
  // The rows of the nested table end neither the outer cell nor the outer row: their words join
  // between "before" and "after", and "next" is still in the same row.
  const Case cases[] = {
      {table("<table:table-header-rows>" + row({"h1", "h2"}) + "</table:table-header-rows>" + row({"a", "b"}) +
             row({"c", "d"})),
       {"table header [h1] [h2] | [a] [b] | [c] [d]"}},
      {table("<table:table-header-rows>" + row({"h"}) + row({"i"}) + "</table:table-header-rows>" + row({"a"}) +
             row({"b"})),
       {"table header [h] | [i] | [a] | [b]"}},
      {table("<table:table-header-rows>" + row({"h"}) + "</table:table-header-rows>"), {"table header [h]"}},
      {table("<table:table-columns/>"), {}},
      {table("<table:table-row><table:table-cell><text:p>red</text:p><text:p>wine</text:p></table:table-cell>"
             "<table:covered-table-cell/><table:table-cell><text:p>x<draw:frame><draw:image/></draw:frame>"
             "</text:p></table:table-cell></table:table-row>"),
       {"table | [red wine] [] [x]"}},
      {table("<table:table-row><table:table-cell><text:p>before</text:p>" +
             table(row({"n1", "n2"}) + row({"n3"})) + "<text:p>after</text:p></table:table-cell>" +
             "<table:table-cell><text:p>next</text:p></table:table-cell></table:table-row>" + row({"last"})),
       {"table | [before n1 n2 n3 after] [next] | [last]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(c.body), c.events) << c.body;
}

// Separates the single fields from `entries`, which keep the repeated values.
TEST(OdtMetadata, Fields) {
  const TextMetadata meta = read_odt_metadata(
      "<office:meta><meta:initial-creator>Ana</meta:initial-creator><dc:creator>Bo</dc:creator>"
      "<dc:creator>Cy</dc:creator><dc:creator>Ana</dc:creator><dc:title>One</dc:title><dc:title>Two</dc:title><dc:description>   "
      "</dc:description><meta:keyword>Tide</meta:keyword><meta:keyword>tide</meta:keyword>"
      "<dc:subject>Sea <b>deep</b> rest</dc:subject><meta:creation-date>2024-01-02</meta:creation-date>"
      "</office:meta>");
  // The author is the first name given, but the title is the last one. A description of spaces
  // only counts as absent, in the field and in the entries alike.
  EXPECT_EQ(meta.author, "Ana");
  EXPECT_EQ(meta.title, "Two");
  EXPECT_EQ(meta.description, std::nullopt);
  // The text of an element is taken up to the first end tag inside it, here that of "b", so "rest"
  // is not part of the value.
  EXPECT_EQ(meta.category, "Sea deep");
  // Tags that differ only in case are merged and the first spelling stays, whereas the "keywords"
  // entry below keeps both.
  EXPECT_EQ(meta.tags, (std::vector<std::string>{"Tide"}));
  // Returns an empty list for a key that is not there, which is what the check on "description"
  // relies on.
  auto values = [&](std::string_view key) {
    for (const auto& [name, list] : meta.entries)
      if (name == key) return list;
    return std::vector<std::string>{};
  };
  EXPECT_EQ(values("author"), (std::vector<std::string>{"Ana", "Bo", "Cy"}));
  EXPECT_EQ(values("title"), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(values("keywords"), (std::vector<std::string>{"Tide", "tide"}));
  EXPECT_EQ(values("created"), (std::vector<std::string>{"2024-01-02"}));
  EXPECT_TRUE(values("description").empty());

  // A flat document carries its metadata in itself; a broken meta.xml keeps what came first.
  auto flat = odt_text("<office:document><office:meta><dc:title>Flat</dc:title></office:meta><office:body>"
                       "<office:text><text:h text:outline-level=\"1\">Top</text:h></office:text></office:body>"
                       "</office:document>",
                       std::nullopt);
  ASSERT_TRUE(flat) << flat.error().message();
  EXPECT_EQ(flat->metadata.title, "Flat");
  // The creator's end tag does not match, so the reading stops inside that element and its "x" is
  // dropped, while the title closed before it stays.
  auto broken = odt_text(zip_bytes({{"content.xml", content("")},
                                    {"meta.xml", "<office:meta><dc:title>Kept</dc:title><dc:creator>x</dc:title>"}}),
                         std::nullopt);
  ASSERT_TRUE(broken) << broken.error().message();
  EXPECT_EQ(broken->metadata.title, "Kept");
  EXPECT_EQ(broken->metadata.author, std::nullopt);
}

// One total for the document, its members and the body's events together.
TEST(OdtPackage, TheDocumentIsHeldToItsTotal) {
  // The bound is 262144 bytes and is not an argument of `odt_text`, so it stays in force for later
  // calls until it is set again.
  set_package_text_bound_for_tests(1 << 18);
  std::string many;
  // Each paragraph is 18 bytes, about 36000 in all and far below the bound. This input can pass it
  // only through the events charged for the body, unlike the 300000 letters, which pass it by
  // their text alone.
  for (int i = 0; i < 2000; ++i) many += "<text:p>x</text:p>";
  EXPECT_EQ(odt_error(package("<text:p>" + std::string(300000, 'w') + "</text:p>")),
            "member content.xml: the document passes 262144 bytes of text and events");
  EXPECT_EQ(odt_error(package(many)), "member content.xml: the document passes 262144 bytes of text and events");
  EXPECT_EQ(odt_error(package("<text:p>fits</text:p>")), "read");
  // Zero lifts the small bound rather than allowing nothing, as the next line shows by reading the
  // same input. The checks above do not stop the test when they fail, so this line is still
  // reached and other tests do not inherit the bound.
  set_package_text_bound_for_tests(0);
  EXPECT_EQ(odt_error(package(many)), "read");
}

}  // namespace
}  // namespace nilvo
