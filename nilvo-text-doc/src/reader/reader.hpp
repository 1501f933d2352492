#pragma once

// The Word 97 reader's entry: the container's character stream cut into the
// main story's paragraphs (each text box's after the paragraph holding its
// shape) and the footnotes, comments (asides) and endnotes, each paragraph
// cleaned to plain text (field instructions left out, Word's marks dropped or
// mapped, white space collapsed). Paragraph marks' properties make headings
// (the built-in heading styles), lists (list paragraphs, numbered or bulleted
// by their list's level) and tables (cell and row marks); a file without them
// gives paragraphs, a cell mark ending one. Reference marks are placed in
// their paragraph and named by the note tables (the k-th footnote or endnote),
// or numbered from 1 as footnotes when the file has no tables; the draft
// becomes the text model with the summary metadata on it.
// Invariants: no failure beyond the container's; paragraphs are cleaned from
// views of the stream, never a copy of it.

#include "nilvo-text-doc/src/container/container.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct CleanParagraph {
  std::string text;
  std::vector<std::uint32_t> marks;  // byte offsets of the note reference marks
  std::vector<std::uint32_t> mark_indexes;  // where each mark stood among the paragraph's characters
};

CleanParagraph clean_paragraph_text(std::u32string_view chars);

ReaderDocument build_doc_draft(const DocStories& stories);

std::expected<TextModel, DocError> doc_text(std::string_view bytes);

}  // namespace nilvo
