/*
 * Checks the Word reader against small packages and XML fragments built as strings in memory.
 * Paragraph helpers make "w:p" elements, body() wraps them into a document, and walk() sends that
 * through walk_document_body and turns the events into one line of text each. Package tests zip
 * named parts together and call docx_text, then look at the error text or the finished model. The
 * parsers for styles, numbering, relationships, core properties, bibliography, field instructions
 * and notes are also called directly. The tests share no state except the package text bound,
 * which one test lowers and has to put back.
 */
#include "nilvo-text-docx/src/docx/docx.hpp"
#include "nilvo-archive/tests/compound_files.hpp"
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

// The head is 20 bytes long (12 for the document tag, 8 for the body tag). The byte positions in
// the expected error messages count from the start of the part, so a changed head moves them: a
// tag opened right after it is reported at byte 20.
constexpr std::string_view kHead = "<w:document><w:body>";
constexpr std::string_view kTail = "</w:body></w:document>";

// The argument is XML, not text: it goes in unescaped, which lets a test pass tables, bare
// bookmarks or deliberately broken markup where the name suggests paragraphs.
std::string body(std::string_view paragraphs) { return std::string(kHead) + std::string(paragraphs) + std::string(kTail); }

// The relationships come first here because link tests need them and most others pass nothing. A
// test of styles or numbering therefore has to give {} before its tables. With the default empty
// numbering, every list id lacks a definition and its list opens as unordered.
std::vector<std::string> walk(std::string_view document, const DocxRelationships& relationships = {},
                              const StyleTable& styles = {}, const NumberingTables& numbering = {}) {
  auto events = walk_document_body(document, styles, numbering, relationships);
  // A failure becomes a one-element result, so a test expects an error the same way as events and
  // a surprise error appears in the printed difference instead of ending the test.
  if (!events) return {"error: " + events.error().message()};
  return describe_all(*events);
}

// The level is zero-based, as in the XML: level 0 is the outermost list. The id picks the
// numbering definition, and the id "0" stands for no list at all.
std::string list_paragraph(std::string_view text, std::string_view id, int level) {
  return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" +
         std::string(id) + "\"/></w:numPr></w:pPr><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>";
}

std::string plain(std::string_view text) { return "<w:p><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>"; }

// The outline level is zero-based while the event shows a one-based heading: level 1 gives
// "heading 2 ...". Level 9 means body text, so such a paragraph gives "paragraph ...".
std::string heading(std::string_view text, int level) {
  return "<w:p><w:pPr><w:outlineLvl w:val=\"" + std::to_string(level) + "\"/></w:pPr><w:r><w:t>" +
         std::string(text) + "</w:t></w:r></w:p>";
}

// Success and failure share one string so that a single table can hold both: "read" for a model,
// otherwise the reader's message. The model is thrown away, so tests that care about content call
// docx_text themselves.
std::string docx_error(const std::string& bytes) {
  auto model = docx_text(bytes, std::nullopt);
  return model ? "read" : model.error().message();
}

TEST(DocxPackage, Errors) {
  // The byte 0xE9 is "é" in windows-1252 but is not valid UTF-8 here. It stands at byte 38: 20 for
  // the head, 15 for the three opening tags and 3 for "caf". The same body is used undeclared,
  // declared as UTF-8 and with a label, to show how each decides the outcome.
  const std::string invalid = body("<w:p><w:r><w:t>caf\xe9</w:t></w:r></w:p>");
  struct Case {
    std::string bytes;
    std::string message;  // a prefix; "read" for none
  };
  // Several rows fix which failure is reported first. A missing main document wins over an
  // undecodable custom XML item, while that item wins over a main document with an unclosed
  // paragraph, so the custom items are decoded before the body is walked. Positions can be counted
  // by hand: in the footnotes row the stray end tag follows 13 + 12 = 25 bytes, and in the
  // endnotes row the bare ampersand follows 12 + 20 + 5 = 37.
  const Case cases[] = {
      {"hello", "not a docx (zip) container: zip: not a zip archive (no end of central directory)"},
      // Saved with a password: an OLE container around the encrypted package; another compound file is no zip.
      {testing::compound_file({{"EncryptionInfo", std::string(64, 'i')}, {"EncryptedPackage", "zzzz"}}).bytes,
       "the document is encrypted (a password is needed)"},
      {testing::compound_file({{"WordDocument", "x"}}).bytes, "not a docx (zip) container: "},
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
      // Malformed auxiliary parts keep what they read; undecodable ones fail, in reading order.
      {zip_bytes({{"word/document.xml", body("")},
                  {"word/numbering.xml", "<w:numbering><w:num></w:abstractNum>"},
                  {"docProps/core.xml", "<cp:coreProperties><dc:title>"},
                  {"customXml/item1.xml", "<b:Sources><b:Source></b:Tag>"}}),
       "read"},
      {zip_bytes({{"word/document.xml", body("")}, {"word/numbering.xml", "<a>\xff</a>"}}),
       "member word/numbering.xml: not valid UTF-8 at byte 3"},
      {zip_bytes({{"customXml/item1.xml", "<a>\xff</a>"}}), "word/document.xml is missing"},
      {zip_bytes({{"word/document.xml", body("<w:p>")}, {"customXml/item1.xml", "<a>\xff</a>"}}),
       "member customXml/item1.xml: not valid UTF-8 at byte 3"},
      {zip_bytes({{"word/document.xml", body("")}, {"customXml/item1.json", "\xff"}}), "read"},
      {zip_bytes({{"word/document.xml", "<w:document><w:body><w:p>"}, {"docProps/core.xml", "<a>\xff</a>"}}),
       "member docProps/core.xml: not valid UTF-8 at byte 3"},
  };
  // The comparison is by prefix, so a row may stop before the part of the message that depends on
  // the zip reader or on the encoding advice. The cost is that a short expectation accepts more
  // than one ending.
  for (const Case& c : cases) EXPECT_TRUE(docx_error(c.bytes).starts_with(c.message)) << docx_error(c.bytes);

  // The declaration changes a refusal into a repair: with UTF-8 declared, the bad byte is read as
  // the replacement character U+FFFD and the document goes on. Without it the same bytes fail, as
  // the error table shows.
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
  // A package holding nothing but the main document is enough. The styles, numbering, notes,
  // relationships and core properties are all absent here, and absence is not an error.
  auto model = docx_text(zip_bytes({{"word/document.xml", body(plain("only"))}}), std::nullopt);
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_NE(model->text_buffer.find("only"), std::string::npos);

  // Five elements are met before the break and three are kept. The second "r1" replaces the first,
  // the one without an Id is dropped, and "r3" is kept although its element never closes properly,
  // so an entry is stored at its start tag. The mismatched end tag stops the part, which is why
  // "r4" is missing.
  const DocxRelationships kept = read_docx_relationships(
      "<Relationships><Relationship Id=\"r1\" Target=\"a\"/><Relationship Id=\"r1\" Target=\"b\"/>"
      "<Relationship Id=\"r2\" Target=\"c\"/><Relationship Target=\"d\"/><Relationship Id=\"r3\" Target=\"e\"></x>"
      "<Relationship Id=\"r4\" Target=\"f\"/>");
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept.at("r1"), "b");
  EXPECT_EQ(kept.at("r2"), "c");
  EXPECT_EQ(kept.at("r3"), "e");
  // The names are matched with their prefix, so "p:Relationship" is not "Relationship" even if
  // both would mean the same to a namespace-aware reader.
  EXPECT_TRUE(read_docx_relationships("<p:Relationships><p:Relationship Id=\"r1\" Target=\"a\"/>").empty());
}

