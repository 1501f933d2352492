#include "nilvo-open/src/entry/open_entry.hpp"
#include "nilvo-open/src/entry/route_table.hpp"

#include "nilvo-open/src/format/format_table.hpp"
#include "nilvo-open/src/tasvu/tasvu.hpp"
#include "nilvo-open/src/text/text.hpp"
#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-cbor/src/tree/cbor_tree.hpp"
#include "nilvo-compose/src/compose/compose.hpp"
#include "nilvo-compose/src/compose_relational/compose_relational.hpp"
#include "nilvo-compose/src/decode/decode.hpp"
#include "nilvo-csv/src/table/csv_table.hpp"
#include "nilvo-pdf/src/tree/tree.hpp"
#include "nilvo-html/src/markdown/markdown.hpp"
#include "nilvo-html/src/tree/html_tree.hpp"
#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-lines/src/lines/lines.hpp"
#include "nilvo-text-html/src/html/html.hpp"
#include "nilvo-text-markdown/src/markdown/markdown.hpp"
#include "nilvo-text-tasvu/src/lib/lib.hpp"
#include "nilvo-text/src/conllu/conllu.hpp"
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-fs/src/node/node.hpp"
#include "nilvo-xml/src/tree/xml_tree.hpp"
#include "nilvo-xlsx/src/adapter/adapter.hpp"
#include "nilvo-sqlite/src/adapter/adapter.hpp"
#include "nilvo-code/src/lib/code_model.hpp"
#include "nilvo-tree-sitter/src/grammar/grammar.hpp"
#include "nilvo-tree-sitter/src/lib/syntax_tree.hpp"
#include "nilvo-postgres/src/adapter/adapter.hpp"
#include "nilvo-engine/src/reflect/query_arbor.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-maildir/src/message/message.hpp"
#include "nilvo-tulm/src/lib/tulm_source.hpp"
#include "nilvo-gemsu/src/adapter/adapter.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <utility>

