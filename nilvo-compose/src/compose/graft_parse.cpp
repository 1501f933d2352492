/*
 * Turns a document's text into a model that can hang under a container's node: a kind, a shared
 * adapter over the parsed tree, and the function that writes its node paths. `is_graft_candidate`
 * and `is_archive_name` judge a name before any text is at hand, then `read_graft_text` picks the
 * reader by extension key and leaves the names it doesn't list to `content_graft`. A document that
 * can't be read gives no model, and the reason goes to the caller's string where a `Refusal`
 * carries one.
 */
#include "nilvo-compose/src/compose/compose.hpp"

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-csv/src/table/csv_table.hpp"
#include "nilvo-html/src/markdown/markdown.hpp"
#include "nilvo-html/src/tree/html_tree.hpp"
#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-text-tasvu/src/identity/identity.hpp"
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-time/src/text/text.hpp"
#include "nilvo-tree-sitter/src/grammar/grammar.hpp"
#include "nilvo-xml/src/tree/xml_tree.hpp"

#include <array>

namespace nilvo {

namespace {

// Keys are compared exactly, so they stay lower case, as `document_extension_key` yields them.
// Each has its own branch in `read_graft_text`; a key added here alone would end in
// `content_graft`.
constexpr std::array<std::string_view, 17> kGraftDocumentKeys = {
    "md",   "markdown", "html", "htm",  "xml",   "svg",    "xhtml", "fb2", "json",
    "yaml", "yml",      "toml", "jsonl", "ndjson", "txt", "csv",   "tsv"};

bool is_graft_document_key(std::string_view key) {
  for (std::string_view own : kGraftDocumentKeys)
    if (key == own) return true;
  return false;
}

// The casts in these path functions are unchecked: each function may only be stored beside a model
// of the adapter type it names, and the makers below keep that pairing.
std::string json_graft_path(const Adapter& model, NodeId node) {
  return json_node_path(static_cast<const JsonAdapter&>(model).tree(), node);
}
std::string xml_graft_path(const Adapter& model, NodeId node) {
  return xml_node_path(static_cast<const XmlAdapter&>(model).tree(), node);
}
std::string html_graft_path(const Adapter& model, NodeId node) {
  return html_node_path(static_cast<const HtmlAdapter&>(model), node);
}
std::string csv_graft_path(const Adapter& model, NodeId node) {
  return csv_node_path(static_cast<const CsvAdapter&>(model), node);
}
std::string text_graft_path(const Adapter& model, NodeId node) {
  return text_node_path(static_cast<const TextModelAdapter&>(model).model(), node);
}

// What a reader's refusal says, whatever its error type.
std::string refusal_text(const std::string& error) { return error; }
// `Refusal::say` picks among these by the reader's error type, so a reader with a new error type
// needs an overload here.
std::string refusal_text(const JsonError& error) { return error.text(); }
std::string refusal_text(const HtmlInputTooLarge& error) { return error.text(); }
std::string refusal_text(const ErrorValue& error) { return error.message(); }

// Where a reader that took the document says why it refused it, worded as
// the same file's refusal alone; absent, the refusal goes unsaid.
struct Refusal {
  // Not owned; null means nobody asked for the reason.
  std::string* out = nullptr;
  std::string_view format;

