#include "nilvo-open/src/text/text.hpp"

#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/memory/memory.hpp"

#include "nilvo-open/src/corpus/corpus.hpp"
#include "nilvo-open/src/format/format_table.hpp"
#include "nilvo-open/src/tasvu/tasvu.hpp"
#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-fs/src/node/node.hpp"
#include "nilvo-text/src/bib/bib.hpp"
#include "nilvo-text/src/conllu/conllu.hpp"
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-text-doc/src/probe/probe.hpp"
#include "nilvo-text-doc/src/reader/reader.hpp"
#include "nilvo-text-html/src/html/html.hpp"
#include "nilvo-text-djvu/src/source/djvu_text.hpp"
#include "nilvo-text-pdf/src/source/source.hpp"
#include "nilvo-text-ofd/src/package/package.hpp"
#include "nilvo-text-latex/src/latex/latex.hpp"
#include "nilvo-text-rtf/src/reader/reader.hpp"
#include "nilvo-text-markdown/src/markdown/markdown.hpp"
#include "nilvo-text-docx/src/docx/docx.hpp"
#include "nilvo-text-tasvu/src/lib/lib.hpp"
#include "nilvo-text-odt/src/odt/odt.hpp"
#include "nilvo-text-epub/src/epub/epub.hpp"
#include "nilvo-text-hwpx/src/hwp5/hwp5.hpp"
#include "nilvo-text-hwpx/src/hwpx/hwpx.hpp"
#include "nilvo-text-tasvu/src/identity/identity.hpp"
#include "nilvo-text-uof/src/probe/probe.hpp"
#include "nilvo-text-uof/src/uof/uof.hpp"
#include "nilvo-base/src/target/target.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <iterator>
#include <set>
#include <utility>

