// The page-text tree: its two forms built from sorted lines and outline
// entries, the operations over it, and the files reportlab writes, their line
// texts checked against pdftotext.

#include "nilvo-text-pdf/src/source/source.hpp"

#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-pdf/tests/pdf_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace nilvo {
namespace {

PdfTextLine at(std::uint32_t page, double y, std::string text, double x = 72) { return {std::move(text), y, x, page}; }

PdfOutlineEntry entry(std::string title, std::uint8_t level, std::uint32_t page, std::optional<double> top = std::nullopt) {
  return {page, top.has_value(), top.value_or(0), std::move(title), level};
}

// Each node as "path <- parent path", in id order.
std::vector<std::string> shape(const PdfText& text) {
  std::vector<std::string> out;
  for (NodeId id = 1; id < text.nodes().size(); ++id)
    out.push_back(PdfText::node_path(text, id) + " <- " + PdfText::node_path(text, *text.parent(id)));
  return out;
}

// A value with its kind: "int 1", "float 90.5", "text 'x'", "<none>".
std::string typed(const std::optional<Value>& v) {
  if (!v) return "<none>";
  if (v->is(ValueTag::Integer)) return "int " + std::to_string(v->as_int());
  if (v->is(ValueTag::Float)) return "float " + std::to_string(v->as_float());
  if (v->is(ValueTag::Text)) return "text '" + v->as_text() + "'";
  return "other";
}

std::string text_of(const PdfText& text, NodeId id) {
  const auto value = text.default_value(id);
  return value ? value->as_text() : "<none>";
}

TEST(PdfTextTree, PageForm) {
  const std::vector<PdfTextLine> lines = {at(1, 720, "a"), at(1, 700, "b"), at(3, 720, "c")};
  const PdfText text = build_pdf_text(lines, {});
  EXPECT_EQ(shape(text), (std::vector<std::string>{"page 1 <- /", "p1:y720 <- page 1", "p1:y700 <- page 1",
                                                    "page 3 <- /", "p3:y720 <- page 3"}));
  EXPECT_EQ(text.children(0), (std::vector<NodeId>{1, 4}));
  EXPECT_EQ(text_of(text, 0), "a\nb\nc");
  // No lines: the root alone.
  const PdfText empty = build_pdf_text({}, {});
  EXPECT_EQ(empty.nodes().size(), 1u);
  EXPECT_EQ(empty.default_value(0), std::nullopt);
  const PdfText empty_outlined = build_pdf_text({}, {entry("Only", 1, 1)});
  EXPECT_EQ(shape(empty_outlined), std::vector<std::string>{"section 'Only' <- /"});
  EXPECT_EQ(empty_outlined.default_value(1), std::nullopt) << "no lines below: none, not \"\"";
}

TEST(PdfTextTree, OutlineForm) {
  struct Case {
    std::string what;
    std::vector<PdfTextLine> lines;
    std::vector<PdfOutlineEntry> entries;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"lines before the first entry go to the root; levels nest; a line at a top is the new section's",
       {at(1, 750, "above"), at(1, 700, "at top"), at(1, 650, "below"), at(2, 720, "two"), at(3, 720, "three"),
        at(4, 720, "four")},
       {entry("A", 1, 1, 700), entry("B", 2, 2), entry("C", 1, 3)},
       {"p1:y750 <- /", "section 'A' <- /", "p1:y700 <- section 'A'", "p1:y650 <- section 'A'",
        "section 'B' <- section 'A'", "p2:y720 <- section 'B'", "section 'C' <- /", "p3:y720 <- section 'C'",
        "p4:y720 <- section 'C'"}},
      {"two entries at one position: the first gets no lines",
       {at(1, 720, "x"), at(2, 720, "y")},
       {entry("First", 1, 2), entry("Same", 1, 2)},
       {"p1:y720 <- /", "section 'First' <- /", "section 'Same' <- /", "p2:y720 <- section 'Same'"}},
      {"an entry before the previous one's position: the previous gets none",
       {at(1, 720, "x"), at(2, 720, "y"), at(3, 720, "z")},
       {entry("Late", 1, 3), entry("Early", 2, 1, 800)},
       {"p1:y720 <- /", "p2:y720 <- /", "section 'Late' <- /", "section 'Early' <- section 'Late'",
        "p3:y720 <- section 'Early'"}},
      {"a deeper entry after a shallow one pops back to the right parent",
       {at(1, 720, "x")},
       {entry("L1", 1, 1), entry("L3", 3, 1), entry("L2", 2, 1), entry("Top", 1, 1)},
       {"section 'L1' <- /", "section 'L3' <- section 'L1'", "section 'L2' <- section 'L1'", "section 'Top' <- /",
        "p1:y720 <- section 'Top'"}},
  };
  for (const auto& c : cases) {
    const PdfText text = build_pdf_text(c.lines, c.entries);
    EXPECT_EQ(shape(text), c.want) << c.what;
    for (NodeId id = 1; id < text.nodes().size(); ++id) EXPECT_LT(*text.parent(id), id) << c.what;
  }
}