  template <class Error>
  void say(const Error& error) const {
    // Replaces whatever the string held. With format "TOML" and error text "bad key" it becomes
    // "as TOML: parsing TOML: bad key".
    if (out != nullptr) *out = "as " + std::string(format) + ": parsing " + std::string(format) + ": " + refusal_text(error);
  }
};

// Shared by the JSON, YAML, TOML and JSON lines readers: their results all build a `JsonAdapter`,
// so a YAML file has the json kind and JSON node paths too.
template <class Result>
std::optional<GraftModel> json_graft_of(Result parsed, const Refusal& refusal = {}) {
  if (!parsed) {
    refusal.say(parsed.error());
    return std::nullopt;
  }
  return GraftModel{GraftKind::json, std::make_shared<const JsonAdapter>(std::move(*parsed)), json_graft_path};
}

std::optional<GraftModel> xml_graft_of(std::string_view text, const Refusal& refusal = {}) {
  auto parsed = parse_xml_document(text);
  if (!parsed) {
    refusal.say(parsed.error());
    return std::nullopt;
  }
  return GraftModel{GraftKind::xml, std::make_shared<const XmlAdapter>(std::move(*parsed)), xml_graft_path};
}

template <class Result>
std::optional<GraftModel> html_graft_of(Result parsed, const Refusal& refusal) {
  if (!parsed) {
    refusal.say(parsed.error());
    return std::nullopt;
  }
  // The parsed value is already a pointer to an adapter, so it is taken over here instead of being
  // wrapped in a new one.
  return GraftModel{GraftKind::html, std::shared_ptr<const HtmlAdapter>(std::move(*parsed)), html_graft_path};
}

// `default_delimiter` comes from the file's name, a comma for csv and a tab for tsv, while
// `options` carries the mount's own choice; the sniffer is given both.
std::optional<GraftModel> csv_graft_of(std::string_view text, std::uint8_t default_delimiter,
                                       const GraftOptions& options, const Refusal& refusal) {
  CsvOptions csv;
  csv.delimiter = options.csv_delimiter;
  csv.decimal_comma = options.decimal_comma;
  auto parsed = sniff_delimiter(text, default_delimiter, csv);
  if (!parsed) {
    refusal.say(parsed.error());
    return std::nullopt;
  }
  return GraftModel{GraftKind::csv, std::make_shared<const CsvAdapter>(std::move(*parsed)), csv_graft_path};
}

// A text-model reader that comes with its own package: absent, no graft.
std::optional<GraftModel> text_reader_graft(
    const std::function<std::expected<TextModel, std::string>(std::string_view)>& reader, std::string_view text,
    const Refusal& refusal) {
  // Calling an empty `std::function` throws, so this test comes first. Nothing is written to the
  // refusal in this case.
  if (!reader) return std::nullopt;
  auto model = reader(text);
  if (!model) {
    refusal.say(model.error());
    return std::nullopt;
  }
  return text_graft_model(std::move(*model));
}

// FictionBook as text; a document its reader refuses is read as XML.
std::optional<GraftModel> fiction_book_graft(const GraftReaders& readers, std::string_view text,
                                             const Refusal& refusal) {
  // Only a reader that refuses leads on to XML; with no reader there is no graft at all. The text
  // reader's own error is dropped, so a reported reason is the XML parser's.
  if (!readers.fiction_book_text) return std::nullopt;
  if (auto model = readers.fiction_book_text(text)) return text_graft_model(std::move(*model));
  return xml_graft_of(text, refusal);
}

// A name no reader claims: a grammar, else the first character decides.
std::optional<GraftModel> content_graft(std::string_view key, std::string_view text, const GraftOptions& options,
                                        const GraftReaders& readers, std::string* refused = nullptr) {
  // A key with a grammar is settled in this block: if its reader is absent or fails, the text is
  // not tried as JSON or markup, and no reason is given.
  if (tree_sitter_language_for(key)) {
    const auto& reader = options.code_models ? readers.code_model : readers.syntax_tree;
    if (!reader) return std::nullopt;
    auto model = reader(text, key);
    const GraftKind kind = options.code_models ? GraftKind::code : GraftKind::syntax_tree;
    // The readers are supplied from outside, so their result is checked before use:
    // `ComposeSource` calls through a graft's model without testing it for null.
    if (!model || model->kind != kind || !model->model || !model->path) return std::nullopt;
    return model;
  }
  const std::string_view rest = trim_white_space_start(text);
  // Must precede the `front()` calls, which are undefined on an empty view.
  if (rest.empty()) return std::nullopt;
  // The trimmed view only serves the choice; the parser gets the whole text. A failure here goes
  // unsaid, since no `Refusal` is passed.
  if (rest.front() == '{' || rest.front() == '[') return json_graft_of(parse_json_document(text));
  // A file that declares itself XML and is none is refused, as alone.
  if (rest.starts_with("<?xml"))
    return options.markup_by_content ? xml_graft_of(text, Refusal{refused, "XML"}) : xml_graft_of(text);
  // A file's markup of no declaration is HTML, as the same file alone reads.
  if (options.markup_by_content && rest.front() == '<')
    return html_graft_of(parse_html_document(text), Refusal{nullptr, "HTML"});
  // Reached by plain prose, and by markup without a declaration when `markup_by_content` is off.
  return std::nullopt;
}

}  // namespace

// A name without a dot, such as "README", may hold anything, so only its content can tell.
// "notes." has a dot but an empty key and is turned down.
bool is_graft_candidate(std::string_view name) {
  if (name.find('.') == std::string_view::npos) return true;
  const std::string key = document_extension_key(name);
  if (key.empty()) return false;
  return is_graft_document_key(key) || tree_sitter_language_for(key).has_value();
}

bool is_archive_name(std::string_view name) {
  const std::string key = document_extension_key(name);
  // A saved page is an archive of its parts by its name only: its bytes are text.
  return !key.empty() && (is_archive_extension(key) || key == "mht" || key == "mhtml");
}

GraftModel text_graft_model(TextModel model) {
  // Made non-const: grafting sets the base URL before anything else holds it.
  return GraftModel{GraftKind::text, std::make_shared<TextModelAdapter>(std::move(model)), text_graft_path};
}

// The first matching key decides, and a refusal is not followed by a try at another format,
// FictionBook aside. `refused` is left untouched on success and when a reader is absent, so a
// caller should pass it in empty.
std::optional<GraftModel> read_graft_text(std::string_view name, std::string_view text, const GraftOptions& options,
                                          const GraftReaders& readers, std::string* refused) {
  const std::string key = document_extension_key(name);
  if (key == "md" || key == "markdown") {
    if (options.text_models) return text_reader_graft(readers.markdown_text, text, Refusal{refused, "Markdown"});
    return html_graft_of(markdown_html_document(text), Refusal{refused, "Markdown"});
  }
  if (key == "html" || key == "htm") {
    // Tested before the XML declaration, so with text models on a page that declares itself XML
    // still goes to the HTML text reader.
    if (options.text_models) return text_reader_graft(readers.html_text, text, Refusal{refused, "HTML"});
    // A page that declares itself XML is read as XML, as the file alone is.
    if (options.markup_by_content && trim_white_space_start(text).starts_with("<?xml"))
      return xml_graft_of(text, Refusal{refused, "XML"});
    return html_graft_of(parse_html_document(text), Refusal{refused, "HTML"});
  }
  const Refusal xml{refused, "XML"};
  if (key == "xml" || key == "svg" || key == "xhtml") {
    // Identity matters only with text models on; otherwise a FictionBook named .xml is read as XML
    // like the rest.
    if (options.text_models && detect_xml_identity(text) == std::optional<std::string_view>("fb2"))
      return fiction_book_graft(readers, text, xml);
    return xml_graft_of(text, xml);
  }
  if (key == "fb2") {
    if (options.text_models) return fiction_book_graft(readers, text, xml);
    return xml_graft_of(text, xml);
  }
  if (key == "json") {
    // A file's markup under a data name reads as the file alone does: by its first character.
    if (options.markup_by_content && trim_white_space_start(text).starts_with('<'))
      return content_graft("", text, options, readers, refused);
    // Text that doesn't begin with "<" stays with the JSON reader, even when it is plainly
    // something else, so that the refusal names JSON.
    return json_graft_of(parse_json_document(text), Refusal{refused, "JSON"});
  }
  if (key == "yaml" || key == "yml") return json_graft_of(parse_yaml_document(text, false), Refusal{refused, "YAML"});
  if (key == "toml") return json_graft_of(parse_toml_document(text, false), Refusal{refused, "TOML"});
  if (key == "jsonl" || key == "ndjson")
    return json_graft_of(parse_json_lines(text, false), Refusal{refused, "JSON lines"});
  if (key == "txt") return text_graft_model(text_model_from_plain_text(text));
  if (key == "csv") return csv_graft_of(text, ',', options, Refusal{refused, "CSV"});
  if (key == "tsv") return csv_graft_of(text, '\t', options, Refusal{refused, "TSV"});
  // Left for here are grammar names such as source files, names without an extension, and unknown
  // extensions.
  return content_graft(key, text, options, readers, refused);
}

}  // namespace nilvo