namespace nilvo {

namespace {

std::string text_shown_path(std::string_view path) { return redact_target_password(path); }

// A reader whose subsystem has not landed: its slot refuses by the reader's word.
std::unexpected<OpenError> reader_not_in_build(std::string_view word) {
  return not_yet_supported("reader '" + std::string(word) + "'");
}

bool is_directory_through_links(std::string_view path) {
  struct stat info {};
  return ::stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool lowered_extension_in(std::string_view path, std::initializer_list<std::string_view> extensions) {
  const auto extension = lowered_extension(path);
  if (!extension) return false;
  for (std::string_view own : extensions)
    if (*extension == own) return true;
  return false;
}

// ---------------------------------------------------------------- document kinds

// Which probe a kind's extension asks before the kind is given.
enum class KindProbe : std::uint8_t { none, uof, word97, odt_package, hwp5 };

struct KindByExtension {
  std::string_view extension;
  std::string_view kind;
  KindProbe probe;
};

// A ".hwp" is an HWP 5 document only when its compound file says so (an old
// or plain file falls to the markup reading); a ".zip" is the package its
// content makes it (an OpenDocument text by its mimetype, a Word or EPUB
// package by its parts), and every other zip stays an archive.
constexpr KindByExtension kDocumentKinds[] = {
    {"odt", "odt", KindProbe::none},    {"sxw", "odt", KindProbe::none},   {"fodt", "odt", KindProbe::none},
    {"uot", "uof", KindProbe::uof},     {"uof", "uof", KindProbe::uof},    {"hwp", "hwp", KindProbe::hwp5},
    {"doc", "doc", KindProbe::word97},  {"docx", "docx", KindProbe::none}, {"epub", "epub", KindProbe::none},
    {"hwpx", "hwpx", KindProbe::none},  {"zip", "odt", KindProbe::odt_package},
};

// A file without an extension, or named as another kind (".doc", ".rtf",
// ".txt", ".md"), over a Word, OpenDocument or EPUB package: the package
// decides, as the bytes do for RTF or HTML saved as ".doc", so it is read,
// not listed as a zip of raw XML or read as its mimetype's text.
std::optional<std::string_view> package_kind_of(const ZipArchive& zip) {
  if (is_odt_package(zip)) return "odt";
  if (is_docx_package(zip)) return "docx";
  if (is_epub_package(zip)) return "epub";
  return std::nullopt;
}

std::optional<std::string_view> package_kind_by_content(std::string_view path) {
  if (read_file_head(path, 2, false) != "PK") return std::nullopt;
  struct stat info {};
  const auto fd = open_regular_file(path, info);
  if (!fd) return std::nullopt;
  auto zip = ZipArchive::open(*fd);  // owns the descriptor, failed or not
  if (!zip) return std::nullopt;
  return package_kind_of(**zip);
}

// The extensions whose own kind reads the file whatever it holds (a package
// of another kind under one is refused by that kind's reader), and the
// archives', whose zips stay archives; ".doc" is a compound file's and ".zip"
// any package's, so a package under either goes by its content.
bool extension_names_its_package(std::string_view extension) {
  if (extension == "zip") return false;
  if (is_archive_extension(extension)) return true;
  for (const KindByExtension& row : kDocumentKinds)
    if (row.extension == extension) return extension != "doc";
  return false;
}

// ---------------------------------------------------------------- document readers

// The reader of one kind and the line its failure is shown under. A row
// without a reader refuses by its kind word; each reader's package fills its row.
using TextDocumentReader = std::expected<TextModel, std::string> (*)(std::string_view bytes, std::string_view path,
                                                                     const DecodeOptions& decode);

struct TextDocumentRow {
  std::string_view kind;
  std::string_view failure;  // the reader's error follows it
  bool decodes;              // takes the encoding label (Word 97 and DSL files declare their own)
  TextDocumentReader read = nullptr;
};

std::expected<TextModel, std::string> read_word97(std::string_view bytes, std::string_view, const DecodeOptions&) {
  auto model = doc_text(bytes);
  if (!model) return std::unexpected(model.error().message());
  return std::move(*model);
}

std::expected<TextModel, std::string> read_docx(std::string_view bytes, std::string_view, const DecodeOptions& decode) {
  auto model = docx_text(bytes, decode.label ? std::optional<std::string_view>(*decode.label) : std::nullopt);
  if (!model) return std::unexpected(model.error().message());
  attach_bibliography_terms(*model);
  return std::move(*model);
}

// UOF takes bytes only: the encoding option is checked and has no effect.
std::expected<TextModel, std::string> read_uof(std::string_view bytes, std::string_view, const DecodeOptions&) {
  auto model = uof_text(bytes);
  if (!model) return std::unexpected(model.error().message());
  return std::move(*model);
}

// HWPX and HWP 5 take bytes only: the encoding option is checked and has no effect.
template <auto Read>
std::expected<TextModel, std::string> read_hwp(std::string_view bytes, std::string_view, const DecodeOptions&) {
  auto model = Read(bytes);
  if (!model) return std::unexpected(model.error().message());
  return std::move(*model);
}

std::expected<TextModel, std::string> read_odt(std::string_view bytes, std::string_view, const DecodeOptions& decode) {
  auto model = odt_text(bytes, decode.label ? std::optional<std::string_view>(*decode.label) : std::nullopt);
  if (!model) return std::unexpected(model.error().message());
  return std::move(*model);
}

std::expected<TextModel, std::string> read_epub(std::string_view bytes, std::string_view, const DecodeOptions& decode) {
  auto model = epub_text(bytes, decode.label ? std::optional<std::string_view>(*decode.label) : std::nullopt);
  if (!model) return std::unexpected(model.error().message());
  return std::move(*model);
}

// The dictionary reader opens its file itself (an included file beside it).
std::expected<TextModel, std::string> read_dictionary(std::string_view, std::string_view path, const DecodeOptions&) {
  auto model = read_dsl_dictionary(path);
  if (!model) return std::unexpected(model.error().message());
  return std::move(*model);
}

// The last row stands for every other word.
constexpr TextDocumentRow kTextDocumentReaders[] = {
    {"docx", "as Word: ", true, read_docx},
    {"hwpx", "as Hangul Word Processor: ", false, read_hwp<hwpx_text>},
    {"odt", "as OpenDocument: ", true, read_odt},
    {"hwp", "as Hangul Word Processor 5: ", false, read_hwp<hwp_text>},
    {"uof", "as Uniform Office Format: ", false, read_uof},
    {"doc", "as Word 97: ", false, read_word97},
    {"dsl", "as a Lingvo DSL dictionary: ", false, read_dictionary},
    {"epub", "as EPUB: ", true, read_epub},
};

const TextDocumentRow& text_document_row(std::string_view kind) {
  for (const TextDocumentRow& row : kTextDocumentReaders)
    if (row.kind == kind) return row;
  return kTextDocumentReaders[std::size(kTextDocumentReaders) - 1];
}

// ---------------------------------------------------------------- markup readers

// RTF is read from its bytes, whose code page it declares itself. The
// vocabularies gemsu imports (".tei", ".usfm", ".fb2", …) go by the name's
// import word before this table.
enum class MarkupReading : std::uint8_t { plain, conllu, xml_identity, markup, rtf };

struct MarkupByExtension {
  std::string_view extension;
  MarkupReading reading;
  std::string_view word;  // the markup reader's
  // What its reading holds per byte of the file, for one whose reader builds
  // its model uncharged and is priced at its whole peak: an RTF of pandoc's
  // paragraphs peaks near 23 times its size, a LaTeX text near 10.
  unsigned uncharged_held_per_byte = 0;
};

constexpr MarkupByExtension kMarkupReadings[] = {
    {"md", MarkupReading::markup, "markdown"},  {"markdown", MarkupReading::markup, "markdown"},
    {"html", MarkupReading::markup, "html"},    {"htm", MarkupReading::markup, "html"},
    {"tex", MarkupReading::markup, "latex", 10}, {"latex", MarkupReading::markup, "latex", 10},
    {"rtf", MarkupReading::rtf, "rtf", 24},       {"txt", MarkupReading::plain, ""},
    {"conllu", MarkupReading::conllu, ""},      {"conllup", MarkupReading::conllu, ""},
    {"xml", MarkupReading::xml_identity, ""},
};

// A markup reader over the decoded text, its failure already worded for the
// opener; with `owned` (holding the text's bytes) it may free the text once it
// needs it no more. A reader's package fills its row here; a word without a row
// (the tasvu route's formats, the XML identities) reads through the gemsu importers.
using MarkupReader = OpenResult<TextModel> (*)(std::string_view text, std::optional<std::string_view> path,
                                               std::string* owned);

struct MarkupReaderRow {
  std::string_view word;
  MarkupReader read;
};

// A reader's refusal under the route's one wording: the file as the user
// named it when there is one, then the format the reading took.
std::unexpected<OpenError> markup_refusal(std::string_view format, std::string_view error,
                                          std::optional<std::string_view> path) {
  if (path) return open_message("reading " + text_shown_path(*path) + " as " + std::string(format) + ": " +
                                std::string(error));
  return open_message("reading " + std::string(format) + ": " + std::string(error));
}

// Its one refusal is a source whose macros run away.
OpenResult<TextModel> read_latex_markup(std::string_view text, std::optional<std::string_view> path, std::string*) {
  auto model = latex_text(text);
  if (!model) return markup_refusal("LaTeX", model.error().text(), path);
  return std::move(*model);
}

// Its refusals are the parser's bounds: the text's size, its memory budget,
// the attributes of one element. The text goes once parsed: the tree holds its own copy.
OpenResult<TextModel> read_html_markup(std::string_view text, std::optional<std::string_view> path,
                                       std::string* owned) {
  auto model = owned != nullptr ? html_text_owned(std::move(*owned)) : html_text(text);
  if (!model) return markup_refusal("HTML", model.error().text(), path);
  return std::move(*model);
}

// Its one refusal is a text too large for the parser, or whose tree would be.
// The text is freed once walked, before the model is linked.
OpenResult<TextModel> read_markdown_markup(std::string_view text, std::optional<std::string_view> path,
                                           std::string* owned) {
  auto model = owned != nullptr ? markdown_text_owned(text, *owned) : markdown_text(text);
  if (!model) return markup_refusal("Markdown", model.error().text(), path);
  return std::move(*model);
}

constexpr MarkupReaderRow kMarkupReaders[] = {
    {"html", read_html_markup},
    {"latex", read_latex_markup},
    {"markdown", read_markdown_markup},
};

// A tasvu format read through the gemsu importers, its failure under the
// text route's wording, naming the file when there is one.
// With `owned` (holding `text`'s bytes) the text is handed over and freed
// once imported: the model is not built beside it.
OpenResult<TextModel> read_through_tasvu(std::string_view word, std::string_view text,
                                         std::optional<std::string_view> path, std::string* owned = nullptr) {
  auto model = owned != nullptr ? import_xml_text(std::move(*owned), word) : import_xml_format(text, word);
  if (model) return std::move(*model);
  const std::string error = model.error().message();
  const std::string_view label = word == "usfm" ? "USFM" : word == "fb2" ? "FictionBook" : "";
  if (!label.empty()) return markup_refusal(label, error, path);
  const std::string shown = path ? text_shown_path(*path) : std::string(word);
  return open_message("reading " + shown + " through the tasvu route: " + error);
}

// A markup reader's word, else one of the tasvu route's formats.
OpenResult<TextModel> read_markup_as(std::string_view word, std::string_view text,
                                     std::optional<std::string_view> path, std::string* owned = nullptr) {
  for (const MarkupReaderRow& row : kMarkupReaders)
    if (row.word == word) return row.read(text, path, owned);
  return read_through_tasvu(word, text, path, owned);
}

// The words of the XML vocabularies (and USFM) the text route reads through
// gemsu when the file's name gives them.
bool is_tasvu_vocabulary(std::string_view word) {
  for (std::string_view own : {"tei", "osis", "usx", "usfm", "docbook", "jats", "fb2"})
    if (word == own) return true;
  return false;
}

// By the vocabulary the text declares, else the one its name gives (a
// ".tei.xml" that declares none).
OpenResult<TextModel> read_xml_by_identity(std::string_view text, std::optional<std::string_view> path,
                                           std::string* owned = nullptr) {
  std::optional<std::string_view> identity = detect_xml_identity(text);
  if (!identity && path)
    if (const auto named = import_word_by_name(*path); named && is_tasvu_vocabulary(*named)) identity = named;
  if (identity) return read_markup_as(*identity, text, path, owned);
  return open_message(
      "the file declares no XML identity the text model knows (no namespace, DOCTYPE, or unambiguous root) "
      "\u2014 name the vocabulary with tasvu:FILE?format=tei|docbook|jats|usx|osis|fb2|rnc|opencorpora|proiel, "
      "or read the markup itself with xml:FILE");
}

OpenResult<TextModel> read_rtf_model(std::string_view bytes, std::optional<std::string_view> path) {
  auto model = rtf_text(bytes);
  if (!model) return markup_refusal("RTF", model.error().message(), path);
  return std::move(*model);
}

bool starts_as_rtf(std::string_view bytes) { return bytes.starts_with("{\\rtf"); }

std::string_view after_leading_space(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r' ||
                              text[at] == '\f' || text[at] == '\v'))
    ++at;
  return text.substr(at);
}

// ---------------------------------------------------------------- directories

// Extensions that make a file a text document in a directory test.
constexpr std::string_view kDirectoryDocumentExtensions[] = {
    "md",  "htm",  "html", "txt", "tex",     "xml", "fb2",  "rst",  "org", "gvx",  "gvk",
    "sfm", "usfm", "djvu", "tei", "osis",    "usx", "docbook", "dbk", "jats", "nxml", "markdown",
};

bool is_directory_document(const std::string& path) {
  if (const auto extension = lowered_extension(path)) {
    for (std::string_view own : kDirectoryDocumentExtensions)
      if (*extension == own) return true;
  }
  return document_kind(path).has_value();
}

// An error of the CoNLL-U collection names paths as given; shown masked.
std::string masked_paths(std::string message, std::string_view path) {
  const std::string shown = text_shown_path(path);
  if (path.empty() || shown == path) return message;
  for (std::size_t at = message.find(path); at != std::string::npos; at = message.find(path, at + shown.size()))
    message.replace(at, path.size(), shown);
  return message;
}

// The whole file, its failure under "reading {}".
OpenResult<std::string> read_whole_document(std::string_view path) {
  return with_open_context(read_file_bytes(path), reading_context, text_shown_path(path));
}

// An archive under "text:" is always composed, no_graft or not, with its
// text documents read as text models.
OpenResult<OpenedSource> open_text_archive(std::string_view path, const TargetOptions& target) {
  return open_archive_target(path, target, ArchiveComposing::text_route);
}

}  // namespace