TEST(PdfTextTree, Operations) {
  const std::vector<PdfTextLine> lines = {at(1, 750, "before"), at(1, 700, "", 90.5), at(3, 720, "a  b"),
                                          at(3, 700.5, "half"), at(3, -12.25, "below")};
  const PdfText text = build_pdf_text(lines, {entry("Intro", 1, 1, 700), entry("Sub", 2, 2)});
  // 0 root, 1 "before", 2 Intro, 3 "", 4 Sub, 5-7 page 3.
  EXPECT_EQ(text_of(text, 0), "before\n\na  b\nhalf\nbelow");
  EXPECT_EQ(text_of(text, 2), "\na  b\nhalf\nbelow");
  EXPECT_EQ(text_of(text, 3), "");
  EXPECT_EQ(text_of(text, 5), "a  b");
  EXPECT_EQ(text.name(0), std::nullopt);
  EXPECT_EQ(text.name(2), "section");
  EXPECT_EQ(text.name(3), "line");
  EXPECT_FALSE(text.name_is(0, ""));
  EXPECT_TRUE(text.name_is(4, "section"));
  EXPECT_EQ(text.children_named(2, "line"), std::vector<NodeId>{3});
  EXPECT_EQ(text.children_named(2, "section"), std::vector<NodeId>{4});
  EXPECT_EQ(typed(text.property(2, "lemma")), typed(Value::text("Intro")));
  EXPECT_EQ(typed(text.property(0, "lemma")), "<none>");
  EXPECT_EQ(typed(text.property(3, "lemma")), "<none>");
  EXPECT_EQ(typed(text.property(5, "text")), typed(Value::text("a  b")));
  EXPECT_EQ(typed(text.property(4, "text")), typed(Value::text("a  b\nhalf\nbelow")));
  EXPECT_EQ(typed(text.property(5, "Text")), "<none>");
  EXPECT_EQ(typed(text.metadata(2, "level")), typed(Value::integer(1)));
  EXPECT_EQ(typed(text.metadata(4, "level")), typed(Value::integer(2)));
  EXPECT_EQ(typed(text.metadata(4, "page")), "<none>");
  EXPECT_EQ(typed(text.metadata(3, "x")), typed(Value::real(90.5)));
  EXPECT_EQ(typed(text.metadata(3, "y")), typed(Value::real(700)));
  EXPECT_EQ(typed(text.metadata(7, "page")), typed(Value::integer(3)));
  EXPECT_EQ(typed(text.metadata(7, "Page")), "<none>");
  EXPECT_EQ(typed(text.metadata(0, "page")), "<none>");
  const std::vector<std::string> paths = {"/", "p1:y750", "section 'Intro'", "p1:y700", "section 'Sub'", "p3:y720",
                                          "p3:y700.5", "p3:y-12.25"};
  for (NodeId id = 0; id < paths.size(); ++id) EXPECT_EQ(PdfText::node_path(text, id), paths[id]);

  const PdfText pages = build_pdf_text({at(7, 1e21, "far"), at(7, 0.1, "near")}, {});
  EXPECT_EQ(PdfText::node_path(pages, 1), "page 7");
  EXPECT_EQ(typed(pages.metadata(1, "page")), typed(Value::integer(7)));
  EXPECT_EQ(typed(pages.metadata(1, "level")), "<none>");
  EXPECT_EQ(typed(pages.property(1, "lemma")), "<none>");
  EXPECT_EQ(PdfText::node_path(pages, 2), "p7:y1000000000000000000000") << "no exponent";
  EXPECT_EQ(PdfText::node_path(pages, 3), "p7:y0.1");

  // Ids never issued.
  const NodeId unknown = 99;
  EXPECT_TRUE(text.children(unknown).empty());
  EXPECT_EQ(text.name(unknown), std::nullopt);
  EXPECT_EQ(text.parent(unknown), std::nullopt);
  EXPECT_EQ(text.default_value(unknown), std::nullopt);
  EXPECT_EQ(typed(text.property(unknown, "text")), "<none>");
  EXPECT_EQ(typed(text.metadata(unknown, "page")), "<none>");
  EXPECT_TRUE(text.children_named(unknown, "line").empty());
  EXPECT_FALSE(text.name_is(unknown, "line"));
  EXPECT_EQ(PdfText::node_path(text, unknown), "/");
}

