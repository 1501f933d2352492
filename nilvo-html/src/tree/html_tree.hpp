#pragma once

// The HTML document tree: the compact element tree built from a finished sink
// (or alike straight from the parser's events, as documents are parsed),
// and the tree as a source (elements as children, attributes as properties,
// block and inline traits, "#" references through the id index and URL
// references that leave the document).
//
// The tree holds elements only: comments and everything at document level beside
// the top element are dropped. Ids are in pre-order (0 the root, 1 the top
// element), so a child's id is above its parent's; attributes and text runs are
// kept as the sink held them, and the id index keeps the first element per exact
// value; texts, attribute values and each node's lists are views into the
// tree's own stores. The tree never changes once built. The text of every node is filled in
// one pass at the first request and kept, and same-name sibling places are
// counted per parent when a path first passes through it.

#include "nilvo-html5/src/sink/html_sink.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/names/names.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// ---- The element tree -------------------------------------------------------

// The tree's texts and attribute values, each copied once into blocks that
// never move, so a node holds views rather than strings of its own.
class HtmlTextStore {
 public:
  std::string_view keep(std::string_view text);
  // `run` (kept here) with `more` after it: in place where `run` was the last
  // kept and room is left, else copied with room to grow.
  std::string_view extend(std::string_view run, std::string_view more);
  // The blocks' bytes.
  std::uint64_t held() const noexcept { return held_; }

 private:
  char* room_for(std::size_t size);

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* cursor_ = nullptr;
  std::size_t left_ = 0;
  std::uint64_t held_ = 0;
};

// A node's lists, each copied once when the node is complete into blocks
// that never move: a node holds views, with no allocation of its own.
class HtmlListStore {
 public:
  template <typename T>
  std::span<const T> keep(std::span<const T> items) {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= alignof(std::max_align_t));
    if (items.empty()) return {};
    void* at = room_for(items.size_bytes(), alignof(T));
    std::memcpy(at, items.data(), items.size_bytes());
    return {static_cast<const T*>(at), items.size()};
  }
  // The same for a list handed over: a long one is kept where it lies, not
  // copied (a body of millions of paragraphs would be held twice).
  template <typename T>
  std::span<const T> keep(std::vector<T>&& items) {
    if (items.size() * sizeof(T) <= adopt_bytes) return keep(std::span<const T>(items));
    auto owned = std::make_unique<Adopted<T>>(std::move(items));
    const std::span<const T> kept(owned->items);
    held_ += owned->items.capacity() * sizeof(T);
    adopted_.push_back(std::move(owned));
    return kept;
  }
  std::uint64_t held() const noexcept { return held_; }

 private:
  static constexpr std::size_t adopt_bytes = 16 * 1024;
  struct Held {
    virtual ~Held() = default;
  };
  template <typename T>
  struct Adopted final : Held {
    explicit Adopted(std::vector<T>&& from) : items(std::move(from)) {}
    std::vector<T> items;
  };
  void* room_for(std::size_t size, std::size_t align);

  std::vector<std::unique_ptr<Held>> adopted_;
  std::vector<std::unique_ptr<std::max_align_t[]>> blocks_;
  char* cursor_ = nullptr;
  std::size_t left_ = 0;
  std::uint64_t held_ = 0;
};

// A view of a node's list, compared by its items.
template <typename T>
struct HtmlList : std::span<const T> {
  using std::span<const T>::span;
  HtmlList(std::span<const T> items) : std::span<const T>(items) {}
  friend bool operator==(const HtmlList& a, const HtmlList& b) { return std::ranges::equal(a, b); }
  friend bool operator==(const HtmlList& a, const std::vector<T>& b) { return std::ranges::equal(a, b); }
};

struct HtmlAttr {
  std::uint32_t name = 0;  // into the tree's names
  std::string_view value;  // in the tree's texts
  friend bool operator==(const HtmlAttr&, const HtmlAttr&) = default;
};

struct HtmlTextRun {
  std::string_view text;  // in the tree's texts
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
  HtmlList<HtmlAttr> attrs;     // in the tree's lists
  HtmlList<HtmlChild> content;  // in the tree's lists
  HtmlList<NodeId> elements;    // in the tree's lists
  std::optional<std::uint32_t> name;  // absent only for the root
};

struct HtmlTree {
  std::vector<HtmlNode> nodes;  // 0 the root, 1 the top element
  NameTable names;              // attribute names, then element names
  std::unordered_map<std::string, NodeId, NameHash, std::equal_to<>> ids;  // the first element per exact value
  NodeId root = 0;
  HtmlTextStore texts;  // what the runs and attributes view
  HtmlListStore lists;  // what the nodes' lists view
};

// Consumes the sink. Comments and everything at document level beside the top
// element are dropped.
HtmlTree build_html_tree(HtmlSink sink);

// The tree of a text as `build_html_tree` makes it from `parse_html_into_sink`,
// names numbered alike, built from the parser's events without a sink.
std::expected<HtmlTree, HtmlInputTooLarge> parse_html_tree(std::string_view text);

// All character data of the tree in document order, and each node's slice of it.
struct HtmlTextIndex {
  std::string buffer;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // (start, end) per node id
};

// One walk over the whole tree, with an explicit stack.
HtmlTextIndex index_html_text(const HtmlTree& tree);

// ---- The tree as a source ---------------------------------------------------

class HtmlAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_html::HtmlAdapter";

  explicit HtmlAdapter(HtmlTree tree);

  const HtmlTree& tree() const noexcept { return tree_; }

  NodeId root() const override;
  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  bool walks_for_references() const override;
  std::optional<bool> may_link(NodeId from, NodeId to) const override;
  std::vector<std::string> field_names(NodeId node) const override;
  bool defines_references() const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  std::optional<ExternalReference> external_reference(NodeId node, std::string_view property,
                                                      std::optional<std::string_view> label) const override;
  std::optional<NodeId> resolve_fragment(NodeId base, std::string_view fragment) const override;
  std::optional<std::string> reference_property(NodeId node) const override;
  std::optional<std::string> reference_label_of(NodeId node, std::string_view property) const override;
  std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep& step) const override;

  // The node's text content; empty for an id the tree never issued.
  std::string_view node_text(NodeId node) const;
  // The locator path: "/" for the root, "/html/body/p[2]" for the second of several p.
  std::string node_path(NodeId node) const;

 private:
  void rank_siblings(NodeId parent) const;

  HtmlTree tree_;
  // Written once, at the first text request.
  mutable std::optional<HtmlTextIndex> text_;
  // Per node: its 1-based place among same-name siblings, 0 when it is the only one;
  // filled per parent when a path first passes through it.
  mutable std::vector<std::uint32_t> sibling_rank_;
  mutable std::vector<std::uint8_t> ranked_;
};

// The element children whose name text equals `text`, in order.
std::vector<NodeId> html_children_named(const HtmlTree& tree, NodeId node, std::string_view text);
// No filter or "*" matches every node; otherwise one word of `rel`, ASCII case folded.
bool rel_matches(const HtmlTree& tree, NodeId node, std::optional<std::string_view> filter);

std::string html_node_path(const HtmlAdapter& adapter, NodeId node);

// Refuses only a text of 2^32 bytes or more; any other text gives a tree.
std::expected<std::shared_ptr<HtmlAdapter>, HtmlInputTooLarge> parse_html_document(std::string_view text);

}  // namespace nilvo
