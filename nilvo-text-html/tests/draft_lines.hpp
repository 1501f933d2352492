#pragma once

// The HTML reader's drafts as lines (nilvo-text/tests/draft_lines.hpp).

#include "nilvo-text-html/src/html/html.hpp"
#include "nilvo-text/tests/draft_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {

// Tables read as their caption, header and rows, each cell with the column it
// sits under: Table "caption" [header | texts] (text@column; text) ...
inline std::string html_table_line(const reader::Table& e) {
  std::string line = "Table " + shown(e.caption) + " ";
  if (e.header) {
    line += "[";
    for (std::size_t at = 0; at < e.header->size(); ++at) line += (at ? " | " : "") + (*e.header)[at];
    // The notes the header calls, from the table.
    for (const TextCellNote& note : e.header_notes) line += " ^" + note.label + (note.body_follows ? "!" : "");
    line += "]";
  } else {
    line += "-";
  }
  for (const auto& row : e.rows) {
    line += " (";
    for (std::size_t at = 0; at < row.size(); ++at) {
      line += (at ? "; " : "") + row[at].text + (row[at].column ? "@" + *row[at].column : "");
      // "!" marks a note whose body follows the table to stand at its call.
      for (const TextCellNote& note : row[at].notes)
        line += " ^" + note.label + "@" + std::to_string(note.position) + (note.body_follows ? "!" : "");
    }
    line += ")";
  }
  return line;
}

inline std::vector<std::string> draft_lines_of(std::string_view html) {
  auto draft = html_draft(html);
  EXPECT_TRUE(draft.has_value());
  std::vector<std::string> lines;
  if (!draft) return lines;
  for (const ReaderEvent& event : *draft) {
    if (const auto* table = std::get_if<reader::Table>(&event)) lines.push_back(html_table_line(*table));
    else lines.push_back(draft_line(event));
  }
  return lines;
}

struct DraftCase {
  std::string html;
  std::vector<std::string> lines;
};

inline void expect_drafts(std::span<const DraftCase> cases) {
  for (const DraftCase& c : cases) EXPECT_EQ(draft_lines_of(c.html), c.lines) << c.html;
}

}  // namespace nilvo
