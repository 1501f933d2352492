/*
 * Checks the import of Word documents by building packages as zip bytes in memory and comparing a
 * text dump of the imported blocks. Builders nest into one another: runs go into paragraphs,
 * paragraphs into tables or notes, and body wraps the result with standard styles and numbering,
 * imports it and dumps it. Errors come back as a string too, behind "error: ", so a table row can
 * expect either. Tests that need other parts or broken containers pass their own member list to
 * zip_bytes. The DocxFiles tests read files written by real tools.
 */
#include "gemsu/src/docx/docx.hpp"
#include "gemsu/src/error/error.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"
#include "gemsu/tests/endo/tool_output.hpp"
#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-zip/tests/zip_bytes.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace nilvo::gemsu {
namespace {

using test::dump;
using test::dump_result;
using zip_tests::raw_deflate;
using zip_tests::zip_bytes;
using zip_tests::ZipMember;

// Declared on the root of the hand-made WordprocessingML parts. Test bodies also use prefixes such
// as "mc:" and "v:" that nothing declares, so the importer has to accept undeclared prefixes.
const std::string kNs =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

std::string document_xml(const std::string& body) {
  return "<?xml version=\"1.0\"?><w:document" + kNs + "><w:body>" + body + "</w:body></w:document>";
}
// No properties means no "w:pPr" at all rather than an empty one. Where there are any, they stand
// before the content, as the format requires.
std::string p(const std::string& content, const std::string& properties = "") {
  return "<w:p>" + (properties.empty() ? "" : "<w:pPr>" + properties + "</w:pPr>") + content + "</w:p>";
}
std::string r(const std::string& text, const std::string& properties = "") {
  return "<w:r>" + (properties.empty() ? "" : "<w:rPr>" + properties + "</w:rPr>") + "<w:t xml:space=\"preserve\">" +
         text + "</w:t></w:r>";
}
std::string styled(const std::string& style, const std::string& text) {
  return p(r(text), "<w:pStyle w:val=\"" + style + "\"/>");
}
// Levels count from 0. num refers to a "w:num" in kNumbering; a test may also give an id that is
// not defined there, such as "77".
std::string item(const std::string& num, int level, const std::string& text) {
  return p(r(text), "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" + num +
                        "\"/></w:numPr>");
}

// Numbering 1 bullets, 2 decimal; Heading1 and Heading2 with outline levels.
const std::string kNumbering =
    "<w:numbering" + kNs +
    "><w:abstractNum w:abstractNumId=\"10\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"20\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"10\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId "
    "w:val=\"20\"/></w:num></w:numbering>";
// "MyQuote" rests on "Quote", which has no entry of its own, so the role must come from the id in
// the chain. "LoopA" and "LoopB" rest on each other to test that following the chain ends.
const std::string kStyles =
    "<w:styles" + kNs +
    "><w:style w:styleId=\"Heading1\"><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
    "<w:style w:styleId=\"Heading2\"><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr></w:style>"
    "<w:style w:styleId=\"MyQuote\"><w:basedOn w:val=\"Quote\"/></w:style>"
    "<w:style w:styleId=\"LoopA\"><w:basedOn w:val=\"LoopB\"/></w:style>"
    "<w:style w:styleId=\"LoopB\"><w:basedOn w:val=\"LoopA\"/></w:style></w:styles>";

std::string rels(const std::string& relationships) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + relationships +
         "</Relationships>";
}

// Extra members go last. As the later of two equal names counts, an extra can also replace the
// standard styles or numbering.
std::string package(const std::string& body, std::vector<ZipMember> extra = {}) {
  std::vector<ZipMember> members{{"word/document.xml", document_xml(body)},
                                 {"word/styles.xml", kStyles},
                                 {"word/numbering.xml", kNumbering}};
  for (ZipMember& m : extra) members.push_back(std::move(m));
  return zip_bytes(members);
}

std::string docx_imported(const std::string& bytes) {
  auto document = import_docx(bytes);
  if (!document) return "error: " + document.error().message();
  return dump(document->blocks);
}
std::string body(const std::string& xml, std::vector<ZipMember> extra = {}) {
  return docx_imported(package(xml, std::move(extra)));
}

TEST(DocxPackage, OpensOnlyWordPackages) {
  const std::string plain = "missing or unreadable resource: docx import: ";
  EXPECT_EQ(docx_imported("hello"), "error: " + plain + "not a zip: zip: not a zip archive (no end of central directory)");
  EXPECT_EQ(docx_imported(zip_bytes({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "<x/>"}})),
            "error: " + plain + "word/document.xml is missing: not a Word document");
  EXPECT_EQ(docx_imported(zip_bytes({{"WORD/document.xml", document_xml("")}})),
            "error: " + plain + "word/document.xml is missing: not a Word document");
  EXPECT_EQ(docx_imported(zip_bytes({{"word/document.xml", "<w:document/>"}})),
            "error: " + plain + "word/document.xml has no w:body");
  // Two entries of one name: the later one counts.
  EXPECT_EQ(docx_imported(zip_bytes({{"word/document.xml", document_xml(p(r("first")))},
                                {"word/document.xml", document_xml(p(r("second")))}})),
            "P['second']");
  // No styles, numbering, relationships or core part: no error.
  EXPECT_EQ(docx_imported(zip_bytes({{"word/document.xml", document_xml(p(r("a")))}})), "P['a']");
  ZipMember damaged{"word/styles.xml", kStyles};
  // The data is intact but the stated checksum is not its own, so this stands for damage. The next
  // case does the same to a picture that no relationship names: it is checked all the same.
  damaged.stated_crc = 7;
  EXPECT_EQ(docx_imported(zip_bytes({{"word/document.xml", document_xml("")}, damaged})),
            "error: " + plain + "word/styles.xml: zip: the entry's CRC-32 does not match its data");
  ZipMember picture{"word/media/image1.png", "PNG"};
  picture.stated_crc = 7;
  EXPECT_EQ(docx_imported(zip_bytes({{"word/document.xml", document_xml("")}, picture})),
            "error: " + plain + "word/media/image1.png: zip: the entry's CRC-32 does not match its data");
  // The trailing 1 is the flag bit that marks an encrypted entry in the zip format. The message
  // counts entries from 0, so the second one is "zip entry 1".
  EXPECT_EQ(docx_imported(zip_bytes({{"word/document.xml", document_xml("")}, {"word/x.bin", "x", UINT64_MAX, 0, 1}})),
            "error: " + plain + "zip entry 1: zip: the entry is encrypted");
  EXPECT_EQ(docx_imported(zip_bytes({{"word/document.xml", raw_deflate(document_xml(p(r("packed")))),
                                 document_xml(p(r("packed"))).size(), 8}})),
            "P['packed']");
}