constexpr std::string_view kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

// The default id suits a part with a single relationship. Where several stand together each needs
// its own id, because a later one with the same id replaces the earlier in the id map.
std::string relationship(std::string_view type, std::string_view target, std::string_view id = "rId1") {
  return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(type) + "\" Target=\"" +
         std::string(target) + "\"/>";
}

std::string relationships(const std::string& inner) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + inner +
         "</Relationships>";
}

TEST(DocxPackage, TheMainPartIsThePackagesOfficeDocument) {
  // The prefix is shared by the types for styles, footnotes and hyperlinks, which differ in their
  // last word. The package mixes target forms: "/text/main.xml" counts from the package root,
  // while "notes/fn.xml" and "../shared/styles.xml" count from "text/" and give
  // "text/notes/fn.xml" and "shared/styles.xml". The hyperlink relationship must be passed over
  // when parts are looked for.
  const std::string rels_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // The main part elsewhere, its styles and footnotes named by its own relationships, and a decoy
  // word/document.xml that is not the package's main part.
  const std::string package = zip_bytes({
      {"_rels/.rels", relationships(relationship(rels_type + "extended-properties", "docProps/app.xml", "rId2") +
                                    relationship(kOfficeDocument, "/text/main.xml"))},
      {"text/main.xml", body(heading("Title", 0) + plain("Main text."))},
      {"text/_rels/main.xml.rels",
       relationships(relationship(rels_type + "footnotes", "notes/fn.xml", "rId1") +
                     relationship(rels_type + "hyperlink", "https://example.com/", "rId3") +
                     relationship(rels_type + "styles", "../shared/styles.xml", "rId2"))},
      {"text/notes/fn.xml", "<w:footnotes><w:footnote w:id=\"1\"><w:p><w:r><w:t>A note.</w:t></w:r></w:p>"
                            "</w:footnote></w:footnotes>"},
      {"shared/styles.xml", "<w:styles/>"},
      {"word/document.xml", body(plain("Not the main part."))},
  });
  auto model = docx_text(package, std::nullopt);
  ASSERT_TRUE(model) << model.error().message();
  // The first two finds prove that the main part and its notes were followed through the
  // relationships. The third proves that the usual name is a fallback and is not read in addition.
  EXPECT_NE(model->text_buffer.find("Main text."), std::string::npos);
  EXPECT_NE(model->text_buffer.find("A note."), std::string::npos);
  EXPECT_EQ(model->text_buffer.find("Not the main part."), std::string::npos);

  // Without a package relationship the fixed name still reads; a named part that is missing says which.
  EXPECT_EQ(docx_error(zip_bytes({{"_rels/.rels", relationships("")}, {"word/document.xml", body("")}})), "read");
  // Once the package relationship names a part, that name is binding. The "word/document.xml" that
  // is present is not used instead, and the message gives the name that was looked for.
  EXPECT_EQ(docx_error(zip_bytes({{"_rels/.rels", relationships(relationship(kOfficeDocument, "doc.xml"))},
                                  {"word/document.xml", body("")}})),
            "doc.xml is missing \u2014 not a Word document");
  // Just the first 27 characters are compared, enough to reach into the part name "d/doc.xml".
  // This shows that a syntax error carries the resolved name and not the default one.
  EXPECT_EQ(docx_error(zip_bytes({{"_rels/.rels", relationships(relationship(kOfficeDocument, "d/doc.xml"))},
                                  {"d/doc.xml", "<w:document><w:body><w:p"}})).substr(0, 27),
            "malformed OOXML in d/doc.xm");

  // Each row is a directory, a target and the member name they make. From "word",
  // "media/../styles.xml" enters and leaves "media" and gives "word/styles.xml". The empty segment
  // in "a//b.xml" disappears, as does a leading ".". A target that starts with "/" ignores the
  // directory.
  const std::pair<std::pair<std::string_view, std::string_view>, std::string_view> targets[] = {
      {{"", "word/document.xml"}, "word/document.xml"},
      {{"", "/word/document2.xml"}, "word/document2.xml"},
      {{"word", "media/../styles.xml"}, "word/styles.xml"},
      {{"word", "./a//b.xml"}, "word/a/b.xml"},
      {{"word", "/x.xml"}, "x.xml"},
      {{"word", "../../../x.xml"}, "x.xml"},  // never above the package root
  };
  for (const auto& [input, expected] : targets)
    EXPECT_EQ(resolve_part_target(input.first, input.second), expected) << input.second;
  // The strict variant of the format uses another address for the same relationship type, and it
  // has to be recognised too. The other names are then derived from where the main part lies:
  // "w/main.xml" gives "w/_rels/main.xml.rels" for its relationships and "w/styles.xml" for its
  // styles.
  const DocxPartNames strict = docx_main_part(relationships(
      relationship("http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument", "w/main.xml")));
  EXPECT_EQ(strict.document, "w/main.xml");
  EXPECT_EQ(strict.relationships, "w/_rels/main.xml.rels");
  EXPECT_EQ(strict.styles, "w/styles.xml");
}

TEST(DocxBody, ListNesting) {
  // Going from level 0 to level 2 opens two lists but just one item, so the list of level 1 begins
  // without an item. Coming back to level 1 closes item b and its list, then puts c into the list
  // already open. Going to level 0 closes c, that list and item a before d opens. The two last
  // closes are the end of the body.
  EXPECT_EQ(walk(body(list_paragraph("a", "1", 0) + list_paragraph("b", "1", 2) + list_paragraph("c", "1", 1) +
                      list_paragraph("d", "1", 0))),
            (std::vector<std::string>{"open list", "open item", "text a", "open list", "open list", "open item",
                                      "text b", "close", "close", "open item", "text c", "close", "close", "close",
                                      "open item", "text d", "close", "close"}));
  // Same level but another numbering id: the first list is closed and a second one opened, so two
  // adjacent lists do not run together.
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
            (std::vector<std::string>{"paragraph p", "id two", "table | [cell]", "paragraph after", "id t"}));
  // Paragraphs inside other elements are met in document order.
  EXPECT_EQ(walk(body("<w:sdt><w:sdtContent>" + plain("inside") + "</w:sdtContent></w:sdt>")),
            (std::vector<std::string>{"paragraph inside"}));
}

// The fragment goes inside the style element unescaped, so a style can carry a based-on link, an
// outline level, both or neither.
std::string style(std::string_view id, std::string_view inside) {
  return "<w:style w:type=\"paragraph\" w:styleId=\"" + std::string(id) + "\">" + std::string(inside) + "</w:style>";
}
std::string based_on(std::string_view id) { return "<w:basedOn w:val=\"" + std::string(id) + "\"/>"; }
std::string outline(int level) {
  return "<w:pPr><w:outlineLvl w:val=\"" + std::to_string(level) + "\"/></w:pPr>";
}

