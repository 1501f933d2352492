#pragma once

// The HTML reader's drafts as lines (nilvo-text/tests/draft_lines.hpp).

#include "nilvo-text-html/src/html/html.hpp"
#include "nilvo-text/tests/draft_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {

inline std::vector<std::string> draft_lines_of(std::string_view html) { return draft_lines(html_draft(html)); }

struct DraftCase {
  std::string html;
  std::vector<std::string> lines;
};

inline void expect_drafts(std::span<const DraftCase> cases) {
  for (const DraftCase& c : cases) EXPECT_EQ(draft_lines_of(c.html), c.lines) << c.html;
}

}  // namespace nilvo
