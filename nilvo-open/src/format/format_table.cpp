/*
 * Turns a format word or a file extension into a reader and opens decoded text through it. A
 * constant table joins words, extensions, reader and per-byte cost, and the lookups walk it in row
 * order and hand back pointers into it. Opening by word finds the row, drops a leading byte-order
 * mark and calls the row's reader, which parses the text and returns a shared adapter with the
 * means to write its node locators. A path reaches the same rows by way of its last component and
 * that component's lowered extension, which yields the row's first word, ready to be passed to the
 * opening call.
 */
#include "nilvo-open/src/format/format_table.hpp"
#include "nilvo-open/src/tasvu/tasvu.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-code/src/lib/code_model.hpp"
#include "nilvo-csv/src/table/csv_table.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-html/src/markdown/markdown.hpp"
#include "nilvo-html/src/tree/html_tree.hpp"
#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-text-html/src/html/html.hpp"
#include "nilvo-text-markdown/src/markdown/markdown.hpp"
#include "nilvo-text/src/conllu/conllu.hpp"
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-text/src/tier/tier.hpp"
#include "nilvo-xml/src/tree/xml_tree.hpp"

#include <utility>

namespace nilvo {

namespace {

// A string_view cannot be added to a string directly, so the prefix is copied into one first.
std::unexpected<std::string> read_failure(std::string_view prefix, std::string message) {
  return std::unexpected(std::string(prefix) + message);
}

// The JSON trees name their nodes by the adapter's own name path, the root unnamed.
FormatSource json_tree_source(JsonAdapter tree) {
  // The null locator makes an empty std::function, which tells users of the source to fall back on
  // the name path and its root setting. The other sources built here set a locator and leave the
  // root setting at its default.
  return FormatSource{std::make_shared<const JsonAdapter>(std::move(tree)), nullptr, NamePathRoot::unnamed};
}

// The two overloads differ only in the parser's error type: this one renders a JsonError with
// text(), the other moves a ready string. Overload resolution picks by the parser's return type,
// so the JSON-tree readers below differ only in parser and prefix.
std::expected<FormatSource, std::string> json_tree_or(std::expected<JsonAdapter, JsonError> tree,
                                                      std::string_view prefix) {
  if (!tree) return read_failure(prefix, tree.error().text());
  return json_tree_source(std::move(*tree));
}

std::expected<FormatSource, std::string> json_tree_or(std::expected<JsonAdapter, std::string> tree,
                                                      std::string_view prefix) {
  if (!tree) return read_failure(prefix, std::move(tree.error()));
  return json_tree_source(std::move(*tree));
}

bool json2_shape(TreeReading reading) { return reading == TreeReading::json2; }

std::expected<FormatSource, std::string> read_json(std::string_view text, TreeReading reading, HeldText* held) {
  return json_tree_or(parse_json_node_text(text, json2_shape(reading), held), "parsing JSON: ");
}

std::expected<FormatSource, std::string> read_json_lines(std::string_view text, TreeReading reading, HeldText* held) {
  return json_tree_or(parse_json_lines(text, json2_shape(reading), held), "parsing JSONL: ");
}

std::expected<FormatSource, std::string> read_yaml(std::string_view text, TreeReading reading, HeldText* held) {
  return json_tree_or(parse_yaml_document(text, json2_shape(reading), held), "parsing YAML: ");
}

// The held text is left unnamed because the TOML parser is not given it. The parameter stays so
// that the function fits FormatReader and can stand in a table row.
std::expected<FormatSource, std::string> read_toml(std::string_view text, TreeReading reading, HeldText*) {
  return json_tree_or(parse_toml_document(text, json2_shape(reading)), "parsing TOML: ");
}

// Rows are numbered from 1; the table itself and ids past its rows are "/".
std::expected<FormatSource, std::string> read_delimited(std::string_view text, std::uint8_t delimiter,
                                                        HeldText* held) {
  auto table = parse_csv_document(text, delimiter, held);
  if (!table) return read_failure("parsing CSV: ", table.error().message());
  std::shared_ptr<const CsvAdapter> rows = std::move(*table);
  // The lambda copies the shared pointer, so the locator keeps the table alive by itself, even
  // after the adapter is let go. It must be built before the return below moves rows away, or it
  // would capture a null pointer. The XML, HTML, text and code sources follow the same order.
  LocatorWriter locator = [rows](NodeId node) {
    std::string path = csv_node_path(*rows, node);
    return path.empty() ? std::string("/") : path;
  };
  return FormatSource{std::move(rows), std::move(locator)};
}

std::expected<FormatSource, std::string> read_csv(std::string_view text, TreeReading, HeldText* held) {
  return read_delimited(text, ',', held);
}

std::expected<FormatSource, std::string> read_tsv(std::string_view text, TreeReading, HeldText* held) {
  return read_delimited(text, '\t', held);
}

// Element names with their place among same-named siblings.
std::expected<FormatSource, std::string> read_xml(std::string_view text, TreeReading, HeldText* held) {
  auto tree = parse_xml_shared_document(text, held);
  if (!tree) return read_failure("parsing XML: ", tree.error().message());
  std::shared_ptr<const XmlAdapter> document = std::move(*tree);
  LocatorWriter locator = [document](NodeId node) { return xml_node_path(document->tree(), node); };
  return FormatSource{std::move(document), std::move(locator)};
}

std::expected<FormatSource, std::string> read_html(std::string_view text, TreeReading, HeldText*) {
  // Refused only past the tree's id range; that refusal carries no prefix.
  auto tree = parse_html_document(text);
  // The error's text is passed on as it stands, so read_failure is not used here.
  if (!tree) return std::unexpected(tree.error().text());
  std::shared_ptr<const HtmlAdapter> document = std::move(*tree);
  LocatorWriter locator = [document](NodeId node) { return html_node_path(*document, node); };
  return FormatSource{std::move(document), std::move(locator)};
}

// Read as its HTML rendering; refused only when that would pass the renderer's buffers.
std::expected<FormatSource, std::string> read_markdown(std::string_view text, TreeReading, HeldText*) {
  auto tree = markdown_html_document(text);
  if (!tree) return std::unexpected(std::move(tree.error()));
  std::shared_ptr<const HtmlAdapter> document = std::move(*tree);
  // The adapter is the rendered HTML tree, so locators name HTML nodes just as read_html's do, not
  // places in the Markdown source.
  LocatorWriter locator = [document](NodeId node) { return html_node_path(*document, node); };
  return FormatSource{std::move(document), std::move(locator)};
}

// Takes the model by value and moves it into a const adapter. Whatever changes the model, such as
// add_corpus_tiers, must therefore run before this call. The locator reads the model inside the
// adapter, so no second copy is kept for it.
FormatSource text_model_source(TextModel model) {
  auto document = std::make_shared<const TextModelAdapter>(std::move(model));
  LocatorWriter locator = [document](NodeId node) { return text_node_path(document->model(), node); };
  return FormatSource{std::move(document), std::move(locator)};
}

// A markup reader's text model (HTML, Markdown), with the corpus tiers when
// asked; refused only past its parser's input bound.
template <auto Read, bool CorpusTiers>
std::expected<FormatSource, std::string> reader_model_source(std::string_view text, TreeReading, HeldText*) {
  auto model = Read(text);
  if (!model) return std::unexpected(model.error().text());
  // CorpusTiers is a template argument, so the choice is made at compile time and each
  // instantiation is a plain function whose address fits FormatReader. The tiers go in while the
  // model can still be changed.
  if constexpr (CorpusTiers) add_corpus_tiers(*model);
  return text_model_source(std::move(*model));
}

// Plain text as paragraphs at its blank lines, named by the model's node paths.
std::expected<FormatSource, std::string> read_text(std::string_view text, TreeReading, HeldText*) {
  return text_model_source(text_model_from_plain_text(text));
}

// The same paragraphs, with sentences and tokens cut as queries reach them.
std::expected<FormatSource, std::string> read_corpus(std::string_view text, TreeReading, HeldText*) {
  TextModel model = text_model_from_plain_text(text);
  add_corpus_tiers(model);
  return text_model_source(std::move(model));
}

std::expected<FormatSource, std::string> read_conllu_format(std::string_view text, TreeReading, HeldText*) {
  auto model = read_conllu_text(text);
  if (!model) return read_failure("reading CoNLL-U: ", std::move(model.error()));
  return text_model_source(std::move(*model));
}

std::expected<FormatSource, std::string> read_corpus_conllu(std::string_view text, TreeReading, HeldText*) {
  auto model = read_conllu_corpus_text(text);
  if (!model) return read_failure("reading CoNLL-U: ", std::move(model.error()));
  return text_model_source(std::move(*model));
}

// A source text as its code model, its nodes shown by their label paths;
// the extension picks the grammar.
std::expected<FormatSource, std::string> read_code(std::string_view text, std::string_view extension) {
  auto model = read_code_text(text, extension);
  if (!model) return std::unexpected(model.error().message());
  // The code model is itself the adapter, with no wrapper as a text model needs, and it writes its
  // own node paths.
  auto source = std::make_shared<const CodeModel>(std::move(*model));
  LocatorWriter locator = [source](NodeId node) { return source->node_path(node); };
  return FormatSource{std::move(source), std::move(locator)};
}

// A function pointer cannot carry an extra argument, so each language has a small wrapper that
// fixes the extension handed to read_code. The grammar thus follows the format word, not the name
// of the file the text came from.
std::expected<FormatSource, std::string> read_code_c(std::string_view text, TreeReading, HeldText*) {
  return read_code(text, "c");
}
std::expected<FormatSource, std::string> read_code_javascript(std::string_view text, TreeReading, HeldText*) {
  return read_code(text, "js");
}
std::expected<FormatSource, std::string> read_code_python(std::string_view text, TreeReading, HeldText*) {
  return read_code(text, "py");
}
std::expected<FormatSource, std::string> read_code_rust(std::string_view text, TreeReading, HeldText*) {
  return read_code(text, "rs");
}

using Words = std::span<const FormatWord>;

// Both words share one row and one reader and differ only in the reading passed along. The order
// matters: the first word is what a path's extension is turned into, so "a.json" gives "json" and
// the json2 tree is reached only by naming it.
constexpr FormatWord kJsonWords[] = {{"json", TreeReading::plain}, {"json2", TreeReading::json2}};
// The second word is an alias: "log.ndjson" finds this row and is inferred as "jsonl".
constexpr FormatWord kJsonlWords[] = {{"jsonl"}, {"ndjson"}};
constexpr FormatWord kYamlWords[] = {{"yaml"}};
constexpr FormatWord kTomlWords[] = {{"toml"}};
constexpr FormatWord kCsvWords[] = {{"csv"}};
constexpr FormatWord kTsvWords[] = {{"tsv"}};
constexpr FormatWord kXmlWords[] = {{"xml"}};
constexpr FormatWord kHtmlWords[] = {{"html"}};
constexpr FormatWord kMarkdownWords[] = {{"markdown"}};
constexpr FormatWord kTextWords[] = {{"text"}};
constexpr FormatWord kCorpusWords[] = {{"corpus"}};
constexpr FormatWord kConlluWords[] = {{"conllu"}};
constexpr FormatWord kCorpusConlluWords[] = {{"corpus-conllu"}};
// A reader's text-model readings: "text-" and "corpus-" before its word, no
// extension (the extension keeps inferring the tree reading).
constexpr FormatWord kTextHtmlWords[] = {{"text-html"}};
constexpr FormatWord kCorpusHtmlWords[] = {{"corpus-html"}};
constexpr FormatWord kTextMarkdownWords[] = {{"text-markdown"}};
constexpr FormatWord kCorpusMarkdownWords[] = {{"corpus-markdown"}};
constexpr FormatWord kCodeCWords[] = {{"code-c"}};
constexpr FormatWord kCodeJavaScriptWords[] = {{"code-javascript"}};
constexpr FormatWord kCodePythonWords[] = {{"code-python"}};
constexpr FormatWord kCodeRustWords[] = {{"code-rust"}};

// Entries are compared exactly with an extension that has already been lowered, so a capital
// letter or a dot here would never match.
constexpr std::string_view kJsonExtensions[] = {"json"};
constexpr std::string_view kJsonlExtensions[] = {"jsonl", "ndjson"};
constexpr std::string_view kYamlExtensions[] = {"yml", "yaml"};
constexpr std::string_view kTomlExtensions[] = {"toml"};
constexpr std::string_view kCsvExtensions[] = {"csv"};
constexpr std::string_view kTsvExtensions[] = {"tsv"};
constexpr std::string_view kXmlExtensions[] = {"xml"};
constexpr std::string_view kHtmlExtensions[] = {"htm", "html"};
constexpr std::string_view kMarkdownExtensions[] = {"md", "markdown"};
constexpr std::string_view kTextExtensions[] = {"txt"};

// The values after the reader are, in order, opened_by_extension, reads_stepwise and
// held_per_byte; a row that stops at its reader keeps false, false and 1. No word or extension
// appears in two rows, which keeps lookups independent of row order. Every row needs at least one
// word, since word() takes the front of the list.
constexpr TextFormat kFormats[] = {
    {kJsonWords, kJsonExtensions, read_json, false, false, 3},
    {kJsonlWords, kJsonlExtensions, read_json_lines, true, false, 3},
    {kYamlWords, kYamlExtensions, read_yaml, true, false, 10},
    {kTomlWords, kTomlExtensions, read_toml, true, false, 11},
    {kCsvWords, kCsvExtensions, read_csv, false, false, 3},
    {kTsvWords, kTsvExtensions, read_tsv, false, false, 3},
    {kXmlWords, kXmlExtensions, read_xml, false, true, xml_held_per_byte},
    {kHtmlWords, kHtmlExtensions, read_html},
    {kMarkdownWords, kMarkdownExtensions, read_markdown},
    {kTextWords, kTextExtensions, read_text, false, false, 11},
    {kCorpusWords, {}, read_corpus},
    {kConlluWords, {}, read_conllu_format},
    {kCorpusConlluWords, {}, read_corpus_conllu},
    {kTextHtmlWords, {}, reader_model_source<html_text, false>},
    {kCorpusHtmlWords, {}, reader_model_source<html_text, true>},
    {kTextMarkdownWords, {}, reader_model_source<markdown_text, false>},
    {kCorpusMarkdownWords, {}, reader_model_source<markdown_text, true>},
    {kCodeCWords, {}, read_code_c},
    {kCodeJavaScriptWords, {}, read_code_javascript},
    {kCodePythonWords, {}, read_code_python},
    {kCodeRustWords, {}, read_code_rust},
};

}  // namespace

std::span<const TextFormat> text_formats() noexcept { return kFormats; }

std::optional<NamedFormat> format_named(std::string_view word) noexcept {
  for (const TextFormat& format : kFormats) {
    for (const FormatWord& named : format.words) {
      // The loop variable is a reference, so the pointer leads to the static row and stays valid
      // after the return. For "json2" the result is the JSON row with TreeReading::json2.
      if (named.word == word) return NamedFormat{&format, named.reading};
    }
  }
  return std::nullopt;
}

// Rows with an empty extension list are passed over, so "corpus" or "code-c" can be chosen only by
// word. "htm" and "html" both lead to the HTML row.
const TextFormat* format_for_extension(std::string_view extension) noexcept {
  for (const TextFormat& format : kFormats) {
    for (std::string_view own : format.extensions) {
      if (own == extension) return &format;
    }
  }
  return nullptr;
}

std::string_view format_shown_name(std::string_view word) noexcept {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"json", "JSON"}, {"json2", "JSON"},  {"jsonl", "JSON lines"}, {"ndjson", "JSON lines"},
      {"yaml", "YAML"}, {"toml", "TOML"},   {"csv", "CSV"},          {"tsv", "TSV"},
      {"xml", "XML"},   {"html", "HTML"},   {"markdown", "Markdown"}, {"conllu", "CoNLL-U"},
  };
  for (const auto& [own, name] : kNames)
    if (own == word) return name;
  // The view returned here is the caller's own, so it lasts only as long as the text behind the
  // argument; the names above are literals.
  return word;
}