namespace nilvo {

namespace {

// Paths in messages are shown with any password masked.
std::string shown(std::string_view path) { return redact_target_password(path); }

// A structured reader's refusal names the file and the format it was read as,
// above the reader's own label and message.
OpenResult<OpenedSource> read_as(OpenResult<OpenedSource> opened, std::string_view path, std::string_view format) {
  return with_open_context(std::move(opened), reading_format_context, shown(path), format);
}

// The budget's refusal a reader's message ends in ("parsing JSON: the document
// needs more than N bytes of memory"), from a tree that passed it as it was built.
std::optional<std::string> budget_refusal_in(std::string_view message) {
  const std::size_t at = message.rfind("the document needs more than ");
  if (at == std::string_view::npos || !is_document_memory_message(message.substr(at))) return std::nullopt;
  return std::string(message.substr(at));
}

// A tree refused as it was built reads as the price's refusal before it was
// read: the file named, the budget's words alone.
OpenResult<OpenedSource> read_as_priced(OpenResult<OpenedSource> opened, std::string_view path,
                                        std::string_view format) {
  if (!opened) {
    if (auto refusal = budget_refusal_in(opened.error().chain_text()))
      return open_message("reading " + shown(path) + ": " + *refusal);
  }
  return read_as(std::move(opened), path, format);
}

bool is_directory(std::string_view path) {
  struct stat info {};
  return ::stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_file(std::string_view path) {
  struct stat info {};
  return ::stat(std::string(path).c_str(), &info) == 0;
}

// Whether the path's lowered extension is one of the list's.
template <class List>
bool extension_in(std::string_view path, const List& extensions) {
  const auto extension = lowered_extension(path);
  if (!extension) return false;
  for (std::string_view own : extensions)
    if (*extension == own) return true;
  return false;
}

bool extension_is(std::string_view path, std::initializer_list<std::string_view> extensions) {
  return extension_in(path, extensions);
}


// A text read under a row of the format table that reads JSON trees; with `held`, the
// held text the reader gives back what it has passed of.
OpenResult<OpenedSource> tree_of_format(const TextFormat& format, std::string_view text, TreeReading reading,
                                        HeldText* held) {
  auto source = format.read(text, reading, held);
  if (!source) return open_message(std::move(source.error()));
  return box_adapter<JsonAdapter>(SharedSource(std::move(source->adapter)));
}

const TextFormat& format_row(std::string_view word) { return *format_named(word)->format; }

// The formats whose files the opener reads as trees by their extension alone.
bool read_by_extension(const TextFormat* format) { return format != nullptr && format->opened_by_extension; }

// JSON, then JSON lines; both failing gives the JSON reader's error. Both readings give
// back what they pass of the held file, so a lines reading that must start over reads
// the file again.
OpenResult<OpenedSource> json_then_lines(HeldText& held, std::string_view text, TreeReading reading,
                                         std::string_view path, TargetOptions& target) {
  auto document = format_row("json").read(text, reading, &held);
  if (document) return box_adapter<JsonAdapter>(SharedSource(std::move(document->adapter)));
  // Past the budget as JSON, it would be past it as lines too.
  if (budget_refusal_in(document.error())) return open_message(std::move(document.error()));
  if (held.kept() > text.data()) {
    held = HeldText();
    auto read = read_held_text_source(path, target);
    if (!read) return std::unexpected(std::move(read.error()));
    held = std::move(*read);
    text = held.text();
  }
  if (auto lines = format_row("jsonl").read(text, reading, &held))
    return box_adapter<JsonAdapter>(SharedSource(std::move(lines->adapter)));
  return open_message(std::move(document.error()));
}

// A CBOR file, read as bytes: its plain shape, or the json2 one.
OpenResult<OpenedSource> open_cbor_file(std::string_view path, bool json2) {
  auto bytes = read_file_bytes(path);
  if (!bytes) {
    auto failed = with_open_context(std::expected<std::string, IoError>(std::move(bytes)), reading_context, shown(path));
    return std::unexpected(std::move(failed.error()));
  }
  auto document = parse_cbor_document(*bytes, json2);
  if (!document) {
    std::string cause;
    document.error().display(cause);
    return read_as(open_message("parsing CBOR: " + cause), path, "CBOR");
  }
  return box_adapter<CborAdapter>(std::move(*document));
}

// A PDF as the tree of its objects, read whole; its nodes shown by their paths.
OpenResult<OpenedSource> open_pdf_file(std::string_view path) {
  auto bytes = with_open_context(read_file_bytes(path), reading_context, shown(path));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto tree = with_open_context(pdf_structure(std::move(*bytes)), reading_pdf_context, shown(path));
  if (!tree) return std::unexpected(std::move(tree.error()));
  return box_adapter(std::make_shared<const PdfAdapter>(std::move(*tree)), pdf_node_path);
}

// Tables (csv, tsv), XML, HTML and Markdown, read from a decoded text; with `held`, the
// held text the reader gives back what it has passed of.
OpenResult<OpenedSource> open_table_text(std::string_view text, std::uint8_t delimiter, const TargetOptions& target,
                                         HeldText* held = nullptr) {
  CsvOptions options;
  if (target.has_delimiter) options.delimiter = static_cast<std::uint8_t>(target.delimiter);
  options.decimal_comma = target.decimal == 1;
  auto table = with_open_context(sniff_delimiter(text, delimiter, options, held), "parsing CSV");
  if (!table) return std::unexpected(std::move(table.error()));
  return box_adapter(std::make_shared<const CsvAdapter>(std::move(*table)), &csv_node_path);
}

OpenResult<OpenedSource> open_xml_text(std::string_view text, HeldText* held = nullptr) {
  auto document = with_open_context(parse_xml_shared_document(text, held), "parsing XML");
  if (!document) return std::unexpected(std::move(document.error()));
  // Same-named siblings carry their places, as a loaded document's do.
  return box_adapter(std::move(*document), +[](const XmlAdapter& xml, NodeId node) {
    return xml_node_path(xml.tree(), node);
  });
}

// Refused only past the tree's id range, with the tree's own message.
OpenResult<OpenedSource> open_html_text(std::string_view text) {
  auto document = parse_html_document(text);
  if (!document) return open_message(document.error().text());
  return box_adapter(std::shared_ptr<const HtmlAdapter>(std::move(*document)), &html_node_path);
}

// The file's pages go back once the text is rendered.
OpenResult<OpenedSource> open_markdown_text(std::string_view text, std::string_view path, HeldText* held) {
  auto document = markdown_html_document(text, held);
  if (!document) return read_as(open_message(std::move(document.error())), path, "Markdown");
  return box_adapter(std::shared_ptr<const HtmlAdapter>(std::move(*document)), &html_node_path);
}

constexpr std::array<std::string_view, 25> kGraftableExtensions = {
    "md",   "csv",   "tsv",   "yml",  "gvx",  "gvk",   "xml",   "fb2",    "svg",    "htm",     "txt",     "json",    "yaml",
    "toml", "tulm",  "dulm",  "rulm", "html", "nilvo", "jsonl", "xhtml",  "ndjson", "conllu",  "conllup", "markdown",
};


bool starts_after_space(std::string_view text, std::string_view prefix) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r' ||
                              text[at] == '\f'))
    ++at;
  return text.substr(at).starts_with(prefix);
}

}  // namespace