// The kind its row gives the extension, when the row's probe (`probe`) accepts.
template <class Probe>
std::optional<std::string_view> kind_by_extension(std::string_view extension, Probe&& probe) {
  for (const KindByExtension& row : kDocumentKinds)
    if (row.extension == extension) return row.probe == KindProbe::none || probe(row.probe) ? row.kind : std::optional<std::string_view>();
  return std::nullopt;
}

// A document's bytes held in memory (an archive's member) by its name and content.
std::optional<std::string_view> document_kind_of_bytes(std::string_view name, std::string_view bytes) {
  const auto extension = lowered_extension(name);
  if ((!extension || !extension_names_its_package(*extension)) && bytes.starts_with("PK"))
    if (auto zip = ZipArchive::open_bytes(bytes))
      if (const auto kind = package_kind_of(**zip)) return kind;
  // Without an extension a compound file's probes decide, as its reader's would.
  if (!extension) {
    if (is_compound_file(bytes.substr(0, 8)) && is_hwp5(bytes)) return "hwp";
    if (looks_like_word97(bytes)) return "doc";
    return std::nullopt;
  }
  return kind_by_extension(*extension, [&](KindProbe probe) {
    switch (probe) {
      case KindProbe::uof: return looks_like_uof(bytes);
      case KindProbe::word97: return looks_like_word97(bytes);
      case KindProbe::odt_package: return is_odt_package(bytes);
      case KindProbe::hwp5: return is_compound_file(bytes.substr(0, 8)) && is_hwp5(bytes);
      case KindProbe::none: return true;
    }
    return false;
  });
}



