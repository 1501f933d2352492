#include "nilvo-text-docx/src/docx/docx.hpp"
#include "nilvo-archive/tests/fixtures.hpp"
#include "nilvo-text/tests/reader_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using archive_tests::zip_bytes;
using archive_tests::ZipMember;
using reader_tests::describe_all;

constexpr std::string_view kHead = "<w:document><w:body>";
constexpr std::string_view kTail = "</w:body></w:document>";

std::string body(std::string_view paragraphs) { return std::string(kHead) + std::string(paragraphs) + std::string(kTail); }

std::vector<std::string> walk(std::string_view document, const DocxRelationships& relationships = {}) {
  auto events = walk_document_body(document, StyleTable{}, NumberingTables{}, relationships);
  if (!events) return {"error: " + events.error().message()};
  return describe_all(*events);
}

std::string list_paragraph(std::string_view text, std::string_view id, int level) {
  return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" +
         std::string(id) + "\"/></w:numPr></w:pPr><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>";
}

std::string plain(std::string_view text) { return "<w:p><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>"; }

std::string heading(std::string_view text, int level) {
  return "<w:p><w:pPr><w:outlineLvl w:val=\"" + std::to_string(level) + "\"/></w:pPr><w:r><w:t>" +
         std::string(text) + "</w:t></w:r></w:p>";
}

std::string docx_error(const std::string& bytes) {
  auto model = docx_text(bytes, std::nullopt);
  return model ? "read" : model.error().message();
}