TEST(DocxPackage, ReadsNumbersStylesAndRelationshipsAsWritten) {
  // A plus sign and leading zeros are accepted, and the value must lie in 0 to 255. A number too
  // long for 64 bits gives nothing, just as a trailing letter does.
  for (const auto& [text, expected] : std::vector<std::pair<std::string, std::optional<int>>>{
           {"+3", 3}, {"03", 3}, {"255", 255}, {"-1", {}}, {"256", {}}, {"", {}}, {"3a", {}}, {"+", {}},
           {"99999999999999999999", {}}}) {
    const auto read = parse_level_number(text);
    EXPECT_EQ(read ? std::optional<int>(*read) : std::nullopt, expected) << text;
  }
  // Outline levels count from 0, so "+2" becomes three "#" in the dump. The refused "-1" leaves
  // "Odd" without a role, and its paragraph falls into the section above.
  const std::string styles = "<w:styles" + kNs +
                             "><w:basedOn w:val=\"Outside\"/><w:style><w:pPr><w:outlineLvl w:val=\"+2\"/></w:pPr>"
                             "</w:style><w:style w:styleId=\"Odd\"><w:pPr><w:outlineLvl w:val=\"-1\"/></w:pPr>"
                             "</w:style></w:styles>";
  // A style without an id records under "": a paragraph styled "" is a heading of level 2;
  // a "w:basedOn" outside a style and an outline level "-1" record nothing.
  EXPECT_EQ(docx_imported(zip_bytes({{"word/document.xml", document_xml(styled("", "H") + styled("Odd", "x"))},
                                {"word/styles.xml", styles}})),
            "###{'H'}(P['x'])");
  // A lower-case target mode is not external.
  const std::string links = rels(R"(<Relationship Id="rId1" Target="http://a.b/" TargetMode="External"/>)"
                                 R"(<Relationship Id="rId2" Target="http://c.d/" TargetMode="external"/>)");
  // An external target is shown in brackets after the link's text. The space between the two links
  // is in no run, so it is lost: the closing bracket is followed at once by "other".
  EXPECT_EQ(body(p("<w:hyperlink r:id=\"rId1\">" + r("site") + "</w:hyperlink> <w:hyperlink r:id=\"rId2\">" +
                   r("other") + "</w:hyperlink>"),
                 {{"word/_rels/document.xml.rels", links}}),
            "P['site' ' (' ><('http://a.b/') ')' 'other']");
}

TEST(DocxPackage, TitleAndAuthorFromTheCoreProperties) {
  const auto core = [](const std::string& inner) {
    return ZipMember{"docProps/core.xml",
                     "<cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + inner +
                         "</cp:coreProperties>"};
  };
  EXPECT_EQ(body(p(r("x")), {core("<dc:title>  A  B </dc:title><dc:creator>Ann, Bob</dc:creator>")}),
            "P[=('A  B')] P[=:('Ann, Bob')] P['x']");
  EXPECT_EQ(body(p(r("x")), {core("<dc:title>R &amp; D</dc:title>")}), "P[=('R & D')] P['x']");
  for (const std::string& none : {"<dc:title>  </dc:title>", "<dc:title/>", ""})
    EXPECT_EQ(body(p(r("x")), {core(none)}), "P['x']") << none;
  // A title paragraph in the text wins over the core title. The creator is still used, as the text
  // has no author of its own, and goes in front.
  EXPECT_EQ(body(styled("Title", "Own"), {core("<dc:title>T</dc:title><dc:creator>C</dc:creator>")}),
            "P[=:('C')] P[=('Own')]");
}

TEST(DocxRuns, FormattingAndText) {
  // Neighbouring runs of equal format join into one text, and "0" or "false" turns a format off.
  // Code keeps its text but drops bold. Tab, line break, carriage return and page break each give
  // one space, hence "a b c d e". Of the symbols, "F0E0" and "+41" (an "A") are valid; the
  // surrogate "D800" and the non-hex "zz" give nothing.
  const std::vector<std::pair<std::string, std::string>> cases{
      {r("a") + r("b"), "P['ab']"},
      {r("a", "<w:b/>") + r("b", "<w:b/>"), "P[*('ab')]"},
      {r("a", "<w:b w:val=\"0\"/>") + r("b", "<w:b w:val=\"false\"/>"), "P['ab']"},
      {r("a", "<w:b/><w:i/>"), "P[*/('a')]"},
      {r("a", "<w:b/>") + r("b", "<w:b/><w:i/>"), "P[*('a') */('b')]"},
      {r("a", "<w:rStyle w:val=\"Emphasis\"/>"), "P[/('a')]"},
      {r("code", "<w:rStyle w:val=\"SourceCode\"/><w:b/>"), "P[`code`]"},
      {"<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:cr/><w:t>d</w:t><w:br w:type=\"page\"/>"
       "<w:t>e</w:t></w:r>",
       "P['a b c d e']"},
      {"<w:r><w:t/></w:r>" + r("after"), "P['after']"},
      {"<w:r><w:sym w:char=\"F0E0\"/><w:sym w:char=\"+41\"/><w:sym w:char=\"D800\"/><w:sym w:char=\"zz\"/></w:r>",
       "P['\xef\x83\xa0" "A']"},
      {"<w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:ins>" + r("in") + "</w:ins>", "P['in']"},
      {"<w:sdt><w:sdtPr><w:alias w:val=\"x\"/></w:sdtPr><w:sdtContent>" + r("inside") + "</w:sdtContent></w:sdt>",
       "P['inside']"},
      // Of an alternate content's forms the first is read.
      {"<mc:AlternateContent><mc:Choice>" + r("choice ") + "</mc:Choice><mc:Fallback>" + r("fallback") +
           "</mc:Fallback></mc:AlternateContent>" + r("kept"),
       "P['choice kept']"},
      {r("  padded  "), "P['padded']"},
  };
  for (const auto& [xml, expected] : cases) EXPECT_EQ(body(p(xml)), expected) << xml;
  // The message names the element being read when the text ends, which is not always the innermost
  // one: an open "w:tr" is reported as its "w:tbl".
  const std::vector<std::pair<std::string, std::string>> unterminated{
      {"<w:p>" + r("a"), "w:p"},
      {"<w:p><w:r><w:t>a</w:t>", "w:r"},
      {"<w:p><w:hyperlink>" + r("a"), "w:hyperlink"},
      {"<w:tbl><w:tr>", "w:tbl"},
      {"<w:p><w:del>", "w:del"},
  };
  for (const auto& [xml, element] : unterminated)
    EXPECT_EQ(docx_imported(zip_bytes({{"word/document.xml", "<w:document" + kNs + "><w:body>" + xml}})),
              "error: missing or unreadable resource: docx import: unterminated <" + element + ">")
        << xml;
}

TEST(DocxRuns, LinksAndBookmarks) {
  const ZipMember links{"word/_rels/document.xml.rels",
                        rels(R"(<Relationship Id="rId1" Target="http://a.b/c" TargetMode="External"/>)"
                             R"(<Relationship Id="rId2" Target="styles.xml"/>)")};
  // A link whose text equals its address or anchor gives just the link; other text goes before it,
  // and an empty link shows the address. Names are reduced first: "_Ref 12" loses its underscore
  // and takes a hyphen for the space, giving "Ref-12". "--" has nothing left, so no reference or
  // anchor is made. "_GoBack", Word's mark of the last edit position, is dropped.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"<w:hyperlink r:id=\"rId1\">" + r("http://a.b/c") + "</w:hyperlink>", "P[><('http://a.b/c')]"},
      {"<w:hyperlink r:id=\"rId1\">" + r(" the site ") + "</w:hyperlink>", "P['the site' ' (' ><('http://a.b/c') ')']"},
      {"<w:hyperlink r:id=\"rId1\"/>", "P[><('http://a.b/c')]"},
      {"<w:hyperlink r:id=\"rId2\">" + r("internal") + "</w:hyperlink>", "P['internal']"},
      {"<w:hyperlink w:anchor=\"Intro\">" + r("Intro") + "</w:hyperlink>", "P[@>[Intro]]"},
      {"<w:hyperlink w:anchor=\"Intro\">" + r("see") + "</w:hyperlink>", "P['see' @>[Intro]]"},
      {"<w:hyperlink w:anchor=\"--\">" + r("see") + "</w:hyperlink>", "P['see']"},
      {"<w:bookmarkStart w:id=\"0\" w:name=\"_GoBack\"/>" + r("a"), "P['a']"},
      {"<w:bookmarkStart w:id=\"1\" w:name=\"_Ref 12\"/>" + r("a"), "P[<<Ref-12>> 'a']"},
      {"<w:bookmarkStart w:id=\"1\" w:name=\"---\"/>" + r("a"), "P['a']"},
  };
  for (const auto& [xml, expected] : cases) EXPECT_EQ(body(p(xml), {links}), expected) << xml;
  // Between paragraphs a bookmark is an anchor paragraph; before a heading it names the section.
  EXPECT_EQ(body(p(r("a")) + "<w:bookmarkStart w:id=\"2\" w:name=\"_Toc12\"/>" + p(r("b"))), "P['a'] P[<<Toc12>>] P['b']");
  // The first "#" is the level and "#Toc12" the section's name, so this is a first-level heading,
  // not a second-level one.
  EXPECT_EQ(body("<w:bookmarkStart w:id=\"2\" w:name=\"_Toc12\"/>" + styled("Heading1", "H")), "##Toc12{'H'}()");
  EXPECT_EQ(body("<w:bookmarkStart w:id=\"2\" w:name=\"_GoBack\"/>" + p(r("b"))), "P['b']");
}

