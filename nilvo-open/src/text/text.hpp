#pragma once

// The text readings of the opener: which reader turns a document into the
// text model. An office or binary document is recognised by its extension and
// the reader's probe (`document_kind`) and read from its bytes
// (`open_text_document`); a decoded text is read by its extension, else by
// its content (`open_markup_text`), RTF from its bytes (`read_markup_file`);
// `references=` is applied to the finished
// model. A directory given to a text route is a treebank (every CoNLL-U file
// under it, one model) or a document directory (the file-system tree whose
// members the composing source reads). The "text:" route ties them together.
// Readers not in this build refuse as "not yet supported: reader '{word}'".
// A new reader hooks in by what it reads: a markup text by its row in
// `kMarkupReaders` (its extensions in `kMarkupReadings`), its "text-" and
// "corpus-" rows in `kFormats` and its field of `opener_graft_readers`; an
// office document by its probe, its row in `kDocumentKinds` and its slot in
// `kTextDocumentReaders`; a decoded text like TOML by its `kFormats` row, its
// branch in `open_structured_text` and `kGraftableExtensions`, and its key in
// `kGraftDocumentKeys` and `read_graft_text` (the composing source's grafts).
// Invariants: the tests (`document_kind`, the directory tests, the split)
// never fail; probes read regular files only; the encoding label is checked
// before any reader runs; paths in messages are shown with passwords masked.

#include "nilvo-open/src/entry/open_entry.hpp"

#include "nilvo-compose/src/compose/compose.hpp"

#include "nilvo-text/src/model/model.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// The kind word of an office or binary document ("docx", "hwpx", "odt",
// "uof", "hwp", "doc", "dsl", "epub") by its extension and, for "doc", "uof"
// and "hwp", the reader's probe on the file's first bytes (the whole of a
// "uof" file that starts with "PK", a package, and of an "hwp" file that
// starts as a compound file); a file without an extension, or under one
// that is no package's own or an archive's (".doc", ".txt", ".md", and
// ".zip"), that is a Word, OpenDocument or EPUB package is of that kind by
// its content; none
// for anything else and for a file that cannot be read.
std::optional<std::string_view> document_kind(std::string_view path);

// The document's bytes read by its kind's reader; `path` names it in messages
// (and is what the dictionary reader opens).
OpenResult<TextModel> open_text_document(std::string_view kind, std::string_view bytes, std::string_view path,
                                         const TargetOptions& options);

// The file of that kind read and handed to its reader (a dictionary's reader
// opens the file itself); a failed read or reading is labelled "reading {}",
// a reader not in this build refuses unlabelled.
OpenResult<TextModel> read_text_document_file(std::string_view kind, std::string_view path,
                                              const TargetOptions& options);
// The same over bytes already held (an archive's member, `path` its name).
OpenResult<TextModel> read_text_document_bytes(std::string_view kind, std::string_view bytes, std::string_view path,
                                               const TargetOptions& options);

// A decoded text read by the reader its path's extension names, else by its
// content (XML of a known vocabulary, markup, CoNLL-U rows when there is no
// extension to go by, plain text). A text beginning with "<" (after white
// space) that declares no XML identity is HTML. The markup readers that have
// landed (HTML, Markdown) have their rows in `kMarkupReaders`.
OpenResult<TextModel> open_markup_text(std::string_view text, std::optional<std::string_view> path);
// What `open_markup_text` holds per byte of a file of this name, for pricing
// the file before it is read (`file_past_budget`): a plain text's model is
// built uncharged, so it is priced at its whole peak (some eleven times the
// text); XML at what its reading holds before its import charges the rest;
// the markup readers, which charge their own as they go, at their text;
// RTF and LaTeX, whose readers charge nothing, at their whole peak.
unsigned markup_held_per_byte(std::string_view path);

// The extensions of data formats ("json", "yaml", "csv", …), which "text:"
// reads as text, alone or as a member.
bool is_data_text_extension(std::string_view extension);
// A member of a container under a text route (an archive's) its name may
// give a route reader: RTF, a vocabulary gemsu imports by name, or XML; on
// "text:" also data, read as its text (`read_text_member` reads it so).
bool names_text_member(std::string_view name);
// On "text:", every member but Markdown, HTML and FictionBook (which the
// container reads by the same readers): its reading is the file's alone
// (`open_markup_text`), but through `read_text_member` for the names that one
// reads.
bool names_text_route_member(std::string_view name);
// A bibliography's text as "text:" reads it, named after `path`.
OpenResult<TextModel> read_bibliography_text(std::string_view text, std::string_view path);
std::optional<OpenResult<TextModel>> read_text_route_member(std::string_view name, std::string_view text);
// That member's reading over its text: RTF, the named vocabulary, or the one
// an XML member declares (FictionBook aside, which the container reads
// itself); none when the text gives no such reader. A refusal names the member.
std::optional<OpenResult<TextModel>> read_text_member(std::string_view name, std::string_view text);