TEST(DocxPackage, Errors) {
  const std::string invalid = body("<w:p><w:r><w:t>caf\xe9</w:t></w:r></w:p>");
  struct Case {
    std::string bytes;
    std::string message;  // a prefix; "read" for none
  };
  const Case cases[] = {
      {"hello", "not a docx (zip) container: zip: not a zip archive (no end of central directory)"},
      {zip_bytes({{"word/styles.xml", "<w:styles/>"}}), "word/document.xml is missing \u2014 not a Word document"},
      // An entry that cannot be opened counts as absent.
      {zip_bytes({{"word/document.xml", body(""), UINT64_MAX, 0, 1}}),
       "word/document.xml is missing \u2014 not a Word document"},
      {zip_bytes({{"word/document.xml", "<w:document><w:body><w:p"}}),
       "malformed OOXML in word/document.xml: unclosed start tag at byte 20"},
      {zip_bytes({{"word/document.xml", invalid}}),
       "member word/document.xml: not valid UTF-8 at byte 38 (no byte-order mark, no declaration); say its encoding "
       "with ?encoding=LABEL"},
      {zip_bytes({{"word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + invalid}}), "read"},
      {zip_bytes({{"word/document.xml", body("")}, {"word/footnotes.xml", "<w:footnotes><w:footnote></w:p>"}}),
       "malformed OOXML in word/footnotes.xml: end tag </w:p> does not close <w:footnote> at byte 25"},
      {zip_bytes({{"word/document.xml", body("")}, {"word/endnotes.xml", "<w:endnotes><w:endnote w:id=\"1\"><w:p>&"}}),
       "malformed OOXML in word/endnotes.xml: a malformed reference at byte 37"},
      {zip_bytes({{"word/document.xml", body("")}, {"word/_rels/document.xml.rels", "<Relationships><Relationship"}}),
       "read"},
      {zip_bytes({{"word/document.xml", body("")}, {"word/styles.xml", "\xff\xfe<\xd8"}}), "read"},
      {zip_bytes({{"word/document.xml", body("")}, {"word/styles.xml", "<a>\xff</a>"}}),
       "member word/styles.xml: not valid UTF-8 at byte 3"},
      {zip_bytes({{"word/document.xml", "\xff\xff\xff\xff", 20, 8}}),
       "member word/document.xml: zip: the entry's compressed data is damaged"},
  };
  for (const Case& c : cases) EXPECT_TRUE(docx_error(c.bytes).starts_with(c.message)) << docx_error(c.bytes);

  auto replaced = docx_text(zip_bytes({{"word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + invalid}}),
                            std::nullopt);
  ASSERT_TRUE(replaced);
  EXPECT_NE(replaced->text_buffer.find("caf\uFFFD"), std::string::npos);
  // A label decodes every part by it.
  auto labelled = docx_text(zip_bytes({{"word/document.xml", invalid}}), "windows-1252");
  ASSERT_TRUE(labelled);
  EXPECT_NE(labelled->text_buffer.find("caf\u00e9"), std::string::npos);
}

TEST(DocxPackage, ReadsTheBodyAloneAndRelationshipsLeniently) {
  auto model = docx_text(zip_bytes({{"word/document.xml", body(plain("only"))}}), std::nullopt);
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_NE(model->text_buffer.find("only"), std::string::npos);

  const DocxRelationships kept = read_docx_relationships(
      "<Relationships><Relationship Id=\"r1\" Target=\"a\"/><Relationship Id=\"r1\" Target=\"b\"/>"
      "<Relationship Id=\"r2\" Target=\"c\"/><Relationship Target=\"d\"/><Relationship Id=\"r3\" Target=\"e\"></x>"
      "<Relationship Id=\"r4\" Target=\"f\"/>");
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept.at("r1"), "b");
  EXPECT_EQ(kept.at("r2"), "c");
  EXPECT_EQ(kept.at("r3"), "e");
  EXPECT_TRUE(read_docx_relationships("<p:Relationships><p:Relationship Id=\"r1\" Target=\"a\"/>").empty());
}

TEST(DocxBody, ListNesting) {
  EXPECT_EQ(walk(body(list_paragraph("a", "1", 0) + list_paragraph("b", "1", 2) + list_paragraph("c", "1", 1) +
                      list_paragraph("d", "1", 0))),
            (std::vector<std::string>{"open list", "open item", "text a", "open list", "open list", "open item",
                                      "text b", "close", "close", "open item", "text c", "close", "close", "close",
                                      "open item", "text d", "close", "close"}));
  EXPECT_EQ(walk(body(list_paragraph("a", "1", 0) + list_paragraph("b", "2", 0))),
            (std::vector<std::string>{"open list", "open item", "text a", "close", "close", "open list", "open item",
                                      "text b", "close", "close"}));
  // Id "0" makes no item, whatever the level says; a plain paragraph closes the lists.
  EXPECT_EQ(walk(body(list_paragraph("a", "1", 0) + list_paragraph("b", "0", 3) + list_paragraph("c", "1", 0))),
            (std::vector<std::string>{"open list", "open item", "text a", "close", "close", "paragraph b",
                                      "open list", "open item", "text c", "close", "close"}));
}

TEST(DocxBody, HeadingsAndBookmarks) {
  // An empty heading closes the list and still flushes its inline items.
  EXPECT_EQ(walk(body(list_paragraph("a", "1", 0) +
                      "<w:p><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:bookmarkStart w:id=\"1\" w:name=\"h\"/>"
                      "<w:r><w:footnoteReference w:id=\"2\"/></w:r></w:p>" +
                      heading("Title", 1) + heading("Not a heading", 9))),
            (std::vector<std::string>{"open list", "open item", "text a", "close", "close", "id h", "noteref 0 2",
                                      "heading 2 Title", "paragraph Not a heading"}));
  // An empty-element paragraph changes nothing: the list stays open, the bookmark waits.
  EXPECT_EQ(walk(body(list_paragraph("a", "1", 0) + "<w:bookmarkStart w:name=\"b1\"/><w:p/>" +
                      list_paragraph("b", "1", 0))),
            (std::vector<std::string>{"open list", "open item", "text a", "close", "open item", "text b", "id b1",
                                      "close", "close"}));
  // Between paragraphs the later bookmark wins; "_GoBack" is passed over; a
  // bookmark before a table waits for the paragraph after it.
  EXPECT_EQ(walk(body("<w:bookmarkStart w:name=\"one\"/><w:bookmarkStart w:name=\"two\"/>"
                      "<w:bookmarkStart w:name=\"_GoBack\"/>" +
                      plain("p") + "<w:bookmarkStart w:name=\"t\"/><w:tbl><w:tr><w:tc>" + plain("cell") +
                      "</w:tc></w:tr></w:tbl>" + plain("after"))),
            (std::vector<std::string>{"paragraph p", "id two", "paragraph after", "id t"}));
  // Paragraphs inside other elements are met in document order.
  EXPECT_EQ(walk(body("<w:sdt><w:sdtContent>" + plain("inside") + "</w:sdtContent></w:sdt>")),
            (std::vector<std::string>{"paragraph inside"}));
}

TEST(DocxParagraph, Content) {
  DocxRelationships relationships;
  relationships.emplace("rId5", "https://example.org/x");
  struct Case {
    std::string paragraph;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"<w:p><w:r><w:t>Hello</w:t></w:r><w:r><w:t xml:space=\"preserve\"> world</w:t></w:r></w:p>",
       {"paragraph Hello world"}},
      {"<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>", {"paragraph a b"}},
      {"<w:p><w:r><w:t>kept </w:t></w:r><w:del><w:r><w:t>gone</w:t><w:footnoteReference w:id=\"1\"/></w:r>"
       "<w:bookmarkStart w:name=\"x\"/></w:del><w:moveFrom><w:r><w:t>moved</w:t></w:r></w:moveFrom>"
       "<w:ins><w:r><w:t>new</w:t></w:r></w:ins></w:p>",
       {"paragraph kept new"}},
      {"<w:p><w:bookmarkStart w:name=\"first\"/><w:bookmarkStart w:name=\"second\"/><w:r><w:t>t</w:t></w:r>"
       "<w:bookmarkStart w:name=\"_GoBack\"/><w:bookmarkStart w:name=\"late\"/></w:p>",
       {"paragraph t", "id first", "anchor second", "anchor late"}},
      {"<w:p><w:hyperlink w:anchor=\"sec2\"><w:r><w:t>see below</w:t></w:r></w:hyperlink></w:p>",
       {"paragraph see below", "internal ref sec2 'see below'"}},
      {"<w:p><w:hyperlink r:id=\"rId5\"><w:r><w:t>web</w:t></w:r></w:hyperlink></w:p>",
       {"paragraph web", "external ref https://example.org/x 'web'"}},
      {"<w:p><w:hyperlink r:id=\"rId5\" w:anchor=\"here\"><w:r><w:t>both</w:t></w:r></w:hyperlink></w:p>",
       {"paragraph both", "internal ref here 'both'"}},
      {"<w:p><w:hyperlink r:id=\"rId9\"><w:r><w:t>nowhere</w:t></w:r></w:hyperlink></w:p>", {"paragraph nowhere"}},
      {"<w:p><w:hyperlink><w:r><w:t>plain</w:t></w:r></w:hyperlink></w:p>", {"paragraph plain"}},
      {"<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> HYPERLINK "
       "\"https://a.example/\" \\o \"tip\" </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
       "<w:r><w:t>x</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>",
       {"paragraph x", "external ref https://a.example/ 'x'"}},
      {"<w:p><w:r><w:t>see </w:t><w:fldChar w:fldCharType=\"begin\"/><w:instrText>REF _Ref123 \\h</w:instrText>"
       "<w:fldChar w:fldCharType=\"separate\"/><w:t>Table 1</w:t><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>",
       {"paragraph see Table 1", "internal ref _Ref123 'Table 1'"}},
      {"<w:p><w:fldSimple w:instr=\"HYPERLINK \\l &quot;sec3&quot;\"><w:r><w:t>s</w:t></w:r></w:fldSimple>"
       "<w:fldSimple w:instr=\"PAGEREF p1\"/></w:p>",
       {"paragraph s", "internal ref sec3 's'", "internal ref p1 ''"}},
      {"<w:p><w:r><w:t>term</w:t><w:fldChar w:fldCharType=\"begin\"/><w:instrText> XE \"Term:Sub\" "
       "</w:instrText><w:fldChar w:fldCharType=\"end\"/><w:fldChar w:fldCharType=\"begin\"/>"
       "<w:instrText>XE Term</w:instrText><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>",
       {"paragraph term", "index Term:Sub"}},
      {"<w:p><w:r><w:t>a&amp;b &lt;&#60;&#x3C; x&nbsp;y&#xZZ;z</w:t></w:r></w:p>", {"paragraph a&b <<< xyz"}},
      {"<w:p><w:r><w:t>outer </w:t></w:r><w:r><w:pict><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p>"
       "</w:txbxContent></w:pict></w:r><w:r><w:t> tail</w:t></w:r></w:p>",
       {"paragraph outer boxed tail"}},
      {"<w:p><w:r><w:t>a</w:t></w:r><w:r><w:endnoteReference w:id=\"3\"/><w:footnoteReference/></w:r></w:p>",
       {"paragraph a", "noteref 1 3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(body(c.paragraph), relationships), c.events) << c.paragraph;
}

TEST(DocxParagraph, BibliographyResultContributesNothing) {
  const std::string field =
      "<w:p><w:r><w:t>before</w:t><w:fldChar w:fldCharType=\"begin\"/><w:instrText> BIBLIOGRAPHY </w:instrText>"
      "<w:fldChar w:fldCharType=\"separate\"/><w:t>Source one</w:t></w:r></w:p>" +
      plain("Source two") + "<w:p><w:r><w:t>Source three</w:t><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>" +
      plain("after");
  EXPECT_EQ(walk(body(field)), (std::vector<std::string>{"paragraph before", "paragraph after"}));
}

TEST(DocxParagraph, CutAtTheEndReturnsWhatWasRead) {
  StrictXmlReader reader("<w:p><w:pPr><w:pStyle w:val=\"S\"/></w:pPr><w:r><w:t>half");
  ASSERT_TRUE(reader.next());
  bool in_bibliography = false;
  auto record = read_paragraph(reader, "word/document.xml", {}, in_bibliography);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->text, "half");
  EXPECT_EQ(record->style_id, "S");
  // A cut inside a tag is an XML error named after the part.
  StrictXmlReader cut("<w:p><w:r><w:t");
  ASSERT_TRUE(cut.next());
  auto failed = read_paragraph(cut, "word/footnotes.xml", {}, in_bibliography);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().starts_with("malformed OOXML in word/footnotes.xml: ")) << failed.error().message();
}

TEST(DocxInstructions, LinksAndIndexEntries) {
  struct Case {
    std::string_view instruction;
    std::optional<std::string> target;
    bool internal;
  };
  const Case cases[] = {
      {" REF _Ref1 \\h ", "_Ref1", true},       {"PAGEREF \"p2\"", "p2", true},
      {"REF", std::nullopt, false},              {"REF \"\"", std::nullopt, false},
      {"HYPERLINK \"http://x/y\"", "http://x/y", false}, {"HYPERLINK \"http://open", "http://open", false},
      {"HYPERLINK plain.html more", "plain.html", false}, {"HYPERLINK \\l \"frag\"", "frag", true},
      {"HYPERLINK", std::nullopt, false},        {"hyperlink \"x\"", std::nullopt, false},
      {"SEQ Table", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto link = parse_link_instruction(c.instruction);
    EXPECT_EQ(link ? std::optional(link->target) : std::nullopt, c.target) << c.instruction;
    if (link) {
      EXPECT_EQ(link->internal, c.internal) << c.instruction;
    }
  }
  EXPECT_EQ(parse_index_entry("  XE \"a:b\""), "a:b");
  EXPECT_EQ(parse_index_entry("XE\"\""), "");
  EXPECT_EQ(parse_index_entry("XE word"), std::nullopt);
  EXPECT_EQ(parse_index_entry("XEX \"a\""), std::nullopt);
  EXPECT_EQ(parse_index_entry("XE \"open"), std::nullopt);
}

constexpr std::string_view kFootnotes =
    "<w:footnotes><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
    "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:t>sep</w:t></w:r></w:p></w:footnote>"
    "<w:footnote w:id=\"1\"><w:p><w:r><w:t>First </w:t></w:r><w:hyperlink w:anchor=\"a\"><w:r><w:t>note"
    "</w:t></w:r></w:hyperlink></w:p><w:p><w:r><w:t>  </w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell"
    "</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:footnote>"
    "<w:footnote w:id=\"\"><w:p><w:r><w:t>no id</w:t></w:r></w:p></w:footnote>"
    "<w:footnote><w:p><w:r><w:t>missing id</w:t></w:r></w:p></w:footnote>"
    "<w:footnote w:id=\"2\"><w:p><w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText>HYPERLINK \"http://x\""
    "</w:instrText><w:fldChar w:fldCharType=\"separate\"/><w:t>Second</w:t><w:fldChar w:fldCharType=\"end\"/>"
    "</w:r></w:p></w:footnote><w:footnote w:id=\"3\"/></w:footnotes>";

TEST(DocxNotes, NotesPart) {
  ReaderDocument events;
  ASSERT_TRUE(read_docx_notes_part(kFootnotes, "word/footnotes.xml", "w:footnote", NoteKind::footnote, events));
  EXPECT_EQ(describe_all(events),
            (std::vector<std::string>{"open note 0 1", "paragraph First note", "paragraph cell", "close",
                                      "open note 0 2", "paragraph Second", "close"}));
}

TEST(DocxNotes, ReferencesLinkToTheirNotes) {
  const std::string document =
      body("<w:p><w:r><w:t>Body</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r><w:r><w:t> more</w:t>"
           "</w:r><w:r><w:footnoteReference w:id=\"2\"/><w:endnoteReference w:id=\"1\"/></w:r></w:p>");
  const std::string endnotes = "<w:endnotes><w:endnote w:id=\"1\"><w:p><w:r><w:t>End</w:t></w:r></w:p></w:endnote>"
                               "</w:endnotes>";
  auto model = docx_text(zip_bytes({{"word/document.xml", document},
                                     {"word/footnotes.xml", std::string(kFootnotes)},
                                     {"word/endnotes.xml", endnotes}}),
                         std::nullopt);
  ASSERT_TRUE(model) << model.error().message();
  std::size_t callouts = 0;
  for (const TextBlock& block : model->blocks) {
    if (!block.callout) continue;
    ++callouts;
    EXPECT_FALSE(block.dangling) << block.name.value_or("");
    ASSERT_TRUE(block.note);
    EXPECT_EQ(model->blocks[*block.note].kind, block.kind);
  }
  EXPECT_EQ(callouts, 3u);
}

}  // namespace
}  // namespace nilvo

namespace nilvo {
namespace {

// Every cut of a rich body and notes part reads or fails with a message; none crashes or hangs.
TEST(DocxRobustness, EveryCutReadsOrFails) {
  const std::string document = body(
      "<w:bookmarkStart w:name=\"b\"/>" + list_paragraph("a", "1", 0) + list_paragraph("b", "1", 2) +
      "<w:p><w:hyperlink w:anchor=\"x\"><w:r><w:t>l&amp;k</w:t></w:r></w:hyperlink><w:fldSimple w:instr=\"REF r\">"
      "<w:r><w:t>f</w:t></w:r></w:fldSimple><w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText>XE \"i\""
      "</w:instrText><w:fldChar w:fldCharType=\"end\"/><w:footnoteReference w:id=\"1\"/></w:r></w:p>"
      "<w:tbl><w:tr><w:tc>" + plain("c") + "</w:tc></w:tr></w:tbl>" + heading("h", 0));
  for (std::size_t cut = 0; cut <= document.size(); ++cut) {
    auto events = walk_document_body(std::string_view(document).substr(0, cut), StyleTable{}, NumberingTables{}, {});
    if (!events) {
      EXPECT_TRUE(events.error().message().starts_with("malformed OOXML in word/document.xml: ")) << cut;
    }
  }
  for (std::size_t cut = 0; cut <= kFootnotes.size(); ++cut) {
    ReaderDocument events;
    auto read = read_docx_notes_part(kFootnotes.substr(0, cut), "word/footnotes.xml", "w:footnote",
                                     NoteKind::footnote, events);
    if (!read) {
      EXPECT_TRUE(read.error().message().starts_with("malformed OOXML in word/footnotes.xml: ")) << cut;
    }
  }
}

}  // namespace
}  // namespace nilvo