std::string_view without_byte_order_mark(std::string_view text) noexcept {
  // One mark of three bytes is dropped at most, by narrowing the view; the bytes themselves are
  // neither copied nor changed.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::expected<FormatSource, std::string> read_text_as(std::string_view text, std::string_view word, HeldText* held) {
  // The word is settled before the text is looked at, so an unknown word is refused whatever the
  // text holds.
  const auto named = format_named(word);
  if (!named) return std::unexpected("unknown format: " + std::string(word));
  // A row's reader is null by default, and calling through a null function pointer is undefined,
  // hence the test before the call.
  if (named->format->read == nullptr) return std::unexpected("not yet supported: format '" + std::string(word) + "'");
  return named->format->read(without_byte_order_mark(text), named->reading, held);
}

// Trailing slashes are not skipped here: "dir/a.csv/" has an empty last component and so no
// extension. A caller that wants "csv" passes the path through last_path_component first, as
// infer_format_word does.
std::optional<std::string> lowered_extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view component = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = component.rfind('.');
  // A dot in first place marks a hidden name, so ".json" has no extension. "name." does get a
  // result, the empty string, which callers must tell apart from none. Only the last dot counts:
  // "a.tar.GZ" gives "gz".
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string extension(component.substr(dot + 1));
  if (utf8_valid_up_to(extension) != extension.size()) return std::nullopt;
  // Only the bytes A to Z are folded, whatever the locale. Bytes of multi-byte UTF-8 sequences lie
  // outside that range, so they pass unchanged and the string stays valid.
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

// Works backwards by shortening a view: "a/b/./" loses its slash, its last part "." is skipped,
// and "a/b" then gives "b". The result points into the caller's path and must not outlive it. A
// ".." is returned like any name, not resolved.
std::optional<std::string_view> last_path_component(std::string_view path) {
  while (!path.empty()) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) return std::nullopt;
    const std::size_t slash = path.rfind('/');
    const std::string_view part = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (part != ".") return part;
    // Without a slash nothing stands before the ".", so the view becomes empty and the loop ends
    // with none. Otherwise the path gets shorter on each pass, so the loop always finishes.
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
  }
  return std::nullopt;
}

// For "data/Notes.MD/" the component is "Notes.MD", the extension "md" and the answer "markdown".
// The word returned is a literal from the table, so it outlives both the path and the local
// extension string.
std::optional<std::string_view> infer_format_word(std::string_view path) {
  // ".." and "name." give an empty extension, which stands for nothing.
  const auto component = last_path_component(path);
  if (!component) return std::nullopt;
  const auto extension = lowered_extension(*component);
  if (!extension || extension->empty()) return std::nullopt;
  const TextFormat* format = format_for_extension(*extension);
  if (format == nullptr) return std::nullopt;
  return format->word();
}

}  // namespace nilvo
