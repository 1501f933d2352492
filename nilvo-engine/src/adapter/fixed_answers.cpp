#include "nilvo-engine/src/adapter/fixed_answers.hpp"

#include <array>

namespace nilvo {

std::optional<NodeId> arena_parent(std::span<const std::optional<NodeId>> parents, NodeId node) noexcept {
  const std::optional<NodeId>* entry = arena_entry(parents, node);
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

std::optional<NodeId> flat_parent(NodeId node, std::uint64_t node_count) noexcept {
  if (node == 0 || node >= node_count) return std::nullopt;
  return NodeId{0};
}

namespace {

constexpr std::array<std::string_view, 4> text_model_names{"level", "lang", "form", "n"};
constexpr std::array<std::string_view, 7> code_model_names{"kind", "construct", "start-line", "end-line",
                                                           "lang", "n-children", "n-params"};
constexpr std::array<std::string_view, 7> fs_names{"size", "modified", "extension", "is-dir",
                                                   "is-file", "mode", "permissions"};
constexpr std::array<std::string_view, 9> git_names{"short", "hash", "n-parents", "n-changed", "tags",
                                                    "n-tags", "type", "mode", "size"};
constexpr std::array<std::string_view, 2> lines_root_names{"n-lines", "n-blank"};
constexpr std::array<std::string_view, 2> lines_line_names{"n", "blank"};

}  // namespace

std::span<const std::string_view> text_model_metadata_names() noexcept { return text_model_names; }
std::span<const std::string_view> code_model_metadata_names() noexcept { return code_model_names; }
std::span<const std::string_view> fs_metadata_names() noexcept { return fs_names; }
std::span<const std::string_view> git_metadata_names() noexcept { return git_names; }

std::span<const std::string_view> lines_metadata_names(NodeId node) noexcept {
  if (node == 0) return lines_root_names;
  return lines_line_names;
}

}  // namespace nilvo