// Starts with the separator that Word keeps among the notes under id -1. Its dashes must not show
// up, even if a reference names that id.
std::string notes_part(const std::string& root, const std::string& element, const std::string& notes) {
  return "<w:" + root + kNs + "><w:" + element + " w:type=\"separator\" w:id=\"-1\"><w:p>" + r("----") +
         "</w:p></w:" + element + ">" + notes + "</w:" + root + ">";
}
std::string note(const std::string& element, const std::string& id, const std::string& content) {
  return "<w:" + element + " w:id=\"" + id + "\">" + p(content) + "</w:" + element + ">";
}
std::string ref(const std::string& kind, const std::string& id) {
  return "<w:r><w:" + kind + "Reference w:id=\"" + id + "\"/></w:r>";
}

TEST(DocxNotes, DefinedAtTheEndInTheOrderOfFirstReference) {
  const ZipMember footnotes{"word/footnotes.xml",
                            notes_part("footnotes", "footnote",
                                       note("footnote", "1", r("one")) + note("footnote", "2", r("two")))};
  const ZipMember endnotes{"word/endnotes.xml", notes_part("endnotes", "endnote", note("endnote", "5", r("end")))};
  const ZipMember comments{"word/comments.xml",
                           "<w:comments" + kNs + ">" + note("comment", "0", r("remark")) + "</w:comments>"};
  // Labels follow first use, not ids: footnote 2 is met first and becomes "f1", footnote 1 becomes
  // "f2", and the second mention of footnote 2 gives "f1" again. Each kind counts for itself, but
  // the definitions share one order. References to the separator -1 and to the unknown 9 leave
  // nothing.
  EXPECT_EQ(body(p(r("a") + ref("footnote", "2") + ref("endnote", "5") + ref("footnote", "1") +
                   ref("footnote", "2") + ref("comment", "0") + ref("footnote", "-1") + ref("footnote", "9")),
                 {footnotes, endnotes, comments}),
            "P['a' ^f1 ^^^e1 ^f2 ^f1 ^!c1] ^#f1(P['two']) ^^^#e1(P['end']) ^#f2(P['one']) ^!#c1(P['remark'])");
  // No notes part: the reference gives nothing.
  EXPECT_EQ(body(p(r("a") + ref("footnote", "1"))), "P['a']");
}