bool looks_like_gemsu_document(std::string_view text) {
  auto line_at = [&](std::size_t from) {
    const std::size_t end = text.find('\n', from);
    std::string_view line = text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return std::pair{line, end};
  };
  auto [line, end] = line_at(0);
  if (line.starts_with("#!") && end != std::string_view::npos) line = line_at(end + 1).first;
  return starts_after_space(line, "@@@!") || starts_after_space(line, "\\\\\\!");
}

bool looks_like_xml(std::string_view path, std::string_view text) {
  return extension_is(path, {"xhtml", "svg", "xml", "fb2"}) || starts_after_space(text, "<?xml");
}

bool looks_like_html(std::string_view path, std::string_view text) {
  return extension_is(path, {"htm", "html"}) || starts_after_space(text, "<");
}

std::optional<std::uint8_t> delimiter_for_extension(std::string_view path) {
  if (extension_is(path, {"csv"})) return std::uint8_t{','};
  if (extension_is(path, {"tsv"})) return std::uint8_t{'\t'};
  return std::nullopt;
}

bool is_query_file(std::string_view path) { return extension_is(path, {"nilvo"}); }

bool is_ofd_file(std::string_view path) { return extension_is(path, {"ofd"}); }

bool is_djvu_file(std::string_view path) { return extension_is(path, {"djv", "djvu"}); }

bool is_graftable_document_extension(std::string_view path) {
  return extension_in(path, kGraftableExtensions);
}

bool is_archive_path(std::string_view path) {
  if (const auto extension = lowered_extension(path);
      extension && (is_archive_extension(*extension) || is_container_document_extension(*extension)))
    return true;
  // The bytes decide, as for a member: a zip, a compressed stream, a 7z, a tar…
  return archive_format_of_file(path).has_value();
}

bool is_sqlite_file(std::string_view path) {
  if (extension_is(path, {"sqlite3", "sqlite", "db"})) return true;
  if (is_graftable_document_extension(path)) return false;
  return read_file_head(path, 16, false) == std::string_view("SQLite format 3\0", 16);
}

OpenedSource box_text_model(TextModel model) {
  return box_adapter(std::make_shared<const TextModelAdapter>(std::move(model)),
                     +[](const TextModelAdapter& source, NodeId node) { return text_node_path(source.model(), node); });
}

