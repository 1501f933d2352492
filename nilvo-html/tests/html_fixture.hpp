#pragma once

// Documents parsed for the HTML tests.

#include "nilvo-html/src/tree/html_tree.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

namespace nilvo::testing {

// The parsed document, or a test failure and null.
inline std::shared_ptr<HtmlAdapter> doc(std::string_view html) {
  auto parsed = parse_html_document(html);
  EXPECT_TRUE(parsed.has_value());
  return parsed ? *parsed : nullptr;
}

}  // namespace nilvo::testing