TEST(DocxNotes, NotesReferringToThemselvesOrEachOtherAreDefinedOnce) {
  // The note cites itself. It must not be read again inside itself, or the import would not end;
  // the inner reference takes the label of the note around it.
  const ZipMember self{"word/footnotes.xml",
                       notes_part("footnotes", "footnote", note("footnote", "1", r("me") + ref("footnote", "1")))};
  EXPECT_EQ(body(p(r("a") + ref("footnote", "1")), {self}), "P['a' ^f1] ^#f1(P['me' ^f1])");
  const ZipMember footnotes{"word/footnotes.xml",
                            notes_part("footnotes", "footnote",
                                       note("footnote", "1", r("f") + ref("endnote", "1")) +
                                           note("footnote", "2", r("g")))};
  const ZipMember endnotes{"word/endnotes.xml",
                           notes_part("endnotes", "endnote", note("endnote", "1", r("e") + ref("footnote", "2")))};
  // Reading footnote 1 leads to endnote 1 and from there to footnote 2, so the deepest is finished
  // first and gets "f1". Footnote 1 comes out as "f2", though the paragraph names it first.
  // Footnote 2 is then only referred to, not defined again.
  EXPECT_EQ(body(p(r("a") + ref("footnote", "1") + ref("footnote", "2")), {footnotes, endnotes}),
            "P['a' ^f2 ^f1] ^#f1(P['g']) ^^^#e1(P['e' ^f1]) ^#f2(P['f' ^^^e1])");
}

TEST(DocxPictures, BecomeMediaBlocksBesideTheirParagraph) {
  // A target is relative to "word/" unless it starts with a slash, which means the root of the
  // package; both forms give a path below "word/". "rId7" is external and "rId8" names a part that
  // is not in the package.
  const ZipMember links{"word/_rels/document.xml.rels",
                        rels(R"(<Relationship Id="rId5" Target="media/image1.png"/>)"
                             R"(<Relationship Id="rId6" Target="/word/media/image2.png"/>)"
                             R"(<Relationship Id="rId7" Target="http://x/y.png" TargetMode="External"/>)"
                             R"(<Relationship Id="rId8" Target="media/absent.png"/>)")};
  const auto drawing = [](const std::string& id) {
    // The wrapping run matters: a case below cuts it off with substr(5, size - 11), which drops
    // the 5 characters of the opening "w:r" tag and the 6 of the closing one.
    return "<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"" + id +
           "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
  };
  const std::vector<ZipMember> parts{links, {"word/media/image1.png", "PNG1"}, {"word/media/image2.png", "PNG2"}};
  EXPECT_EQ(body(p(r("x") + drawing("rId5") + drawing("rId5")), parts), "P['x'] M(media/image1.png) M(media/image1.png)");
  // Only "rId6" leads to a part in the package; "rId9" has no relationship at all. A paragraph
  // with nothing but pictures leaves no empty paragraph behind.
  EXPECT_EQ(body(p(drawing("rId6") + drawing("rId7") + drawing("rId8") + drawing("rId9")), parts), "M(media/image2.png)");
  // A picture in its first form, once.
  EXPECT_EQ(body(p("<w:r><mc:AlternateContent><mc:Choice>" + drawing("rId5").substr(5, drawing("rId5").size() - 11) +
                   "</mc:Choice><mc:Fallback><w:pict><v:shape><v:imagedata r:id=\"rId5\"/></v:shape></w:pict>"
                   "</mc:Fallback></mc:AlternateContent></w:r>"),
                 parts),
            "M(media/image1.png)");
  EXPECT_EQ(body(p("<w:r><w:pict><v:shape><v:imagedata r:id=\"rId5\"/></v:shape></w:pict></w:r>"), parts),
            "M(media/image1.png)");
  // An image then its caption: a figure; an image then a plain paragraph: both in place.
  EXPECT_EQ(body(p(drawing("rId5")) + styled("Caption", "Figure 1"), parts), "<(M(media/image1.png) P['Figure 1'])");
  EXPECT_EQ(body(p(drawing("rId5")) + p(r("after")), parts), "M(media/image1.png) P['after']");
}

TEST(DocxPictures, ATextBoxsBlocksFollowItsParagraphOnce) {
  // Word's text box: a drawing shape holding it, and the same box again in its VML fallback.
  const std::string box = "<w:txbxContent>" + p(r("Boxed"), "<w:pStyle w:val=\"Heading1\"/>") + p(r("one")) +
                          "<w:tbl><w:tr><w:tc>" + p(r("c1")) + "</w:tc></w:tr></w:tbl></w:txbxContent>";
  // Both branches hold the same three blocks, so reading both would give each twice. The expected
  // text of the table is taken from a separate import, which keeps this test independent of how
  // tables are dumped.
  const std::string run = "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><a:graphic>"
                          "<a:graphicData><wps:wsp><wps:txbx>" + box + "</wps:txbx></wps:wsp></a:graphicData>"
                          "</a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox>" +
                          box + "</v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
  // Its heading heads no section: the paragraph after the box stands beside it.
  EXPECT_EQ(body(p(r("Anchor.") + run) + p(r("After."))),
            "P['Anchor.'] P['Boxed'] P['one'] " + body("<w:tbl><w:tr><w:tc>" + p(r("c1")) + "</w:tc></w:tr></w:tbl>") +
                " P['After.']");
}

