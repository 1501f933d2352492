#pragma once

// The file-system source: a walked directory (the arena of `walk.hpp`) behind
// the adapter interface. Names, parents and children come from the arena; an
// entry's kind, attributes, text and link target are read from the disk at each
// call, nothing cached, and every failure of a read is an absent answer.
// Invariants: the arena never changes after the walk; an id that is not a node
// of this tree answers none and empty everywhere; a regular file's text is read
// only up to `fs_text_limit` bytes (a larger file has none and leaves a notice).

#include "nilvo-fs/src/walk/walk.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// The largest file whose text is read (2^28 bytes).
inline constexpr std::uint64_t fs_text_limit = std::uint64_t{1} << 28;

class FsAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_fs::FsAdapter";

  explicit FsAdapter(FsArena arena);

  const FsArena& arena() const noexcept { return arena_; }

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  // A whole-tree walk would read every file and stat every node again and again.
  bool walks_for_references() const override;
  bool defines_references() const override;
  std::vector<AnchorLocation> path_anchors() const override;
  NodeId child_host(NodeId node) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep& step) const override;
  OriginRecord origin(NodeId node) const override;
  bool is_attached(NodeId node) const override;
  std::span<const NodeId> children_view(NodeId node, std::vector<NodeId>& scratch) const override;

 private:
  bool is_node(NodeId node) const noexcept { return node < arena_.size(); }

  FsArena arena_;
};

// Walks the directory (`walk_directory`) into a source.
std::expected<std::shared_ptr<const FsAdapter>, IoError> fs_walk(std::string_view path, bool include_hidden,
                                                                 bool respect_ignore_files);

// The node's stored path bytes; empty for an id that is no node. Shown as text,
// it is decoded as UTF-8 with U+FFFD for what is not.
std::string fs_node_path(const FsAdapter& source, NodeId node);

// The canonical path a symbolic link leads to; none for anything that is not a
// link, or a link that dangles or loops.
std::optional<std::string> fs_link_target(std::string_view path);

// The extension of a name: after its last ".", unless that is the first byte;
// none without one, empty for a name ending in ".".
std::optional<std::string_view> fs_extension(std::string_view name);

}  // namespace nilvo
