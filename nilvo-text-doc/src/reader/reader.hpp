#pragma once

// The Word 97 reader's entry: the container's character stream cut into the
// main story's paragraphs (a cell mark ends one too) and the footnotes, each
// paragraph cleaned to plain text (field instructions left out, Word's marks
// dropped or mapped, white space collapsed), reference marks numbered from 1
// and placed in their paragraph, footnotes numbered from 1 in story order; the
// draft becomes the text model with the summary metadata on it.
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
  std::vector<std::uint32_t> marks;  // byte offsets of the footnote reference marks
};

CleanParagraph clean_paragraph_text(std::u32string_view chars);

ReaderDocument build_doc_draft(const DocStories& stories);

std::expected<TextModel, DocError> doc_text(std::string_view bytes);

}  // namespace nilvo
