/*
 * Turns the flat node list of a parsed source into lowered code nodes and supplies the field,
 * name, signature and documentation helpers for that. lower_syntax_tree picks one function by
 * language and asks it about each syntax node after the root; an empty answer drops the node, a
 * filled one is appended with its byte and line range and its lowered parent. Nodes are passed on
 * as ids, so the helpers that look one up again check for null before reading it. Documentation
 * goes from leading_doc through clean_comment_block, which relies on trimmed_code_lines and
 * trim_code_space.
 */
#include "nilvo-code/src/lower/lower.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-code/src/lower/c/c.hpp"
#include "nilvo-code/src/lower/javascript/javascript.hpp"
#include "nilvo-code/src/lower/python/python.hpp"
#include "nilvo-code/src/lower/rust/rust.hpp"

#include <algorithm>
#include <array>

namespace nilvo {

namespace {

using LowerFunction = std::optional<LoweredFields> (*)(const TreeSitterAdapter&, std::uint64_t);

// A value outside the enumerators leaves the switch and gives nullptr, which lower_syntax_tree
// turns into an empty result. A new language needs its own case here, or its trees lower to
// nothing.
LowerFunction lowering_of(CodeLanguage language) {
  switch (language) {
    case CodeLanguage::Rust: return lower_rust_node;
    case CodeLanguage::Python: return lower_python_node;
    case CodeLanguage::JavaScript: return lower_javascript_node;
    case CodeLanguage::C: return lower_c_node;
  }
  return nullptr;
}

// A field entry holds an index into the node's children, not a node id, so it is checked against
// the child count and then translated. Only the first entry of a name is tried, even when its
// index is out of range.
std::optional<std::uint64_t> field_position(const SyntaxNode& node, std::string_view field) {
  const auto entry = std::ranges::find(node.fields, field, &SyntaxField::name);
  if (entry == node.fields.end() || entry->position >= node.children.size()) return std::nullopt;
  return node.children[entry->position];
}

// The text must begin with the marker itself, as no white space is skipped. Under RustDoc "//!"
// does not pass, because such a comment documents the item around it and not the one after it.
bool doc_marker_holds(std::string_view text, DocMarker marker) {
  switch (marker) {
    case DocMarker::AnyComment: return true;
    case DocMarker::SlashStarStar: return text.starts_with("/**");
    case DocMarker::RustDoc: return text.starts_with("///") || text.starts_with("/**");
  }
  return false;
}

bool listed(std::span<const std::string_view> kinds, std::string_view kind) {
  return std::ranges::find(kinds, kind) != kinds.end();
}

}  // namespace

// The result points into the table, so the table must outlive it. Rows are tried in order and the
// first match wins.
const LoweringRow* lowering_row(std::span<const LoweringRow> table, std::string_view kind) noexcept {
  const auto row = std::ranges::find(table, kind, &LoweringRow::kind);
  return row == table.end() ? nullptr : &*row;
}

LoweredFields row_fields(const LoweringRow& row) noexcept {
  LoweredFields fields;
  fields.construct = row.construct;
  fields.traits = row.traits;
  return fields;
}

// Walks forward by whole code points, so a cut never lands inside a multi-byte character. For "
// ab " the start of the first non-space is 2 and the end of the latest one is 4, which gives "ab".
// The result views the input's bytes and must not outlive them.
std::string_view trim_code_space(std::string_view text) {
  std::size_t at = 0;
  std::size_t first = text.size();
  std::size_t last = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    if (!is_query_space(next_code_point(text, at))) {
      first = std::min(first, start);
      last = at;
    }
  }
  // Text of white space alone leaves first at the size and last at 0.
  if (first >= last) return {};
  return text.substr(first, last - first);
}

std::vector<std::string_view> trimmed_code_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  // The bound includes the size itself, so empty text still gives one empty line, and "a\n" gives
  // "a" followed by an empty line.
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(trim_code_space(line));
    at = end + 1;
  }
  return lines;
}

