#pragma once

// The source opener: one entry that turns a target (a path with options after
// "?", a scheme prefix, a directory) into a source behind the adapter
// interface. How: the options are read first, then the route is chosen by
// directory, scheme prefix, extension and content, in a fixed order; routes
// whose readers are not in this build refuse as "not yet supported"; the
// format table (src/format) gives the readers of the text formats. A failure
// gets the opener's context line on top (a progress label, or the target and
// how it was read) with the source's own error kept beneath it as the cause.
// A plain target's memory= is the budget of its readings: a file of a format
// row is priced before it is read (the row's `held_per_byte`), and the opened
// source carries the budget to its queries, which graft its members under it.
// Invariants: nothing made for one target outlives its call but that budget;
// the context line is only formatted on failure.

#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"

#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- open contexts

// What the opener puts on top of a failure to open a source: a context line
// (a progress label, or a line naming the target and how it was read) with
// the source's error kept beneath it as the cause.
// The lines of the open steps; "{}" is the target's path.
inline constexpr std::string_view reading_context = "reading {}";
inline constexpr std::string_view reading_pdf_context = "reading {} as PDF";
inline constexpr std::string_view reading_djvu_context = "reading {} as DjVu";
inline constexpr std::string_view reading_ofd_context = "reading {} as OFD";
inline constexpr std::string_view parsing_code_context = "parsing {} through the code model";
inline constexpr std::string_view parsing_source_context = "parsing source file";
// Here "{}" is the refs file's path.
inline constexpr std::string_view reading_refs_context = "reading refs file {}";
inline constexpr std::string_view opening_vault_context = "opening pobrunsil vault";
inline constexpr std::string_view reading_bibtex_context = "reading {} as BibTeX through fendoquestil";
inline constexpr std::string_view reading_gemsu_context = "reading {} as an gemsu document";
// The path, then the format's name: the lit: route, and a bare path read by a
// structured reader (CSV, JSON, YAML, TOML, XML, HTML, CBOR, Markdown).
inline constexpr std::string_view reading_format_context = "reading {} as {}";
// A tasvu reading chosen by the extension or the XML identity; then by
// format= (the path, then the word as written).
inline constexpr std::string_view importing_gemsu_context = "importing {} through gemsu";
inline constexpr std::string_view importing_gemsu_format_context = "importing {} through gemsu as {}";
// A DSL dictionary found by its name.
inline constexpr std::string_view importing_dictionary_context = "importing {} as a Lingvo DSL dictionary";

// The opener's error: a shared handle to one error value, whose causes make
// the chain a user reads.
class OpenError {
 public:
  template <class E>
    requires std::derived_from<E, ErrorValue>
  OpenError(E error) : error_(std::make_shared<const E>(std::move(error))) {}

  const ErrorValue& error() const noexcept { return *error_; }
  // The outer display alone.
  std::string message() const;
  // The outer display, then ": " and each cause's display in turn.
  std::string chain_text() const;
  std::string debug_text(bool alternate = false) const;

 private:
  std::shared_ptr<const ErrorValue> error_;  // never null
};

template <class T>
using OpenResult = std::expected<T, OpenError>;

// Display = the label alone; cause = the wrapped error.
class ContextError final : public ErrorValue {
 public:
  ContextError(std::string label, OpenError cause);

  const std::string& label() const noexcept { return label_; }
  const OpenError& wrapped() const noexcept { return cause_; }

  void display(std::string& out) const override;
  DebugNode debug() const override;
  const ErrorValue* cause() const noexcept override;

 private:
  std::string label_;
  OpenError cause_;
};

namespace open_context_detail {

OpenError wrap(OpenError error, std::string_view line_template, const std::string_view* args, std::size_t count);

}  // namespace open_context_detail

// A success passes through unchanged; a failure gets the filled line on top
// of its error. The line is only formatted on failure.
template <class T, class E, class... Args>
  requires(std::is_convertible_v<const Args&, std::string_view> && ...)