namespace {

// A query file: the query reflected as a tree, its nodes shown by their
// numbered arbor paths.
OpenResult<OpenedSource> open_query_text(std::string_view text) {
  auto arbor = query_arbor_from_text(text);
  if (!arbor) return open_message("parsing Nilvo query: " + arbor.error().display());
  auto source = std::make_shared<const QueryArborAdapter>(std::move(*arbor));
  auto places = std::make_shared<const ArborSiblingPlaces>(arbor_sibling_places(source->arbor()));
  auto locator = [source, places](NodeId node) { return arbor_node_path(source->arbor(), node, *places); };
  return OpenedSource{source, "nilvo", std::move(locator)};
}

// A plain text file as paragraphs, named after the path it was read from.
OpenResult<OpenedSource> open_plain_text(std::string_view path, std::string_view text) {
  TextModel model = text_model_from_plain_text(text);
  set_text_source_name(model, shown(path));
  return box_text_model(std::move(model));
}

OpenResult<OpenedSource> open_conllu_text(std::string_view text, std::string_view path) {
  auto model = read_conllu_model(text, path);
  if (!model) return std::unexpected(std::move(model.error()));
  return box_text_model(std::move(*model));
}

// A tulm document, or its compiled rulm or dulm stream, beside whatever
// "tulm.tulm" and unit libraries its directory holds.
OpenResult<OpenedSource> open_tulm_text(std::string_view path, std::string_view text, const std::string& ext) {
  // A bare file name lives in the working directory.
  std::string directory = std::filesystem::path(path).parent_path().string();
  if (directory.empty()) directory = ".";
  auto tree = ext == "tulm"   ? open_tulm(text, directory)
              : ext == "rulm" ? open_tulm_rulm_stream(text, directory)
                              : open_tulm_stream(text, directory);
  if (!tree) return open_message("parsing " + ext + ": " + tree.error().display());
  return box_adapter(std::make_shared<const TulmAdapter>(std::move(*tree)), &tulm_node_path);
}

// A gemsu document, its definition looked for beside it first; its nodes
// shown by their gemsu paths.
OpenResult<OpenedSource> open_gemsu_text(std::string_view path, std::string_view text) {
  const std::string directory = std::filesystem::path(path).parent_path().string();
  auto document = with_open_context(open_gemsu(text, directory, path), "parsing gemsu document");
  if (!document) return std::unexpected(std::move(document.error()));
  return box_adapter(std::make_shared<const GemsuAdapter>(std::move(*document)), &gemsu_node_path);
}

// The file-path step that reads the text and decides among the text formats.
OpenResult<OpenedSource> open_structured_text(std::string_view path, TargetOptions& target) {
  const std::string ext = lowered_extension(path).value_or("");
  // The word of the format the extension stands for; empty for none.
  const TextFormat* format = format_for_extension(ext);
  // Priced before it is read, by its extension's row; a text told by its
  // content as its text (the XML and HTML readers charge their own).
  if (const auto bound = file_past_budget(path, format ? format->held_per_byte : 1))
    return open_message("reading " + shown(path) + ": " + document_memory_message(*bound));
  auto read = read_held_text_source(path, target);
  if (!read) return std::unexpected(std::move(read.error()));
  // The decoder dropped the file's byte-order mark: a mark left is the text's own.
  const std::string_view text = read->text();
  const std::string_view word = format ? format->word() : std::string_view{};
  if (is_query_file(path)) return open_query_text(text);
  if (ext == "dulm" || ext == "tulm" || ext == "rulm") return open_tulm_text(path, text, ext);
  if (word == "markdown") return open_markdown_text(text, path, &*read);
  if (read_by_extension(format))
    return read_as_priced(tree_of_format(*format, text, TreeReading::plain, &*read), path, format_shown_name(word));
  if (word == "text") return open_plain_text(path, text);
  if (ext == "conllu" || ext == "conllup") return open_conllu_text(text, path);
  if (ext == "gvx" || ext == "gvk" || ext == "sfm" || ext == "usfm" || looks_like_gemsu_document(text))
    return open_gemsu_text(path, text);
  if (auto delimiter = delimiter_for_extension(path))
    return read_as_priced(open_table_text(text, *delimiter, target, &*read), path,
                          format_shown_name(*delimiter == '\t' ? "tsv" : "csv"));
  if (looks_like_xml(path, text)) return read_as(open_xml_text(text, &*read), path, "XML");
  if (looks_like_html(path, text)) return read_as(open_html_text(text), path, "HTML");
  return read_as_priced(json_then_lines(*read, text, TreeReading::plain, path, target), path, "JSON");
}

OpenResult<OpenedSource> open_json2_document(std::string_view path, TargetOptions& target) {
  const std::string ext = lowered_extension(path).value_or("");
  if (ext == "cbor") return open_cbor_file(path, true);
  auto read = read_held_text_source(path, target);
  if (!read) return std::unexpected(std::move(read.error()));
  const std::string_view text = read->text();
  if (const TextFormat* format = format_for_extension(ext); read_by_extension(format))
    return read_as(tree_of_format(*format, text, TreeReading::json2, &*read), path, format_shown_name(format->word()));
  return read_as(json_then_lines(*read, text, TreeReading::json2, path, target), path, "JSON");
}

// An archive mounts plain only with no_graft; its own errors come first.
OpenResult<OpenedSource> open_archive_file(std::string_view path, const OpenOptions& options,
                                           TargetOptions& target) {
  return open_archive_target(path, target, options.no_graft ? ArchiveComposing::bare : ArchiveComposing::documents);
}

// A workbook is read whole now and mounted bare: it is never composed.
OpenResult<OpenedSource> open_workbook_file(std::string_view path) {
  auto workbook = with_open_context(open_workbook_source(path), "opening workbook");
  if (!workbook) return std::unexpected(std::move(workbook.error()));
  std::shared_ptr<const XlsxAdapter> source = std::move(*workbook);
  auto locator = [source](NodeId node) { return xlsx_node_path(source->model(), node); };
  OpenedSource opened = box_adapter(source);
  opened.locator = std::move(locator);
  return opened;
}

// A database file: read-only, its schema read now; its ids must leave room
// for the composing source's mark unless it is mounted bare.
OpenResult<OpenedSource> open_sqlite_file(std::string_view path, const OpenOptions& options) {
  const std::uint64_t limit = options.no_graft ? max_mounted_table_number : max_composed_table_number;
  auto database = with_open_context(open_sqlite_source(path, limit), "opening SQLite database");
  if (!database) return std::unexpected(std::move(database.error()));
  return box_database_adapter(std::move(*database), options.no_graft, sqlite_node_path);
}

// A source file whose extension has a grammar, as its syntax tree; its nodes
// are shown by their kind and line steps.
OpenResult<OpenedSource> open_source_file(std::string_view path, const TargetOptions& target) {
  auto decode = resolve_encoding_option(target);
  if (!decode) return std::unexpected(std::move(decode.error()));
  auto tree = with_open_context(open_tree_sitter_with_options(path, *decode), parsing_source_context);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return box_adapter(std::make_shared<const TreeSitterAdapter>(std::move(*tree)), tree_sitter_node_path);
}

bool is_source_file(std::string_view path) {
  const auto extension = lowered_extension(path);
  return extension && tree_sitter_language_for(*extension);
}

OpenResult<OpenedSource> open_file_path(std::string_view path, const OpenOptions& options, TargetOptions& target) {
  if (is_source_file(path)) return open_source_file(path, target);
  if (extension_is(path, {"xlsx", "xls", "ods"})) return open_workbook_file(path);
  if (is_djvu_file(path))
    return open_message(shown(path) + ": a DjVu reads through the text model \u2014 text:" + shown(path));
  // A bibliography has no tree of its own: sniffed, it would fail as JSON.
  if (extension_is(path, {"bib"}))
    return open_message(shown(path) + ": a BibTeX file reads through the text model \u2014 text:" + shown(path));
  if (extension_is(path, {"pdf"})) return open_pdf_file(path);
  if (is_archive_path(path)) return open_archive_file(path, options, target);
  if (extension_is(path, {"cbor"})) return open_cbor_file(path, false);
  if (is_sqlite_file(path)) return open_sqlite_file(path, options);
  return open_structured_text(path, target);
}

}  // namespace