std::vector<LoweredNode> lower_syntax_tree(const TreeSitterAdapter& tree, CodeLanguage language) {
  const LowerFunction lower = lowering_of(language);
  const std::vector<SyntaxNode>& syntax = tree.nodes();
  std::vector<LoweredNode> out;
  if (lower == nullptr || syntax.empty()) return out;
  // Per syntax node, its nearest lowered ancestor-or-self in `out`.
  std::vector<std::optional<std::uint64_t>> lowered_at(syntax.size());
  // Node 0 is the root and is never lowered. Its entry in lowered_at stays empty, so nodes
  // directly below it get no parent.
  for (std::uint64_t i = 1; i < syntax.size(); ++i) {
    const SyntaxNode& node = syntax[i];
    // An entry is filled in only when the loop passes its node, so a parent id that is not below i
    // counts as absent.
    const std::optional<std::uint64_t> above =
        node.parent && *node.parent < i ? lowered_at[*node.parent] : std::optional<std::uint64_t>{};
    std::optional<LoweredFields> fields = lower(tree, i);
    if (!fields) {
      // A dropped node hands on its ancestor: a Rust call in a function's block skips the block
      // and gets the function as its parent.
      lowered_at[i] = above;
      continue;
    }
    // Read before emplace_back, so the size equals the index the new node is about to get.
    lowered_at[i] = out.size();
    LoweredNode& lowered = out.emplace_back();
    static_cast<LoweredFields&>(lowered) = std::move(*fields);
    lowered.kind = std::string(node.kind);
    lowered.start_byte = node.start_byte;
    lowered.end_byte = node.end_byte;
    lowered.start_line = node.start_line;
    lowered.end_line = node.end_line;
    lowered.parent = above;
  }
  return out;
}

std::optional<std::uint64_t> field_child(const TreeSitterAdapter& tree, std::uint64_t node, std::string_view field) {
  const SyntaxNode* found = tree.node(node);
  if (found == nullptr) return std::nullopt;
  return field_position(*found, field);
}

std::optional<std::string> field_text(const TreeSitterAdapter& tree, std::uint64_t node, std::string_view field) {
  const auto child = field_child(tree, node, field);
  if (!child) return std::nullopt;
  return node_text(tree, *child);
}

std::string node_text(const TreeSitterAdapter& tree, std::uint64_t node) {
  return std::string(syntax_node_text(tree, node));
}

std::optional<std::string> assigned_name(const TreeSitterAdapter& tree, std::uint64_t node,
                                         std::string_view parent_kind, std::string_view left_field,
                                         std::string_view right_field, std::span<const std::string_view> allowed_kinds) {
  const SyntaxNode* found = tree.node(node);
  if (found == nullptr || !found->parent) return std::nullopt;
  const SyntaxNode* parent = tree.node(*found->parent);
  if (parent == nullptr || parent->kind != parent_kind) return std::nullopt;
  // An absent field compares unequal to any id, so this turns away a parent without the right
  // field as well as a node that sits elsewhere in the parent.
  if (field_position(*parent, right_field) != node) return std::nullopt;
  const auto left = field_position(*parent, left_field);
  // The kind check keeps compound targets from becoming names: with identifier_kinds, "add = ..."
  // gives "add" but "obj.run = ..." gives none.
  if (!left || tree.node(*left) == nullptr || !listed(allowed_kinds, tree.node(*left)->kind)) return std::nullopt;
  return node_text(tree, *left);
}

std::uint64_t count_parameters(const TreeSitterAdapter& tree, std::uint64_t parameters) {
  const SyntaxNode* found = tree.node(parameters);
  if (found == nullptr) return 0;
  std::uint64_t count = 0;
  for (std::uint64_t child : found->children) {
    const SyntaxNode* each = tree.node(child);
    // The whole text has to be "void", so "void *p" still counts as a parameter.
    if (each != nullptr && each->kind == "parameter_declaration" &&
        trim_code_space(syntax_node_text(tree, child)) == "void")
      continue;
    ++count;
  }
  return count;
}

std::optional<std::uint64_t> field_parameter_count(const TreeSitterAdapter& tree, std::uint64_t node) {
  const auto parameters = field_child(tree, node, "parameters");
  if (!parameters) return std::nullopt;
  return count_parameters(tree, *parameters);
}

