/*
 * Turns a path or a text into a finished code model. A file is read within the size limit, decoded
 * and passed on as text; the text is parsed, lowered to a node list and given to CodeModel::build.
 * The extension alone picks the language, and each stage that fails returns its own CodeError
 * variant at once.
 */
#include "nilvo-code/src/lib/code_model.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-code/src/lower/lower.hpp"
#include "nilvo-tree-sitter/src/grammar/grammar.hpp"
#include "nilvo-tree-sitter/src/lib/syntax_tree.hpp"

#include <cerrno>

namespace nilvo {

namespace {

// Changes A to Z only, whatever the locale, so the bytes of a non-ASCII character pass unchanged.
std::string ascii_lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

// The code side's reading of the grammar table's language words.
std::optional<CodeLanguage> language_of_grammar(std::string_view word) noexcept {
  if (word == "rust") return CodeLanguage::Rust;
  if (word == "python") return CodeLanguage::Python;
  if (word == "javascript") return CodeLanguage::JavaScript;
  if (word == "c") return CodeLanguage::C;
  // A grammar word without a lowering here gives none, which callers see as an unsupported
  // language.
  return std::nullopt;
}

}  // namespace

std::optional<CodeLanguage> language_for_extension(std::string_view extension) noexcept {
  const std::string lowered = ascii_lowered(extension);
  const Grammar* grammar = grammar_for_extension(lowered);
  if (grammar == nullptr) return std::nullopt;
  return language_of_grammar(grammar->language);
}

std::expected<CodeModel, CodeError> read_code_text(std::string_view text, std::string_view extension) {
  const std::string lowered = ascii_lowered(extension);
  const std::optional<CodeLanguage> language = language_for_extension(lowered);
  // The error shows the lowered extension, so "TXT" is reported as "txt".
  if (!language) return std::unexpected(CodeError::language(lowered));
  std::vector<LoweredNode> lowered_nodes;
  std::string source;
  {
    auto tree = parse_tree_sitter(text, lowered);
    if (!tree) return std::unexpected(CodeError::backend(std::move(tree.error())));
    lowered_nodes = lower_syntax_tree(*tree, *language);
    // Copied while the tree still lives; node byte ranges are offsets into this text, so the model
    // must keep the tree's source.
    source = std::string(tree->source());
  }  // the syntax tree goes before the model is built
  return CodeModel::build(std::move(source), *language, std::move(lowered_nodes));
}

std::expected<CodeModel, CodeError> open_code_model(std::string_view path, const std::optional<std::string>& encoding) {
  const std::string extension = source_path_extension(path);
  auto bytes = read_regular_file(path, tree_sitter_source_limit);
  if (!bytes) return std::unexpected(CodeError::io(std::move(bytes.error())));
  // An oversized result is reported as an Io failure, like a failed read.
  if (bytes->size() > tree_sitter_source_limit) return std::unexpected(CodeError::io(IoError::from_errno(EFBIG)));
  DecodeOptions options;
  options.label = encoding;
  auto decoded = decode_owned_text_bytes(options, path, std::move(*bytes));
  // The path goes in front because the Encoding variant carries nothing but this text.
  if (!decoded) return std::unexpected(CodeError::encoding(std::string(path) + ": " + decoded.error().message()));
  return read_code_text(decoded->text, extension);
}

}  // namespace nilvo