std::optional<OpenError> refuse_nul_byte(std::string_view path) {
  if (path.find('\0') == std::string_view::npos) return std::nullopt;
  // The system would read the text before the NUL: another file than the one named.
  return open_message("path " + debug_text_of(shown(path)) + " holds a NUL byte").error();
}

std::string shown_option(const QueryPair& option) {
  if (option.has_value && is_secret_option_name(option.name)) return debug_text_of(std::string(option.name) + "=***");
  return debug_text_of(option.piece);
}


std::string read_file_head(std::string_view path, std::size_t count, bool one_read) {
  const std::string name(path);
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string head;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    head.resize(count);
    std::size_t filled = 0;
    while (filled < count) {
      const ssize_t got = ::read(fd, head.data() + filled, count - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
      if (one_read) break;
    }
    head.resize(filled);
  }
  ::close(fd);
  return head;
}

std::optional<OpenError> store_encoding_option(std::string_view label, TargetOptions& into) {
  if (!encoding_for_label(label)) return open_message("unknown encoding label " + debug_text_of(label)).error();
  into.encoding = std::string(label);
  return std::nullopt;
}

std::optional<OpenError> check_reference_standard(std::string_view value) {
  if (value == "gost" || value == "gb7714" || value == "cmos" || value == "ams") return std::nullopt;
  return open_message("references=" + std::string(value) + " \u2014 references= takes gost, gb7714, cmos, ams").error();
}

namespace {

// PATH?key=value&...: encoding=, and references= where the reader takes it;
// a file that exists (or, for a mailbox, a folder) is taken whole, "?" and all.
OpenResult<std::string> parse_path_options(std::string_view target, TargetOptions& into, bool takes_references,
                                           std::optional<std::uint64_t>* memory = nullptr) {
  into.references.reset();
  if (auto refused = refuse_nul_byte(target)) return std::unexpected(std::move(*refused));
  if (is_file(target) || (!takes_references && is_directory(target))) return std::string(target);
  const std::size_t question = target.rfind('?');
  if (question == std::string_view::npos) return std::string(target);
  const std::string_view path = target.substr(0, question);
  for (const QueryPair& option : split_query_pairs(target.substr(question + 1))) {
    if (option.has_value && option.name == "encoding") {
      if (auto refused = store_encoding_option(option.value, into)) return std::unexpected(std::move(*refused));
    } else if (takes_references && option.has_value && option.name == "references") {
      if (auto refused = check_reference_standard(option.value)) return std::unexpected(std::move(*refused));
      into.references = std::string(option.value);
    } else if (memory != nullptr && option.has_value && option.name == "memory") {
      auto bytes = read_budget_count("memory", option.value);
      if (!bytes) return open_message(std::move(bytes.error()));
      *memory = *bytes;
    } else {
      return open_message("unknown option " + shown_option(option) + " on " + shown(path) +
                          (memory != nullptr       ? " \u2014 this reader takes encoding=, references=, memory="
                           : takes_references ? " \u2014 this reader takes encoding=, references="
                                              : " \u2014 a mailbox takes encoding="));
    }
  }
  return std::string(path);
}

}  // namespace

