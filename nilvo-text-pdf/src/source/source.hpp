#pragma once

// A PDF's page text as a source: the document root, then either the sections
// made from the outline (nested by level, each holding the lines from its
// destination up to the next entry's) or, without a usable outline, the pages
// that have text; under them the lines, each with its text and its page, x and
// y as built-in attributes. No paragraphs or words are formed.
//
// Ids are positions in the node list, node 0 the root, parents before children;
// every children list ascends. The tree is built whole at open (within the
// reading's memory budget), nothing of the PDF document is kept, and the operations answer from the node list alone;
// ids it never issued get empty answers. Texts below a node are gathered with
// an explicit stack.

#include "nilvo-text-pdf/src/error/error.hpp"
#include "nilvo-text-pdf/src/lines/lines.hpp"
#include "nilvo-text-pdf/src/outline/outline.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {

// The structural words, spelt as the DjVu text source spells them.
inline constexpr std::string_view pdf_section_word = "section";
inline constexpr std::string_view pdf_page_word = "page";
inline constexpr std::string_view pdf_line_word = "line";
inline constexpr std::string_view pdf_lemma_word = "lemma";
inline constexpr std::string_view pdf_level_word = "level";

struct PdfDocumentNode {
  std::vector<NodeId> children;
};

struct PdfSectionNode {
  std::string title;
  std::vector<NodeId> children;
  NodeId parent = 0;
  std::uint8_t level = 1;
};

struct PdfPageNode {
  std::vector<NodeId> children;
  NodeId parent = 0;
  std::uint32_t page_number = 1;
};

struct PdfLineNode {
  std::string text;
  double y = 0;
  double x = 0;
  std::uint32_t page_number = 1;
  NodeId parent = 0;
};

using PdfNode = std::variant<PdfDocumentNode, PdfSectionNode, PdfPageNode, PdfLineNode>;

class PdfText final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_text_pdf::PdfText";

  explicit PdfText(std::vector<PdfNode> nodes);

  const std::vector<PdfNode>& nodes() const noexcept { return nodes_; }

  NodeId root() const override;
  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;

  // "/", "section '{title}'" (the title unchanged), "page {n}", "p{n}:y{y}"
  // with y in shortest plain decimal; "/" for ids never issued.
  static std::string node_path(const PdfText& text, NodeId node);

 private:
  std::vector<PdfNode> nodes_;
};

// What a reading surely holds per byte of its file, asked before the file is
// read: the bytes, which the document keeps while every page is read. The
// rest (the pages' objects, the content as it is inflated, the lines, the
// tree) is charged as it is made: a packed PDF inflates to many times its file.
inline constexpr unsigned pdf_text_held_per_byte = 1;

// What libqpdf holds for each page-tree node it has parsed and keeps (a
// page's dictionary, its boxes and resources in place, and later its content
// stream's dictionary): some 6 KB on ghostscript's pages, charged at less.
inline constexpr std::uint64_t pdf_page_held_bytes = 4096;

// Loads the bytes, reads every page's lines and the outline, builds the tree,
// within one reading's budget (`MemoryBudget`) charged the bytes from the
// first, the page tree's nodes (`pdf_page_held_bytes` each) as they are first
// parsed, walked before the page list is made of them all, what the
// extraction holds (`extract_pdf_line_list`) and the tree before it is built;
// past it, a `Limit` failure of the budget's refusal.
std::expected<PdfText, PdfTextError> pdf_text(std::string bytes);

// The tree of sorted lines and outline entries (building never fails); the
// lines' texts move into it.
PdfText build_pdf_text(std::vector<PdfTextLine> lines, const std::vector<PdfOutlineEntry>& entries);

// Appends lines from `next` on under `parent`, stopping before the first line
// at or after `bound` (none: no stop); `next` moves past what was taken, its
// texts moved into the nodes.
void attach_pdf_lines(std::vector<PdfTextLine>& lines, std::size_t& next, std::vector<PdfNode>& nodes,
                      NodeId parent, const std::optional<PdfDestination>& bound);

}  // namespace nilvo
