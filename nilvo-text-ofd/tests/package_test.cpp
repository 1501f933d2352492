#include "nilvo-text-ofd/src/package/package.hpp"
#include "nilvo-text-ofd/tests/ofd_fixtures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace ofd_tests;

std::string shown(const OfdError& error) {
  std::string out;
  error.display(out);
  return out;
}

std::string failure(const std::string& bytes) {
  auto read = ofd_text(bytes);
  return read ? "(read)" : shown(read.error());
}

OfdText read(const std::vector<ZipMember>& members) {
  auto text = ofd_text(zip_bytes(members));
  if (!text) ADD_FAILURE() << shown(text.error());
  return text ? std::move(*text) : build_ofd_text({}, {}, {}, {});
}

// Each inner node by its label, with its parent's label and its own lines.
std::vector<std::string> package_shape(const OfdText& text) {
  std::vector<std::string> out;
  for (NodeId id = 1; id < text.nodes().size(); ++id) {
    if (std::holds_alternative<LineNode>(text.nodes()[id])) continue;
    std::string row = ofd_text_node_path(text, id) + " in " + ofd_text_node_path(text, *text.parent(id)) + ":";
    for (NodeId child : text.children_named(id, "line")) row += " " + text.default_value(child)->as_text();
    out.push_back(row);
  }
  return out;
}

std::string line_at(double baseline, const std::string& text) {
  return text_code("0 " + std::to_string(baseline) + " 100 10", text, "X=\"0\" Y=\"0\"");
}

TEST(OfdPackage, FailuresNameWhatIsMissingOrBroken) {
  const std::string doc = "Doc_0/Document.xml";
  const std::string page = "Doc_0/Pages/Page_0/Content.xml";
  const std::string fine = page_xml(text_code("0 0 10 10", "x"));
  const std::string prefix = "not an OFD package: ";
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"not a zip", ""},
      {zip_bytes({{"other.xml", "<a/>"}}), "no OFD.xml entry"},
      {zip_bytes({{"OFD.xml", "<OFD><DocBody></OFD>"}}), "OFD.xml: "},
      {zip_bytes({{"OFD.xml", ofd_xml({})}}), "OFD.xml names no DocRoot"},
      {zip_bytes({{"OFD.xml", ofd_xml({"/" + doc})}}), "DocRoot Doc_0/Document.xml is not in the package"},
      {zip_bytes({{"OFD.xml", ofd_xml({doc})}, {doc, "<Document><Pages></Document>"}}), "Document.xml: "},
      {zip_bytes({{"OFD.xml", ofd_xml({doc})}, {doc, document_xml(1)}}),
       "page Doc_0/Pages/Page_0/Content.xml is not in the package"},
      {zip_bytes(one_document({fine, fine, "<Page><Content></Page>"})), "page 3: "},
      {zip_bytes({{"OFD.xml", ofd_xml({doc}), 3}}), "OFD.xml: zip: "},
  };
  for (const auto& c : cases) {
    const std::string got = failure(c.bytes);
    // An empty message or one ending ": " is followed by the reader's own text.
    if (c.message.empty() || c.message.ends_with(": ")) {
      EXPECT_TRUE(got.starts_with(prefix + c.message) && got.size() > prefix.size() + c.message.size()) << got;
    } else {
      EXPECT_EQ(got, prefix + c.message);
    }
  }
  auto not_zip = ofd_text("not a zip");
  ASSERT_FALSE(not_zip.has_value());
  EXPECT_EQ(not_zip.error().variant(), OfdError::Variant::Zip);
}