OpenResult<std::string> parse_document_target(std::string_view target, TargetOptions& into) {
  return parse_path_options(target, into, true);
}

OpenResult<std::string> parse_text_target(std::string_view target, TargetOptions& into,
                                          std::optional<std::uint64_t>& memory) {
  return parse_path_options(target, into, true, &memory);
}

OpenResult<std::string> parse_mailbox_target(std::string_view target, TargetOptions& into) {
  return parse_path_options(target, into, false);
}

OpenResult<DecodeOptions> resolve_encoding_option(const TargetOptions& target) {
  std::optional<std::string_view> label;
  if (target.encoding) label = *target.encoding;
  auto options = text_decode_options(label);
  if (!options) return std::unexpected(OpenError(TextDecodeErrorValue(std::move(options.error()))));
  return std::move(*options);
}

OpenResult<DecodeOptions> resolve_mail_encoding(const TargetOptions& target) {
  auto options = resolve_encoding_option(target);
  if (options) options->sniffer = [](std::string_view, std::string_view bytes) { return header_charset(bytes); };
  return options;
}

namespace {

// The bytes of `path` ("-": standard input) decoded as `decode` says; `owned`, when
// given, holds them and becomes the text without a copy where it can.
OpenResult<std::string> decoded_text_source(std::string_view path, TargetOptions& target, const DecodeOptions& decode,
                                            std::string_view bytes, std::string* owned) {
  const bool standard_input = path == "-";
  const std::string_view name = standard_input ? "-" : path;
  auto decoded = owned != nullptr ? decode_owned_text_bytes(decode, name, std::move(*owned))
                                  : decode_text_bytes(decode, name, bytes);
  if (!decoded) {
    std::string cause;
    decoded.error().display(cause);
    return open_message((standard_input ? std::string("reading standard input") : "reading " + shown(path)) + ": " + cause);
  }
  target.decode_outcome = DecodeOutcome{decoded->encoding, decoded->replacements};
  return std::move(decoded->text);
}

}  // namespace

OpenResult<std::string> read_text_source(std::string_view path, TargetOptions& target) {
  auto resolved = resolve_encoding_option(target);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const DecodeOptions& decode = *resolved;
  const bool standard_input = path == "-";
  std::expected<std::string, IoError> bytes;
  if (standard_input) {
    bytes = read_stream_bytes(STDIN_FILENO);
  } else {
    bytes = read_file_bytes(path);
  }
  if (!bytes) {
    if (standard_input) return with_open_context(std::expected<std::string, IoError>(std::move(bytes)), "reading standard input");
    return with_open_context(std::expected<std::string, IoError>(std::move(bytes)), reading_context, shown(path));
  }
  return decoded_text_source(path, target, decode, *bytes, &*bytes);
}

OpenResult<HeldText> read_held_text_source(std::string_view path, TargetOptions& target) {
  if (path == "-") {
    auto text = read_text_source(path, target);
    if (!text) return std::unexpected(std::move(text.error()));
    return HeldText(std::move(*text));
  }
  auto resolved = resolve_encoding_option(target);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  auto held = hold_file_text(path);
  if (!held) {
    auto failed = with_open_context(std::expected<std::string, IoError>(std::unexpected(std::move(held.error()))),
                                    reading_context, shown(path));
    return std::unexpected(std::move(failed.error()));
  }
  if (decodes_as_itself(*resolved, path, held->text())) {
    target.decode_outcome = DecodeOutcome{std::string(canonical_name(Encoding::Utf8)), 0};
    return std::move(*held);
  }
  auto text = decoded_text_source(path, target, *resolved, held->text(), nullptr);
  if (!text) return std::unexpected(std::move(text.error()));
  return HeldText(std::move(*text));
}

