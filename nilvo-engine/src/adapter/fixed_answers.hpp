#pragma once

// Answers that do not depend on a document's content, shared by the sources that give
// them: bounds-checked parent lookups and the constant lists of built-in attribute names.
// An id a source never issued (stale, read from a value, of another source) must give
// the empty answer and never a read outside the source's tables.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <optional>
#include <span>
#include <string_view>

namespace nilvo {

// The arena entry that `node` indexes, or null for an id at or past the arena's end.
template <class Entry>
const Entry* arena_entry(std::span<const Entry> arena, NodeId node) noexcept {
  return node < arena.size() ? &arena[static_cast<std::size_t>(node)] : nullptr;
}

// The parent stored for `node` in an arena of optional parents, one per node and
// indexed by id; none for the root and for ids at or past the end.
std::optional<NodeId> arena_parent(std::span<const std::optional<NodeId>> parents, NodeId node) noexcept;

// A flat source of `node_count` nodes (the root 0 and its direct children 1 to
// `node_count` - 1): none for the root and for ids past the last node, else 0.
std::optional<NodeId> flat_parent(NodeId node, std::uint64_t node_count) noexcept;

// Built-in attribute names, the same for every node of the model.
std::span<const std::string_view> text_model_metadata_names() noexcept;
std::span<const std::string_view> code_model_metadata_names() noexcept;
std::span<const std::string_view> fs_metadata_names() noexcept;
std::span<const std::string_view> git_metadata_names() noexcept;
// The lines source: the root counts lines, every other node is one line.
std::span<const std::string_view> lines_metadata_names(NodeId node) noexcept;

}  // namespace nilvo