std::optional<std::string_view> document_kind(std::string_view path) {
  if (is_dsl_path(path)) return "dsl";
  const auto extension = lowered_extension(path);
  if (!extension || !extension_names_its_package(*extension))
    if (const auto kind = package_kind_by_content(path)) return kind;
  if (!extension) {
    // Without an extension a compound file's probes decide, as for a member's bytes.
    const std::string head = read_file_head(path, word97_probe_bytes, false);
    if (is_compound_file(head.substr(0, 8)))
      if (auto whole = read_file_bytes(path); whole && is_hwp5(*whole)) return "hwp";
    if (looks_like_word97(head)) return "doc";
    return std::nullopt;
  }
  return kind_by_extension(*extension, [&](KindProbe probe) {
    switch (probe) {
      case KindProbe::uof: {
        // A package is asked whole, a single file by its head.
        std::string head = read_file_head(path, uof_probe_bytes, false);
        if (head.starts_with("PK")) {
          auto whole = read_file_bytes(path);
          if (!whole) return false;
          head = std::move(*whole);
        }
        return looks_like_uof(head);
      }
      case KindProbe::word97:
        return looks_like_word97(read_file_head(path, word97_probe_bytes, false));
      case KindProbe::odt_package:
        return is_odt_package_file(path);
      case KindProbe::hwp5: {
        // The compound file is read whole only when its signature is there.
        if (!is_compound_file(read_file_head(path, 8, false))) return false;
        auto whole = read_file_bytes(path);
        return whole && is_hwp5(*whole);
      }
      case KindProbe::none:
        return true;
    }
    return false;
  });
}

OpenResult<TextModel> open_text_document(std::string_view kind, std::string_view bytes, std::string_view path,
                                         const TargetOptions& options) {
  const TextDocumentRow& row = text_document_row(kind);
  // Checked for every kind, so a bad label fails alike whichever reader the file needs.
  auto decode = resolve_encoding_option(options);
  if (!decode) return std::unexpected(std::move(decode.error()));
  if (row.read == nullptr) return reader_not_in_build(row.kind);
  auto model = row.read(bytes, path, row.decodes ? *decode : DecodeOptions{});
  if (!model) return open_message(std::string(row.failure) + model.error());
  return std::move(*model);
}

