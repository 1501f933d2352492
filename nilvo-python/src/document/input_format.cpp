/*
 * Turns input text into a DocumentSource by format word, and infers that word from a path's
 * extension. parse_input_as_format picks the reader, and small helpers wrap the reader's tree or
 * table, or put a prefix on its error. infer_format_from_extension works on the name alone and
 * opens nothing; it can return a word such as markdown, which parse_input_as_format then answers
 * with an error.
 */
#include "nilvo-python/src/document/input_format.hpp"

#include "nilvo-csv/src/reader/delimiter.hpp"
#include "nilvo-html/src/tree/html_adapter.hpp"
#include "nilvo-json/src/tree/document_tree.hpp"
#include "nilvo-json/src/tree/json_adapter.hpp"
#include "nilvo-xml/src/tree/xml_tree.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"

#include <array>
#include <utility>

namespace nilvo::py {

namespace {

// Words that name a reading whose reader is not in this build yet.
constexpr std::array<std::string_view, 13> kPendingFormats = {
    "markdown",      "text",          "corpus",          "conllu",     "corpus-conllu",
    "text-html",     "corpus-html",   "text-markdown",   "corpus-markdown", "code-c",
    "code-rust",     "code-python",   "code-javascript",
};

// Returns the unexpected wrapper and not a full result, so it converts to the result type of its
// callers.
std::unexpected<std::string> failure(std::string_view prefix, std::string message) {
  return std::unexpected(std::string(prefix) + message);
}

// Kept apart from from_value_reader because the error types differ: JsonError gives its message
// through text(), while the YAML and TOML readers fail with a plain string.
std::expected<DocumentSource, std::string> from_json(std::expected<JsonAdapter, JsonError> tree,
                                                     std::string_view prefix) {
  if (!tree) return failure(prefix, tree.error().text());
  return DocumentSource::json_tree(std::move(*tree));
}

// YAML and TOML arrive as a JsonAdapter, so they become json_tree sources and their nodes get JSON
// paths as locators.
std::expected<DocumentSource, std::string> from_value_reader(std::expected<JsonAdapter, std::string> tree,
                                                             std::string_view prefix) {
  if (!tree) return failure(prefix, std::move(tree.error()));
  return DocumentSource::json_tree(std::move(*tree));
}

// CSV and TSV share this reader and differ in the delimiter alone, so errors from either carry the
// CSV prefix.
std::expected<DocumentSource, std::string> from_delimited(std::string_view text, std::uint8_t delimiter) {
  auto table = parse_csv_document(text, delimiter);
  if (!table) return failure("parsing CSV: ", table.error().message());
  return DocumentSource::delimited_table(std::move(*table));
}


}  // namespace

// The last path component that counts: trailing separators and "." parts
// are skipped; none for an empty path, a root, or a lone ".".
std::optional<std::string_view> last_path_component(std::string_view path) {
  // Each round drops trailing slashes, looks at the last part and cuts it off if it is a dot. For
  // data/x.csv/./ the first round sees the dot and leaves data/x.csv, and the second returns
  // x.csv.
  while (!path.empty()) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) return std::nullopt;
    const std::size_t slash = path.rfind('/');
    const std::string_view part = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (part != ".") return part;
    // With no slash before the dot, the empty view ends the loop, so a lone dot has no component.
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
  }
  return std::nullopt;
}

// Format words are matched exactly, case included, so CSV in capitals is an unknown format.
std::expected<DocumentSource, std::string> parse_input_as_format(std::string_view text, std::string_view format) {
  if (format == "json") return from_json(parse_json_document(text), "parsing JSON: ");
  if (format == "json2") return from_json(parse_json_node_text(text, true), "parsing JSON: ");
  if (format == "jsonl" || format == "ndjson") return from_json(parse_json_lines(text, false), "parsing JSONL: ");
  if (format == "yaml") return from_value_reader(parse_yaml_document(text, false), "parsing YAML: ");
  if (format == "toml") return from_value_reader(parse_toml_document(text, false), "parsing TOML: ");
  if (format == "csv") return from_delimited(text, ',');
  if (format == "tsv") return from_delimited(text, '\t');
  if (format == "xml") {
    auto tree = parse_xml_shared_document(text);
    if (!tree) return failure("parsing XML: ", tree.error().message());
    return DocumentSource::xml_tree(std::move(*tree));
  }
  if (format == "html") {
    // Refused only past the tree's id range; no prefix is specified for it.
    auto tree = parse_html_document(text);
    if (!tree) return std::unexpected(tree.error().text());
    return DocumentSource::html_tree(std::move(*tree));
  }
  // Tried after the readers and before the final return, so code-c is reported as not yet
  // supported, while foo is an unknown format.
  for (std::string_view pending : kPendingFormats) {
    if (format == pending) return std::unexpected("not yet supported: format '" + std::string(format) + "'");
  }
  return std::unexpected("unknown format: " + std::string(format));
}

std::optional<std::string> infer_format_from_extension(std::string_view path) {
  const auto component = last_path_component(path);
  if (!component || *component == "..") return std::nullopt;
  const std::size_t dot = component->rfind('.');
  // A leading dot does not start an extension, so .json gives none, as does a name without a dot.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // Only the part after the last dot counts: a.tar.gz gives gz, which is not in the table, and a
  // name ending in a dot gives an empty extension, hence none.
  const std::string_view extension = component->substr(dot + 1);
  if (extension.empty() || utf8_valid_up_to(extension) != extension.size()) return std::nullopt;
  std::string folded(extension);
  for (char& c : folded) {
    // Folds ASCII capitals only, whatever the locale: C is 67 - 65 + 97 = 99, which is c.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  struct Row {
    std::string_view extension;
    std::string_view format;
  };
  static constexpr Row kTable[] = {
      {"md", "markdown"}, {"markdown", "markdown"}, {"yml", "yaml"},   {"yaml", "yaml"},    {"csv", "csv"},
      {"tsv", "tsv"},     {"xml", "xml"},           {"htm", "html"},   {"html", "html"},    {"txt", "text"},
      {"json", "json"},   {"toml", "toml"},         {"jsonl", "jsonl"}, {"ndjson", "jsonl"},
  };
  for (const Row& row : kTable) {
    if (folded == row.extension) return std::string(row.format);
  }
  // An extension outside the table is no error here; the caller just gets none.
  return std::nullopt;
}

}  // namespace nilvo::py
