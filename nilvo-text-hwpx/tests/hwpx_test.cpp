/*
 * Builds small HWPX packages in memory from XML fragments and checks what the reader makes of
 * them, from the choice of the package file up to the finished text model. The helpers nest: t()
 * goes inside p(), p() inside section(), section() inside package(), which zips the parts.
 * draft_of() then runs read_hwpx_package and hwpx_to_draft and flattens the result to strings, so
 * that tests can compare whole documents or error texts at once. Tests that need the reader's
 * counters call read_hwpx_section with their own HwpxContext. The last test changes a bound that
 * outlives it and has to set it again at the end.
 */
#include "nilvo-text-hwpx/src/hwpx/hwpx.hpp"
#include "nilvo-archive/tests/fixtures.hpp"
#include "nilvo-text/tests/draft_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Hand-written OWPML parts, after the format's published vocabulary, zipped by
// the archive tests' writer; whole files written by python-hwpx are read by
// the Python tests.

namespace nilvo {
namespace {

using archive_tests::zip_bytes;
using archive_tests::ZipMember;

// The root element is left open on purpose: section() adds the closing tag, and the case with the
// unclosed paragraph uses this head alone to get a document that simply stops.
const std::string kSectionHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><hs:sec xmlns:hs=\"s\" xmlns:hp=\"p\">";

// The body goes in as it is, neither escaped nor checked, so a test can pass entities, several
// paragraphs or tags that do not match.
std::string section(std::string_view body) { return kSectionHead + std::string(body) + "</hs:sec>"; }
// The style ends up in paraPrIDRef, which is looked up among the paraPr ids of the header. The
// default "0" is the NONE entry of kHeader, so a paragraph is plain unless a test names another
// id.
std::string p(std::string_view inner, std::string_view style = "0") {
  return "<hp:p paraPrIDRef=\"" + std::string(style) + "\"><hp:run>" + std::string(inner) + "</hp:run></hp:p>";
}
// Markup inside the text stays markup, which is how cases put <hp:lineBreak/> or deletion marks in
// the middle of a text element; a literal ampersand has to be written as &amp;.
std::string t(std::string_view text) { return "<hp:t>" + std::string(text) + "</hp:t>"; }

std::string package_file(std::string_view metadata, std::string_view items) {
  return "<?xml version=\"1.0\"?><opf:package xmlns:opf=\"o\"><opf:metadata>" + std::string(metadata) +
         "</opf:metadata><opf:manifest>" + std::string(items) + "</opf:manifest></opf:package>";
}
// The href repeats the Contents directory although the package file usually lies there itself;
// bare names such as section1.xml are tried by cases of their own.
const std::string kSectionItem = "<opf:item id=\"section0\" href=\"Contents/section0.xml\" media-type=\"x\"/>";

std::string container(std::string_view rootfiles) {
  return "<?xml version=\"1.0\"?><ocf:container xmlns:ocf=\"c\"><ocf:rootfiles>" + std::string(rootfiles) +
         "</ocf:rootfiles></ocf:container>";
}

// A package with the usual layout: container, package file, header, one section.
std::string package(std::string_view header, std::string_view section_xml, std::string_view metadata = "") {
  // An empty header is still written, as a member of zero bytes. Tests that want the header member
  // to be absent have to call zip_bytes themselves.
  return zip_bytes({{"META-INF/container.xml",
                     container("<ocf:rootfile full-path=\"Contents/content.hpf\" "
                               "media-type=\"application/hwpml-package+xml\"/>")},
                    {"Contents/content.hpf", package_file(metadata, kSectionItem)},
                    {"Contents/header.xml", std::string(header)},
                    {"Contents/section0.xml", std::string(section_xml)}});
}

// A failure at either stage becomes a single line starting with "error: ", so a table of cases can
// hold good and bad input side by side and compare both with the same check.
std::vector<std::string> draft_of(const std::string& bytes) {
  auto package = read_hwpx_package(bytes);
  if (!package) return {"error: " + package.error().message()};
  auto draft = hwpx_to_draft(*package);
  if (!draft) return {"error: " + draft.error().message()};
  return draft_lines(*draft);
}

std::vector<std::string> body_of(std::string_view section_body, std::string_view header = "") {
  return draft_of(package(header, section(section_body)));
}

// ---------------------------------------------------------------- package layer

struct PackageCase {
  std::string name;
  // An empty list stands for the one case that is not a zip at all; the loop below builds its
  // bytes by hand.
  std::vector<ZipMember> members;
  std::vector<std::string> sections;  // the section paths, or the error
};

// Stops at the package layer and reads no section. A case may therefore list sections in its
// manifest without adding the members, and still get their paths.
std::vector<std::string> section_paths(const std::vector<ZipMember>& members) {
  const std::string bytes = zip_bytes(members);
  auto package = read_hwpx_package(bytes);
  if (!package) return {"error: " + package.error().message()};
  return package->section_paths;
}

TEST(HwpxPackage, FindsThePackageFileAndItsSections) {
  // The two package files differ only in the section they name, so the path that comes back tells
  // which of them was picked.
  const std::string plain = package_file("", kSectionItem);
  const std::string other = package_file("", "<opf:item id=\"s\" href=\"other/section0.xml\"/>");
  // In the case on number order, section10 comes after section2 and section+3 because the numbers
  // are compared, not the letters: 2, 3, 10. Names with no number, a negative one, a letter behind
  // the digits or a number as large as 99999999999 are left out, and so is section4.xml, whose
  // item has no id.
  PackageCase cases[] = {
      {"no container, the default package file",
       {{"Contents/content.hpf", plain}, {"Contents/section0.xml", ""}},
       {"Contents/section0.xml"}},
      {"the second rootfile has the package type",
       {{"META-INF/container.xml", container("<ocf:rootfile full-path=\"a.hpf\" media-type=\"text/plain\"/>"
                                             "<ocf:rootfile full-path=\"b.hpf\" "
                                             "media-type=\"application/hwpml-package+xml\"/>")},
        {"a.hpf", plain},
        {"b.hpf", other}},
       {"other/section0.xml"}},
      {"no rootfile of the type: the first",
       {{"META-INF/container.xml", container("<ocf:rootfile full-path=\"a.hpf\" media-type=\"x\"/>"
                                             "<ocf:rootfile full-path=\"b.hpf\"/>")},
        {"a.hpf", other},
        {"b.hpf", plain}},
       {"other/section0.xml"}},
      {"a first rootfile without a path: the default",
       {{"META-INF/container.xml", container("<ocf:rootfile media-type=\"x\"/><ocf:rootfile full-path=\"b.hpf\" "
                                             "media-type=\"application/hwpml-package+xml\"/>")},
        {"b.hpf", other},
        {"Contents/content.hpf", plain},
        {"Contents/section0.xml", ""}},
       {"Contents/section0.xml"}},
      {"a damaged container keeps the rootfile found before the damage",
       {{"META-INF/container.xml", "<c><rootfile full-path=\"b.hpf\"/></oops>"}, {"b.hpf", other}},
       {"other/section0.xml"}},
      {"a rootfile path with a leading slash is used as written",
       {{"META-INF/container.xml", container("<ocf:rootfile full-path=\"/x.hpf\"/>")}, {"x.hpf", plain}},
       {"error: not an HWPX package: no /x.hpf (the OWPML package file)"}},
      {"hrefs relative to the package directory, leading slashes dropped",
       {{"Contents/content.hpf", package_file("", "<opf:item id=\"a\" href=\"section1.xml\"/>"
                                                  "<opf:item id=\"b\" href=\"/Contents/section2.xml\"/>")},
        {"Contents/section1.xml", ""},
        {"Contents/section2.xml", ""}},
       {"Contents/section1.xml", "Contents/section2.xml"}},
      {"an href naming a member at the top stays there",
       {{"Contents/content.hpf", package_file("", "<opf:item id=\"a\" href=\"section1.xml\"/>")},
        {"section1.xml", ""}},
       {"section1.xml"}},
      {"sections in number order, ids and media types aside",
       {{"Contents/content.hpf",
         package_file("", "<opf:item id=\"z\" href=\"section10.xml\"/><opf:item id=\"y\" href=\"section2.xml\"/>"
                          "<opf:item id=\"x\" href=\"section+3.xml\"/><opf:item id=\"w\" href=\"section.xml\"/>"
                          "<opf:item id=\"v\" href=\"section-1.xml\"/><opf:item id=\"u\" href=\"section1a.xml\"/>"
                          "<opf:item href=\"section4.xml\"/><opf:item id=\"t\" href=\"section99999999999.xml\"/>")}},
       {"Contents/section2.xml", "Contents/section+3.xml", "Contents/section10.xml"}},
      {"an HWP 5 compound file is no zip",
       {},
       {"error: not an HWPX package: "}},
  };
  for (PackageCase& c : cases) {
    std::vector<std::string> got;
    if (c.members.empty()) {
      // Eight leading bytes and 504 zeros make 512 bytes. The literal holds no zero byte of its
      // own, so none of it is cut off when it is turned into a string.
      const std::string compound("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + std::string(504, '\0'));
      auto package = read_hwpx_package(compound);
      ASSERT_FALSE(package.has_value());
      EXPECT_TRUE(std::holds_alternative<HwpxError::Zip>(package.error().variant));
      // The first 21 characters are exactly "not an HWPX package: ". What follows is the zip
      // layer's wording, which this case leaves open; the variant check above covers the kind of
      // error.
      got = {"error: " + package.error().message().substr(0, 21)};
    } else {
      got = section_paths(c.members);
    }
    EXPECT_EQ(got, c.sections) << c.name;
  }
}

TEST(HwpxPackage, MalformedPartsFailByTheirLabel) {
  const std::string hpf = package_file("", kSectionItem);
  // The first case zips its own package file because package() writes a well-formed one. The last
  // puts the mismatch inside a picture, to show that an element whose content is skipped still has
  // its tags checked.
  struct Case {
    std::string name;
    std::string bytes;
    std::string prefix;
  } cases[] = {
      {"package file", zip_bytes({{"Contents/content.hpf", "<opf:package><x></opf:package>"}}), "content.hpf: "},
      {"header", package("<hh:head><hh:paraPr id=\"1\"></hh:head>", section("")), "header.xml: "},
      {"section", package("", section("<hp:p><hp:run></hp:p>")), "section: "},
      {"section in a skipped element", package("", section("<hp:pic><a></b></hp:pic>")), "section: "},
  };
  for (const Case& c : cases) {
    const auto lines = draft_of(c.bytes);
    // Has to be an ASSERT: a draft without blocks gives no lines, and the next check reads
    // lines[0].
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_TRUE(lines[0].starts_with("error: " + c.prefix)) << c.name << ": " << lines[0];
  }
}

TEST(HwpxPackage, MissingPartsReadAsLess) {
  const std::string hpf = package_file("", kSectionItem);
  // No header: every paragraph is plain; no section member: no blocks.
  EXPECT_EQ(draft_of(zip_bytes({{"Contents/content.hpf", hpf}, {"Contents/section0.xml", section(p(t("a"), "1"))}})),
            (std::vector<std::string>{"Paragraph \"a\""}));
  // The manifest still lists the section here, so this is a path with no member behind it, and the
  // result is an empty draft instead of an error.
  EXPECT_EQ(draft_of(zip_bytes({{"Contents/content.hpf", hpf}})), std::vector<std::string>{});
  // A member that is not text counts as missing.
  EXPECT_EQ(draft_of(zip_bytes({{"Contents/content.hpf", hpf}, {"Contents/section0.xml", "\xff\xfe\xfa<"}})),
            std::vector<std::string>{});
  // Sections read in order, a list running on from one into the next.
  const std::string header = "<hh:head><hh:paraPr id=\"1\"><hh:heading type=\"BULLET\" idRef=\"2\"/></hh:paraPr></hh:head>";
  // The manifest names section1 before section0, yet "a" comes first. Only one "Open ul" appears:
  // the first "Close -" ends item a, and the last two end item b and the list. The header is
  // listed as an item too and is not taken for a section.
  EXPECT_EQ(draft_of(zip_bytes({{"Contents/content.hpf",
                                 package_file("", "<opf:item id=\"b\" href=\"section1.xml\"/>"
                                                  "<opf:item id=\"a\" href=\"section0.xml\"/>"
                                                  "<opf:item id=\"h\" href=\"header.xml\"/>")},
                                {"Contents/header.xml", header},
                                {"Contents/section0.xml", section(p(t("a"), "1"))},
                                {"Contents/section1.xml", section(p(t("b"), "1"))}})),
            (std::vector<std::string>{"Open ul", "Open li", "Text \"a\"", "Close -", "Open li", "Text \"b\"", "Close -",
                                      "Close -"}));
}

TEST(HwpxPackage, MetadataPairsAndTheirMapping) {
  // Each entry tries one rule: an entity in the title, a content attribute that is not the value,
  // blanks around the date, a meta without text and a meta without a name. The last two leave no
  // pair behind.
  const std::string bytes =
      package("", section(""),
              "<opf:title>R&amp;D plan</opf:title><opf:language>ko</opf:language>"
              "<opf:meta name=\"creator\" content=\"text\">Kim</opf:meta><opf:meta name=\"subject\">Topic</opf:meta>"
              "<opf:meta name=\"description\">About</opf:meta><opf:meta name=\"keyword\">a; b,a ,,c</opf:meta>"
              "<opf:meta name=\"CreatedDate\"> 2025-09-17T04:32:50Z </opf:meta><opf:meta name=\"empty\"/>"
              "<opf:meta>no name</opf:meta>");
  // From here on the local variable hides the package() helper, so the bytes have to be built
  // before this line.
  auto package = read_hwpx_package(bytes);
  ASSERT_TRUE(package.has_value());
  // The pairs keep the order and the names of the file, and the keyword value is still in one
  // piece; splitting it is left to the mapping.
  EXPECT_EQ(package->metadata,
            (HwpMetadataPairs{{"title", "R&D plan"},
                              {"language", "ko"},
                              {"creator", "Kim"},
                              {"subject", "Topic"},
                              {"description", "About"},
                              {"keyword", "a; b,a ,,c"},
                              {"CreatedDate", "2025-09-17T04:32:50Z"}}));
  const TextMetadata metadata = map_hwp_metadata(package->metadata);
  EXPECT_EQ(metadata.title, "R&D plan");
  EXPECT_EQ(metadata.author, "Kim");
  // Both a subject and a description are given, and the subject is the one expected here.
  EXPECT_EQ(metadata.description, "Topic");
  // "a; b,a ,,c" is cut at semicolons and commas into a, b, a, an empty piece and c. The second a
  // and the empty piece fall away.
  EXPECT_EQ(metadata.tags, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_TRUE(metadata.published.has_value());
  EXPECT_EQ(metadata.published->as_text(), "2025-09-17T04:32:50Z");
  EXPECT_FALSE(metadata.modified.has_value());
  EXPECT_FALSE(metadata.category.has_value());
  std::vector<std::string> keys;
  // All seven pairs stay in the entries, also those that filled a field of their own, and in the
  // order they were read.
  for (const auto& [key, values] : metadata.entries) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"title", "language", "creator", "subject", "description", "keyword",
                                            "CreatedDate"}));
  // Later titles replace earlier ones; tags keep ASCII case apart.
  const TextMetadata later = map_hwp_metadata({{"title", "A"}, {"title", "B"}, {"keywords", "X,x"}, {"title", ""}});
  // Three titles are given, A, B and an empty one. B replaces A, but the empty title does not
  // replace B.
  EXPECT_EQ(later.title, "B");
  EXPECT_EQ(later.tags, (std::vector<std::string>{"X", "x"}));
}

// ---------------------------------------------------------------- sections

const std::string kHeader =
    "<hh:head xmlns:hh=\"h\"><hh:refList><hh:numberings>"
    "<hh:numbering id=\"1\" start=\"0\"/><hh:numbering id=\"2\" start=\"-2\"/><hh:numbering id=\"3\" start=\"7\"/>"
    "<hh:numbering id=\"x\" start=\"9\"/></hh:numberings><hh:paraProperties>"
    "<hh:paraPr id=\"0\"><hh:heading type=\"NONE\" idRef=\"0\" level=\"0\"/></hh:paraPr>"
    "<hh:paraPr id=\"h2\"><hh:heading type=\"OUTLINE\" idRef=\"0\" level=\"1\"/></hh:paraPr>"
    "<hh:paraPr id=\"n1\"><hh:heading type=\"NUMBER\" idRef=\"1\" level=\"0\"/></hh:paraPr>"
    "<hh:paraPr id=\"n2\"><hh:heading type=\"NUMBER\" idRef=\"2\" level=\"0\"/></hh:paraPr>"
    "<hh:paraPr id=\"n3\"><hh:heading type=\"NUMBER\" idRef=\"3\" level=\"0\"/></hh:paraPr>"
    "<hh:paraPr id=\"odd\"><hh:heading type=\"OUTLINE\" idRef=\"0\" level=\"300\"/></hh:paraPr>"
    "</hh:paraProperties></hh:refList></hh:head>";

// Each case runs through the whole chain with kHeader. Its numberings start at 0, -2 and 7, and
// the lists open at 1, 1 and 7, so a start below 1 counts as 1. OUTLINE level 1 gives Heading 2,
// since levels count from zero, while level 300 gives Heading 1. A style id that the header lacks,
// or no style at all, gives a plain paragraph.
TEST(HwpxSections, ParagraphsToTheDraft) {
  const std::string link_begin =
      "<hp:ctrl><hp:fieldBegin type=\"HYPERLINK\" name=\"x\"><hp:parameters>"
      "<hp:integerParam name=\"Prop\">0</hp:integerParam>"
      "<hp:stringParam name=\"Command\"> https\\://example.com/a?b=1&amp;c=2;1;0;0;</hp:stringParam>"
      "</hp:parameters></hp:fieldBegin></hp:ctrl>";
  // This end mark carries neither type nor id, so only its position tells which field it closes.
  const std::string end = "<hp:ctrl><hp:fieldEnd/></hp:ctrl>";
  // Two table cases are worth tracing. The cell paragraphs "a", " " and "b" become "a b", the
  // blank one adding nothing. A colSpan of 3 on "c" gives that cell and two empty ones, so the
  // columns after a wide cell keep their places.
  struct Case {
    std::string name;
    std::string body;
    // The expected lines show the order of the output: a paragraph, then its links, anchors and
    // call-outs, and the note bodies after all paragraphs. Footnotes and endnotes share one count,
    // so the endnote after footnote n1 is n2.
    std::vector<std::string> draft;
  } cases[] = {
      {"a tab between runs, a line break as a blank",
       p(t("A") + "<hp:tab/>" + t("B")) + p(t("C<hp:lineBreak/>D")),
       {"Paragraph \"A\tB\"", "Paragraph \"C D\""}},
      {"deletions nested twice need two ends, an extra end is harmless",
       p(t("keep <hp:deleteBegin/>x<hp:deleteBegin/>y<hp:deleteEnd/>z<hp:deleteEnd/>kept<hp:deleteEnd/> too")),
       {"Paragraph \"keep kept too\""}},
      {"a hyperlink field: its command's address, the text trimmed",
       p(t("See ") + link_begin + t(" the site ") + end + t(" now")),
       {"Paragraph \"See  the site  now\"", "Ref external \"https://example.com/a?b=1&c=2\" \"the site\""}},
      {"an internal link, and one covering no text",
       p("<hp:ctrl><hp:fieldBegin type=\"HYPERLINK\"><hp:parameters><hp:stringParam name=\"Command\">#top;1"
         "</hp:stringParam></hp:parameters></hp:fieldBegin></hp:ctrl>" + t("up") + end + link_begin + end),
       {"Paragraph \"up\"", "Ref internal \"#top\" \"up\"", "Ref external \"https://example.com/a?b=1&c=2\" -"}},
      {"hyperlinks without a command or with an empty one open no link",
       p("<hp:ctrl><hp:fieldBegin type=\"HYPERLINK\"><hp:parameters/></hp:fieldBegin></hp:ctrl>" + t("a") + end +
         "<hp:ctrl><hp:fieldBegin type=\"HYPERLINK\"><hp:parameters><hp:stringParam name=\"Command\">;x"
         "</hp:stringParam></hp:parameters></hp:fieldBegin></hp:ctrl>" + t("b") + end),
       {"Paragraph \"ab\""}},
      {"a link still open at the paragraph's end is dropped", p(link_begin + t("x")), {"Paragraph \"x\""}},
      {"bookmarks by name attribute, by parameter, and as a control",
       p("<hp:ctrl><hp:fieldBegin type=\"BOOKMARK\" name=\"\"><hp:parameters><hp:stringParam name=\"Name\">by "
         "param</hp:stringParam></hp:parameters></hp:fieldBegin></hp:ctrl>" + t("x") +
         "<hp:ctrl><hp:fieldBegin type=\"BOOKMARK\" name=\"attr\"/></hp:ctrl>"
         "<hp:ctrl><hp:fieldBegin type=\"BOOKMARK\" name=\"named\"></hp:fieldBegin></hp:ctrl>"
         "<hp:ctrl><hp:bookmark name=\"point\"/></hp:ctrl>"),
       {"Paragraph \"x\"", "Anchor \"by param\"", "Anchor \"named\"", "Anchor \"point\""}},
      {"footnotes and endnotes numbered across the document",
       p(t("x ") + "<hp:ctrl><hp:footNote><hp:subList><hp:p><hp:run>" + t(" first ") +
         "</hp:run></hp:p></hp:subList></hp:footNote></hp:ctrl>") +
           p("<hp:ctrl><hp:endNote><hp:subList>" + p(t("second")) + p("") + "</hp:subList></hp:endNote></hp:ctrl>"),
       {"Paragraph \"x\"", "Callout footnote \"n1\"", "Callout endnote \"n2\"", "Open note footnote \"n1\"",
        "Paragraph \"first\"", "Close -", "Open note endnote \"n2\"", "Paragraph \"second\"", "Close -"}},
      {"a table with an all-header first row",
       p(t("before") + "<hp:tbl><hp:tr><hp:tc header=\"1\">" + p(t("h1")) + "</hp:tc><hp:tc header=\"1\">" +
         p(t("h2")) + "</hp:tc></hp:tr><hp:tr><hp:tc>" + p(t("a")) + p(" ") + p(t("b")) +
         "</hp:tc><hp:tc/></hp:tr><hp:tr><hp:tc>" + p(t("c")) + "<hp:cellSpan colSpan=\"3\"/></hp:tc></hp:tr></hp:tbl>"),
       {"Paragraph \"before\"", "Table - [ \"h1\" \"h2\" ] | \"a b\" | \"c\" \"\" \"\""}},
      {"one header-only row is a row, not a header",
       p("<hp:tbl><hp:tr><hp:tc header=\"1\">" + p(t("h")) + "</hp:tc></hp:tr></hp:tbl>"),
       {"Table - [ ] | \"h\""}},
      {"a cell before any row is dropped, an empty table gives nothing",
       p("<hp:tbl><hp:tc>" + p(t("lost")) + "</hp:tc><hp:tr/><hp:tr><hp:tc>" + p(t("kept")) +
         "</hp:tc></hp:tr></hp:tbl><hp:tbl><hp:tr/></hp:tbl><hp:tbl/>"),
       {"Table - [ ] | \"kept\""}},
      {"captions follow their table and picture, a drawing's text box its paragraph; equations add nothing",
       p(t("a") + "<hp:tbl><hp:caption>" + p(t("caption")) + "</hp:caption><hp:tr><hp:tc>" + p(t("c")) +
         "</hp:tc></hp:tr></hp:tbl><hp:pic><hp:caption>" + p(t("pic")) + "</hp:caption></hp:pic>"
         "<hp:rect><hp:drawText>" + p(t("drawn")) + "</hp:drawText></hp:rect><hp:equation><hp:script>x"
         "</hp:script></hp:equation>") +
           "<hp:ctrl>" + p(t("control")) + "</hp:ctrl>",
       {"Paragraph \"a\"", "Table - [ ] | \"c\"", "Paragraph \"caption\"", "Paragraph \"pic\"",
        "Paragraph \"drawn\""}},
      {"a group's members, nested groups included; a shape's comment is no text",
       p(t("anchor") + "<hp:container><hp:shapeComment>A group</hp:shapeComment><hp:rect><hp:drawText><hp:subList>" +
         p(t("one")) + "</hp:subList></hp:drawText></hp:rect><hp:container><hp:ellipse><hp:drawText><hp:subList>" +
         p(t("two")) + p(t("three")) + "</hp:subList></hp:drawText></hp:ellipse></hp:container></hp:container>") +
           p(t("after")),
       {"Paragraph \"anchor\"", "Paragraph \"one\"", "Paragraph \"two\"", "Paragraph \"three\"",
        "Paragraph \"after\""}},
      {"outline, numbered and unknown styles",
       p(t("Head"), "h2") + p(t("one"), "n1") + p(t("two"), "n2") + p(t("seven"), "n3") + p(t("plain"), "nope") +
           "<hp:p>" + t("no style") + "</hp:p>" + p(t("odd"), "odd"),
       {"Heading 2 \"Head\"", "Open ol 1", "Open li", "Text \"one\"", "Close -", "Close -", "Open ol 1", "Open li",
        "Text \"two\"", "Close -", "Close -", "Open ol 7", "Open li", "Text \"seven\"", "Close -", "Close -",
        "Paragraph \"plain\"", "Paragraph \"no style\"", "Heading 1 \"odd\""}},
      {"an unclosed paragraph still yields, an entity resolves",
       "<hp:p><hp:run>" + t("Tom &amp; Jerry") + "</hp:run>",
       {"Paragraph \"Tom & Jerry\""}},
  };
  for (const Case& c : cases) {
    // The case is recognised by the start of its name, so renaming it changes the test: section()
    // would then add the closing root tag while the paragraph is still open, which is a mismatch
    // and no longer a document that stops early.
    const std::string text = c.name.starts_with("an unclosed") ? kSectionHead + c.body : section(c.body);
    EXPECT_EQ(draft_of(package(kHeader, text)), c.draft) << c.name;
  }
}

TEST(HwpxSections, NoteAnchorsSitAfterTheTextBeforeThem) {
  HwpxContext context;
  auto paragraphs = read_hwpx_section(
      context, section(p(t("x  ") + "<hp:ctrl><hp:footNote><hp:subList>" + p(t("inner") + "<hp:ctrl><hp:endNote>" +
                                                                             p(t("deep")) + "</hp:endNote></hp:ctrl>") +
                       "</hp:subList></hp:footNote></hp:ctrl>" + t("yz"))));
  ASSERT_TRUE(paragraphs.has_value());
  ASSERT_EQ(paragraphs->size(), 1u);
  // The inner endnote belongs to the footnote's own paragraph, so the outer paragraph has just one
  // mark. The check also protects the front() call below.
  ASSERT_EQ(paragraphs->front().inlines.size(), 1u);
  const auto& anchor = std::get<hwp_inline::NoteAnchor>(paragraphs->front().inlines.front());
  EXPECT_EQ(anchor.label, "n1");
  // Three characters, "x" and two blanks, stand before the note, but the offset is 1: the anchor
  // sits right behind the x. The text itself keeps both blanks.
  EXPECT_EQ(anchor.offset, 1u);
  EXPECT_EQ(paragraphs->front().text, "x  yz");
  // The inner note is numbered after its outer one and listed before it.
  ASSERT_EQ(context.content.notes.size(), 2u);
  EXPECT_EQ(context.content.notes[0].label, "n2");
  EXPECT_EQ(context.content.notes[1].label, "n1");
}

TEST(HwpxSections, HostileInputIsBounded) {
  // A span of billions counts as the bound.
  const auto wide = body_of(p("<hp:tbl><hp:tr><hp:tc>" + p(t("a")) +
                              "<hp:cellSpan colSpan=\"2000000000\"/></hp:tc></hp:tr></hp:tbl>"));
  ASSERT_EQ(wide.size(), 1u);
  std::string expected = "Table - [ ] | \"a\"";
  // Counting starts at 1 because the cell "a" already fills the first column; the row is as wide
  // as the bound in total.
  for (std::uint64_t i = 1; i < hwpx_column_span_bound; ++i) expected += " \"\"";
  EXPECT_EQ(wide[0], expected);

  // Notes nested past the bound are skipped whole, without recursion.
  const int depth = 200;
  std::string nested;
  // Every level holds one paragraph with one note, and the next level sits inside that note. The
  // depth of 200 has to stay above hwpx_nesting_bound, or nothing would be cut off and the checks
  // below would prove little.
  for (int i = 0; i < depth; ++i) nested += "<hp:p><hp:run>" + t("l" + std::to_string(i)) + "<hp:footNote>";
  for (int i = 0; i < depth; ++i) nested += "</hp:footNote></hp:run></hp:p>";
  HwpxContext context;
  auto paragraphs = read_hwpx_section(context, section(nested));
  ASSERT_TRUE(paragraphs.has_value());
  EXPECT_EQ(context.note_counter, hwpx_nesting_bound);
  EXPECT_EQ(context.content.notes.size(), hwpx_nesting_bound);
  // Back at zero means that each level that was entered has also been left, including around the
  // part that was skipped.
  EXPECT_EQ(context.nesting, 0u);

  // Tables likewise; a skipped element's depth is counted, not recursed.
  std::string tables;
  for (int i = 0; i < depth; ++i) tables += "<hp:tbl><hp:tr><hp:tc><hp:p><hp:run>";
  tables += t("core");
  for (int i = 0; i < depth; ++i) tables += "</hp:run></hp:p></hp:tc></hp:tr></hp:tbl>";
  // The word "core" lies inside 200 tables and does not come out. What remains is the outermost
  // table with a single empty cell.
  const auto table = body_of("<hp:p><hp:run>" + tables + "</hp:run></hp:p>");
  EXPECT_EQ(table, (std::vector<std::string>{"Table - [ ] | \"\""}));
  // Drawings likewise: text boxes inside text boxes read to the bound, groups
  // inside groups counted, not recursed.
  std::string boxes;
  for (int i = 0; i < depth; ++i) boxes += "<hp:p><hp:run>" + t("b" + std::to_string(i)) + "<hp:rect><hp:drawText><hp:subList>";
  for (int i = 0; i < depth; ++i) boxes += "</hp:subList></hp:drawText></hp:rect></hp:run></hp:p>";
  HwpxContext drawn;
  auto read_boxes = read_hwpx_section(drawn, section(boxes));
  ASSERT_TRUE(read_boxes.has_value());
  // One more than the bound, because b0 stands outside any text box: b0 and then one paragraph for
  // each level that may be entered. The last one read is therefore numbered with the bound itself.
  EXPECT_EQ(read_boxes->size(), hwpx_nesting_bound + 1);
  EXPECT_EQ(read_boxes->back().text, "b" + std::to_string(hwpx_nesting_bound));
  EXPECT_EQ(drawn.nesting, 0u);
  std::string groups;
  // With 100000 groups, a call for each level could use up the stack. The innermost text still
  // arrives, so groups do not use up the nesting bound as text boxes do.
  for (int i = 0; i < 100000; ++i) groups += "<hp:container>";
  groups += "<hp:rect><hp:drawText>" + p(t("inmost")) + "</hp:drawText></hp:rect>";
  for (int i = 0; i < 100000; ++i) groups += "</hp:container>";
  EXPECT_EQ(body_of(p(t("g") + groups)), (std::vector<std::string>{"Paragraph \"g\"", "Paragraph \"inmost\""}));
  std::string pictures;
  for (int i = 0; i < 100000; ++i) pictures += "<hp:pic>";
  for (int i = 0; i < 100000; ++i) pictures += "</hp:pic>";
  // The text behind the pictures shows that the skip ended at the matching closing tag and did not
  // swallow the rest of the run.
  EXPECT_EQ(body_of(p(pictures + t("after"))), (std::vector<std::string>{"Paragraph \"after\""}));
}

TEST(HwpxSections, FieldParametersAndCommands) {
  StrictXmlReader reader(
      "<hp:fieldBegin><hp:parameters><hp:integerParam name=\"Prop\">0</hp:integerParam><hp:stringParam name=\"Path\">a&amp;b"
      "</hp:stringParam><hp:stringParam name=\"Path\">c</hp:stringParam><hp:stringParam>lost</hp:stringParam>"
      "<hp:listParam name=\"L\"><hp:stringParam name=\"In\">i</hp:stringParam></hp:listParam></hp:parameters>"
      "</hp:fieldBegin><hp:t>after</hp:t>");
  // Steps onto the fieldBegin element first; read_field_parameters goes on from there.
  ASSERT_TRUE(reader.next().has_value());
  auto parameters = read_field_parameters(reader);
  ASSERT_TRUE(parameters.has_value());
  // A repeated name keeps its last value, so Path is c. The parameter without a name is dropped,
  // and the list L adds no entry of its own, only the parameter inside it.
  EXPECT_EQ(*parameters, (HwpxFieldParameters{{"Prop", "0"}, {"Path", "c"}, {"In", "i"}}));
  // The address ends at the first semicolon that has no backslash before it, and a backslash gives
  // way to the character it precedes. So q?x=1\;y=2;1;0;0; is cut after y=2 and becomes q?x=1;y=2.
  // An empty target is the case in which the section reader opens no link.
  struct Case {
    std::string command;
    std::string target;
  } cases[] = {{"http\\://a.b/c;1;0;0;", "http://a.b/c"},
               {"https\\://a.b/q?x=1\\;y=2;1;0;0;", "https://a.b/q?x=1;y=2"},  // an escaped ';' is the target's
               {"C\\\\dir\\\\f.hwp;0", "C\\dir\\f.hwp"},
               {"end\\", "end\\"},  // a backslash at the end stays
               {"  #mark ", "#mark"},
               {";x", ""},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(link_target_from_command(c.command), c.target) << c.command;
}

TEST(HwpxText, TheWholeFileIntoTheModel) {
  const std::string bytes =
      package(kHeader, section(p(t("Head"), "h2") + p(t("Body text"))), "<opf:title>T</opf:title>");
  // Takes the bytes straight to the model in one call, so this covers the joining of the stages
  // that the other tests run one by one.
  auto model = hwpx_text(bytes);
  ASSERT_TRUE(model.has_value());
  EXPECT_EQ(model->metadata.title, "T");
  auto refused = hwpx_text("not a zip");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message().starts_with("not an HWPX package: ")) << refused.error().message();
}

// A manifest naming one section under many ids: each is charged to the
// document's one total, which refuses the package early.
TEST(HwpxPackage, ASectionNamedAgainIsChargedAgain) {
  // 1 << 18 is 262144, the number that the error text below repeats; the two have to be changed
  // together.
  set_package_text_bound_for_tests(1 << 18);
  // Every item gets an id of its own, s0, s1 and so on, but the same href, so the zip stays small
  // while the manifest asks for the section again and again.
  const auto named = [](int times) {
    std::string items;
    for (int i = 0; i < times; ++i)
      items += "<opf:item id=\"s" + std::to_string(i) + "\" href=\"Contents/section0.xml\" media-type=\"x\"/>";
    return zip_bytes({{"META-INF/container.xml",
                       container("<ocf:rootfile full-path=\"Contents/content.hpf\" "
                                 "media-type=\"application/hwpml-package+xml\"/>")},
                      {"Contents/content.hpf", package_file("", items)},
                      {"Contents/header.xml", ""},
                      {"Contents/section0.xml", section(p(t(std::string(4000, 'w'))))}});
  };
  // Three namings give three paragraphs: a repeated path is read again, not merged. Their text is
  // 12000 letters, far below the bound, whereas 500 namings ask for 2000000.
  EXPECT_EQ(draft_of(named(3)).size(), 3u);
  EXPECT_EQ(draft_of(named(500)),
            std::vector<std::string>{"error: member Contents/section0.xml: the document passes 262144 bytes of text and events"});
  // The small bound would otherwise stay in force for tests that run later in the same process.
  // The checks above are EXPECTs, so this line is reached even when one of them fails.
  set_package_text_bound_for_tests(0);
}

}  // namespace
}  // namespace nilvo
