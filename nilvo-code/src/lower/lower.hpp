#pragma once

// The walk from a flattened syntax tree to the code model's lowered nodes,
// and the routines the per-language lowerings share: field lookups, names
// taken from an enclosing assignment, parameter counts, signatures and
// documentation from leading comments. Nothing here fails: an absent field,
// parent or match answers none. The walk is one pass in pre-order with no
// recursion; a syntax node that is not lowered hands its place to its
// nearest lowered ancestor.

#include "nilvo-code/src/lib/code_model.hpp"
#include "nilvo-tree-sitter/src/lib/syntax_tree.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// Trait lists and kind lists the language tables share.
namespace lowering {
inline constexpr std::array<std::string_view, 1> call_traits = {"call"};
inline constexpr std::array<std::string_view, 1> function_traits = {"function"};
inline constexpr std::array<std::string_view, 1> conditional_traits = {"conditional"};
inline constexpr std::array<std::string_view, 1> loop_traits = {"loop"};
inline constexpr std::array<std::string_view, 1> import_traits = {"import"};
inline constexpr std::array<std::string_view, 1> type_traits = {"type"};
inline constexpr std::array<std::string_view, 1> module_traits = {"module"};
inline constexpr std::array<std::string_view, 1> identifier_kinds = {"identifier"};
}  // namespace lowering

// One row of a language's lowering table: the syntax kind, its construct
// word and traits, and which of the language's field rules fills the rest.
struct LoweringRow {
  std::string_view kind;
  std::string_view construct;
  std::span<const std::string_view> traits;
  std::uint8_t rule = 0;
};
// The row of that kind, if the table has one.
const LoweringRow* lowering_row(std::span<const LoweringRow> table, std::string_view kind) noexcept;
// The row's construct and traits, every other field absent.
LoweredFields row_fields(const LoweringRow& row) noexcept;

std::vector<LoweredNode> lower_syntax_tree(const TreeSitterAdapter& tree, CodeLanguage language);

// The child under the node's first field entry of that name, if any.
std::optional<std::uint64_t> field_child(const TreeSitterAdapter& tree, std::uint64_t node,
                                         std::string_view field);
std::optional<std::string> field_text(const TreeSitterAdapter& tree, std::uint64_t node, std::string_view field);
std::string node_text(const TreeSitterAdapter& tree, std::uint64_t node);
// The name an anonymous function or class takes from the assignment whose
// value it is: the parent of kind `parent_kind` holds the node under
// `right_field` and, under `left_field`, a child of one of `allowed_kinds`.
std::optional<std::string> assigned_name(const TreeSitterAdapter& tree, std::uint64_t node,
                                         std::string_view parent_kind, std::string_view left_field,
                                         std::string_view right_field, std::span<const std::string_view> allowed_kinds);
// Named children of the list; a C "parameter_declaration" reading "void" is none.
std::uint64_t count_parameters(const TreeSitterAdapter& tree, std::uint64_t parameters);
// `count_parameters` of the node's child under "parameters"; none without one.
std::optional<std::uint64_t> field_parameter_count(const TreeSitterAdapter& tree, std::uint64_t node);
// The text before the node's "body", white space runs made single spaces and
// trailing ":" dropped; none without a body or when nothing is left.
std::optional<std::string> node_signature(const TreeSitterAdapter& tree, std::uint64_t node);

enum class DocMarker : std::uint8_t { AnyComment, SlashStarStar, RustDoc };
// The comments directly above the node (no blank line between), nearest
// first until another kind stops the search; skip kinds are stepped over.
std::optional<std::string> leading_doc(const TreeSitterAdapter& tree, std::uint64_t node,
                                       std::span<const std::string_view> comment_kinds,
                                       std::span<const std::string_view> skip_kinds, DocMarker marker);
// Comment markers and leading "*" stripped per line, outer empty lines dropped.
std::string clean_comment_block(std::string_view text);

// Trims Unicode white space at both ends.
std::string_view trim_code_space(std::string_view text);
// The text's lines at "\n", a "\r" before it dropped, each trimmed.
std::vector<std::string_view> trimmed_code_lines(std::string_view text);

}  // namespace nilvo