TEST(DocxStyles, HeadingLevelsAndQuotationsAlongTheChain) {
  // The styles cover the ways a chain can end. "Hidden" has its own level 9, which stops the
  // search before "Heading1" is reached, and "UnderHidden" inherits that 9. "A" and "B" are based
  // on each other and end through the lookup limit. "Orphan" points at a style that does not
  // exist. "Quote" is an empty element without a type and must still be stored.
  const StyleTable styles = read_style_table(
      "<w:styles>" + style("Heading1", outline(0)) + style("Mine", based_on("Heading1")) +
      style("Deeper", based_on("Mine")) + style("Hidden", based_on("Heading1") + outline(9)) +
      style("UnderHidden", based_on("Hidden")) + style("A", based_on("B")) + style("B", based_on("A")) +
      style("quote", "") + style("IntenseQuote", "") + style("MyQuote", based_on("IntenseQuote")) +
      style("Orphan", based_on("Nowhere")) + "<w:style w:styleId=\"Quote\"/>" + "</w:styles>");
  struct Case {
    std::string_view id;
    std::optional<std::uint8_t> level;
    bool quotation;
  };
  // The level is returned as written, so 9 comes back as 9; turning it into "no heading" is left
  // to the body walk. The style names are compared with case: "Quote" is a quotation style and
  // "quote" is not.
  const Case cases[] = {
      {"Heading1", 0, false},  {"Mine", 0, false},        {"Deeper", 0, false},  {"Hidden", 9, false},
      {"UnderHidden", 9, false}, {"A", std::nullopt, false}, {"quote", std::nullopt, false},
      {"IntenseQuote", std::nullopt, true}, {"MyQuote", std::nullopt, true}, {"Quote", std::nullopt, true},
      {"Orphan", std::nullopt, false}, {"Absent", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(heading_level_of_style(styles, c.id), c.level) << c.id;
    EXPECT_EQ(is_quotation_style(styles, c.id), c.quotation) << c.id;
  }
  // A chain longer than 16 lookups ends with none.
  std::string chain = "<w:styles>" + style("s0", outline(1));
  // Every style is based on the one before and only s0 has a level. From s15 the lookups are s15
  // down to s0, which is exactly 16, so the level is found. From s16 it would take 17, so the
  // search stops with none. An off-by-one in the limit breaks one of the two checks.
  for (int i = 1; i <= 16; ++i) chain += style("s" + std::to_string(i), based_on("s" + std::to_string(i - 1)));
  const StyleTable long_chain = read_style_table(chain + "</w:styles>");
  EXPECT_EQ(heading_level_of_style(long_chain, "s15"), 1);
  EXPECT_EQ(heading_level_of_style(long_chain, "s16"), std::nullopt);
  // A truncated or malformed part keeps the styles completed before the break.
  const std::string whole = "<w:styles>" + style("One", outline(2)) + style("Two", outline(3)) + "</w:styles>";
  // Three breaks inside or before the second style: a cut within one of its tags, a cut just
  // before its end tag, and a mismatched end tag ahead of it. "Two" must be absent in all three,
  // the second showing that a style is stored when it ends and not when its level has been read.
  for (const std::string& cut : {whole.substr(0, whole.find("Two") + 10), whole.substr(0, whole.rfind("</w:style>")),
                                 "<w:styles>" + style("One", outline(2)) + "</w:p>" + style("Two", outline(3))}) {
    const StyleTable kept = read_style_table(cut);
    EXPECT_EQ(heading_level_of_style(kept, "One"), 2) << cut;
    EXPECT_EQ(kept.styles.count("Two"), 0u) << cut;
  }
}

TEST(DocxNumbering, ListKinds) {
  // The odd elements test what the reader remembers between tags. The loose format after level 1
  // overwrites "decimal" with "lowerRoman" there, the level without a number leaves no trace, and
  // the last abstract id stands outside a "w:num" and so defines nothing.
  const NumberingTables numbering = read_numbering_tables(
      "<w:numbering>"
      "<w:abstractNum w:abstractNumId=\"10\">"
      "<w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
      "<w:numFmt w:val=\"lowerRoman\"/>"  // between levels: stored under level 1
      "<w:lvl><w:numFmt w:val=\"decimal\"/></w:lvl>"  // no level: not stored
      "<w:lvl w:ilvl=\"3\"><w:numFmt w:val=\"none\"/></w:lvl>"
      "</w:abstractNum>"
      "<w:abstractNum w:abstractNumId=\"20\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"upperLetter\"/></w:lvl>"
      "</w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"10\"/></w:num>"
      "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"99\"/></w:num>"
      "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"20\"/></w:num>"
      "<w:abstractNumId w:val=\"20\"/>"  // outside a w:num
      "</w:numbering>");
  struct Case {
    std::string_view id;
    std::uint8_t level;
    ContainerKind kind;
  };
  // Unordered is also the answer when something is missing. Numbering 1 has no format for level 2,
  // numbering 2 points at abstract id 99, which is not defined, and numbering 4 does not exist.
  // Just the decimal-like and letter formats give ordered lists.
  const Case cases[] = {
      {"1", 0, ContainerKind::unordered_list}, {"1", 1, ContainerKind::ordered_list},
      {"1", 2, ContainerKind::unordered_list}, {"1", 3, ContainerKind::unordered_list},
      {"2", 0, ContainerKind::unordered_list}, {"3", 0, ContainerKind::ordered_list},
      {"4", 0, ContainerKind::unordered_list},
  };
  for (const Case& c : cases) EXPECT_EQ(list_kind(numbering, c.id, c.level), c.kind) << c.id << " " << int(c.level);
  // These look into the tables directly because list_kind cannot tell the cases apart: "decimal"
  // and "lowerRoman" are both ordered. The count of 3 includes numbering 2, whose link is stored
  // although its target has no definition.
  EXPECT_EQ(numbering.formats.at("10").at(1), "lowerRoman");
  EXPECT_EQ(numbering.abstract_of.size(), 3u);
}

TEST(DocxBody, StylesDecideHeadingsQuotationsAndListKinds) {
  const StyleTable styles = read_style_table("<w:styles>" + style("Heading2", outline(1)) +
                                             style("Custom", based_on("Heading2")) + style("Quote", "") +
                                             style("IntenseQuote", "") + "</w:styles>");
  const NumberingTables numbering = read_numbering_tables(
      "<w:numbering><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>");
  // The extra fragment follows the style name inside the paragraph properties, so a test can set a
  // direct property beside the style and see which of the two wins.
  auto styled = [](std::string_view id, std::string_view text, std::string_view more = "") {
    return "<w:p><w:pPr><w:pStyle w:val=\"" + std::string(id) + "\"/>" + std::string(more) + "</w:pPr><w:r><w:t>" +
           std::string(text) + "</w:t></w:r></w:p>";
  };
  const std::string quotes = styled("Quote", "q1") + styled("IntenseQuote", "q2") + styled("Quote", "q3");
  // The three paragraphs have two different quotation styles and still share one quote: what
  // matters is that neighbours are quotations, not that their styles are equal.
  const std::vector<std::string> quoted = {"open quote", "text q1", "text q2", "text q3", "close"};
  // Puts the events that should follow after the closed quote, so the checks below differ just in
  // what ends it: a plain paragraph, a table or the end of the body.
  auto then = [&](std::vector<std::string> tail) {
    std::vector<std::string> all = quoted;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  EXPECT_EQ(walk(body(quotes + plain("p")), {}, styles, numbering), then({"paragraph p"}));
  EXPECT_EQ(walk(body(quotes + "<w:tbl><w:tr><w:tc>" + plain("c") + "</w:tc></w:tr></w:tbl>"), {}, styles, numbering),
            then({"table | [c]"}));
  EXPECT_EQ(walk(body(quotes), {}, styles, numbering), quoted);
  // "Custom" has no level of its own and takes 1 from "Heading2", so it prints as heading 2. The
  // second paragraph has the heading style itself, but its direct level 9 overrides it and makes
  // it plain. Numbering 5 is bulleted at level 0 and decimal at level 1, so the ordered list opens
  // inside item a, and four closes unwind both.
  EXPECT_EQ(walk(body(styled("Custom", "Sub") + styled("Heading2", "Nine", "<w:outlineLvl w:val=\"9\"/>") +
                      list_paragraph("a", "5", 0) + list_paragraph("b", "5", 1)),
                 {}, styles, numbering),
            (std::vector<std::string>{"heading 2 Sub", "paragraph Nine", "open list", "open item", "text a",
                                      "open ordered list", "open item", "text b", "close", "close", "close",
                                      "close"}));
}

TEST(DocxTables, CellsRowsAndHeader) {
  auto cell = [](std::string_view inside) { return "<w:tc>" + std::string(inside) + "</w:tc>"; };
  // The header mark is a property inside the row, placed before the cells as a row's properties
  // are in the format.
  auto row = [](std::string_view cells, bool header = false) {
    return std::string("<w:tr>") + (header ? "<w:trPr><w:tblHeader/></w:trPr>" : "") + std::string(cells) + "</w:tr>";
  };
  const std::string two = row(cell(plain("h1")) + cell(plain("h2")), true) + row(cell(plain("a")) + cell(plain("b")));
  struct Case {
    std::string table;
    std::vector<std::string> events;
  };
  // The third row marks the second table row as a header, and the table stays without one: the
  // mark counts on the first row. An empty cell still takes its place as "[]", which keeps the
  // columns aligned. In the field row the instruction PAGE is left out and its result 7 kept,
  // deleted text is dropped and the tab becomes a space. A table without rows gives no event.
  const Case cases[] = {
      {two, {"table header [h1] [h2] | [a] [b]"}},
      {row(cell(plain("h1")) + cell(plain("h2"))) + row(cell(plain("a")) + cell(plain("b"))),
       {"table | [h1] [h2] | [a] [b]"}},
      {row(cell(plain("a"))) + row(cell(plain("b")), true), {"table | [a] | [b]"}},
      {row(cell(plain("a") + plain("b")) + cell("") + cell(plain("c"))), {"table | [a b] [] [c]"}},
      {row(cell("<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
                "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>7</w:t></w:r>"
                "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:del><w:r><w:t>gone</w:t></w:r></w:del>"
                "<w:r><w:t>x&amp;y</w:t><w:tab/><w:t>z</w:t></w:r></w:p>")),
       {"table | [7x&y z]"}},
      {"<w:tblPr/>", {}},
      // A nested table's cells join the enclosing cell; the outer row stays.
      {row(cell(plain("left")) +
           cell(plain("before") + "<w:tbl>" + row(cell(plain("n1")) + cell(plain("n2"))) + row(cell(plain("n3"))) +
                "</w:tbl>" + plain("after")) +
           cell(plain("right"))) +
           row(cell(plain("next"))),
       {"table | [left] [before n1 n2 n3 after] [right] | [next]"}},
  };
  for (const Case& c : cases) {
    const std::string document = body("<w:tbl>" + c.table + "</w:tbl>");
    EXPECT_EQ(walk(document), c.events) << c.table;
  }
  // Cut inside the table: nothing.
  EXPECT_EQ(walk(std::string(kHead) + "<w:tbl>" + row(cell(plain("a"))) + "<w:tr><w:tc>"), std::vector<std::string>{});
  // Unlike an input that just stops, a wrong end tag is an error and nothing is returned. The
  // position is 20 for the head, 7 for the table tag and 6 for the row tag, hence byte 33.
  EXPECT_EQ(walk(body("<w:tbl><w:tr></w:tc></w:tbl>")),
            (std::vector<std::string>{
                "error: malformed OOXML in word/document.xml: end tag </w:tc> does not close <w:tr> at byte 33"}));
}

// This head is 63 bytes long, which the last check of the properties test relies on for its
// position. The namespace values are arbitrary letters, because the reader matches the prefixed
// names and not the namespaces.
std::string core(std::string_view inside) {
  return "<cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\" xmlns:dcterms=\"t\">" + std::string(inside) +
         "</cp:coreProperties>";
}

// Flattens the record into one line so that a row can state it whole: the raw entries in stored
// order, then the tags, then the four single fields. A "-" stands for a field that is not set,
// which keeps it apart from a field set to empty text.
std::string describe_metadata(const TextMetadata& m) {
  std::string out;
  for (const auto& [key, values] : m.entries)
    for (const std::string& value : values) out += key + "=" + value + ";";
  for (const std::string& tag : m.tags) out += "#" + tag;
  out += "|title=" + m.title.value_or("-") + "|author=" + m.author.value_or("-") +
         "|category=" + m.category.value_or("-") + "|description=" + m.description.value_or("-");
  return out;
}

TEST(DocxCoreProperties, PropertyTable) {
  struct Case {
    std::string part;
    std::string metadata;
  };
  // The entries keep all values, while the single fields choose one. Of two titles the later is
  // the title. The category is C wherever it stands, and the subject S fills in when there is no
  // category. Keywords split at ";" and ",", and "A" is dropped as a repeat of "a" in other case.
  // Text after a child element is lost ("kept", "child", not "dropped"), and an unknown entity
  // such as &nbsp; vanishes.
  const Case cases[] = {
      {core("<dc:title>One</dc:title><dc:title>Two</dc:title>"),
       "title=One;title=Two;|title=Two|author=-|category=-|description=-"},
      {core("<dc:subject>S</dc:subject><cp:category>C</cp:category>"),
       "subject=S;category=C;|title=-|author=-|category=C|description=-"},
      {core("<cp:category>C</cp:category><dc:subject>S</dc:subject>"),
       "category=C;subject=S;|title=-|author=-|category=C|description=-"},
      {core("<dc:subject>S</dc:subject>"), "subject=S;|title=-|author=-|category=S|description=-"},
      {core("<cp:keywords>a;  b ,A;;big   cat</cp:keywords>"),
       "keywords=a; b ,A;;big cat;#a#b#big cat|title=-|author=-|category=-|description=-"},
      {core("<dc:title>  \n </dc:title>"), "|title=-|author=-|category=-|description=-"},
      {core("<x:title xmlns:x=\"d\">T</x:title>"), "|title=-|author=-|category=-|description=-"},
      {core("<dc:title>kept<b>child</b>dropped</dc:title>"), "title=keptchild;|title=keptchild|author=-|category=-|description=-"},
      {core("<dc:title>R&amp;D&#65;&nbsp;x</dc:title>"), "title=R&DAx;|title=R&DAx|author=-|category=-|description=-"},
      {core("<dc:creator>Ann</dc:creator><dc:language>en</dc:language><dc:description>D</dc:description>"
            "<dcterms:created>2020-01-02T03:04:05Z</dcterms:created><dcterms:modified>m</dcterms:modified>"),
       "author=Ann;lang=en;description=D;created=2020-01-02T03:04:05Z;modified=m;|title=-|author=Ann|category=-|"
       "description=D"},
      // Authors parted by ";" (as Word keeps several) are authors each, once.
      {core("<dc:creator>Ada Keeper; Bram  Tidewell;;Ada Keeper</dc:creator>"),
       "author=Ada Keeper;author=Bram Tidewell;|title=-|author=Ada Keeper|category=-|description=-"},
      // An XML error ends the part; what came before stays.
      {core("<dc:title>T</dc:title><dc:creator>A</dc:subject><cp:category>C</cp:category>"),
       "title=T;|title=T|author=-|category=-|description=-"},
  };
  for (const Case& c : cases) {
    // The package holds the properties part alone. That is enough because
    // read_docx_core_properties takes an open archive and does not look for the main document,
    // which docx_text would demand first.
    const std::string bytes = zip_bytes({{"docProps/core.xml", c.part}});
    auto zip = ZipArchive::open_bytes(bytes);
    ASSERT_TRUE(zip);
    auto metadata = read_docx_core_properties(**zip, std::nullopt);
    ASSERT_TRUE(metadata) << c.part;
    EXPECT_EQ(describe_metadata(*metadata), c.metadata) << c.part;
  }
  // With the part absent the result is a success with an empty record. A document without
  // properties is normal, so callers need no special case for it.
  const std::string bytes = zip_bytes({{"word/document.xml", body("")}});
  auto empty = ZipArchive::open_bytes(bytes);
  ASSERT_TRUE(empty);
  auto none = read_docx_core_properties(**empty, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_EQ(describe_metadata(*none), "|title=-|author=-|category=-|description=-");
  // Through the entry: the metadata reaches the model, and an undecodable part fails the read.
  auto model = docx_text(zip_bytes({{"word/document.xml", body(plain("p"))},
                                     {"docProps/core.xml", core("<dc:title>Doc</dc:title>")}}),
                         std::nullopt);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->metadata.title, "Doc");
  // The part is found but cannot be decoded, and that fails the whole read, unlike an XML error in
  // the same part. Byte 73 is the 63 bytes of the head plus 10 for the title tag.
  EXPECT_EQ(docx_error(zip_bytes({{"word/document.xml", body("")}, {"docProps/core.xml", core("<dc:title>\xe9</dc:title>")}})),
            "member docProps/core.xml: not valid UTF-8 at byte 73 (no byte-order mark, no declaration); say its "
            "encoding with ?encoding=LABEL");
}

// Shows the key, the kind in angle brackets ("-" when none), the display text in quotes and then
// the attributes in stored order. A name that occurs twice is printed twice, so repeated values
// can be checked.
std::string describe_bib(const reader::Bib& bib) {
  std::string out = bib.key + " <" + bib.genus.value_or("-") + "> '" + bib.text + "'";
  for (const auto& [name, value] : bib.attributes) out += " " + name + "=" + value;
  return out;
}

// The namespace declaration matters for whole packages, where it marks a custom XML item as a
// bibliography. The parser itself does not need it, as the last row of the table below starts from
// a root without it.
std::string sources(std::string_view inside) {
  return "<b:Sources xmlns:b=\"http://schemas.openxmlformats.org/officeDocument/2006/bibliography\">" +
         std::string(inside) + "</b:Sources>";
}

TEST(DocxBibliography, Sources) {
  struct Case {
    std::string part;
    std::vector<std::string> entries;
  };
  // A source without a tag, or with a blank one, gives no entry. The last source type decides:
  // Misc replaces Book, and the unknown Novel leaves no kind at all. In the long row the people
  // come first and the corporate name after them, joined by "; ", and the text is authors, title
  // and year joined by ". ". The empty editor list and the performer add no attribute, and the two
  // journal names are attributes that stay out of the text.
  const Case cases[] = {
      {sources("<b:Source><b:Title>T</b:Title></b:Source><b:Source><b:Tag> \n</b:Tag><b:Title>U</b:Title></b:Source>"),
       {}},
      {sources("<b:Source><b:Tag>A</b:Tag><b:SourceType>Book</b:SourceType><b:SourceType>Misc</b:SourceType>"
               "</b:Source><b:Source><b:Tag>B</b:Tag><b:SourceType>Book</b:SourceType><b:SourceType>Novel"
               "</b:SourceType></b:Source>"),
       {"A <miscellanea> ''", "B <-> ''"}},
      {sources("<b:Source><b:Tag>Smi20</b:Tag><b:SourceType>JournalArticle</b:SourceType><b:Author><b:Author>"
               "<b:NameList><b:Person><b:Last>Smith</b:Last><b:First>Ann</b:First></b:Person>"
               "<b:Person><b:Last>Jones</b:Last></b:Person></b:NameList><b:Corporate> ACME </b:Corporate>"
               "</b:Author><b:Editor><b:NameList/></b:Editor><b:Translator><b:NameList><b:Person><b:First>Jo"
               "</b:First><b:Middle>Q</b:Middle></b:Person></b:NameList></b:Translator>"
               "<b:Performer><b:NameList><b:Person><b:Last>Gone</b:Last></b:Person></b:NameList></b:Performer>"
               "</b:Author><b:Title>On &amp; Off&#x21;&copy;</b:Title><b:Year>2020</b:Year>"
               "<b:JournalName>J1</b:JournalName><b:PeriodicalTitle>J2</b:PeriodicalTitle></b:Source>"),
       {"Smi20 <commentarius> 'Smith, Ann; Jones; ACME. On & Off!. 2020' auctor=Smith, Ann; Jones; ACME "
        "interpres=Jo Q titulus=On & Off! annus=2020 ephemeris=J1 ephemeris=J2"}},
      {sources("<b:Source><b:Tag>T</b:Tag><b:Title>Only</b:Title></b:Source>"), {"T <-> 'Only' titulus=Only"}},
      // Outside every source nothing counts; an XML error keeps what was completed.
      {"<b:Sources><b:Tag>X</b:Tag>" + sources("<b:Source><b:Tag>K</b:Tag></b:Source>").substr(0) +
           "<b:Source><b:Tag>L</b:Tag></b:Year></b:Source></b:Sources>",
       {"K <-> ''"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const reader::Bib& bib : read_bibliography_sources(c.part)) got.push_back(describe_bib(bib));
    EXPECT_EQ(got, c.entries) << c.part;
  }
}

TEST(DocxBibliography, CitationInstructions) {
  struct Case {
    std::string_view instruction;
    std::optional<std::string> tag;
    std::optional<std::string> page;
  };
  // The tag may be quoted or bare and ends at white space, a tab included. The page comes from the
  // \p switch, and an empty one counts as no page. The second source after \m is not reported. The
  // keyword is matched with its case and needs a separator after it, so "CITATIONSmi20" and
  // "citation Smi20" are no citations.
  const Case cases[] = {
      {"CITATION Smi20 \\l 1033", "Smi20", std::nullopt},
      {"  CITATION \"Smi20\" \\l 1033 ", "Smi20", std::nullopt},
      {"CITATION Smi20 \\p 12", "Smi20", "12"},
      {"CITATION Smi20 \\p \"12 f\" \\l 1033", "Smi20", "12 f"},
      {"CITATION Smi20 \\p \"\"", "Smi20", std::nullopt},
      {"CITATION\tSmi20 \\m Jon21", "Smi20", std::nullopt},
      {"CITATION", std::nullopt, std::nullopt},
      {"CITATION \"\"", std::nullopt, std::nullopt},
      {"CITATIONSmi20", std::nullopt, std::nullopt},
      {"citation Smi20", std::nullopt, std::nullopt},
  };
  // The page is compared just when there is a citation, so in the rows without a tag the page
  // column has no effect.
  for (const Case& c : cases) {
    const auto citation = parse_citation_instruction(c.instruction);
    EXPECT_EQ(citation ? std::optional<std::string>(citation->tag) : std::nullopt, c.tag) << c.instruction;
    if (citation) EXPECT_EQ(citation->page, c.page) << c.instruction;
  }
}

TEST(DocxBibliography, EntriesAndCitationsLinkThroughThePackage) {
  const std::string source =
      sources("<b:Source><b:Tag>Smi20</b:Tag><b:Author><b:Author><b:NameList><b:Person><b:Last>Smith</b:Last>"
              "</b:Person></b:NameList></b:Author></b:Author><b:Title>Works</b:Title></b:Source>");
  // A complete field in four steps: begin, instruction, separate and result, end. The result
  // "(Smith)" is ordinary paragraph text, while the tag and page come from the instruction.
  const std::string cite =
      "<w:p><w:r><w:t>See </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>"
      " CITATION Smi20 \\p 4 </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
      "<w:r><w:t>(Smith)</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
  // Three custom parts, one of which counts. The properties part mentions the bibliography address
  // as an attribute but has no sources. The second item has sources in the right shape but does
  // not declare the namespace, so its "Other" must not show up as an entry.
  const std::string bytes = zip_bytes({{"word/document.xml", body(cite)},
                                       {"customXml/item1.xml", source},
                                       {"customXml/itemProps1.xml",
                                        "<ds:datastoreItem><ds:schemaRefs><ds:schemaRef ds:uri=\"http://schemas."
                                        "openxmlformats.org/officeDocument/2006/bibliography\"/></ds:schemaRefs>"
                                        "</ds:datastoreItem>"},
                                       {"customXml/item2.xml", "<b:Sources><b:Source><b:Tag>Other</b:Tag>"
                                                               "</b:Source></b:Sources>"}});
  auto model = docx_text(bytes, std::nullopt);
  ASSERT_TRUE(model) << model.error().message();
  std::vector<std::string> kinds;
  // Points into the model's own block vector, so it holds as long as the model lives and its
  // blocks are not changed.
  const TextBlock* cit = nullptr;
  for (const TextBlock& block : model->blocks) {
    kinds.push_back(std::string(kind_word(block).value_or("root")));
    if (kind_word(block) == "cit") cit = &block;
  }
  // Only the item in the bibliography vocabulary gives entries; the cited one comes first.
  EXPECT_EQ(kinds, (std::vector<std::string>{"root", "bib", "paragraph", "cit"}));
  ASSERT_NE(cit, nullptr);
  // The citation keeps the tag as its target, the page as its locator, and the index of the entry
  // it was linked to. The entry has no kind because its source gives no type, and its text is the
  // author and title joined: "Smith. Works".
  EXPECT_EQ(cit->parts().target, "Smi20");
  EXPECT_EQ(cit->parts().extras().locator, "4");
  ASSERT_TRUE(cit->parts().link);
  EXPECT_EQ(model->blocks[*cit->parts().link].edit().edit_extras().genus, std::nullopt);
  EXPECT_EQ(block_text(*model, *cit->parts().link), "Smith. Works");
}

// A Word text box: its blocks stand after the paragraph anchoring it, read once of its two forms.
std::string text_box(std::string_view blocks) {
  // The same blocks are put into both the preferred form and the fallback, as Word writes them. If
  // both were read, each boxed line would appear twice in the events.
  const std::string inner = "<w:txbxContent>" + std::string(blocks) + "</w:txbxContent>";
  return "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><a:graphic><a:graphicData>"
         "<wps:wsp><wps:txbx>" + inner + "</wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing>"
         "</mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox>" + inner +
         "</v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
}

TEST(DocxBody, TextBoxesAreBlocksWhereAnchored) {
  const std::string table = "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>c1</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
  // Level 1 would print as "heading 2 Boxed" in the body itself. The expected "paragraph Boxed"
  // therefore shows that the style was found and the box still made it plain text.
  const StyleTable styles = read_style_table(
      "<w:styles><w:style w:styleId=\"Heading2\"><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr></w:style></w:styles>");
  struct Case {
    std::string body;
    std::vector<std::string> events;
  };
  // The second row cuts the last 6 characters, the closing "</w:p>", off a finished list
  // paragraph, so that the box can be put inside it before the tag is added again. The boxed
  // paragraph then comes out between the item's text and its close.
  const Case cases[] = {
      // The box's heading heads no section; its table is a table; the fallback is not read again.
      {"<w:p><w:r><w:t>Anchor.</w:t></w:r>" +
           text_box("<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr><w:r><w:t>Boxed</w:t></w:r></w:p>" + table +
                    "<w:p><w:r><w:t>two</w:t></w:r><w:r><w:footnoteReference w:id=\"4\"/></w:r></w:p>") +
           "</w:p><w:p><w:r><w:t>After.</w:t></w:r></w:p>",
       {"paragraph Anchor.", "paragraph Boxed", "table | [c1]", "paragraph two", "noteref 0 4", "paragraph After."}},
      // The box's style is not the anchoring paragraph's; a box in a list item stays in the item.
      {list_paragraph("item", "1", 0).substr(0, list_paragraph("item", "1", 0).size() - 6) +
           text_box("<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr><w:r><w:t>inner</w:t></w:r></w:p>") + "</w:p>",
       {"open list", "open item", "text item", "paragraph inner", "close", "close"}},
      // A box in a cell gives the cell its words once.
      {"<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r>" + text_box("<w:p><w:r><w:t>boxed</w:t></w:r></w:p>") +
           "</w:p></w:tc></w:tr></w:tbl>",
       {"table | [cell boxed]"}},
      // Of an alternate content's forms the first is read, whatever holds text.
      {"<w:p><w:r><w:t>a </w:t></w:r><mc:AlternateContent><mc:Choice><w:r><w:t>one</w:t></w:r></mc:Choice>"
       "<mc:Fallback><w:r><w:t>two</w:t></w:r></mc:Fallback></mc:AlternateContent></w:p>",
       {"paragraph a one"}},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(body(c.body), {}, styles), c.events) << c.body;
}

TEST(DocxBody, BoxesInBoxesAreBounded) {
  // The paragraphs and boxes stay open in the first loop and are closed in the second, which gives
  // 40 boxes, each inside the paragraph of the one before. That is well past the limit of 16.
  std::string blocks = "<w:p><w:r><w:t>top</w:t></w:r>";
  for (int i = 0; i < 40; ++i)
    blocks += "<w:r><w:pict><w:txbxContent><w:p><w:r><w:t>level" + std::to_string(i) + "</w:t></w:r>";
  for (int i = 0; i < 40; ++i) blocks += "</w:p></w:txbxContent></w:pict></w:r>";
  blocks += "</w:p>";
  const std::vector<std::string> events = walk(body(blocks));
  // Past the bound a box's words are its paragraph's: every level's word is read once.
  std::map<std::string, int> seen;
  for (const std::string& line : events) {
    // Splitting at white space also proves that the words of the deep boxes, which end up in one
    // paragraph, are kept apart: glued together, "level20level21" would count for neither.
    std::istringstream words(line);
    for (std::string word; words >> word;) ++seen[word];
  }
  // A level that was lost reads as 0 through the map's default, and one read twice as 2, so this
  // single comparison catches both.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(seen["level" + std::to_string(i)], 1) << ::testing::PrintToString(events);
  // 17 events: the paragraph "top" and one for each of the 16 boxes read as blocks. The remaining
  // 24 levels add their words to the innermost of these and make no event of their own.
  EXPECT_EQ(events.size(), docx_box_nesting + 1) << ::testing::PrintToString(events);
}

TEST(DocxParagraph, Content) {
  DocxRelationships relationships;
  // One known id. "rId9" in the table below is not in the map, so that hyperlink keeps its text
  // and gives no link.
  relationships.emplace("rId5", "https://example.org/x");
  struct Case {
    std::string paragraph;
    std::vector<std::string> events;
  };
  // Within a paragraph the first bookmark becomes its id and later ones are anchors, without
  // "_GoBack". An anchor on a hyperlink wins over its relationship id. The simple PAGEREF field
  // has no result, so its link has empty text but still exists. An XE entry without quotes is
  // ignored. Numeric references are decoded, while the unknown &nbsp; and the malformed &#xZZ;
  // vanish, leaving "xyz". A deletion takes its note references and bookmarks with it, and a note
  // reference without an id gives nothing.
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
       {"paragraph outer tail", "paragraph boxed"}},
      {"<w:p><w:r><w:t>a</w:t></w:r><w:r><w:endnoteReference w:id=\"3\"/><w:footnoteReference/></w:r></w:p>",
       {"paragraph a", "noteref 1 3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(body(c.paragraph), relationships), c.events) << c.paragraph;
}

TEST(DocxParagraph, BibliographyResultContributesNothing) {
  // The field begins in the first paragraph and ends in the third, which is why read_paragraph
  // takes the bibliography flag by reference: it has to survive from one paragraph to the next. If
  // it were reset, "Source two" would be read as text. The text before the field and the paragraph
  // after it are kept, and the suppressed paragraphs leave no empty events.
  const std::string field =
      "<w:p><w:r><w:t>before</w:t><w:fldChar w:fldCharType=\"begin\"/><w:instrText> BIBLIOGRAPHY </w:instrText>"
      "<w:fldChar w:fldCharType=\"separate\"/><w:t>Source one</w:t></w:r></w:p>" +
      plain("Source two") + "<w:p><w:r><w:t>Source three</w:t><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>" +
      plain("after");
  EXPECT_EQ(walk(body(field)), (std::vector<std::string>{"paragraph before", "paragraph after"}));
}

TEST(DocxParagraph, CutAtTheEndReturnsWhatWasRead) {
  StrictXmlReader reader("<w:p><w:pPr><w:pStyle w:val=\"S\"/></w:pPr><w:r><w:t>half");
  // read_paragraph expects the start tag to be consumed already, so the test takes that one event
  // first. Without it the reader would meet the start tag as a paragraph inside the paragraph.
  ASSERT_TRUE(reader.next());
  bool in_bibliography = false;
  auto record = read_paragraph(reader, "word/document.xml", {}, in_bibliography);
  // Input that ends between tags or in text is not an error: the half paragraph comes back with
  // its text and its style, although neither the text nor the paragraph was closed.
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
  // A target can be quoted, bare or missing its closing quote, where the rest of the instruction
  // is taken. REF and PAGEREF point inside the document, and HYPERLINK does so just with the \l
  // switch. An empty or absent target gives no link, and the keyword is matched with its case.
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
    // The internal flag is checked just when there is a link, so the false in the rows without a
    // target is a filler.
    if (link) {
      EXPECT_EQ(link->internal, c.internal) << c.instruction;
    }
  }
  EXPECT_EQ(parse_index_entry("  XE \"a:b\""), "a:b");
  // Quotes that hold nothing give an empty text, which differs from no entry, and the space after
  // XE may be missing. In contrast to a link's target, an index entry with an open quote is
  // refused.
  EXPECT_EQ(parse_index_entry("XE\"\""), "");
  EXPECT_EQ(parse_index_entry("XE word"), std::nullopt);
  EXPECT_EQ(parse_index_entry("XEX \"a\""), std::nullopt);
  EXPECT_EQ(parse_index_entry("XE \"open"), std::nullopt);
}

// Of the seven notes two should come out. The first two have a type, separator and continuation
// separator, and are page furniture. Two more have an empty or a missing id, so no reference could
// reach them. The last is an empty element. Note 1 also has a blank paragraph, which must not
// leave an event.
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
  // The reader appends to the caller's events and does not clear them, so the test begins with an
  // empty document.
  ReaderDocument events;
  ASSERT_TRUE(read_docx_notes_part(kFootnotes, "word/footnotes.xml", "w:footnote", NoteKind::footnote, events));
  EXPECT_EQ(describe_all(events),
            // A note's blocks are read as the body's: its table a table, its links links.
            (std::vector<std::string>{"open note 0 1", "paragraph First note", "internal ref a 'note'",
                                      "table | [cell]", "close", "open note 0 2", "paragraph Second",
                                      "external ref http://x 'Second'", "close"}));
}

TEST(DocxNotes, ReferencesLinkToTheirNotes) {
  // Footnote 1 and endnote 1 share an id on purpose: the link has to go by the kind of note as
  // well as by the number.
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
    // The callouts are counted because the checks in the loop would pass without notice if there
    // were none. Three are expected: two footnote references and one endnote reference.
    ++callouts;
    EXPECT_FALSE(block.dangling) << block.parts().name.value_or("");
    ASSERT_TRUE(block.parts().note);
    // Compares the kinds of the reference and of its note. Had the endnote reference been linked
    // to the footnote with the same id 1, this would fail.
    EXPECT_EQ(model->blocks[*block.parts().note].kind, block.kind);
  }
  EXPECT_EQ(callouts, 3u);
}

}  // namespace
}  // namespace nilvo