OpenResult<TextModel> read_text_document_file(std::string_view kind, std::string_view path,
                                              const TargetOptions& options) {
  // The dictionary reader opens its file itself, so it is not read here.
  std::string bytes;
  if (kind != "dsl") {
    auto read = read_whole_document(path);
    if (!read) return std::unexpected(std::move(read.error()));
    bytes = std::move(*read);
  }
  return read_text_document_bytes(kind, bytes, path, options);
}

OpenResult<TextModel> read_text_document_bytes(std::string_view kind, std::string_view bytes, std::string_view path,
                                               const TargetOptions& options) {
  auto model = open_text_document(kind, bytes, path, options);
  if (model) return model;
  // A refusal is no failure of a reading, so it carries no label.
  if (text_document_row(kind).read == nullptr) return model;
  return with_open_context(std::move(model), reading_context, text_shown_path(path));
}

bool starts_as_pdf(std::string_view bytes) {
  // Readers take the header anywhere in the first kilobyte, but an archive's
  // signature at the start says first what the bytes are (a PDF stored in a
  // zip shows its header there too).
  const std::string_view head = bytes.substr(0, 1024);
  if (archive_format_of(head.substr(0, 512), {}, head.size())) return false;
  return head.find("%PDF-") != std::string_view::npos;
}

bool is_pdf_file(std::string_view path) {
  return lowered_extension_in(path, {"pdf"}) || starts_as_pdf(read_file_head(path, 1024, false));
}

bool is_document_bytes(std::string_view name, std::string_view bytes) {
  if (starts_as_pdf(bytes)) return true;
  if (lowered_extension_in(name, {"ofd"})) return true;
  if (is_dsl_path(name)) return false;
  return document_kind_of_bytes(name, bytes).has_value();
}

bool names_document_member(std::string_view name) {
  const auto extension = lowered_extension(name);
  if (!extension || *extension == "zip") return false;
  if (*extension == "ofd") return true;
  if (is_dsl_path(name)) return false;  // its reader opens a file of its own
  for (const KindByExtension& row : kDocumentKinds)
    if (row.extension == *extension) return true;
  return *extension == "pdf";
}

std::optional<OpenResult<GraftModel>> read_document_member(std::string_view name, std::string bytes,
                                                           const TargetOptions& options) {
  if (lowered_extension_in(name, {"pdf"}) || starts_as_pdf(bytes)) {
    auto document = with_open_context(pdf_text(std::move(bytes)), reading_pdf_context, text_shown_path(name));
    if (!document) return std::unexpected(std::move(document.error()));
    return GraftModel{GraftKind::page_text, std::make_shared<const PdfText>(std::move(*document)),
                      [](const Adapter& model, NodeId node) {
                        return PdfText::node_path(static_cast<const PdfText&>(model), node);
                      }};
  }
  if (lowered_extension_in(name, {"ofd"})) {
    auto document = with_open_context(ofd_text(bytes), reading_ofd_context, text_shown_path(name));
    if (!document) return std::unexpected(std::move(document.error()));
    return GraftModel{GraftKind::page_text, std::make_shared<const OfdText>(std::move(*document)),
                      [](const Adapter& model, NodeId node) {
                        return ofd_text_node_path(static_cast<const OfdText&>(model), node);
                      }};
  }
  auto model = read_office_member(name, bytes, options);
  if (!model) return std::nullopt;
  if (!*model) return std::unexpected(std::move(model->error()));
  return text_graft_model(std::move(**model));
}

std::optional<OpenResult<TextModel>> read_office_member(std::string_view name, std::string_view bytes,
                                                        const TargetOptions& options) {
  const std::optional<std::string_view> kind = document_kind_of_bytes(name, bytes);
  if (!kind) return std::nullopt;
  auto model = read_text_document_bytes(*kind, bytes, name, options);
  // A reader not in this build leaves the member a plain one.
  if (!model && text_document_row(*kind).read == nullptr) return std::nullopt;
  return model;
}

OpenResult<TextModel> read_conllu_model(std::string_view text, std::optional<std::string_view> path) {
  auto model = read_conllu_text(text);
  if (!model) return markup_refusal("CoNLL-U", model.error(), path);
  return std::move(*model);
}