TEST(OfdPackage, PathsJoinInsideThePackage) {
  const struct {
    std::string directory, name, joined;
  } cases[] = {
      {"", "/Doc_0/Document.xml", "Doc_0/Document.xml"},
      {"", "./Doc_0/Document.xml", "Doc_0/Document.xml"},
      {"", " Doc_0/Document.xml\n", "Doc_0/Document.xml"},
      {"Doc_0", "Pages/Page_0/Content.xml", "Doc_0/Pages/Page_0/Content.xml"},
      {"Doc_0", "/Tpls/T.xml", "Tpls/T.xml"},
      {"Doc_0", "./a.xml", "Doc_0/a.xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_package_path(c.directory, c.name), c.joined) << c.name;
  for (const char* root : {"/Doc_0/Document.xml", "./Doc_0/Document.xml"}) {
    auto members = one_document({page_xml(text_code("0 0 10 10", "found"))});
    members[0].data = ofd_xml({root});
    EXPECT_EQ(read(members).default_value(0)->as_text(), "found") << root;
  }
  auto absolute = one_document({page_xml(text_code("0 0 10 10", "lost"))});
  absolute[1].data = document_xml(0, "") ;
  absolute[1].data.replace(absolute[1].data.find("</ofd:Pages>"), 0, "<ofd:Page ID=\"p0\" BaseLoc=\"/Shared/C.xml\"/>");
  absolute.push_back({"Shared/C.xml", page_xml(text_code("0 0 10 10", "from the root"))});
  EXPECT_EQ(read(absolute).default_value(0)->as_text(), "from the root");
}

TEST(OfdPackage, MetadataComesFromTheFirstDocInfo) {
  auto members = one_document(
      {page_xml("")}, "",
      "<ofd:Title>R&amp;D</ofd:Title><ofd:Title>Second</ofd:Title><ofd:Author> Ann </ofd:Author>"
      "<ofd:CreationDate>2024-01-02</ofd:CreationDate><ofd:Keywords><ofd:Keyword>a</ofd:Keyword>"
      "<ofd:Keyword>b</ofd:Keyword><ofd:Keyword>c</ofd:Keyword></ofd:Keywords><ofd:CustomDatas>"
      "<ofd:CustomData Name=\"Producer\">  Maker 1.0  </ofd:CustomData><ofd:CustomData>nameless</ofd:CustomData>"
      "</ofd:CustomDatas>");
  const OfdText text = read(members);
  EXPECT_EQ(text.document_metadata(), (OfdMetadata{{"title", "R&D"},
                                                   {"title", "Second"},
                                                   {"author", "Ann"},
                                                   {"created", "2024-01-02"},
                                                   {"Producer", "Maker 1.0"},
                                                   {"keywords", "a; b; c"}}));
}

TEST(OfdPackage, TwoDocumentsNumberPagesAcrossBothAndKeepTheirOutlines) {
  const std::string outline_1 = "<ofd:Outlines><ofd:OutlineElem Title=\"First\"><ofd:Actions><ofd:Action><ofd:Goto>"
                                "<ofd:Dest PageID=\"p0\"/></ofd:Goto></ofd:Action></ofd:Actions></ofd:OutlineElem></ofd:Outlines>";
  // The second document's entry names a page ID only the first has.
  const std::string outline_2 = "<ofd:Outlines><ofd:OutlineElem Title=\"Lost\"><ofd:Actions><ofd:Action><ofd:Goto>"
                                "<ofd:Dest PageID=\"p0\"/></ofd:Goto></ofd:Action></ofd:Actions></ofd:OutlineElem></ofd:Outlines>";
  std::string ofd = ofd_xml({"A/Document.xml", "B/Document.xml"}, "<ofd:Title>One</ofd:Title>");
  ofd.replace(ofd.rfind("<ofd:DocRoot>"), 0, "<ofd:DocInfo><ofd:Title>Two</ofd:Title></ofd:DocInfo>");
  const OfdText text = read({{"OFD.xml", ofd},
                             {"A/Document.xml", document_xml(1, outline_1)},
                             {"B/Document.xml", document_xml(1, outline_2, "q")},
                             {"A/Pages/Page_0/Content.xml", page_xml(text_code("0 0 10 10", "a"))},
                             {"B/Pages/Page_0/Content.xml", page_xml(text_code("0 0 10 10", "b"))}});
  EXPECT_EQ(text.page_count(), 2U);
  EXPECT_EQ(text.document_metadata(), (OfdMetadata{{"title", "One"}}));
  EXPECT_EQ(package_shape(text), std::vector<std::string>{"section 'First' in /: a b"});
}

std::string entry(const std::string& title, const std::string& inside) {
  return "<ofd:OutlineElem Title=\"" + title + "\">" + inside + "</ofd:OutlineElem>";
}
std::string dest(const std::string& page, const std::string& top = "") {
  return "<ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"" + page + "\"" +
         (top.empty() ? "" : " Top=\"" + top + "\"") + "/></ofd:Goto></ofd:Action></ofd:Actions>";
}

TEST(OfdPackage, OutlineEntriesResolveIntoSections) {
  const std::vector<std::string> pages{page_xml(line_at(10, "one")), page_xml(line_at(10, "two")),
                                       page_xml(line_at(20, "above") + line_at(80, "below"))};
  const struct {
    std::string outline;
    std::vector<std::string> shape;
  } cases[] = {
      // B waits for C and takes its place; a trailing D never resolves.
      {entry("A", dest("p0")) + entry("B", dest("nowhere")) + entry("C", dest("p2", "50")) + entry("D", ""),
       {"section 'A' in /: one two above", "section 'B' in /:", "section 'C' in /: below"}},
      // A Dest without Top starts at the page's first line.
      {entry("A", dest("p2")), {"section 'A' in /: above below"}},
      // Through a bookmark; an entry whose Dest misses does not fall back to it.
      {"<ofd:Bookmarks><ofd:Bookmark Name=\"m\"><ofd:Dest PageID=\"p1\"/></ofd:Bookmark></ofd:Bookmarks>" +
           entry("Marked", "<ofd:Actions><ofd:Action><ofd:Goto><ofd:Bookmark Name=\"m\"/></ofd:Goto></ofd:Action></ofd:Actions>") +
           entry("Missed", dest("nowhere") + "<ofd:Bookmark Name=\"m\"/>"),
       {"section 'Marked' in /: two above below"}},
      // Nesting gives levels; an empty element between siblings keeps their level.
      {entry("L1", dest("p0") + entry("L2", dest("p1") + entry("L3", dest("p2")))) + "<ofd:OutlineElem Title=\"E\"/>" +
           entry("Next", dest("p2", "50")),
       {"section 'L1' in /: one", "section 'L2' in section 'L1': two", "section 'L3' in section 'L2': above",
        "section 'E' in /:", "section 'Next' in /: below"}},
  };
  for (const auto& c : cases) {
    const OfdText text = read(one_document(pages, "<ofd:Outlines>" + c.outline + "</ofd:Outlines>"));
    EXPECT_EQ(package_shape(text), c.shape) << c.outline;
  }
  const OfdText nested = read(one_document(pages, "<ofd:Outlines>" + cases[3].outline + "</ofd:Outlines>"));
  std::vector<std::int64_t> levels;
  for (NodeId id = 0; id < nested.nodes().size(); ++id)
    if (auto level = nested.metadata(id, "level")) levels.push_back(level->as_int());
  EXPECT_EQ(levels, (std::vector<std::int64_t>{1, 2, 3, 1, 1}));
}

TEST(OfdPackage, TemplatesAndPageSizes) {
  const std::string templates = "<ofd:CommonData><ofd:TemplatePage ID=\"t\" BaseLoc=\"Tpls/T.xml\"/>"
                                "<ofd:TemplatePage ID=\"gone\" BaseLoc=\"Tpls/Gone.xml\"/></ofd:CommonData>";
  const std::string head = "<ofd:Template TemplateID=\"gone\"/><ofd:Template TemplateID=\"undefined\"/><ofd:Template TemplateID=\"t\"/>";
  auto members = one_document({page_xml(text_code("0 0 10 10", "own"), head),
                               page_xml(text_code("0 0 10 10", "own 2"), head + "<ofd:Area><ofd:PhysicalBox>0 0 100 50</ofd:PhysicalBox></ofd:Area>")},
                              templates);
  members.push_back({"Doc_0/Tpls/T.xml", page_xml(text_code("0 0 10 10", "header"))});
  const OfdText text = read(members);
  EXPECT_EQ(package_shape(text), (std::vector<std::string>{"page 1 in /: headerown", "page 2 in /: headerown 2"}));
  const std::vector<NodeId> pages = text.children_named(0, "page");
  ASSERT_EQ(pages.size(), 2U);
  EXPECT_EQ(text.metadata(pages[0], "width")->as_float(), 210);
  EXPECT_EQ(text.metadata(pages[0], "height")->as_float(), 297);
  EXPECT_EQ(text.metadata(pages[1], "width")->as_float(), 100);
  EXPECT_EQ(text.metadata(pages[1], "height")->as_float(), 50);
  // No PageArea and no Area: (0, 0).
  auto bare = one_document({page_xml("")});
  bare[1].data = "<Document><Pages><Page ID=\"p0\" BaseLoc=\"Pages/Page_0/Content.xml\"/></Pages></Document>";
  const OfdText zero = read(bare);
  EXPECT_EQ(zero.metadata(1, "width")->as_float(), 0);
  EXPECT_EQ(zero.metadata(1, "height")->as_float(), 0);
  EXPECT_TRUE(zero.children(1).empty());
}

// Pages naming one content member again and again: each is charged to the
// document's one total, which refuses the package early.
TEST(OfdPackage, AContentNamedAgainIsChargedAgain) {
  set_package_text_bound_for_tests(1 << 18);
  const auto named = [](int pages) {
    std::string document = "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:CommonData><ofd:PageArea>"
                           "<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>";
    for (int i = 0; i < pages; ++i)
      document += "<ofd:Page ID=\"p" + std::to_string(i) + "\" BaseLoc=\"Pages/Page_0/Content.xml\"/>";
    document += "</ofd:Pages></ofd:Document>";
    return zip_bytes({{"OFD.xml", ofd_xml({"Doc_0/Document.xml"})},
                      {"Doc_0/Document.xml", document},
                      {"Doc_0/Pages/Page_0/Content.xml",
                       page_xml(text_code("0 0 100 10", std::string(4000, 'w')))}});
  };
  EXPECT_EQ(failure(named(3)), "(read)");
  EXPECT_TRUE(failure(named(500)).ends_with(
      "member Doc_0/Pages/Page_0/Content.xml: the document passes 262144 bytes of text and events"))
      << failure(named(500));
  set_package_text_bound_for_tests(0);
}

}  // namespace
}  // namespace nilvo