std::optional<std::string> node_signature(const TreeSitterAdapter& tree, std::uint64_t node) {
  const SyntaxNode* found = tree.node(node);
  if (found == nullptr) return std::nullopt;
  const auto body = field_position(*found, "body");
  if (!body || tree.node(*body) == nullptr) return std::nullopt;
  const std::string_view source = tree.source();
  // Both offsets are cut to the source size, because substr throws for a start past the end. The
  // clamp also keeps the end from falling before the start or beyond the node.
  const std::uint64_t start = std::min<std::uint64_t>(found->start_byte, source.size());
  const std::uint64_t end =
      std::clamp<std::uint64_t>(tree.node(*body)->start_byte, start, std::min<std::uint64_t>(found->end_byte, source.size()));
  std::string joined;
  // Joining by words folds line breaks, so "function sum(a,\n    b)" becomes "function sum(a, b)".
  for (std::string_view word : white_space_words(source.substr(start, std::max(start, end) - start))) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  // The words carry no white space, so only the colons and the space before them remain to drop.
  while (!joined.empty() && joined.back() == ':') joined.pop_back();
  std::string_view head = trim_code_space(joined);
  if (head.empty()) return std::nullopt;
  return std::string(head);
}

std::optional<std::string> leading_doc(const TreeSitterAdapter& tree, std::uint64_t node,
                                       std::span<const std::string_view> comment_kinds,
                                       std::span<const std::string_view> skip_kinds, DocMarker marker) {
  const SyntaxNode* found = tree.node(node);
  if (found == nullptr || !found->parent || tree.node(*found->parent) == nullptr) return std::nullopt;
  const std::vector<std::uint64_t>& siblings = tree.node(*found->parent)->children;
  // Children are in document order and ids in pre-order, so the ids ascend:
  // a search by halves keeps a node with many siblings from costing their number.
  const auto self = std::ranges::lower_bound(siblings, node);
  if (self == siblings.end() || *self != node) return std::nullopt;
  // d is the first line of the element last accepted below the one being looked at; it moves up
  // with each step of the search.
  std::uint64_t d = found->start_line;
  std::vector<std::string_view> collected;
  for (auto it = std::make_reverse_iterator(self); it != siblings.rend(); ++it) {
    const SyntaxNode* sibling = tree.node(*it);
    if (sibling == nullptr) break;
    if (listed(skip_kinds, sibling->kind)) {
      d = sibling->start_line;
      continue;
    }
    if (!listed(comment_kinds, sibling->kind)) break;
    // A line comment that holds its newline ends on the line before.
    std::string_view text = syntax_node_text(tree, *it);
    std::uint64_t end_line = sibling->end_line;
    // Uncorrected, the end would lie one line too low and a blank line below the comment would go
    // unnoticed.
    if (text.ends_with('\n')) {
      text.remove_suffix(text.ends_with("\r\n") ? 2 : 1);
      end_line = std::max(sibling->start_line, end_line - 1);
    }
    if (end_line + 1 < d) break;
    if (!doc_marker_holds(text, marker)) break;
    collected.push_back(text);
    d = sibling->start_line;
  }
  if (collected.empty()) return std::nullopt;
  std::string joined;
  // The search collected from the bottom up, so reading it backwards restores source order.
  for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
    if (it != collected.rbegin()) joined += '\n';
    joined += *it;
  }
  std::string cleaned = clean_comment_block(joined);
  if (cleaned.empty()) return std::nullopt;
  return cleaned;
}

std::string clean_comment_block(std::string_view text) {
  // Longer markers come before their own beginnings: with "//" ahead of "///", a "/" would stay in
  // the text.
  constexpr std::array<std::string_view, 6> markers = {"///", "//!", "/**", "/*", "//", "#"};
  std::vector<std::string_view> lines = trimmed_code_lines(text);
  for (std::string_view& line : lines) {
    if (line.ends_with("*/")) line.remove_suffix(2);
    for (std::string_view marker : markers) {
      if (line.starts_with(marker)) {
        line.remove_prefix(marker.size());
        break;
      }
    }
    while (line.starts_with('*')) line.remove_prefix(1);
    line = trim_code_space(line);
  }
  auto first = std::ranges::find_if(lines, [](std::string_view line) { return !line.empty(); });
  // base() is one past the last line with text. When no line has text, first is the end and last
  // the beginning, so the loop does not run and the result is empty.
  auto last = std::find_if(lines.rbegin(), lines.rend(), [](std::string_view line) { return !line.empty(); }).base();
  std::string joined;
  for (auto it = first; it < last; ++it) {
    if (it != first) joined += '\n';
    joined += *it;
  }
  return joined;
}

}  // namespace nilvo
