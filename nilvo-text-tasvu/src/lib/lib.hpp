#pragma once

// The tasvu route's readings of gemsu documents into the text model.
//
// This folder holds so far:
// - the plain text of gemsu nodes and the small tests the readings share
//   (`inline_text`, `block_text`, `is_rule_line`, `is_mark_sigil`,
//   `sim_label`, `entry_field_label`; white-space collapsing is the text
//   model's `push_collapsed`);
// - bibliographies: a BibTeX text read through the fendoquestil definition
//   into a model of bib entries (`read_bibliography`), one entry block as a
//   bib event (`bibliography_entry_event`, which the block conversion also
//   uses for embedded bibliographies), and the alias table of entry types and
//   field names a model carries (`bibliography_terms`,
//   `attach_bibliography_terms`).
//
// - the readings: the common road of a gemsu document into a text model
//   (`read_gemsu_document`: its dialektos loaded, canonicalised, its head
//   metadata collected by `collect_document_metadata`, its blocks converted,
//   the model built, bibliography terms when it holds entries), a gvx file
//   read from disk (`read_gemsu_file_text`), the XML formats by word
//   (`import_xml_format`) and one entry per text format (`import_markdown_text`,
//   `import_djot_text`, `import_html_text`, `import_rst_text`, `import_org_text`;
//   Markdown's YAML metadata block is read by the text route's
//   `markdown_front_matter` and stands first as its title, author and date sims);
//   an import failure is the route's `Gemsu` error, the gemsu text unchanged;
//   the lit: route's readings (`read_gemsu_file_lit`, `import_xml_format_lit`:
//   the literary reading, a reference scheme's milestones); DSL dictionaries
//   (`read_maybe_gzipped`, `read_dsl_dictionary`).
//
// What it keeps true:
// - Imported texts read under the built-in definitions only (an empty
//   in-memory resolver); a gvx file under the definitions of its own
//   directory, else the built-ins. The working directory is never searched.
// - A reading converts the gemsu tree a top-level block at a time: each
//   block of the tree is freed once its events are made and the events go
//   to the model's builder at once, so a big document is never held as the
//   whole tree beside all its events or all its events beside the model.
// - Memory is bounded (`gemsu::MemoryBudget`, by default
//   `gemsu::default_document_memory`): an import holds at most that much, and
//   the road from a tree to the model counts the tree's bytes and then what
//   the canonical form and the model's events add (each block with its
//   heap overhead, each text behind its pointer, and the full-text buffer and
//   sealed store before the model is finished); past the budget the reading
//   is refused, and past it no event reaches the model.
// - Decompression and includes are bounded: a dictionary decompresses to at
//   most the zip member bound and 1000 times its compressed size, in at most
//   10000 gzip members; its include is a plain name of a regular file in its
//   own directory, never reached through a link out of it.
// - The text walks use explicit stacks: however deep a tree built in code
//   nests, they neither fail nor use the call stack per level.
// - The fendoquestil definition is always the built-in one: nothing is
//   looked up in the working directory, so a stray definition file there
//   cannot change what a bibliography reads as.
// - Term tables are keyed by fully lower-cased aliases; a later insertion of
//   one alias wins (genera after campi, later terms after earlier ones).
//
// Example:
//   auto model = read_bibliography("@book{k, author = {A}}");
//   // one bib block: key "k", genus "liber", the canonical author field

#include "gemsu/src/dialektos/dialektos.hpp"
#include "gemsu/src/parser/parser.hpp"
#include "nilvo-text-tasvu/src/error/error.hpp"
#include "nilvo-text/src/bib/bib.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <expected>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nilvo {

using GemsuVocabularies = std::map<std::string, gemsu::Vocabulary, std::less<>>;
using GemsuSims = std::map<std::string, gemsu::Sim, std::less<>>;

// ---------------------------------------------------------------- node text

// Texts, verbatims and monosim parameters, into sims, diaphanes and axiomas;
// nothing from anchors, milestones, deixeis, axioma references, annotation
// monosims ("?" first: a reference's target, a speaker) and analysis sigils.
std::string inline_text(const gemsu::InlineList& inlines);
// A paragraph's inline text; a sim block's lemma, children and hypograph
// with empty pieces dropped, joined by "\n"; a stichoi's lines ("\n" within a
// strophe, "\n\n" between); a verbatim's text; "" for the rest.
std::string block_text(const gemsu::GemsuBlock& block);
// A dash, and nothing but dashes, bars, crosses, colons and white space (a pipe table's rule).
bool is_rule_line(std::string_view text);
// One of the six analysis sigils "!=", "!/", "!%", "!&", "!>", "!-".
bool is_mark_sigil(std::string_view text);
// The name of the sim the identifier (a symbol) stands for, else the identifier.
std::string sim_label(const GemsuSims* sims, std::string_view identifier);