namespace {

// `open_markup_text`; with `owned` (holding `text`'s bytes) a reading through
// the tasvu route takes the text over, and the HTML reader frees it once parsed.
OpenResult<TextModel> open_markup_text_of(std::string_view text, std::optional<std::string_view> path,
                                          std::string* owned) {
  // None: no path, no extension, or one that is not UTF-8; "" for a name ending in a dot.
  const std::optional<std::string> extension = path ? lowered_extension(*path) : std::nullopt;
  if (extension && !extension->empty()) {
    if (*extension != "xml")
      if (const auto named = import_word_by_name(*path); named && is_tasvu_vocabulary(*named))
        return read_through_tasvu(*named, text, path, owned);
    for (const MarkupByExtension& row : kMarkupReadings) {
      if (row.extension != *extension) continue;
      switch (row.reading) {
        case MarkupReading::plain:
          return text_model_from_plain_text(text);
        case MarkupReading::conllu:
          return read_conllu_model(text, path);
        case MarkupReading::xml_identity:
          return read_xml_by_identity(text, path, owned);
        case MarkupReading::markup:
          return read_markup_as(row.word, text, path, owned);
        case MarkupReading::rtf:
          return read_rtf_model(text, path);
      }
    }
    // A ".doc" the Word 97 probe left here may be RTF saved under that name.
    if (*extension == "doc" && starts_as_rtf(text)) return read_rtf_model(text, path);
  }
  if (after_leading_space(text).starts_with('<')) {
    if (const auto identity = detect_xml_identity(text)) return read_markup_as(*identity, text, path, owned);
    return read_markup_as("html", text, path, owned);
  }
  // Only a text without an extension to go by is tried as CoNLL-U: a known
  // extension said otherwise, and an unknown one is a choice not to guess.
  if (!extension && looks_like_conllu(text)) return read_conllu_model(text, path);
  return text_model_from_plain_text(text);
}

}  // namespace

unsigned markup_held_per_byte(std::string_view path) {
  constexpr unsigned plain_text_held_per_byte = 11;
  const std::optional<std::string> extension = lowered_extension(path);
  // No extension: the content decides, and a markup reader charges its own.
  if (!extension || extension->empty()) return 1;
  if (*extension != "xml")
    if (const auto named = import_word_by_name(path); named && is_tasvu_vocabulary(*named)) return xml_held_per_byte;
  for (const MarkupByExtension& row : kMarkupReadings) {
    if (row.extension != *extension) continue;
    if (row.reading == MarkupReading::plain) return plain_text_held_per_byte;
    if (row.uncharged_held_per_byte) return row.uncharged_held_per_byte;
    return row.reading == MarkupReading::xml_identity ? xml_held_per_byte : 1;
  }
  return plain_text_held_per_byte;
}

OpenResult<TextModel> open_markup_text(std::string_view text, std::optional<std::string_view> path) {
  return open_markup_text_of(text, path, nullptr);
}

bool is_data_text_extension(std::string_view extension) {
  for (std::string_view own : {"json", "yaml", "yml", "toml", "jsonl", "ndjson", "csv", "tsv"})
    if (extension == own) return true;
  return false;
}

bool names_text_member(std::string_view name) {
  const std::optional<std::string> extension = lowered_extension(name);
  if (!extension) return false;
  if (*extension == "rtf" || *extension == "xml") return true;
  const auto named = import_word_by_name(name);
  return named && is_tasvu_vocabulary(*named) && *named != "fb2";
}

std::optional<OpenResult<TextModel>> read_text_member(std::string_view name, std::string_view text) {
  const std::optional<std::string> extension = lowered_extension(name);
  if (!extension) return std::nullopt;
  if (*extension == "rtf") return read_rtf_model(text, name);
  // Data is read as the route reads the file alone: its text, not its tree.
  if (is_data_text_extension(*extension)) return open_markup_text(text, name);
  if (*extension == "xml") {
    // By the vocabulary the text declares, else the one its name gives (".rnc.xml"), as alone.
    std::optional<std::string_view> identity = detect_xml_identity(text);
    if (!identity)
      if (const auto named = import_word_by_name(name); named && is_tasvu_vocabulary(*named)) identity = named;
    if (!identity || *identity == "fb2") return std::nullopt;
    return read_markup_as(*identity, text, name);
  }
  // FictionBook the container reads itself (as XML where its reader refuses it).
  const auto named = import_word_by_name(name);
  if (!named || !is_tasvu_vocabulary(*named) || *named == "fb2") return std::nullopt;
  return read_through_tasvu(*named, text, name);
}

bool names_text_route_member(std::string_view name) {
  if (names_text_member(name)) return true;
  const std::optional<std::string> extension = lowered_extension(name);
  // Markdown, HTML and FictionBook the container reads by the same readers.
  for (std::string_view own : {"md", "markdown", "html", "htm", "fb2"})
    if (extension == own) return false;
  return true;
}

OpenResult<TextModel> read_bibliography_text(std::string_view text, std::string_view path) {
  auto model = with_open_context(read_bibliography(text), reading_bibtex_context, text_shown_path(path));
  if (model) set_text_source_name(*model, text_shown_path(path));
  return model;
}

std::optional<OpenResult<TextModel>> read_text_route_member(std::string_view name, std::string_view text) {
  if (names_text_member(name)) return read_text_member(name, text);
  if (lowered_extension_in(name, {"bib"})) return read_bibliography_text(text, name);
  return open_markup_text(text, name);
}

OpenResult<TextModel> apply_reference_option(TextModel model, const TargetOptions& options) {
  if (!options.references) return model;
  auto applied = apply_reference_standard(model, *options.references);
  if (!applied) return open_message(std::move(applied.error()));
  return model;
}