TEST(DocxFields, ResultsKeptAndNestedFieldsJoinTheirEnclosingOne) {
  // A field is a row of runs: begin, instruction, separate, result, end. The marks nest, so an
  // "end" closes the innermost open field.
  const auto fld = [](const std::string& type) { return "<w:r><w:fldChar w:fldCharType=\"" + type + "\"/></w:r>"; };
  // In a HYPERLINK instruction the \l switch gives a bookmark; "_Toc1" then loses its underscore
  // and shows as "@>[Toc1]". The PAGEREF inside only adds its displayed "3".
  const auto instr = [](const std::string& text) { return "<w:r><w:instrText>" + text + "</w:instrText></w:r>"; };
  // A table of contents: each entry a HYPERLINK field holding a PAGEREF field.
  const std::string entry = fld("begin") + instr(" HYPERLINK \\l \"_Toc1\" ") + fld("separate") + r("Intro") +
                            r(" ") + fld("begin") + instr(" PAGEREF _Toc1 \\h ") + fld("separate") + r("3") +
                            fld("end") + fld("end");
  // The table of contents runs over both paragraphs; each keeps its own entry.
  EXPECT_EQ(body(p(fld("begin") + instr("TOC \\o \"1-3\"") + fld("separate") + entry) + p(entry + fld("end"))),
            "P['Intro ' '3' @>[Toc1]] P['Intro ' '3' @>[Toc1]]");
  // A bibliography field is dropped with its whole result, the footnote reference included, so the
  // texts on both sides join to "a b".
  EXPECT_EQ(body(p(r("a ") + fld("begin") + instr("BIBLIOGRAPHY") + fld("separate") + r("Smith 2020") + ref("footnote", "1") +
                   fld("end") + r("b"))),
            "P['a b']");
  EXPECT_EQ(body(p("<w:fldSimple w:instr=\" PAGE \">" + r("7") + "</w:fldSimple>")), "P['7']");
  // A field that never ends shows what it displayed, in its paragraph.
  EXPECT_EQ(body(p(r("a") + fld("begin") + instr("PAGE") + fld("separate") + r("9"))), "P['a' '9']");
}

TEST(DocxBlocks, RolesFromNumberingOutlineAndStyles) {
  // A paragraph's own outline level goes before that of its style: 2 gives "###" although Heading1
  // has 0. An undefined list id such as "77" falls back to bullets. Code blocks drop the format of
  // their runs. A title is kept even when empty, while a plain empty paragraph vanishes. In the
  // last case the list level has no "w:numId" and the outline level stands inside "w:rPr", so
  // neither counts.
  const std::vector<std::pair<std::string, std::string>> cases{
      {styled("Heading1", "H"), "#{'H'}()"},
      {p(r("H"), "<w:pStyle w:val=\"Heading1\"/><w:outlineLvl w:val=\"2\"/>"), "###{'H'}()"},
      {p(r("q"), "<w:pStyle w:val=\"Quote\"/><w:numPr><w:numId w:val=\"0\"/></w:numPr>"), "\"(P['q'])"},
      {item("77", 0, "x"), "--(-(P['x']))"},
      {item("2", 0, "x"), "..(.-=1(P['x']))"},
      {styled("MyQuote", "q"), "\"(P['q'])"},
      {styled("LoopA", "x"), "P['x']"},
      {styled("SourceCode", "int x;"), "V`int x;`"},
      {p(r("a") + r("b", "<w:i/>"), "<w:pStyle w:val=\"SourceCode\"/>"), "V`ab`"},
      {styled("Title", "") + styled("Subtitle", "S") + styled("Author", "A") + styled("Abstract", "Ab"),
       "P[=()] P[=_('S')] P[=:('A')] =\"(P['Ab'])"},
      {p(""), ""},
      {p(r("x"), "<w:numPr><w:ilvl w:val=\"1\"/></w:numPr><w:rPr><w:outlineLvl w:val=\"1\"/></w:rPr>"), "P['x']"},
  };
  for (const auto& [xml, expected] : cases) EXPECT_EQ(body(xml), expected) << xml;
  // The chain stops before a style it already holds, so the step from C back to A is not taken.
  const std::unordered_map<std::string, std::string> chain_of{{"A", "B"}, {"B", "C"}, {"C", "A"}};
  EXPECT_EQ(style_chain(chain_of, "A"), (std::vector<std::string>{"A", "B", "C"}));
  std::unordered_map<std::string, std::string> long_chain;
  // Forty links, but the chain ends at 17 entries: the start and 16 steps.
  for (int i = 0; i < 40; ++i) long_chain[std::to_string(i)] = std::to_string(i + 1);
  EXPECT_EQ(style_chain(long_chain, "0").size(), 17u);
}

std::string tc(const std::string& content, const std::string& properties = "") {
  return "<w:tc>" + (properties.empty() ? "" : "<w:tcPr>" + properties + "</w:tcPr>") + content + "</w:tc>";
}
std::string tr(const std::string& cells, const std::string& properties = "") {
  return "<w:tr>" + (properties.empty() ? "" : "<w:trPr>" + properties + "</w:trPr>") + cells + "</w:tr>";
}
std::string tbl(const std::string& rows) { return "<w:tbl><w:tblPr/><w:tblGrid/>" + rows + "</w:tbl>"; }