struct EntryFieldLabel {
  std::string_view kind;                   // the span a dictionary field becomes
  std::optional<std::string_view> genos;   // the attribute its genos goes to
};
// The label of a dictionary entry's field sim, by its exact name.
std::optional<EntryFieldLabel> entry_field_label(std::string_view sim_name);

// ---------------------------------------------------------------- bibliographies

// The built-in fendoquestil definition.
gemsu::Result<gemsu::Dialektos> load_fendoquestil();
// A sim block as a bib event: the lemma's text as key (none when blank), the
// first genos as genus, each child sim block a field, names and genus
// replaced by their canonical terms when the vocabularies say so.
std::optional<reader::Bib> bibliography_entry_event(const gemsu::GemsuBlock& block,
                                                    const GemsuVocabularies* vocabularies);
// Every alias of the campi and then the genera vocabulary, lower-cased, to its term.
BibFieldNames bibliography_terms(const GemsuVocabularies* vocabularies);
// A BibTeX text as a model of bib entries carrying the term table, read as
// it is imported: each entry's event goes to the model's builder, charged to
// the memory budget, before the next entry is read.
std::expected<TextModel, TasvuError> read_bibliography(std::string_view text);
// Gives the model the fendoquestil term table; without the definition, nothing.
void attach_bibliography_terms(TextModel& model);

// ---------------------------------------------------------------- readings

// Lingvo DSL dictionaries: a regular file only, of at most the DSL source
// bound; a gzip file (named ".dz" in any case, or whose
// bytes begin with the gzip magic) is decompressed, every member in turn,
// at most `dictionary_gzip_members` members and the smaller of the zip member
// bound and `dictionary_gzip_ratio` times the compressed size; else the bytes
// as they are. Failures are `Io` naming the path.
inline constexpr std::uint64_t dictionary_gzip_ratio = 1000;
inline constexpr std::uint64_t dictionary_gzip_members = 10000;
std::expected<std::string, TasvuError> read_maybe_gzipped(std::string_view path);
// The dictionary and the file its "#INCLUDE" names, a plain name of a
// regular file in the dictionary's own directory (a link leading out of it,
// a FIFO or a device is refused), as one brudenswak document. Each is
// decoded once and its bytes let go before the import. Entries that
// canonicalize alone (`DslImportPlan::entries_alone`) are read as the import
// makes them (`StreamedGemsuReading`), the text let go before the model is
// finished; else the import's tree takes the common road.
std::expected<TextModel, TasvuError> read_dsl_dictionary(std::string_view path);

// Title, author, date (its instant the published date), abstract (as
// "description") and languages from the leading paragraphs that hold one sim
// each and from an abstract block; the walk stops at the first other block
// sim or verse. Names go through the sims. An author's sender place and date
// ("?." and "?-" beside the name) are the entries "place" and "date".
// `fields`, when given, is told the indexes of the title, author, date and
// languages paragraphs read, which the common road leaves out of the text.
TextMetadata collect_document_metadata(const gemsu::BlockList& blocks, const GemsuSims* sims,
                                       std::vector<std::size_t>* fields = nullptr);
// The same walk a block at a time, for a reading handed its blocks as they
// are made: `take` says whether the block is one of the fields the text leaves
// out; once the walk has stopped, none is.
class MetadataWalk {
 public:
  explicit MetadataWalk(const GemsuSims* sims) : sims_(sims) {}
  bool take(const gemsu::GemsuBlock& block);
  bool stopped() const noexcept { return stopped_; }
  TextMetadata metadata() && { return std::move(metadata_); }