namespace {

// A member's text model, or its reader's refusal (a bound passed, the
// system's memory), which fails the run naming the member.
template <auto Read>
std::expected<TextModel, std::string> graft_model_or_refusal(std::string_view text) {
  auto model = Read(text);
  if (!model) return std::unexpected(model.error().text());
  return std::move(*model);
}

// A FictionBook member as its text model; one the importer refuses is
// grafted as XML by the composing source.
std::optional<TextModel> fiction_book_graft(std::string_view text) {
  auto model = import_xml_format(text, "fb2");
  if (!model) return std::nullopt;
  return std::move(*model);
}

std::string code_model_graft_path(const Adapter& model, NodeId node) {
  return static_cast<const CodeModel&>(model).node_path(node);
}

// A source file inside a container as its code model; one the model refuses
// (a language not lowered in this build among them) stays ungrafted.
std::optional<GraftModel> code_model_graft(std::string_view text, std::string_view key) {
  auto model = read_code_text(text, key);
  if (!model) return std::nullopt;
  return GraftModel{GraftKind::code, std::make_shared<const CodeModel>(std::move(*model)), code_model_graft_path};
}

std::string syntax_tree_graft_path(const Adapter& model, NodeId node) {
  return tree_sitter_node_path(static_cast<const TreeSitterAdapter&>(model), node);
}

// A source file inside a container, by its extension key; one the front end
// refuses stays ungrafted.
std::optional<GraftModel> syntax_tree_graft(std::string_view text, std::string_view key) {
  auto tree = parse_tree_sitter(text, key);
  if (!tree) return std::nullopt;
  return GraftModel{GraftKind::syntax_tree, std::make_shared<const TreeSitterAdapter>(std::move(*tree)),
                    syntax_tree_graft_path};
}

// A route's reading of a member's text as the composing source takes it:
// none, the model, or the refusal's text.
template <auto Read>
std::optional<std::expected<TextModel, std::string>> member_text_reading(std::string_view name,
                                                                         std::string_view text) {
  auto model = Read(name, text);
  if (!model) return std::nullopt;
  if (!*model) return std::unexpected(model->error().chain_text());
  return std::move(**model);
}

}  // namespace

GraftReaders opener_graft_readers(const TargetOptions& target) {
  GraftReaders readers;
  readers.html_text = graft_model_or_refusal<html_text>;
  readers.markdown_text = graft_model_or_refusal<markdown_text>;
  readers.fiction_book_text = fiction_book_graft;
  readers.syntax_tree = syntax_tree_graft;
  readers.code_model = code_model_graft;
  readers.member_named = names_text_member;
  readers.member_text = member_text_reading<read_text_member>;
  readers.document_named = names_document_member;
  readers.document_file = [](std::string_view path) {
    return document_kind(path).has_value() || is_pdf_file(path) || is_ofd_file(path);
  };
  readers.document_bytes = is_document_bytes;
  readers.held_per_byte = [](std::string_view name) {
    const std::optional<std::string> extension = lowered_extension(name);
    const TextFormat* format = extension ? format_for_extension(*extension) : nullptr;
    return format ? format->held_per_byte : 1u;
  };
  readers.member_document = [target](std::string_view name, std::string bytes)
      -> std::optional<std::expected<GraftModel, std::string>> {
    auto model = read_document_member(name, std::move(bytes), target);
    if (!model) return std::nullopt;
    if (!*model) return std::unexpected(model->error().chain_text());
    return std::move(**model);
  };
  return readers;
}

std::optional<OpenError> apply_compose_options(ComposeSource& composed, const TargetOptions& target,
                                               bool text_route) {
  auto decode = resolve_encoding_option(target);
  if (!decode) return std::move(decode.error());
  composed.set_decode_options(std::move(*decode));
  GraftReaders readers = opener_graft_readers(target);
  if (text_route) {
    readers.member_named = names_text_route_member;
    readers.member_text = member_text_reading<read_text_route_member>;
  }
  composed.set_graft_readers(std::move(readers));
  if (target.has_delimiter) composed.set_csv_delimiter(static_cast<std::uint8_t>(target.delimiter));
  composed.set_decimal_comma(target.decimal == 1);
  return std::nullopt;
}

OpenedSource box_composed_database(std::shared_ptr<const SqliteAdapter> source) {
  return box_adapter(std::shared_ptr<const ComposeAdapter<SqliteAdapter>>(compose_database(std::move(source))));
}

OpenedSource box_composed_database(std::shared_ptr<const PostgresAdapter> source) {
  return box_adapter(std::shared_ptr<const ComposeAdapter<PostgresAdapter>>(compose_database(std::move(source))));
}