namespace nilvo {
namespace {

// Every cut of a rich body and notes part reads or fails with a message; none crashes or hangs.
TEST(DocxRobustness, EveryCutReadsOrFails) {
  // Packs many structures into one short text, such as a bookmark, a skipped list level, a
  // hyperlink, both forms of fields, a note reference, a nested table and a heading, so that the
  // cuts fall into as many reader states as possible.
  const std::string document = body(
      "<w:bookmarkStart w:name=\"b\"/>" + list_paragraph("a", "1", 0) + list_paragraph("b", "1", 2) +
      "<w:p><w:hyperlink w:anchor=\"x\"><w:r><w:t>l&amp;k</w:t></w:r></w:hyperlink><w:fldSimple w:instr=\"REF r\">"
      "<w:r><w:t>f</w:t></w:r></w:fldSimple><w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText>XE \"i\""
      "</w:instrText><w:fldChar w:fldCharType=\"end\"/><w:footnoteReference w:id=\"1\"/></w:r></w:p>"
      "<w:tbl><w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc>" + plain("c") + "<w:tbl><w:tr><w:tc>" + plain("n") +
      "</w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>" + heading("h", 0));
  // The upper limit is included, so the last round reads the whole text. A cut between tags or
  // inside text may succeed with what was read so far, and a cut within a tag or a reference
  // fails; both are accepted, but a failure must name the part.
  for (std::size_t cut = 0; cut <= document.size(); ++cut) {
    auto events = walk_document_body(std::string_view(document).substr(0, cut), StyleTable{}, NumberingTables{}, {});
    if (!events) {
      EXPECT_TRUE(events.error().message().starts_with("malformed OOXML in word/document.xml: ")) << cut;
    }
  }
  // The lenient parts: every cut keeps at most what the whole part gives.
  const std::string styles = "<w:styles>" + style("A", based_on("B") + outline(1)) + style("B", "") +
                             "<w:style w:styleId=\"C\"/></w:styles>";
  const std::string numbering =
      "<w:numbering><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/>"
      "</w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
  const std::string bibliography =
      sources("<b:Source><b:Tag>A</b:Tag><b:Author><b:Author><b:NameList><b:Person><b:Last>L</b:Last></b:Person>"
              "</b:NameList><b:Corporate>C</b:Corporate></b:Author></b:Author><b:Title>T&amp;</b:Title></b:Source>"
              "<b:Source><b:Tag>B</b:Tag></b:Source>");
  for (std::size_t cut = 0; cut <= styles.size(); ++cut)
    EXPECT_LE(read_style_table(std::string_view(styles).substr(0, cut)).styles.size(), 3u) << cut;
  for (std::size_t cut = 0; cut <= numbering.size(); ++cut)
    EXPECT_LE(read_numbering_tables(std::string_view(numbering).substr(0, cut)).abstract_of.size(), 1u) << cut;
  for (std::size_t cut = 0; cut <= bibliography.size(); ++cut)
    EXPECT_LE(read_bibliography_sources(std::string_view(bibliography).substr(0, cut)).size(), 2u) << cut;
  // The events are made anew for each cut, since the notes reader adds to what it is given and
  // would otherwise pile up the results of earlier cuts.
  for (std::size_t cut = 0; cut <= kFootnotes.size(); ++cut) {
    ReaderDocument events;
    auto read = read_docx_notes_part(kFootnotes.substr(0, cut), "word/footnotes.xml", "w:footnote",
                                     NoteKind::footnote, events);
    if (!read) {
      EXPECT_TRUE(read.error().message().starts_with("malformed OOXML in word/footnotes.xml: ")) << cut;
    }
  }
}

// One total for the document: a document part larger than it is refused before
// it is read, one of many small paragraphs once its events are counted.
TEST(DocxPackage, TheDocumentIsHeldToItsTotal) {
  // The bound is state of the whole process, not of this test: 1 << 18 is 262144 bytes. It must be
  // set back at the end, or later tests would run under the small limit.
  set_package_text_bound_for_tests(1 << 18);
  std::string many;
  // One such paragraph is 34 bytes, so 2000 of them are 68000 bytes, far below the bound. This
  // document is therefore not refused for its size in bytes but for what its events add. The
  // single word of 300000 letters passes the bound by its length alone.
  for (int i = 0; i < 2000; ++i) many += plain("x");
  const struct {
    std::string paragraphs;
    const char* expected;
  } cases[] = {
      {plain(std::string(300000, 'w')), "member word/document.xml: the document passes 262144 bytes of text and events"},
      {many, "member word/document.xml: the document passes 262144 bytes of text and events"},
      {plain("fits"), "read"},
  };
  // The check must be one that goes on after a failure. With an ASSERT the test would return here,
  // and the bound would stay lowered.
  for (const auto& c : cases)
    EXPECT_EQ(docx_error(zip_bytes({{"word/document.xml", body(c.paragraphs)}})), c.expected) << c.expected;
  // Zero takes the test bound away. The document that was just refused is then read, which shows
  // both that the refusal came from the bound and that the reset works.
  set_package_text_bound_for_tests(0);
  EXPECT_EQ(docx_error(zip_bytes({{"word/document.xml", body(many)}})), "read");
}

}  // namespace
}  // namespace nilvo