OpenResult<T> with_open_context(std::expected<T, E> result, std::string_view line_template, const Args&... args) {
  if (result.has_value()) {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*result);
    }
  }
  const std::string_view parts[sizeof...(Args) + 1] = {std::string_view(args)...};
  return std::unexpected(
      open_context_detail::wrap(OpenError(std::move(result).error()), line_template, parts, sizeof...(Args)));
}

// ---------------------------------------------------------------- the entry

// The one entry of the source opener: options after "?" on a plain path, the
// dispatch by directory, scheme prefix, extension and content, and the
// decoded charset shown on the opened source's root.
struct OpenOptions {
  std::optional<std::string> refs_path;
  bool include_hidden = false;
  bool no_ignore = false;
  bool graft = false;
  bool no_graft = false;
  bool allow_shell = false;
};

struct DecodeOutcome {
  std::string charset;
  std::uint64_t replaced = 0;
};

// Made afresh for each target and lent to its route; nothing outlives the call.
struct TargetOptions {
  std::optional<std::string> encoding;    // as written
  std::optional<std::string> references;  // gost | gb7714 | cmos | ams
  std::optional<DecodeOutcome> decode_outcome;
  std::uint8_t has_delimiter = 0;
  char delimiter = 0;
  std::uint8_t decimal = 0;  // 0 point, 1 comma
  // A plain target's memory=: the budget of every reading of its documents,
  // at the open and as its queries reach the members grafted inside it.
  std::optional<std::uint64_t> memory;
};

struct OpenedSource {
  std::shared_ptr<const Adapter> adapter;
  std::string kind;
  // How a node is shown in results; empty for the source's name path.
  std::function<std::string(NodeId)> locator = {};
  // The memory budget its queries' readings take (a plain target's
  // memory=); none: the default.
  std::optional<std::uint64_t> memory = {};
};

// An error of the opener's own: its display is the message.
class OpenMessage final : public ErrorValue {
 public:
  explicit OpenMessage(std::string message) : message_(std::move(message)) {}
  void display(std::string& out) const override { out += message_; }
  DebugNode debug() const override;

 private:
  std::string message_;
};

// An open failure that is just its message.
std::unexpected<OpenError> open_message(std::string text);

// "not yet supported: {what}": a reader not in this build.
std::unexpected<OpenError> not_yet_supported(std::string what);

// A target opened through its route. A reading the system gives no memory
// (an allocation refused before the budget is passed) is refused: "reading
// {shown}: the document needs more memory than the system gives".
OpenResult<OpenedSource> open_entry(std::string_view target, const OpenOptions& options);

// What a target reads, as a reader's refusal names it: the route's word and
// the options left off, the password hidden ("tasvu:m.zip/doc.md?memory=1"
// shows "m.zip/doc.md").
std::string shown_target_path(std::string_view target);

// The path to open, `into` filled from the option text of a plain target:
// encoding=, delimiter=, decimal= and memory= (the budget of its readings, in
// bytes with an optional k/M/G or Ki/Mi/Gi unit, as the document routes take it).
OpenResult<std::string> parse_target_options(std::string_view target, TargetOptions& into);

// ---------------------------------------------------------------- boxing

// Every route ends here: the opened source in its shared handle, named by the
// kind word of its type's qualified name ("xml", "csv", a CBOR tree "json").
// The handle is moved in, never copied.
template <class T>
OpenedSource box_adapter(std::shared_ptr<const T> source) {
  return OpenedSource{std::move(source), source_kind_word_of<T>()};
}

// The same for a source already behind the engine's handle; `T` names its type.
template <class T>
OpenedSource box_adapter(SharedSource source) {
  return OpenedSource{source.share(), source_kind_word_of<T>()};
}

// The same, its nodes shown by `node_path`.
template <class T>
OpenedSource box_adapter(std::shared_ptr<const T> source, std::string (*node_path)(const T&, NodeId)) {
  auto locator = [source, node_path](NodeId node) { return node_path(*source, node); };
  OpenedSource opened = box_adapter(std::move(source));
  opened.locator = std::move(locator);
  return opened;
}

struct TextModel;
// A text model, its nodes shown by kind words and places ("/paragraph[2]").
OpenedSource box_text_model(TextModel model);

