// Outline entries read from hand-made files: titles, levels, destinations by
// array, action and name (the catalog's "Dests" before the name tree), and
// the bounds on siblings, depth, cycles and chains of names.

#include "nilvo-text-pdf/src/outline/outline.hpp"

#include "nilvo-pdf/tests/pdf_files.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::hand_pdf;

struct OutlineSeen {
  std::string title;
  int level;
  std::uint32_t page;
  std::optional<double> top;
  friend bool operator==(const OutlineSeen&, const OutlineSeen&) = default;
};

std::ostream& operator<<(std::ostream& out, const OutlineSeen& s) {
  out << "{\"" << s.title << "\", " << s.level << ", " << s.page << ", ";
  if (s.top) out << *s.top; else out << "none";
  return out << "}";
}

// Objects 1-4: catalog (with `catalog_extra`), pages, two pages; 5: the
// outline root, whose first item is object 6; `objects` are 6, 7, …
std::string outline_pdf(const std::string& catalog_extra, const std::vector<std::string>& objects) {
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R " + catalog_extra + " >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /Outlines /First 6 0 R >>",
  };
  bodies.insert(bodies.end(), objects.begin(), objects.end());
  return hand_pdf(bodies, "/Root 1 0 R /Size " + std::to_string(bodies.size() + 1));
}

std::vector<OutlineSeen> outline_entries_of(const std::string& bytes) {
  auto document = PdfDocument::load(bytes);
  EXPECT_TRUE(document.has_value());
  if (!document) return {};
  const auto pages = document->pages().value_or(std::vector<PdfObjectId>{});
  std::vector<OutlineSeen> out;
  for (const auto& e : read_pdf_outline(*document, pdf_page_table(pages)))
    out.push_back({e.title, e.level, e.page_number, e.has_top ? std::optional(e.top) : std::nullopt});
  return out;
}

struct OutlineCase {
  std::string what;
  std::string catalog_extra;
  std::vector<std::string> objects;
  std::vector<OutlineSeen> want;
};