// Whether the bytes are a PDF ("%PDF-" in the first kilobyte), and a file a
// PDF by its extension or its bytes.
bool starts_as_pdf(std::string_view bytes);
bool is_pdf_file(std::string_view path);
// Whether a member's bytes are a document `read_document_member` reads, by
// their content whatever the name: a package, a compound file its probe
// takes, a PDF.
bool is_document_bytes(std::string_view name, std::string_view bytes);

// A member of a container under "text:" whose name gives an office
// document's kind, as `document_kind` reads names, or a PDF.
bool names_document_member(std::string_view name);
// That member's reading over its bytes, as the same file's alone: an office
// document by its name and its probe (a package by its content under a name
// that is not its own) into its text model, a PDF into its page text; none
// when the bytes give no such document (a ".doc" that is no compound file)
// or its reader is not in this build. A refusal is labelled as the same
// file's ("reading {name}", "reading {name} as PDF").
std::optional<OpenResult<GraftModel>> read_document_member(std::string_view name, std::string bytes,
                                                           const TargetOptions& options);
// The office documents of `read_document_member` alone, into their text model.
std::optional<OpenResult<TextModel>> read_office_member(std::string_view name, std::string_view bytes,
                                                        const TargetOptions& options);

// open_markup_text, then apply_reference_option.
OpenResult<TextModel> open_markup_document(std::string_view text, std::optional<std::string_view> path,
                                           const TargetOptions& options);

// The markup reading takes this file's bytes, not its decoded text: RTF, and
// a ".doc" that begins as RTF.
bool markup_reads_bytes(std::string_view path);

// The file by the markup reading: RTF from its bytes (`encoding=` checked but
// not applied: the document declares its code page), any other decoded
// without a byte-order mark; then apply_reference_option.
OpenResult<TextModel> read_markup_file(std::string_view path, TargetOptions& options);

// The target's reference standard, when it names one, applied to the
// model's reference lists; the options keep it.
OpenResult<TextModel> apply_reference_option(TextModel model, const TargetOptions& options);

// The CoNLL-U reader behind its message, "reading {path} as CoNLL-U: {}", or
// "reading CoNLL-U: {}" for a text read from no file.
OpenResult<TextModel> read_conllu_model(std::string_view text, std::optional<std::string_view> path = std::nullopt);

// Some file below the directory (links followed only inside it, each
// directory listed once, at most `contained_walk_entry_bound` entries looked
// at) is a text document by its extension or its kind.
bool directory_holds_documents(std::string_view directory);

// What the treebank test collected: each CoNLL-U file's path from the
// directory and its decoded text.
using ConlluFiles = std::vector<std::pair<std::string, std::string>>;

// Every CoNLL-U file under the directory, decoded without a label; none when
// there is none or one cannot be read or decoded.
std::optional<ConlluFiles> collect_treebank(std::string_view directory);

bool directory_holds_treebank(std::string_view directory);

// Every CoNLL-U file under the directory in one model named after it. The
// files the treebank test collected are taken as they are when the target
// names no encoding (they were decoded the same way).
OpenResult<TextModel> open_treebank_directory(std::string_view directory, const TargetOptions& options,
                                              std::optional<ConlluFiles> collected = std::nullopt);

// DIR?OPTIONS for the corpus routes: the directory and the option text when
// the directory holds documents and no treebank, else none. When the
// directory holds documents and a treebank, the treebank test's collection is
// left in `treebank` (when given), so the route need not collect it again.
std::optional<std::pair<std::string, std::string>> split_document_directory_target(
    std::string_view target, std::optional<ConlluFiles>* treebank = nullptr);

// What the composing source asks of a member file: none for a file the
// route does not read, else its text model or the reader's refusal.
using MemberOpener = RouteReader;

// The directory's file-system tree under the composing source, whose members
// open through `member_opener` on their first visit (an empty one leaves them
// to their kind); text documents are grafted as text models, and with
// `documents_from_files` ("text:") a file the opener leaves that a document
// reader takes by its bytes (a PDF's page text) as well. The walk runs now.
OpenResult<OpenedSource> open_document_directory(std::string_view directory, bool include_hidden, bool no_ignore,
                                                 MemberOpener member_opener, const TargetOptions& options,
                                                 bool documents_from_files = false);

// The "text:" route on the target after the prefix: PATH?encoding=…&references=…,
// then a treebank, a document directory or one file by its kind. A file is
// priced before it is read (`file_past_budget`): a PDF at its bytes
// (`pdf_text_held_per_byte`), its reading then charged as its pages are
// inflated and their lines kept (`pdf_text`).
OpenResult<OpenedSource> open_text_target(std::string_view target, const OpenOptions& options,
                                          TargetOptions& into);

}  // namespace nilvo