class SqliteAdapter;
class PostgresAdapter;
// A database under the composing source, boxed: its cells carry the documents
// they hold, and its nodes are shown by their name paths.
OpenedSource box_composed_database(std::shared_ptr<const SqliteAdapter> source);
OpenedSource box_composed_database(std::shared_ptr<const PostgresAdapter> source);

// The database sources are composed unless the open asks for no grafting
// (each has its `box_composed_database`). Bare, its nodes are shown by
// `node_path`.
template <class T>
OpenResult<OpenedSource> box_database_adapter(std::shared_ptr<const T> source, bool no_graft,
                                              std::string (*node_path)(const T&, NodeId)) {
  if (!no_graft) return box_composed_database(std::move(source));
  return box_adapter(std::move(source), node_path);
}

// ---------------------------------------------------------------- routes

// Which source a target opens as. Prefix routes whose readers are not in this
// build refuse with "not yet supported: route '{name}'". In this order: a path with
// a NUL byte refused; an existing directory (the bare file-system tree, or
// composed with graft); the prefix rows (route_table.hpp); then the file
// tests: workbooks by extension (mounted bare), a PDF by extension as its
// objects, archives by extension or magic bytes, CBOR, SQLite by extension or header (archives and databases composed
// unless no_graft); then the text: a ".nilvo" file as its query's arbor,
// Markdown as its HTML rendering, the format table's extensions, ".txt" as
// paragraphs, CoNLL-U, a gemsu document by extension (gvx, gvk, sfm, usfm) or
// its "@@@!" header, CSV and TSV, XML or HTML by extension or first
// character, else JSON, then JSON lines. Content probes read regular files only.
OpenResult<OpenedSource> open_source(std::string_view path, const OpenOptions& options, TargetOptions& target);

// ---------------------------------------------------------------- composed containers

class ComposeSource;
struct TextModel;
// A text route's reader of one member file (the composing source's own alias).
using RouteReader = std::function<std::optional<std::expected<TextModel, std::string>>(std::string_view path)>;

struct GraftReaders;
// The readers of the composing source's text-model grafts (HTML, Markdown,
// FictionBook, source code) that live in their own packages: one field per
// reader, filled here when its package lands; an empty field leaves its
// members ungrafted. The documents read from their bytes take the target's
// encoding= as the same files opened alone do.
GraftReaders opener_graft_readers(const TargetOptions& target = {});

// The target's encoding= (with the document charset sniffer) and its CSV
// settings, given to the composing source for the documents it grafts, with
// `opener_graft_readers`; the error is the unknown-label one, unlabelled.
// With `text_route` ("text:"), a member of a data format is read as its text,
// as the same file alone is there.
std::optional<OpenError> apply_compose_options(ComposeSource& composed, const TargetOptions& target,
                                               bool text_route = false);

// How an archive is mounted: its members opaque, grafted by their kind, or
// grafted with the text documents read into the text model (on "text:", with
// data read as its text as well).
enum class ArchiveComposing : std::uint8_t { bare = 0, documents = 1, text_models = 2, text_route = 3 };

// The archive's own errors (under "opening archive") come before anything is
// composed; kind "archive" either way.
OpenResult<OpenedSource> open_archive_target(std::string_view path, const TargetOptions& target,
                                             ArchiveComposing composing);

// How a directory's documents are grafted: by their kind, or (the text
// routes) with text documents read into the text model.
// code_models: source files grafted as code models, not syntax trees;
// text_documents: text models, and the files the route reader leaves that a
// document reader takes by their bytes (a PDF under "text:") read as well.
enum class DirectoryComposing : std::uint8_t { documents = 0, text_models = 1, code_models = 2, text_documents = 3 };

// The directory walked and composed (kind "fs"); a route reader, when given,
// is offered each file first.
OpenResult<OpenedSource> open_composed_directory(std::string_view path, const OpenOptions& options,
                                                 const TargetOptions& target, DirectoryComposing composing,
                                                 std::shared_ptr<const RouteReader> route_reader = nullptr);