TEST(PdfOutline, EntriesFromItems) {
  const std::string named =
      "/Dests << /one [3 0 R /Fit] /hidden [3 0 R /XYZ 0 100 0] /n0 /n1 /n1 /n2 /n2 /n3 /n3 /n4 /n4 /n5 /n5 /n6 "
      "/n6 /n7 /n7 /n8 /n8 [4 0 R /XYZ 0 50 0] /gone 99 0 R >> /Names << /Dests 7 0 R >>";
  const std::vector<OutlineCase> cases = {
      {"titles in UTF-16 and in PDFDocEncoding; tops only from XYZ with a number",
       "",
       {"<< /Title <FEFF00410042> /Dest [3 0 R /XYZ 72 720 0] /Next 7 0 R >>",
        "<< /Title <41E9> /Dest [4 0 R /Fit] /Next 8 0 R >>",
        "<< /Title <80> /Dest [3 0 R /FitH 720] /Next 9 0 R >>",
        "<< /Title (Null top) /Dest [4 0 R /XYZ 72 null 0] /Next 10 0 R >>",
        "<< /Title 11 0 R /Dest 12 0 R >>",
        "(Referred title)",
        "[4 0 R /XYZ 0 512.5 0]"},
       {{"AB", 1, 1, 720.0}, {"A\u00e9", 1, 2, std::nullopt}, {"\u2022", 1, 1, std::nullopt},
        {"Null top", 1, 2, std::nullopt}, {"Referred title", 1, 2, 512.5}}},
      {"items without an entry still give their children, one level down",
       "",
       {"<< /Title () /Dest [3 0 R /Fit] /First 7 0 R /Next 8 0 R >>",
        "<< /Title (Child) /Dest [3 0 R /Fit] >>",
        "<< /Title (No destination) /First 9 0 R /Next 10 0 R >>",
        "<< /Title (Kid) /First 13 0 R /Dest [4 0 R /XYZ 0 500 0] >>",
        "<< /Title (Page index) /Dest [0 /XYZ 0 0 0] /Next 11 0 R >>",
        "<< /Title (Action) /A << /S /GoTo /D [4 0 R /Fit] >> /Next 12 0 R >>",
        "<< /Title (Link) /A << /S /URI /URI (x) >> /Next 14 0 R >>",
        "<< /Title (Grandchild) /Dest [3 0 R /Fit] >>",
        "<< /Title 5 /Dest [4 0 R /Fit] /Next 15 0 R >>",
        "<< /Title (Other page) /Dest [99 0 R /Fit] >>"},
       {{"Child", 2, 1, std::nullopt}, {"Kid", 2, 2, 500.0}, {"Grandchild", 3, 1, std::nullopt},
        {"Action", 1, 2, std::nullopt}}},
      {"named destinations: Dests before the tree, D of a dictionary, chains of 8 names",
       named,
       {"<< /Title (One) /Dest /one /Next 8 0 R >>",
        "<< /Kids [9 0 R 10 0 R] >>",
        "<< /Title (Hidden) /Dest (hidden) /Next 11 0 R >>",
        "<< /Names [(hidden) [4 0 R /Fit] (dict) << /D [4 0 R /XYZ 0 300 0] >> (a) [3 0 R /Fit] 99 0 R (b) [3 0 R /Fit]]"
        " /Kids [12 0 R] >>",
        "<< /Names [(c) [3 0 R /XYZ 0 10 0] (dict) [3 0 R /Fit]] >>",
        "<< /Title (Dict) /Dest (dict) /Next 13 0 R >>",
        "<< /Names [(b) [4 0 R /Fit] (hidden-kid) [4 0 R /Fit]] >>",
        "<< /Title (A) /A << /S /GoTo /D (a) >> /Next 14 0 R >>",
        "<< /Title (B) /Dest (b) /Next 15 0 R >>",
        "<< /Title (C) /Dest (c) /Next 16 0 R >>",
        "<< /Title (Eight names) /Dest /n1 /Next 17 0 R >>",
        "<< /Title (Nine names) /Dest /n0 /Next 18 0 R >>",
        "<< /Title (Gone) /Dest /gone /Next 19 0 R >>",
        "<< /Title (Unknown) /Dest /nowhere >>"},
       {{"One", 1, 1, std::nullopt}, {"Hidden", 1, 1, 100.0}, {"Dict", 1, 2, 300.0}, {"A", 1, 1, std::nullopt},
        {"C", 1, 1, 10.0}, {"Eight names", 1, 2, 50.0}}},
      {"a Next back to the first item, and a First back to its parent, read each item once",
       "",
       {"<< /Title (First) /Dest [3 0 R /Fit] /Next 7 0 R /First 6 0 R >>",
        "<< /Title (Second) /Dest [4 0 R /Fit] /Next 6 0 R >>"},
       {{"First", 1, 1, std::nullopt}, {"Second", 1, 2, std::nullopt}}},
      {"an outline without a readable first item", "", {"(not a dictionary)"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(outline_entries_of(outline_pdf(c.catalog_extra, c.objects)), c.want) << c.what;
}

TEST(PdfOutline, NoOutlineNoEntries) {
  const std::string bytes = hand_pdf({"<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                      "<< /Count 0 >>"},
                                     "/Root 1 0 R /Size 4");
  EXPECT_EQ(outline_entries_of(bytes), std::vector<OutlineSeen>{});
}

TEST(PdfOutline, SiblingsAndDepthAreBounded) {
  std::vector<std::string> siblings;
  for (int i = 0; i < 5000; ++i)
    siblings.push_back("<< /Title (S" + std::to_string(i) + ") /Dest [3 0 R /Fit]" +
                       (i + 1 < 5000 ? " /Next " + std::to_string(7 + i) + " 0 R" : std::string()) + " >>");
  const auto wide = outline_entries_of(outline_pdf("", siblings));
  ASSERT_EQ(wide.size(), pdf_outline_sibling_limit);
  EXPECT_EQ(wide.back().title, "S4095");

  std::vector<std::string> nested;
  for (int i = 0; i < 100; ++i)
    nested.push_back("<< /Title (D" + std::to_string(i) + ") /Dest [4 0 R /Fit]" +
                     (i + 1 < 100 ? " /First " + std::to_string(7 + i) + " 0 R" : std::string()) + " >>");
  const auto deep = outline_entries_of(outline_pdf("", nested));
  ASSERT_EQ(deep.size(), pdf_outline_depth_limit + 1);
  EXPECT_EQ(deep.back().level, 65);
  EXPECT_EQ(deep.back().title, "D64");
}

}  // namespace
}  // namespace nilvo