TEST(DocxTables, SpansMergesHeadersAndCaptions) {
  const std::string restart = "<w:vMerge w:val=\"restart\"/>";
  const std::string cont = "<w:vMerge/>";
  // A starts a merge over three rows and shows "@+_[3]"; B covers two columns and shows "@+>[2]".
  // The continuing cells are left out, so the second and third rows have two cells each instead of
  // three.
  EXPECT_EQ(body(tbl(tr(tc(p(r("A")), restart) + tc(p(r("B")), "<w:gridSpan w:val=\"2\"/>")) +
                     tr(tc(p(""), cont) + tc(p(r("C"))) + tc(p(r("D")))) +
                     tr(tc(p(""), cont) + tc(p(r("E"))) + tc(p(r("F")))))),
            "+(+-(+:(P[@+_[3] ' ' 'A']) +:(P[@+>[2] ' ' 'B'])) +-(+:(P['C']) +:(P['D'])) +-(+:(P['E']) +:(P['F'])))");
  EXPECT_EQ(body(tbl(tr(tc(p(r("A")), restart)) + tr(tc(p(r("B")))))), "+(+-(+:(P['A'])) +-(+:(P['B'])))");
  // The mark otherwise goes in front of the text in the cell's first paragraph. This cell starts
  // with a table, so the mark gets a paragraph of its own.
  EXPECT_EQ(body(tbl(tr(tc(tbl(tr(tc(p(r("in"))))), "<w:gridSpan w:val=\"+2\"/>")))),
            "+(+-(+:(P[@+>[2]] +(+-(+:(P['in']))))))");
  // "w:tblHeader" without a value means yes. Header rows are dumped as "+=", the others as "+-",
  // and a row without cells still counts as a row.
  EXPECT_EQ(body(tbl(tr(tc(p(r("h"))), "<w:tblHeader/>") + tr(tc(p(r("t"))), "<w:tblHeader w:val=\"true\"/>") +
                     tr(tc(p(r("f"))), "<w:tblHeader w:val=\"false\"/>") + tr(""))),
            "+(+=(+:(P['h'])) +=(+:(P['t'])) +-(+:(P['f'])) +-())");
  // A span too large to read is ignored and the cell stays a single one.
  EXPECT_EQ(body(tbl(tr(tc(p(r("x")), "<w:gridSpan w:val=\"99999999999999999999\"/>")))), "+(+-(+:(P['x'])))");
  // A caption before a table is its lemma, after it its hypograph.
  EXPECT_EQ(body(styled("TableCaption", "Before") + tbl(tr(tc(p(r("x"))))) + styled("Caption", "After")),
            "+{'Before'}(+-(+:(P['x']))){'After'}");
  EXPECT_EQ(body(styled("Caption", "Alone") + p(r("x"))), "P['Alone'] P['x']");
  // Block-level wrappers: content controls read through, deletions and the
  // section properties dropped.
  EXPECT_EQ(body("<w:sdt><w:sdtPr><w:id w:val=\"1\"/></w:sdtPr><w:sdtContent>" + p(r("kept")) + tbl(tr(tc(p(r("c"))))) +
                 "</w:sdtContent></w:sdt><w:del>" + p(r("gone")) + "</w:del><w:sectPr><w:pgSz/></w:sectPr>"),
            "P['kept'] +(+-(+:(P['c'])))");
}

TEST(DocxStructure, SectionsListsAndQuotations) {
  const std::string para = p(r("t"));
  // A heading closes the open sections of its own level and deeper ones: C ends B but stays in A,
  // and D ends both C and A.
  EXPECT_EQ(body(styled("Heading1", "A") + para + styled("Heading2", "B") + para + styled("Heading2", "C") + para +
                 styled("Heading1", "D") + para),
            "#{'A'}(P['t'] ##{'B'}(P['t']) ##{'C'}(P['t'])) #{'D'}(P['t'])");
  // Levels 3 and 5 both print "####", as the marks stop at four, but nesting goes by the level
  // itself, so y lies inside x.
  EXPECT_EQ(body(p(r("x"), "<w:outlineLvl w:val=\"3\"/>") + p(r("y"), "<w:outlineLvl w:val=\"5\"/>")),
            "####{'x'}(####{'y'}())");
  EXPECT_EQ(body(item("1", 0, "a") + item("1", 1, "b") + item("1", 1, "c") + item("1", 0, "d")),
            "--(-(P['a'] --(-(P['b']) -(P['c']))) -(P['d']))");
  EXPECT_EQ(body(item("2", 0, "a") + item("2", 0, "b") + para + item("2", 0, "c")),
            "..(.-=1(P['a']) .-=2(P['b'])) P['t'] ..(.-=1(P['c']))");
  EXPECT_EQ(body(item("1", 0, "a") + item("2", 0, "b")), "--(-(P['a'])) ..(.-=1(P['b']))");
  EXPECT_EQ(body(styled("Quote", "q1") + styled("Quote", "q2") + styled("BlockText", "q3") + para),
            "\"(P['q1'] P['q2'] P['q3']) P['t']");
  EXPECT_EQ(body(item("1", 0, "a") + styled("Quote", "q") + item("1", 0, "b")), "--(-(P['a'])) \"(P['q']) --(-(P['b']))");
}

