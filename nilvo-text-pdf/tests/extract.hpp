#pragma once

// The lines of a whole PDF given as bytes, for the page-text tests.

#include "nilvo-text-pdf/src/lines/lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::testing {

inline std::vector<PdfTextLine> lines_of(const std::string& bytes) {
  auto document = PdfDocument::load(bytes);
  EXPECT_TRUE(document.has_value());
  if (!document) return {};
  auto pages = document->pages();
  EXPECT_TRUE(pages.has_value());
  auto lines = extract_pdf_lines(*document, pages.value_or(std::vector<PdfObjectId>{}));
  EXPECT_TRUE(lines.has_value()) << (lines ? "" : lines.error());
  return lines.value_or(std::vector<PdfTextLine>{});
}

}  // namespace nilvo::testing
