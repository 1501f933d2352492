#pragma once

// A DjVu document's hidden text as a source: the root, bookmark sections, the
// pages and under each page its column, region, paragraph and line zones; word
// and character zones live only in their line's text. The metadata are the
// root's properties; sizes, resolutions and rectangles are built-in attributes.
//
// Ids are positions in the node list, node 0 the root, parents before children;
// every children list ascends. The tree is built whole at open from the decoded
// document and never changes; the operations answer from the node list alone,
// on the calling thread, and ids it never issued get empty answers.

#include "nilvo-text-djvu/src/decoder/djvu_decoder.hpp"
#include "nilvo-text-djvu/src/error/djvu_error.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

enum class DjvuZoneKind : std::uint8_t { column, region, paragraph, line };

// "column", "region", "paragraph", "line".
std::string_view djvu_zone_kind_name(DjvuZoneKind kind) noexcept;

struct DjvuDocumentNode {
  std::vector<NodeId> children;
};

struct DjvuSectionNode {
  std::string title;
  std::vector<NodeId> children;
  NodeId parent = 0;
  std::uint8_t level = 1;
};

struct DjvuPageNode {
  std::vector<NodeId> children;
  NodeId parent = 0;
  std::uint32_t page_number = 1;
  std::uint32_t width = 0, height = 0, resolution = 0;
  bool has_text = false;
};

struct DjvuZoneNode {
  std::string text;  // lines only
  std::vector<NodeId> children;
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  NodeId parent = 0;
  std::uint32_t page_number = 1;
  DjvuZoneKind zone_kind = DjvuZoneKind::line;
};

using DjvuNode = std::variant<DjvuDocumentNode, DjvuSectionNode, DjvuPageNode, DjvuZoneNode>;

// One bookmark while the tree is built.
struct DjvuOutlineEntry {
  std::string title;
  std::uint64_t page_index = 0;  // from 0
  std::uint8_t level = 1;
};

using DjvuTextError = DjvuError;

class DjvuText final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_text_djvu::DjvuText";

  DjvuText(std::vector<DjvuNode> nodes, std::vector<std::pair<std::string, std::string>> metadata,
           std::uint64_t page_count);

  const std::vector<DjvuNode>& nodes() const noexcept { return nodes_; }
  const std::vector<std::pair<std::string, std::string>>& document_metadata() const noexcept { return metadata_; }
  std::uint64_t page_count() const noexcept { return page_count_; }

  NodeId root() const override;
  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<Field> properties(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;

  // "/", "section '{title}'", "page {n}", "p{n}:{kind}@{x},{y}"; "/" for ids never issued.
  std::string node_path(NodeId node) const;

 private:
  std::vector<DjvuNode> nodes_;
  std::vector<std::pair<std::string, std::string>> metadata_;
  std::uint64_t page_count_ = 0;
};

// Reads the file at `path` whole and builds its tree; the decoder is handed
// the file's directory as the base of an indirect document's components.
std::expected<DjvuText, DjvuTextError> djvu_text(std::string_view path);

// The tree of a decoded document (building never fails).
DjvuText build_djvu_text(const DjvuDocument& document);

// Appends the entries of the bookmarks and all their descendants at `level`
// (1 at the top); targets are "#N"/"N"/"+N" page numbers or page identifiers.
void flatten_djvu_outline(const std::vector<DjvuBookmark>& bookmarks, std::uint8_t level, std::uint64_t page_count,
                          const std::vector<std::string>& page_identifiers, std::vector<DjvuOutlineEntry>& entries);

// Appends the nodes of one decoded zone and its descendants under `parent`.
void convert_djvu_zone(std::vector<DjvuNode>& nodes, const DjvuTextLayer& layer, std::uint32_t zone,
                       std::uint32_t page_number, NodeId parent);

}  // namespace nilvo