TEST(DocxBounds, NestingAndPartSizes) {
  // Each step wraps the text in one table with one row and one cell. 200 steps pass under the
  // bound of 256, so the three elements together count as one level.
  const auto nested = [](int depth) {
    std::string xml = p(r("core"));
    for (int i = 0; i < depth; ++i) xml = tbl(tr(tc(xml)));
    return xml;
  };
  EXPECT_EQ(body(nested(200)).substr(0, 12), "+(+-(+:(+(+-");
  EXPECT_EQ(body(nested(300)), "error: missing or unreadable resource: docx import: nesting deeper than 256 levels");
  // A part that declares more than the bound is refused before it is read;
  // one that inflates past what it declares fails in the zip reader.
  EXPECT_EQ(docx_imported(zip_bytes({{"word/document.xml", raw_deflate(document_xml("")), 268435457, 8}})),
            "error: missing or unreadable resource: docx import: word/document.xml: larger than 268435456 bytes");
  // 1 MiB unpacked against 1000 bytes declared. The declared size is within the bound, so the
  // fault shows only while inflating.
  const std::string large(1 << 20, 'a');
  EXPECT_EQ(docx_imported(zip_bytes({{"word/document.xml", raw_deflate(large), 1000, 8}})),
            "error: missing or unreadable resource: docx import: word/document.xml: zip: the entry's data is longer or "
            "shorter than the 1000 bytes declared");
  // A real bomb: 256 MiB and one byte of zeros, declared honestly, a few
  // hundred kilobytes packed; refused before a byte is inflated.
  std::string zeros;
  {
    z_stream z{};
    // Negative window bits give raw deflate without the zlib header, the form a zip entry holds.
    // Level 1 is the fastest, and zeros still pack well with it.
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // One block of zeros is fed again and again, so the 256 MiB never stand in memory at once.
    const std::string chunk(1 << 16, '\0');
    char out[1 << 16];
    // 268435457 is 4096 times 65536 plus 1: after 4096 full chunks a last one carries a single
    // byte.
    for (std::uint64_t left = 268435457; left > 0 || z.avail_in > 0;) {
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
      z.avail_in = static_cast<uInt>(take);
      // Lowered before deflate is called, so the last chunk goes in with Z_FINISH and closes the
      // stream.
      left -= take;
      // A full output buffer means there may be more to come, so deflate is called until it leaves
      // room.
      do {
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        zeros.append(out, sizeof out - z.avail_out);
      } while (z.avail_out == 0);
      if (left == 0) break;
    }
    deflateEnd(&z);
  }
  ZipMember bomb{"word/document.xml", zeros, 268435457, 8};
  bomb.stated_crc = 0;  // not computed: the entry is never inflated
  EXPECT_EQ(docx_imported(zip_bytes({bomb})),
            "error: missing or unreadable resource: docx import: word/document.xml: larger than 268435456 bytes");
  // Each part is below the bound for one part, so the sum decides: four make 1000000000 bytes,
  // under 1073741824, and the fifth passes it.
  std::vector<ZipMember> many{{"word/document.xml", document_xml("")}};
  for (int i = 0; i < 5; ++i)
    many.push_back({"customXml/item" + std::to_string(i) + ".xml", raw_deflate("<x/>"), 250000000, 8});
  EXPECT_EQ(docx_imported(zip_bytes(many)),
            "error: missing or unreadable resource: docx import: customXml/item4.xml: larger than 1073741824 bytes");
  // Pictures and the rest are only checked, but each is inflated once: their
  // declared sizes together are bounded too.
  std::vector<ZipMember> pictures{{"word/document.xml", document_xml("")}};
  // Four pictures make 4000000000 bytes, the fifth passes 4294967296. One alone is larger than the
  // 268435456 allowed for "word/document.xml", so that bound does not apply to pictures.
  for (int i = 0; i < 5; ++i)
    pictures.push_back({"word/media/image" + std::to_string(i) + ".png", raw_deflate("x"), 1000000000, 8});
  EXPECT_EQ(docx_imported(zip_bytes(pictures)),
            "error: missing or unreadable resource: docx import: word/media/image4.png: the package passes 4294967296 "
            "bytes");
}


std::string fixture_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
const std::string kFixtures = std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/docx/fixtures/";

// Expected both for the committed file and for one made afresh, so a change to the script that
// makes the report has to be met here and in the committed file.
const std::string kReport =
    "P[=('Report')] P[=:('Ann Writer')] #{'Intro'}(P['Plain, ' *('bold') ' and ' /('italic') '.'] "
    "--(-(P['first point']) -(P['second point'])) ##{'Details'}(..(.-=1(P['one']) .-=2(P['two'])) "
    "\"(P['Said once.']) +(+=(+:(P['Name']) +:(P['Value'])) +-(+:(P['a']) +:(P['1']))){'Table 1: values'}))";
// The two literals "#" and "#start" join: the level mark and then the name of the section. The
// link back to it gives its text and then "@>[start]".
const std::string kPandoc =
    "P[=('Notes and Links')] P[=:('Bo Writer')] #" "#start{'Start'}(P['A claim' ^f1 ' and another' ^f2 ', see ' "
    "'the site' ' (' ><('http://example.org/page') ') and ' ><('http://example.org/') '; back to ' 'Start' "
    "@>[start] '. Call ' `f(x)` ' here.'] <(M(media/rId24.png) P['A dot'])) ^#f1(P['The first note.']) "
    "^#f2(P['The second note with ' /('emphasis') '.'])";

// The committed files, as python3-docx and pandoc wrote them: list styles
// number their paragraphs, headings nest, notes and pictures come through.
TEST(DocxFiles, WrittenByPythonDocxAndPandoc) {
  EXPECT_EQ(docx_imported(fixture_bytes(kFixtures + "report.docx")), kReport);
  EXPECT_EQ(docx_imported(fixture_bytes(kFixtures + "pandoc.docx")), kPandoc);
  EXPECT_EQ(docx_imported("just a text file\n"),
            "error: missing or unreadable resource: docx import: not a zip: zip: not a zip archive (no end of central "
            "directory)");
}

// Writer's "Heading 1" carries no outline level: a plain paragraph by the rules.
const std::string kMerged =
    "P['Merged'] +(+-(+:(P['Name']) +:(P[@+>[2] ' ' 'Span'])) +-(+:(P[@+_[3] ' ' 'Tall']) +:(P['b']) +:(P['c'])) "
    "+-(+:(P['d']) +:(P['e'])) +-(+:(P['f']) +:(P['g']))) P['After.']";

