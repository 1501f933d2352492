#pragma once

// The compact element tree of an HTML document: elements only, ids in pre-order,
// attributes and text runs as the sink held them, and an index of `id` values.

#include "nilvo-html/src/sink/html_sink.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/names/names.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

using HtmlAttr = SinkAttr;

struct HtmlTextRun {
  std::string text;
  friend bool operator==(const HtmlTextRun&, const HtmlTextRun&) = default;
};

// The k-th entry of the node's `elements`.
struct HtmlElementSlot {
  std::uint64_t index = 0;
  friend bool operator==(const HtmlElementSlot&, const HtmlElementSlot&) = default;
};

using HtmlChild = std::variant<HtmlTextRun, HtmlElementSlot>;

struct HtmlNode {
  std::optional<NodeId> parent;
  std::vector<HtmlAttr> attrs;
  std::vector<HtmlChild> content;
  std::vector<NodeId> elements;
  std::optional<std::uint32_t> name;  // absent only for the root
};

struct HtmlTree {
  std::vector<HtmlNode> nodes;  // 0 the root, 1 the top element
  NameTable names;              // attribute names, then element names
  std::unordered_map<std::string, NodeId, NameHash, std::equal_to<>> ids;  // the first element per exact value
  NodeId root = 0;
};

// Consumes the sink. Comments and everything at document level beside the top
// element are dropped.
HtmlTree build_html_tree(HtmlSink sink);

// All character data of the tree in document order, and each node's slice of it.
struct HtmlTextIndex {
  std::string buffer;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // (start, end) per node id
};

// One walk over the whole tree, with an explicit stack.
HtmlTextIndex index_html_text(const HtmlTree& tree);

}  // namespace nilvo