// A "code:" path: a source file as its code model, a directory walked and
// composed with its source files grafted as code models.
OpenResult<OpenedSource> open_code_target(std::string_view path, const OpenOptions& options,
                                          const TargetOptions& target);

// The whole text of a file ("-" is standard input), decoded under the
// target's encoding= label; the outcome is recorded in `target`.
OpenResult<std::string> read_text_source(std::string_view path, TargetOptions& target);
// The same held for a reader that gives back what it has passed (a file's strict UTF-8
// bytes where they were read; any other text as a string).
OpenResult<HeldText> read_held_text_source(std::string_view path, TargetOptions& target);

// The target's encoding= label, checked, with the document charset sniffer:
// what every route that decodes a document hands the decoder. The error is the
// decoder's unknown-label error, unlabelled.
OpenResult<DecodeOptions> resolve_encoding_option(const TargetOptions& target);
// The same for the mail sources: a message's own Content-Type charset is what
// the decoder sniffs.
OpenResult<DecodeOptions> resolve_mail_encoding(const TargetOptions& target);

// An encoding= label, stored when encoding_for_label knows it, else
// "unknown encoding label {}" with the label quoted.
std::optional<OpenError> store_encoding_option(std::string_view label, TargetOptions& into);

// A references= value: gost, gb7714, cmos or ams, else the refusal naming them.
std::optional<OpenError> check_reference_standard(std::string_view value);

// PATH?key=value&... for the document routes: encoding= and references=.
OpenResult<std::string> parse_document_target(std::string_view target, TargetOptions& into);
// The same for the text route, which takes memory= too: the budget of the
// reading of a file, in bytes with an optional k/M/G or Ki/Mi/Gi unit.
OpenResult<std::string> parse_text_target(std::string_view target, TargetOptions& into,
                                          std::optional<std::uint64_t>& memory);
// The same for a mailbox path: encoding= only.
OpenResult<std::string> parse_mailbox_target(std::string_view target, TargetOptions& into);

// The file tests. Extensions are the last path component's, ASCII letters
// lowered; a name without one, or whose extension is not UTF-8, fails them all.
// Extensions "xml", "xhtml", "svg", "fb2", else a text opening (after white
// space) with "<?xml".
bool looks_like_xml(std::string_view path, std::string_view text);
// Extensions "htm", "html", else a text opening (after white space) with "<";
// asked after `looks_like_xml`.
bool looks_like_html(std::string_view path, std::string_view text);
// "," for "csv", a tab for "tsv": only these extensions read as tables.
std::optional<std::uint8_t> delimiter_for_extension(std::string_view path);
// The first line (the second after a "#!" line) opens with "@@@!" or three
// backslashes and "!", after white space.
bool looks_like_gemsu_document(std::string_view text);
bool is_query_file(std::string_view path);  // "nilvo"
bool is_ofd_file(std::string_view path);    // "ofd"
bool is_djvu_file(std::string_view path);   // "djv", "djvu"
// The document extensions a container grafts; such a file is never probed.
bool is_graftable_document_extension(std::string_view path);
// By the archive and container-document extensions, else (unless a graftable
// document extension says otherwise) by a regular file's first two bytes ("PK",
// 1F 8B). A FIFO, socket or device is never opened by a probe.
bool is_archive_path(std::string_view path);
// By "sqlite3", "sqlite", "db", else (likewise) by a regular file's first 16
// bytes being the SQLite header.
bool is_sqlite_file(std::string_view path);

// The first `count` bytes of a regular file (fewer when it is shorter), read
// with one call when `one_read`, else to `count` or the end; empty when it
// cannot be read. Anything else (a FIFO, a socket, a device) is never opened: a
// probe must not take a writer's bytes or wait for one. The status is asked
// again on the open file, so a file swapped in between is not read either.
std::string read_file_head(std::string_view path, std::size_t count, bool one_read);

// An option as a message shows it, quoted: a secret's value (token=, key=, ...) as "***".
std::string shown_option(const QueryPair& option);

// Refuses a path holding a NUL byte: the system would open the text before it,
// while the route was chosen from the whole. Every route entry asks first.
std::optional<OpenError> refuse_nul_byte(std::string_view path);

}  // namespace nilvo