OpenResult<TextModel> open_markup_document(std::string_view text, std::optional<std::string_view> path,
                                           const TargetOptions& options) {
  auto model = open_markup_text(text, path);
  if (!model) return model;
  return apply_reference_option(std::move(*model), options);
}

bool markup_reads_bytes(std::string_view path) {
  const std::optional<std::string> extension = lowered_extension(path);
  if (!extension) return false;
  if (*extension == "rtf") return true;
  return *extension == "doc" && starts_as_rtf(read_file_head(path, 5, false));
}

OpenResult<TextModel> read_markup_file(std::string_view path, TargetOptions& options) {
  if (!markup_reads_bytes(path)) {
    auto text = read_text_without_bom(path, options);
    if (!text) return std::unexpected(std::move(text.error()));
    const std::string_view view = *text;
    auto model = open_markup_text_of(view, path, &*text);
    if (!model) return model;
    return apply_reference_option(std::move(*model), options);
  }
  // The label is checked as for every reading, but RTF decodes by its own code page.
  if (auto decode = resolve_encoding_option(options); !decode) return std::unexpected(std::move(decode.error()));
  auto bytes = read_whole_document(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto model = read_rtf_model(*bytes, path);
  if (!model) return model;
  return apply_reference_option(std::move(*model), options);
}

bool directory_holds_documents(std::string_view directory) {
  struct Listing {
    std::string path;
    std::vector<std::string> names;
    std::size_t next = 0;
  };
  const auto root = contained_walk_root(directory);
  if (!root) return false;
  // Every directory is listed at most once, so a link back up (a cycle) or
  // two links to one tree cost one listing; links out of the root are not
  // followed, and the entries looked at are bounded.
  std::set<std::pair<dev_t, ino_t>> listed;
  std::vector<Listing> open;
  std::uint64_t looked_at = 0;
  auto enter = [&](std::string path, const struct stat& info) {
    if (!listed.emplace(info.st_dev, info.st_ino).second) return;
    DIR* handle = ::opendir(path.c_str());
    if (handle == nullptr) return;
    Listing listing{std::move(path), {}, 0};
    while (const dirent* entry = ::readdir(handle)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") listing.names.emplace_back(name);
    }
    ::closedir(handle);
    open.push_back(std::move(listing));
  };
  struct stat info {};
  if (::stat(root->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  enter(*root, info);
  while (!open.empty()) {
    Listing& top = open.back();
    if (top.next == top.names.size()) {
      open.pop_back();
      continue;
    }
    if (++looked_at > contained_walk_entry_bound) return false;
    std::string child = top.path + "/" + top.names[top.next++];
    const WalkEntry kind = classify_walk_entry(*root, child, info);
    if (kind == WalkEntry::directory) {
      enter(std::move(child), info);
    } else if (kind == WalkEntry::file && is_directory_document(child)) {
      return true;
    }
  }
  return false;
}

std::optional<ConlluFiles> collect_treebank(std::string_view directory) {
  auto files = find_conllu_files(directory, std::nullopt);
  if (!files) return std::nullopt;
  return std::move(*files);
}

bool directory_holds_treebank(std::string_view directory) { return collect_treebank(directory).has_value(); }

OpenResult<TextModel> open_treebank_directory(std::string_view directory, const TargetOptions& options,
                                              std::optional<ConlluFiles> collected) {
  auto decode = resolve_encoding_option(options);
  if (!decode) return std::unexpected(std::move(decode.error()));
  ConlluFiles files;
  if (collected && !options.encoding) {
    files = std::move(*collected);
  } else {
    std::optional<std::string_view> label;
    if (options.encoding) label = *options.encoding;
    auto found = find_conllu_files(directory, label);
    if (!found)
      return open_message("text: over a directory reads its treebank \u2014 " +
                          masked_paths(std::move(found.error()), directory));
    files = std::move(*found);
  }
  auto model = read_conllu_documents(files);
  if (!model) return open_message("reading " + text_shown_path(directory) + " as CoNLL-U: " + model.error());
  set_text_source_name(*model, text_shown_path(directory));
  return std::move(*model);
}

std::optional<std::pair<std::string, std::string>> split_document_directory_target(
    std::string_view target, std::optional<ConlluFiles>* treebank) {
  const std::size_t question = target.find('?');
  std::string path(target.substr(0, question));
  std::string options(question == std::string_view::npos ? std::string_view{} : target.substr(question + 1));
  // The documents test stops at its first hit; the treebank test reads every CoNLL-U file, so it comes second.
  if (!is_directory_through_links(path) || !directory_holds_documents(path)) return std::nullopt;
  if (auto files = collect_treebank(path)) {
    if (treebank != nullptr) *treebank = std::move(files);
    return std::nullopt;
  }
  return std::pair{std::move(path), std::move(options)};
}

OpenResult<OpenedSource> open_document_directory(std::string_view directory, bool include_hidden, bool no_ignore,
                                                 MemberOpener member_opener, const TargetOptions& options,
                                                 bool documents_from_files) {
  OpenOptions walk;
  walk.include_hidden = include_hidden;
  walk.no_ignore = no_ignore;
  std::shared_ptr<const RouteReader> reader;
  if (member_opener) reader = std::make_shared<const RouteReader>(std::move(member_opener));
  return open_composed_directory(directory, walk, options,
                                 documents_from_files ? DirectoryComposing::text_documents
                                                      : DirectoryComposing::text_models,
                                 std::move(reader));
}

namespace {

// A DjVu's hidden text, its nodes shown by their own paths.
OpenResult<OpenedSource> open_djvu_text(const std::string& path) {
  auto document = with_open_context(djvu_text(path), reading_djvu_context, text_shown_path(path));
  if (!document) return std::unexpected(std::move(document.error()));
  auto source = std::make_shared<const DjvuText>(std::move(*document));
  OpenedSource opened = box_adapter(source);
  opened.locator = [source](NodeId node) { return source->node_path(node); };
  return opened;
}

// A PDF's page text, its nodes shown by their own paths.
OpenResult<OpenedSource> open_pdf_text(const std::string& path) {
  if (const auto bound = file_past_budget(path, pdf_text_held_per_byte))
    return open_message("reading " + text_shown_path(path) + ": " + document_memory_message(*bound));
  auto bytes = read_whole_document(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto document = with_open_context(pdf_text(std::move(*bytes)), reading_pdf_context, text_shown_path(path));
  if (!document) return std::unexpected(std::move(document.error()));
  return box_adapter(std::make_shared<const PdfText>(std::move(*document)), &PdfText::node_path);
}

// An OFD's line geometry over the bytes read whole.
OpenResult<OpenedSource> open_ofd_text(const std::string& path, const std::string& bytes) {
  auto document = with_open_context(ofd_text(bytes), reading_ofd_context, text_shown_path(path));
  if (!document) return std::unexpected(std::move(document.error()));
  auto source = std::make_shared<const OfdText>(std::move(*document));
  OpenedSource opened = box_adapter(source);
  opened.locator = [source](NodeId node) { return ofd_text_node_path(*source, node); };
  return opened;
}

}  // namespace

OpenResult<OpenedSource> open_text_target(std::string_view target, const OpenOptions& options,
                                          TargetOptions& into) {
  std::optional<std::uint64_t> memory;
  auto parsed = parse_text_target(target, into, memory);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const std::string& path = *parsed;
  // The budget of a file's reading; a folder's or an archive's members, read
  // as a query reaches them, take the default.
  const DocumentMemorySetting budget(memory.value_or(default_document_memory));
  // A member inside an archive is read through the archive's own mount.
  if (const auto slash = archive_part_of(path)) {
    const std::string shown = text_shown_path(path);
    return open_message("reading " + shown + ": text: opens an archive whole, not one member by its path \u2014 text:" +
                        text_shown_path(path.substr(0, *slash)) + " reads its documents, this one at /" +
                        path.substr(*slash + 1));
  }
  if (is_directory_through_links(path)) {
    if (auto files = collect_treebank(path)) {
      auto model = open_treebank_directory(path, into, std::move(files));
      if (!model) return std::unexpected(std::move(model.error()));
      return box_text_model(std::move(*model));
    }
    return open_document_directory(path, options.include_hidden, options.no_ignore,
                                   make_member_opener("text", std::nullopt, options.allow_shell, into), into, true);
  }
  if (is_ofd_file(path)) {
    auto bytes = read_whole_document(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return open_ofd_text(path, *bytes);
  }
  const std::optional<std::string_view> kind = document_kind(path);
  if (!kind && is_archive_path(path)) return open_text_archive(path, into);
  if (lowered_extension_in(path, {"gvx", "gvk"})) {
    auto model = open_tasvu_model(path, into);
    if (model) model = apply_reference_option(std::move(*model), into);
    if (!model) return std::unexpected(std::move(model.error()));
    return box_text_model(std::move(*model));
  }
  if (is_pdf_file(path)) return open_pdf_text(path);
  if (is_djvu_file(path)) return open_djvu_text(path);
  if (kind) {
    // A package's bytes are held while its members are read.
    if (const auto bound = file_past_budget(path, 1))
      return open_message("reading " + text_shown_path(path) + ": " + document_memory_message(*bound));
    auto model = read_text_document_file(*kind, path, into);
    if (!model) return std::unexpected(std::move(model.error()));
    return box_text_model(std::move(*model));
  }
  if (lowered_extension_in(path, {"bib"})) {
    auto text = read_text_source(path, into);
    if (!text) return std::unexpected(std::move(text.error()));
    auto model = read_bibliography_text(*text, path);
    if (!model) return std::unexpected(std::move(model.error()));
    return box_text_model(std::move(*model));
  }
  if (const auto bound = file_past_budget(path, markup_held_per_byte(path)))
    return open_message("reading " + text_shown_path(path) + ": " + document_memory_message(*bound));
  auto model = read_markup_file(path, into);
  if (!model) return std::unexpected(std::move(model.error()));
  // Named after its file, as the plain text route names it.
  set_text_source_name(*model, text_shown_path(path));
  return box_text_model(std::move(*model));
}

}  // namespace nilvo