 private:
  const GemsuSims* sims_;
  TextMetadata metadata_;
  bool stopped_ = false;
};
// The common road, the document consumed; `literary` on the lit: route.
std::expected<TextModel, TasvuError> read_gemsu_document(gemsu::GemsuDocument document, bool literary);
// The common road for a document handed over a top-level block at a time as
// its import makes them: each canonicalized alone (`BlockCanonicalizer`),
// its metadata walked (`MetadataWalk`), converted and freed before the next,
// so the whole tree is never held. A run of list items or numbered siblings
// is held until it ends and read as one list, as the whole document's road
// reads it. For an import whose blocks canonicalize so (a dictionary's
// entries, `DslImportPlan::entries_alone`; Markdown; HTML; Org).
// Runs under the memory budget open on this thread; the first error fails
// every later step.
class StreamedGemsuReading {
 public:
  StreamedGemsuReading(std::string_view dialektos_name, std::size_t expected_blocks, bool literary);
  ~StreamedGemsuReading();
  StreamedGemsuReading(const StreamedGemsuReading&) = delete;
  StreamedGemsuReading& operator=(const StreamedGemsuReading&) = delete;
  // The labels of the notes the document defines: a block calling one whose
  // body is not yet read is held, with the blocks after it, until it is.
  void await_notes(std::unordered_set<std::string> defined);
  // How many top-level blocks the document has, where the import knows (a
  // dictionary's entries): the model's blocks are reserved by the share read.
  void expect_top_blocks(std::size_t count) noexcept;
  std::expected<void, TasvuError> add(gemsu::GemsuBlock block);
  // `add` as an import's sink: a block the reading refuses stops the import,
  // and `failure` says why.
  gemsu::Result<void> take(gemsu::GemsuBlock block);
  const std::optional<TasvuError>& failure() const noexcept;
  std::expected<TextModel, TasvuError> finish() &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
// A gvx or gvk file; a definition file is `NotADocument`.
std::expected<TextModel, TasvuError> read_gemsu_file_text(std::string_view path);

// One import step (`import` answers a gemsu document) held to the memory
// budget on its own: past it it is refused, whatever it gave. `input` is what
// the step reads from (the document's text), held beside what it makes.
template <class Import>
std::expected<gemsu::GemsuDocument, TasvuError> import_within_memory_budget(Import&& import, std::uint64_t input = 0) {
  const gemsu::MemoryBudget budget(gemsu::document_memory_bound(), input);
  gemsu::Result<gemsu::GemsuDocument> document = import();
  if (document)
    if (auto spent = gemsu::check_memory_budget(); !spent) document = std::unexpected(std::move(spent.error()));
  if (!document) return std::unexpected(TasvuError::gemsu(std::move(document.error())));
  return std::move(*document);
}

// The import step alone, by word: "md", "djot", "html", "rst", "org" and the
// words of `import_xml_format`; any other word is `UnknownFormat`. For a
// caller that frees the text before the document takes the road.
std::expected<gemsu::GemsuDocument, TasvuError> import_gemsu_format(std::string_view text, std::string_view word);
// The same for the ten XML words alone.
std::expected<gemsu::GemsuDocument, TasvuError> import_xml_document(std::string_view text, std::string_view word);
// `import_gemsu_format` over a text handed over, freed once the import no
// longer needs it: a token corpus's ("proiel", "rnc", "opencorpora") once read
// into its corpus model, before its tree is written; any other once imported.
std::expected<gemsu::GemsuDocument, TasvuError> import_gemsu_text(std::string text, std::string_view word);
// `import_gemsu_text` then `import_then_build`, but Markdown, HTML, Org and USFM
// (a book at a time) are read as they are imported (`StreamedGemsuReading`): the whole tree is never held,
// and a page's text is freed once its events are made (a page whose note
// items have no id, named by their places, gathers its whole tree first).
std::expected<TextModel, TasvuError> read_gemsu_text(std::string text, std::string_view word);
// An import's document through the common road (not literary).
std::expected<TextModel, TasvuError> import_then_build(std::expected<gemsu::GemsuDocument, TasvuError> imported);
// "tei", "docbook", "jats", "usx", "usfm", "osis", "fb2", "rnc",
// "opencorpora", "proiel", exact and case-sensitive.
std::expected<TextModel, TasvuError> import_xml_format(std::string_view text, std::string_view word);
// The same over a text handed over, freed once imported: the model is built
// without it beside; USFM is read as `read_gemsu_text` reads it.
std::expected<TextModel, TasvuError> import_xml_text(std::string text, std::string_view word);
std::expected<TextModel, TasvuError> import_markdown_text(std::string_view text);
std::expected<TextModel, TasvuError> import_djot_text(std::string_view text);
std::expected<TextModel, TasvuError> import_html_text(std::string_view text);
std::expected<TextModel, TasvuError> import_rst_text(std::string_view text);
std::expected<TextModel, TasvuError> import_org_text(std::string_view text);
// A Word package's bytes.
std::expected<TextModel, TasvuError> import_docx_bytes(std::string_view bytes);

// The lit: route: the literary reading, and with a scheme the document's
// reference markers as milestones of it and the model's reference scheme.
// A gvx file as `read_gemsu_file_text` reads it.
std::expected<TextModel, TasvuError> read_gemsu_file_lit(std::string_view path, std::optional<std::string_view> scheme);
// "tei" (the scheme handed to the TEI import too), "usx", "usfm", "osis",
// "fb2", "rnc", "opencorpora", "proiel"; any other word is `UnknownFormat`.
std::expected<TextModel, TasvuError> import_xml_format_lit(std::string_view text, std::string_view word,
                                                           std::optional<std::string_view> scheme);
// Its two steps, for a caller that frees the text in between.
std::expected<gemsu::GemsuDocument, TasvuError> import_xml_document_lit(std::string_view text, std::string_view word,
                                                                        std::optional<std::string_view> scheme);
// The first step over a text handed over, freed as `import_gemsu_text` frees it.
std::expected<gemsu::GemsuDocument, TasvuError> import_xml_text_lit(std::string text, std::string_view word,
                                                                    std::optional<std::string_view> scheme);
std::expected<TextModel, TasvuError> read_literary_document(std::expected<gemsu::GemsuDocument, TasvuError> imported,
                                                            std::optional<std::string_view> scheme);

}  // namespace nilvo
