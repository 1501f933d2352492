#include "nilvo-tree-sitter/src/lib/syntax_tree.hpp"

#include "nilvo-tree-sitter/src/ast_cache/ast_cache.hpp"
#include "nilvo-tree-sitter/src/grammar/grammar.hpp"

#include "nilvo-base/src/files/files.hpp"

#include <tree_sitter/api.h>

#include <cerrno>

#include <memory>

namespace nilvo {

namespace {

struct ParserFree {
  void operator()(TSParser* parser) const noexcept { ts_parser_delete(parser); }
};
struct TreeFree {
  void operator()(TSTree* tree) const noexcept { ts_tree_delete(tree); }
};
struct CursorFree {
  void operator()(TSTreeCursor* cursor) const noexcept { ts_tree_cursor_delete(cursor); }
};

TreeSitterError too_large() {
  return TreeSitterError::io(
      IoError(EFBIG, "source file larger than " + std::to_string(tree_sitter_source_limit) + " bytes"));
}

// The parser asks by byte offset and gets the whole rest of the text in one read.
const char* read_rest(void* payload, std::uint32_t byte_index, TSPoint, std::uint32_t* bytes_read) {
  const std::string_view text = *static_cast<const std::string_view*>(payload);
  if (byte_index >= text.size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<std::uint32_t>(text.size() - byte_index);
  return text.data() + byte_index;
}

SyntaxNode syntax_node(TSNode node, std::optional<std::uint64_t> parent, const char* field) {
  SyntaxNode out;
  out.parent = parent;
  out.kind = ts_node_type(node);
  if (field != nullptr) out.field = std::string_view(field);
  out.start_byte = ts_node_start_byte(node);
  out.end_byte = ts_node_end_byte(node);
  out.start_line = std::uint64_t{ts_node_start_point(node).row} + 1;
  out.end_line = std::uint64_t{ts_node_end_point(node).row} + 1;
  // One allocation per list: the runtime keeps the count of named children.
  out.children.reserve(ts_node_named_child_count(node));
  return out;
}

// Pre-order over the named nodes with one cursor and an explicit stack of the
// indices of the named ancestors: the walk descends only into named nodes, so
// an anonymous token is skipped with all below it, and no depth of the input
// reaches the call stack.
std::vector<SyntaxNode> flatten(TSNode root) {
  std::vector<SyntaxNode> nodes;
  nodes.push_back(syntax_node(root, std::nullopt, nullptr));
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  const std::unique_ptr<TSTreeCursor, CursorFree> owned(&cursor);
  std::vector<std::uint64_t> ancestors;
  std::uint64_t current = 0;
  bool descend = true;
  while (true) {
    if (descend && ts_tree_cursor_goto_first_child(&cursor)) {
      ancestors.push_back(current);
    } else {
      bool moved = false;
      while (!(moved = ts_tree_cursor_goto_next_sibling(&cursor))) {
        if (ancestors.empty() || !ts_tree_cursor_goto_parent(&cursor)) break;
        ancestors.pop_back();
      }
      if (!moved) break;
    }
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    descend = ts_node_is_named(node);
    if (!descend) continue;
    const std::uint64_t parent = ancestors.back();
    current = nodes.size();
    nodes.push_back(syntax_node(node, parent, ts_tree_cursor_current_field_name(&cursor)));
    SyntaxNode& up = nodes[parent];
    if (nodes.back().field) {
      if (up.fields.empty()) up.fields.reserve(up.children.capacity());
      up.fields.push_back(SyntaxField{*nodes.back().field, up.children.size()});
    }
    up.children.push_back(current);
  }
  return nodes;
}


std::expected<std::string, TreeSitterError> read_source_file(std::string_view path) {
  auto bytes = read_regular_file(path, tree_sitter_source_limit);
  if (!bytes) return std::unexpected(TreeSitterError::io(std::move(bytes.error())));
  if (bytes->size() > tree_sitter_source_limit) return std::unexpected(too_large());
  return std::move(*bytes);
}

// The parse over a text the caller gives up, kept as the adapter's source.
std::expected<TreeSitterAdapter, TreeSitterError> parse_owned_text(std::string text, std::string_view extension) {
  const Grammar* grammar = grammar_for_extension(extension);
  if (grammar == nullptr) return std::unexpected(TreeSitterError::language(std::string(extension)));
  if (text.size() > tree_sitter_source_limit) return std::unexpected(too_large());
  const GrammarHandle language = open_grammar(*grammar);
  const std::unique_ptr<TSParser, ParserFree> parser(ts_parser_new());
  if (!language || !parser || !ts_parser_set_language(parser.get(), language.get()))
    return std::unexpected(TreeSitterError::language(std::string(extension)));
  const std::string_view rest = text;
  TSInput input{};
  input.payload = const_cast<std::string_view*>(&rest);
  input.read = read_rest;
  input.encoding = TSInputEncodingUTF8;
  std::vector<SyntaxNode> nodes;
  {
    const std::unique_ptr<TSTree, TreeFree> tree(ts_parser_parse(parser.get(), nullptr, input));
    if (!tree) return std::unexpected(TreeSitterError::parse());
    nodes = flatten(ts_tree_root_node(tree.get()));
  }  // the runtime's tree goes before the adapter is built: only the flat list stays
  return TreeSitterAdapter(std::move(text), std::move(nodes));
}

// The parse through the calling thread's cache, when it has one: a hit gives
// the stored nodes, a fresh parse is stored. A text past the limit never
// reaches the cache.
std::expected<TreeSitterAdapter, TreeSitterError> parse_cached(std::string text, std::string_view extension) {
  const std::optional<std::string> directory = ast_cache_dir();
  const Grammar* grammar = grammar_for_extension(extension);
  if (!directory || grammar == nullptr || grammar->id == 0 || text.size() > tree_sitter_source_limit)
    return parse_owned_text(std::move(text), extension);
  // Without a digest the cache is passed by: it is only a shortcut.
  const auto digest = sha256_digest(text);
  if (!digest) return parse_owned_text(std::move(text), extension);
  if (auto nodes = ast_cache_load(*directory, grammar->id, *grammar, *digest, text))
    return TreeSitterAdapter(std::move(text), std::move(*nodes));
  auto parsed = parse_owned_text(std::move(text), extension);
  if (parsed) ast_cache_store(*directory, parsed->nodes(), grammar->id, *grammar, *digest, parsed->source().size());
  return parsed;
}

}  // namespace

// The path's last extension, its ASCII letters lowered; empty when there is
// none or it is not valid UTF-8.
std::string source_path_extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(name.substr(dot + 1));
  for (unsigned char byte : extension)
    if (byte >= 0x80) return {};  // no grammar's extension leaves ASCII
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

std::expected<TreeSitterAdapter, TreeSitterError> parse_tree_sitter(std::string_view text,
                                                                    std::string_view extension) {
  if (grammar_for_extension(extension) == nullptr)
    return std::unexpected(TreeSitterError::language(std::string(extension)));
  if (text.size() > tree_sitter_source_limit) return std::unexpected(too_large());
  return parse_cached(std::string(text), extension);
}

std::expected<TreeSitterAdapter, TreeSitterError> parse_tree_sitter_uncached(std::string_view text,
                                                                             std::string_view extension) {
  if (grammar_for_extension(extension) == nullptr)
    return std::unexpected(TreeSitterError::language(std::string(extension)));
  if (text.size() > tree_sitter_source_limit) return std::unexpected(too_large());
  return parse_owned_text(std::string(text), extension);
}

std::expected<TreeSitterAdapter, TreeSitterError> open_tree_sitter_with_options(std::string_view path,
                                                                                const DecodeOptions& options) {
  const std::string extension = source_path_extension(path);
  auto bytes = read_source_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto decoded = decode_owned_text_bytes(options, path, std::move(*bytes));
  if (!decoded) return std::unexpected(TreeSitterError::encoding(std::string(path) + ": " + decoded.error().message()));
  // As `parse_tree_sitter`, without a copy of the text.
  return parse_cached(std::move(decoded->text), extension);
}

std::expected<TreeSitterAdapter, TreeSitterError> open_tree_sitter(std::string_view path) {
  return open_tree_sitter_with_options(path, DecodeOptions{});
}

}  // namespace nilvo