// Entries do not follow the order of citation: "Smi20" comes first though the text cites it last.
// The dump shows an entry's fields but not its kind.
const std::string kCited =
    "P[=('Cited')] P[=:('Cy Writer')] P['As shown ' D(@>[[smith2020] @>[[doe-2019] '(Smith 2020; Doe 2019)') ', and again ' "
    "D(@>[[Smi20] '(Smith 2020a)') '.'] #{'References'}() E:fendoquestil("
    "&{'Smi20'}(:{'author'}(P['Smith, John Q.']) :{'title'}(P['Other Things']) :{'journal'}(P['Journal of Y']) "
    ":{'year'}(P['2020'])) "
    "&{'smith2020'}(:{'author'}(P['Smith, John']) :{'title'}(P['On Things']) :{'journal'}(P['Journal of X']) "
    ":{'year'}(P['2020'])) "
    "&{'doe-2019'}(:{'author'}(P['Doe, Jane']) :{'title'}(P['A Book']) :{'publisher'}(P['Press'])))";

// A table LibreOffice Writer wrote: a column span and a three-row merge.
TEST(DocxFiles, MergedCellsWrittenByLibreOffice) {
  // Compared before the tool is asked for, so the committed file is tested even without soffice.
  EXPECT_EQ(docx_imported(fixture_bytes(kFixtures + "merged.docx")), kMerged);
  NILVO_NEED_TOOL("soffice", "libreoffice-writer-nogui");
  const std::string dir = ::testing::TempDir() + "nilvo-docx-lo-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  test::run_tool("sh " + kFixtures + "make_merged.sh " + dir + "/merged.docx");
  EXPECT_EQ(docx_imported(fixture_bytes(dir + "/merged.docx")), kMerged);
  std::filesystem::remove_all(dir);
}

// Citations in a python3-docx document: the Zotero field's items and the
// package's own sources make the bibliography, the Word source first; the
// CITATION field's tag meets its source unslugged; the rendered
// bibliography is gone.
TEST(DocxFiles, CitationsAndWordSources) {
  auto document = import_docx(fixture_bytes(kFixtures + "cited.docx"));
  ASSERT_TRUE(document) << document.error().message();
  EXPECT_EQ(dump(document->blocks), kCited);
  std::vector<std::string> genera;
  // The bibliography has to be the last block; std::get throws if that block is of another kind.
  const auto& bibliography = std::get<GemsuBlock::Englossis>(document->blocks.back().node);
  // An entry's kind is checked here because comparing dumps would not notice a wrong one. The
  // order is that of kCited: "Smi20", "smith2020", "doe-2019".
  for (const GemsuBlock& entry : bibliography.blocks)
    genera.push_back(std::get<GemsuBlock::Simmere>(entry.node).episim.genoses.front());
  EXPECT_EQ(genera, (std::vector<std::string>{"article", "article", "book"}));
}

// The same files written afresh by the tools.
TEST(DocxFiles, WrittenAgainByTheTools) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  // The condition is an optional text: empty if the module is there, otherwise what to install.
  // The import is tried with the same interpreter that runs the scripts below.
  NILVO_NEED(std::system("/usr/bin/python3 -c 'import docx' 2>/dev/null") == 0
                 ? std::nullopt
                 : std::optional<std::string>("python3-docx is missing: install the Debian package python3-docx "
                                              "(scripts/deps.sh)"));
  const std::string dir = ::testing::TempDir() + "nilvo-docx-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  test::run_tool("/usr/bin/python3 " + kFixtures + "make_report.py " + dir + "/report.docx");
  test::run_tool("sh " + kFixtures + "make_pandoc.sh " + dir + "/pandoc.docx");
  test::run_tool("/usr/bin/python3 " + kFixtures + "make_cited.py " + dir + "/cited.docx");
  EXPECT_EQ(docx_imported(fixture_bytes(dir + "/cited.docx")), kCited);
  EXPECT_EQ(docx_imported(fixture_bytes(dir + "/report.docx")), kReport);
  EXPECT_EQ(docx_imported(fixture_bytes(dir + "/pandoc.docx")), kPandoc);
  std::filesystem::remove_all(dir);
}

// A list style's numbering makes list items; a paragraph's numbering id "0"
// takes it away, and a heading style that numbers stays a heading.
TEST(DocxBlocks, ListStylesNumberTheirParagraphs) {
  const std::string styles = "<w:styles" + kNs +
                             "><w:style w:styleId=\"ListBullet\"><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr>"
                             "</w:pPr></w:style><w:style w:styleId=\"ListNumber2\"><w:pPr><w:numPr><w:ilvl "
                             "w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr></w:pPr></w:style>"
                             "<w:style w:styleId=\"Mine\"><w:basedOn w:val=\"ListBullet\"/></w:style>"
                             "<w:style w:styleId=\"NumberedHeading\"><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr>"
                             "<w:outlineLvl w:val=\"0\"/></w:pPr></w:style></w:styles>";
  // package would bring kStyles along, so this makes the zip from its own three members.
  const auto with_styles = [&](const std::string& xml) {
    return docx_imported(zip_bytes({{"word/document.xml", document_xml(xml)}, {"word/styles.xml", styles},
                               {"word/numbering.xml", kNumbering}}));
  };
  // Two styles but one numbering id, which "Mine" gets through "w:basedOn", so both paragraphs
  // fall into one list.
  EXPECT_EQ(with_styles(styled("ListBullet", "a") + styled("Mine", "b")), "--(-(P['a']) -(P['b']))");
  EXPECT_EQ(with_styles(styled("ListNumber2", "n")), "..(.-=1(P['n']))");
  EXPECT_EQ(with_styles(p(r("x"), "<w:pStyle w:val=\"ListBullet\"/><w:numPr><w:numId w:val=\"0\"/></w:numPr>")),
            "P['x']");
  EXPECT_EQ(with_styles(styled("NumberedHeading", "H")), "#{'H'}()");
}

}  // namespace
}  // namespace nilvo::gemsu
