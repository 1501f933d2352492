#pragma once

// An OFD package's reading as a source: the root holds either the outline's
// sections (nested by level) or, without an outline, pages 1..n; the leaves are
// the assembled lines with their boxes. The metadata are the root's properties;
// sizes, levels and boxes are built-in attributes.
//
// Ids are positions in the node list, node 0 the root, parents before
// children. The tree is built whole at open and never changes; ids it never
// issued get empty answers.

#include "nilvo-text-ofd/src/page/page.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// One resolved outline entry.
struct OfdSection {
  std::uint32_t page = 1;
  std::optional<double> top;
  std::string title;
  std::uint8_t level = 1;
};

struct RootNode {
  std::vector<NodeId> children;
};

struct SectionNode {
  std::string title;
  std::vector<NodeId> children;
  NodeId parent = 0;
  std::uint8_t level = 1;
};

struct PageNode {
  std::vector<NodeId> children;
  double width = 0, height = 0;
  NodeId parent = 0;
  std::uint32_t number = 1;
};

struct LineNode {
  OfdLine line;
  NodeId parent = 0;
};

using OfdNode = std::variant<RootNode, SectionNode, PageNode, LineNode>;

using OfdMetadata = std::vector<std::pair<std::string, std::string>>;

class OfdText final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_text_ofd::OfdText";

  OfdText(std::vector<OfdNode> nodes, OfdMetadata metadata, std::uint64_t page_count);

  const std::vector<OfdNode>& nodes() const noexcept { return nodes_; }
  const OfdMetadata& document_metadata() const noexcept { return metadata_; }
  std::uint64_t page_count() const noexcept { return page_count_; }

  NodeId root() const override;
  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<Field> properties(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;

 private:
  std::vector<OfdNode> nodes_;
  OfdMetadata metadata_;
  std::uint64_t page_count_ = 0;
};

// The tree of the lines (in reading order): the outline shape when there are
// sections, else one page per size.
OfdText build_ofd_text(std::vector<OfdLine> lines, const std::vector<OfdSection>& sections,
                       const std::vector<std::pair<double, double>>& page_sizes, OfdMetadata metadata);

// "/", "section '{title}'", "page {n}", "p{page}:y{baseline}" (the baseline in
// its shortest fixed form); "/" for ids never issued.
std::string ofd_text_node_path(const OfdText& text, NodeId node);

}  // namespace nilvo