namespace nilvo {
namespace {

TEST(DocxBody, FormulasKeepTheirTexAtTheirPlace) {
  // The runs on both sides have no space next to the formula, yet the expected text has one on
  // each side: the reader separates the TeX from the words. The character reference for alpha
  // becomes the command \alpha, and the subscript is put in braces, giving {\alpha }_{96}.
  const std::string inline_math =
      "<w:p><w:r><w:t>Words</w:t></w:r><m:oMath><m:sSub><m:e><m:r><m:t>&#945;</m:t></m:r></m:e><m:sub><m:r>"
      "<m:t>96</m:t></m:r></m:sub></m:sSub></m:oMath><w:r><w:t>more.</w:t></w:r></w:p>";
  // The display form wraps the formula in a paragraph of its own with a centring property. The
  // property adds nothing to the text, and the fraction's two parts become the arguments of \frac.
  const std::string display =
      "<w:p><m:oMathPara><m:oMathParaPr><m:jc m:val=\"center\"/></m:oMathParaPr><m:oMath><m:f><m:num><m:r>"
      "<m:t>mole99</m:t></m:r></m:num><m:den><m:r><m:t>cove100</m:t></m:r></m:den></m:f></m:oMath></m:oMathPara>"
      "</w:p>";
  EXPECT_EQ(walk(body(inline_math + display + plain("after"))),
            (std::vector<std::string>{"paragraph Words {\\alpha }_{96} more.", "paragraph \\frac{mole99}{cove100}",
                                      "paragraph after"}));
  // a formula deleted as a tracked change is no text; an empty one adds none
  EXPECT_EQ(walk(body("<w:p><w:del><m:oMath><m:r><m:t>x</m:t></m:r></m:oMath></w:del><m:oMath/><w:r><w:t>kept</w:t>"
                      "</w:r></w:p>")),
            (std::vector<std::string>{"paragraph kept"}));
}

}  // namespace
}  // namespace nilvo