OpenResult<OpenedSource> open_archive_target(std::string_view path, const TargetOptions& target,
                                             ArchiveComposing composing) {
  auto decode = resolve_encoding_option(target);
  if (!decode) return std::unexpected(std::move(decode.error()));
  auto archive = with_open_context(archive_open(path, std::move(*decode)), "opening archive");
  if (!archive) return std::unexpected(std::move(archive.error()));
  if (composing == ArchiveComposing::bare) {
    std::shared_ptr<const ArchiveAdapter> tree = *archive;
    OpenedSource opened = box_adapter(std::move(*archive));
    opened.locator = [tree](NodeId node) { return archive_node_path(*tree, node); };
    return opened;
  }
  auto composed = std::make_shared<ComposeAdapter<ArchiveAdapter>>(std::move(*archive));
  if (auto refused = apply_compose_options(*composed, target, composing == ArchiveComposing::text_route))
    return std::unexpected(std::move(*refused));
  composed->set_text_models(composing == ArchiveComposing::text_models || composing == ArchiveComposing::text_route);
  return box_adapter(std::shared_ptr<const ComposeAdapter<ArchiveAdapter>>(std::move(composed)));
}

OpenResult<OpenedSource> open_composed_directory(std::string_view path, const OpenOptions& options,
                                                 const TargetOptions& target, DirectoryComposing composing,
                                                 std::shared_ptr<const RouteReader> route_reader) {
  auto tree = fs_walk(path, options.include_hidden, !options.no_ignore);
  if (!tree) return std::unexpected(OpenError(std::move(tree.error())));
  auto composed = compose_fs_tree(std::move(*tree));
  if (auto refused = apply_compose_options(*composed, target, composing == DirectoryComposing::text_documents))
    return std::unexpected(std::move(*refused));
  composed->set_text_models(composing == DirectoryComposing::text_models ||
                            composing == DirectoryComposing::text_documents);
  composed->set_documents_from_files(composing == DirectoryComposing::text_documents);
  composed->set_code_models(composing == DirectoryComposing::code_models);
  if (route_reader) composed->set_route_reader(std::move(route_reader));
  return box_adapter(std::shared_ptr<const ComposeAdapter<FsAdapter>>(std::move(composed)));
}

namespace {

// The directory test's route: the walk, then the bare tree, or with graft (or
// descend) the tree under the composing source.
OpenResult<OpenedSource> open_directory(std::string_view path, const OpenOptions& options,
                                        const TargetOptions& target) {
  if (options.graft) return open_composed_directory(path, options, target, DirectoryComposing::documents);
  auto tree = fs_walk(path, options.include_hidden, !options.no_ignore);
  if (!tree) return std::unexpected(OpenError(std::move(tree.error())));
  return box_adapter<FsAdapter>(std::move(*tree));
}

}  // namespace

OpenResult<OpenedSource> open_code_target(std::string_view path, const OpenOptions& options,
                                          const TargetOptions& target) {
  if (is_directory(path)) return open_composed_directory(path, options, target, DirectoryComposing::code_models);
  auto decode = resolve_encoding_option(target);
  if (!decode) return std::unexpected(std::move(decode.error()));
  const std::string display = shown(path);
  auto model = with_open_context(open_code_model(path, decode->label), "parsing {} through the code model", display);
  if (!model) return std::unexpected(std::move(model.error()));
  std::shared_ptr<const CodeModel> source = std::make_shared<const CodeModel>(std::move(*model));
  auto locator = [source](NodeId node) { return source->node_path(node); };
  OpenedSource opened = box_adapter(source);
  opened.locator = std::move(locator);
  return opened;
}

// "lines:PATH?encoding=…&references=…": the text as a flat list of its lines.
OpenResult<OpenedSource> open_lines_route(const RouteCall& call) {
  auto path = parse_document_target(call.handed, call.target);
  if (!path) return std::unexpected(std::move(path.error()));
  auto text = read_text_source(*path, call.target);
  if (!text) return std::unexpected(std::move(text.error()));
  return box_adapter(std::make_shared<const LinesAdapter>(lines_from_text(std::move(*text))));
}

OpenResult<OpenedSource> open_json2_route(const RouteCall& call) {
  auto document = parse_document_target(call.handed, call.target);
  if (!document) return std::unexpected(std::move(document.error()));
  return open_json2_document(*document, call.target);
}

OpenResult<OpenedSource> open_source(std::string_view path, const OpenOptions& options, TargetOptions& target) {
  if (auto refused = refuse_nul_byte(path)) return std::unexpected(std::move(*refused));
  if (is_directory(path)) return open_directory(path, options, target);
  if (auto match = match_prefix_route(path)) return open_through_route(*match->row, path, match->rest, options, target);
  return open_file_path(path, options, target);
}

}  // namespace nilvo