std::string pdf_data(const std::string& name) {
  std::ifstream in(std::string(NILVO_SOURCE_DIR) + "/nilvo-text-pdf/tests/data/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PdfTextFiles, ReportlabPagesAndOutline) {
  auto plain = pdf_text(pdf_data("plain.pdf"));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(shape(*plain), (std::vector<std::string>{"page 1 <- /", "p1:y720 <- page 1", "p1:y700 <- page 1",
                                                     "page 3 <- /", "p3:y720 <- page 3", "p3:y690.5 <- page 3"}));
  auto outlined = pdf_text(pdf_data("outlined.pdf"));
  ASSERT_TRUE(outlined.has_value());
  // Details (/Fit) and Deep (/FitH) take whole pages; Closing's top is above its page's line.
  EXPECT_EQ(shape(*outlined),
            (std::vector<std::string>{"p1:y750 <- /", "section 'Intro' <- /", "p1:y720 <- section 'Intro'",
                                      "p1:y700 <- section 'Intro'", "section 'Details' <- section 'Intro'",
                                      "p2:y720 <- section 'Details'", "section 'Deep' <- section 'Details'",
                                      "p3:y720 <- section 'Deep'", "section 'Closing' <- /",
                                      "p4:y720 <- section 'Closing'"}));
}

TEST(PdfTextFiles, RefusalsCarryTheReadersReason) {
  std::ifstream in(std::string(NILVO_SOURCE_DIR) + "/nilvo-pdf/tests/data/locked.pdf", std::ios::binary);
  const std::string locked{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string looping = testing::hand_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"},
      "/Size 4 /Root 1 0 R");
  // A node under two parents, which libqpdf refuses.
  const std::string shared = testing::hand_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>",
       "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Type /Page /Parent 3 0 R >>"},
      "/Size 5 /Root 1 0 R");
  const struct {
    std::string bytes;
    std::string message;
  } rows[] = {
      {"%PDF-1.4 nothing", "not a PDF: unable to find trailer dictionary while recovering damaged file"},
      {"", "not a PDF: unable to find trailer dictionary while recovering damaged file"},
      {locked, "the document is encrypted (a password is needed)"},
      {looping, "the page tree loops at object 2"},
      {shared, "the page tree cannot be read: object 4 0: Loop detected in /Pages structure (getAllPages)"},
  };
  for (const auto& row : rows) {
    const auto failed = pdf_text(row.bytes);
    ASSERT_FALSE(failed.has_value()) << row.message;
    EXPECT_EQ(failed.error().message(), row.message);
    EXPECT_EQ(nilvo::chain_text(failed.error()), row.message) << "the chain does not repeat the reader's text";
  }
}

TEST(PdfTextFiles, CutAndOverwrittenCopiesOpenOrFail) {
  // Damaged copies give a tree or the reader's refusal, never a crash.
  const std::string whole = pdf_data("outlined.pdf");
  for (std::size_t i = 1; i < 24; ++i) {
    const std::size_t at = whole.size() * i / 24;
    std::string overwritten = whole;
    for (std::size_t k = at; k < std::min(at + 40, overwritten.size()); ++k) overwritten[k] = '(';
    for (const std::string& bytes : {whole.substr(0, at), overwritten}) {
      auto text = pdf_text(bytes);
      if (!text) continue;
      for (NodeId id = 1; id < text->nodes().size(); ++id) EXPECT_LT(*text->parent(id), id);
      (void)text->default_value(0);
    }
  }
}

TEST(PdfTextFiles, DocumentTextAgreesWithPdftotext) {
  NILVO_NEED_TOOL("pdftotext", "poppler-utils");
  for (const std::string name : {"plain.pdf", "outlined.pdf"}) {
    const std::string path = std::string(NILVO_SOURCE_DIR) + "/nilvo-text-pdf/tests/data/" + name;
    std::FILE* pipe = ::popen(("pdftotext -raw '" + path + "' -").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string peer;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) peer.append(buffer, n);
    ::pclose(pipe);
    std::string joined;  // pdftotext ends pages with a form feed; empty lines dropped
    std::size_t from = 0;
    while (from < peer.size()) {
      std::size_t end = peer.find_first_of("\n\f", from);
      if (end == std::string::npos) end = peer.size();
      if (end > from) joined += (joined.empty() ? "" : "\n") + peer.substr(from, end - from);
      from = end + 1;
    }
    auto text = pdf_text(pdf_data(name));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text_of(*text, 0), joined) << name;
  }
}

}  // namespace
}  // namespace nilvo
