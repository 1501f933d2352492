#pragma once

// Word packages (DOCX) through gemsu: `import_docx` reads the bytes of a
// package into one vendasorik document. The package reader keeps the XML
// parts the import reads (document, styles, numbering, relationships, core
// properties, notes, comments, custom XML parts) and checks every other entry
// against its CRC-32 without holding it; the styles, numbering and
// relationships become hash maps built once; the body is walked into a flat
// list of paragraph items and finished tables (`read_docx_blocks`), whose
// roles come from numbering (the paragraph's or its list style's), outline
// levels and style chains, and `structure_docx_blocks` nests that list into
// sections, lists, quotations, figures and front-matter sims. Runs give
// texts, strong, emphasis and verbatim inlines; hyperlinks, bookmarks, note
// callouts (the notes defined at the end, in the order of first reference)
// and pictures (`media/…` blocks), text boxes (their blocks after the
// paragraph, headings plain; of an "mc:AlternateContent" the first form);
// every break parts words, a page break
// too. Complex fields are kept on a stack and each is handed to
// `convert_field_code` at its end (a field still open when its paragraph
// ends, a table of contents, gives that paragraph what it has shown so far,
// so its paragraphs stay apart): reference-manager and
// Word citations become cite monos with fendoquestil entries, which join the
// package's own Word sources (`import_word_sources`) in one bibliography.
//
// What it keeps true:
// - Every failure is "docx import: …" under the resource kind; no partial
//   document is returned. Field conversion never fails.
// - Bounds: one kept part at most `docx_part_bound` bytes, all kept parts
//   together at most `docx_parts_bound`, every entry together at most
//   `docx_package_bound`, each judged by its declared size before anything is
//   read (a stream longer than declared fails in the zip reader); tables in
//   cells, hyperlinks, simple fields and notes count in the frame's nesting
//   guard at `max_docx_nesting`; style chains stop at a repeat and after 16
//   bases; numbers read from attributes never overflow; citation JSON nests
//   at most 127 levels (the JSON reader's bound).
// - A notes part is read at most once per kind; a reference met while its
//   kind's part is being read gets its callout without reading it again.
// - Cited entries are keyed, so a key is looked up once, not searched for.
//
// Also known as: `docx_sim_paragraph` (`paragraph_with_inline_sim`),
// `inline_plain_text` (`docx_plain_text`, over
// `inline_plain_text_with_verbatim`), the package entries (`DocxEntries`).
//
// Example:
//   auto document = import_docx(bytes);  // vendasorik: title, body, notes

#include "gemsu/src/endo/endo.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo::gemsu {

inline constexpr std::uint64_t docx_part_bound = 268435456;
inline constexpr std::uint64_t docx_parts_bound = 1073741824;
// Every entry is inflated once to check its CRC-32 (pictures and the rest
// are then dropped): the declared sizes of all of them together.
inline constexpr std::uint64_t docx_package_bound = 4294967296;
inline constexpr std::size_t max_docx_nesting = 256;

// "docx import: {message}", resource kind.
GemsuError docx_error(std::string_view message);

// The package entries: the kept parts' bytes by exact name (a later entry of
// one name wins), and the names of every file entry.
struct DocxEntries {
  std::unordered_map<std::string, std::string> parts;
  std::unordered_set<std::string> names;
};

struct DocxRelationship {
  std::string target;
  bool external = false;
};

enum class DocxNoteKind : std::uint8_t { Footnote, Endnote, Comment };

struct DocxNote {
  std::string symbol;
  std::string onym;
  BlockList blocks;
};

// One open complex field.
struct DocxField {
  std::string instruction;
  InlineList result;
  bool separated = false;
};

// The state of one import, shared by every reader of the body.
struct DocxImport {
  explicit DocxImport(DocxEntries& package) : entries(package) {}

  DocxEntries& entries;
  std::unordered_map<std::string, std::uint8_t> outline_levels;
  std::unordered_map<std::string, std::string> based_on;
  // The numbering a style itself carries (its numbering id and level), as
  // Word and python-docx write list styles.
  std::unordered_map<std::string, std::pair<std::string, std::uint8_t>> style_numbering;
  std::unordered_map<std::string, std::string> numbering_instances;
  // abstract numbering id → level → format
  std::unordered_map<std::string, std::unordered_map<std::uint8_t, std::string>> numbering_formats;
  // abstract numbering id → its levels whose marker is blank (pandoc numbers a block inside a list item so)
  std::unordered_map<std::string, std::unordered_set<std::uint8_t>> markerless_levels;
  std::unordered_map<std::string, DocxRelationship> relationships;
  // footnotes, endnotes, comments by id
  std::array<std::unordered_map<std::string, BlockList>, 3> note_maps;
  std::array<bool, 3> notes_read{};
  // While a kind's part is read: the ids it will define, and the callouts
  // given meanwhile (indices into `notes`) whose blocks come when it is done.
  std::array<std::optional<std::unordered_set<std::string>>, 3> notes_reading;
  std::array<std::vector<std::pair<std::size_t, std::string>>, 3> notes_pending;
  std::vector<DocxNote> notes;
  std::unordered_map<std::string, std::string> note_onyms;
  std::array<std::uint64_t, 3> note_counts{};
  std::vector<std::pair<std::string, GemsuBlock>> cited_entries;
  std::unordered_map<std::string, std::size_t> cited_index;
  // Open complex fields, the innermost last.
  std::vector<DocxField> fields;
  bool suppress_result = false;
};

// ---------------------------------------------------------------- package

Result<GemsuDocument> import_docx(std::string_view bytes);
Result<GemsuDocument> read_docx_package(std::string_view bytes);
Result<DocxEntries> read_docx_entries(std::string_view bytes);
// The part's bytes as UTF-8, each invalid sequence U+FFFD; none when absent.
std::optional<std::string> docx_entry_text(const DocxEntries& entries, std::string_view name);
// `parse_xml_tree` over the part (the empty list when absent); the part's
// bytes are dropped once read.
Result<XmlEventList> parse_docx_part(DocxEntries& entries, std::string_view name);
// The first attribute of that name, the name lower-cased in ASCII.
std::optional<std::string_view> docx_attr(std::span<const XmlAttribute> attrs, std::string_view name);
struct DocxText {
  std::string text;
  std::size_t next = 0;
};
// The decoded texts from `start` to the first Close of `element`, no nesting
// counted; `next` after it, or the item count.
DocxText docx_element_text(const XmlEventList& items, std::size_t start, std::string_view element);
std::optional<std::string> docx_core_property(const XmlEventList& items, std::string_view element);
bool has_title_paragraph(const BlockList& blocks);
bool has_author_paragraph(const BlockList& blocks);
inline GemsuBlock docx_sim_paragraph(std::string_view symbol, InlineList inlines) {
  return paragraph_with_inline_sim(symbol, std::move(inlines), std::nullopt);
}

// ---------------------------------------------------------------- paragraph content

struct RunFlags {
  bool bold = false;
  bool italic = false;
  bool mono = false;
};

Result<std::size_t> read_docx_inlines(DocxImport& state, const XmlEventList& items, std::size_t start,
                                      std::string_view end, InlineList& inlines, BlockList& trailing);
Result<std::size_t> read_docx_run(DocxImport& state, const XmlEventList& items, std::size_t start,
                                  InlineList& inlines, BlockList& trailing);
void push_run_text(InlineList& inlines, RunFlags flags, std::string_view text);
// The content, " (", the "><" link and ")"; the link alone when the content's
// plain text is blank or the url itself; the content alone without a url.
InlineList docx_text_with_link(InlineList content, std::string_view url);
// A link to a bookmark: the content unless its trimmed plain text is the
// onym, then the ">" reference to it.
void push_bookmark_reference(InlineList& inlines, InlineList content, const std::string& onym);
// The index after the Close that ends `element` (same-named ones nesting), or
// "docx import: unterminated <{element}>".
Result<std::size_t> skip_docx_element(const XmlEventList& items, std::size_t start, std::string_view element);
inline GemsuInline make_mono_inline(std::string_view symbol, std::string_view value) {
  return make_monosim(symbol, value);
}
// The plain text of inlines, verbatim texts included (the Word readers'
// `inline_plain_text`; the parser's function of that name has another rule).
inline std::string docx_plain_text(const InlineList& inlines) {
  std::string out;
  inline_plain_text_with_verbatim(inlines, out);
  return out;
}

// ---------------------------------------------------------------- fields and sources

// What a field becomes, appended to `output`; never fails: citations become
// ">[" cite monos (and entries in `cited_entries`), index entries "%%" monos,
// hyperlinks links; rendered bibliographies give nothing; every other field
// keeps what it displays.
void convert_field_code(DocxImport& state, std::string_view instruction, InlineList result, InlineList& output);
// The citation keys of one CSL citation (Zotero, Mendeley), in order; the
// items' data become entries for keys not cited yet.
std::vector<std::string> import_csl_citation(DocxImport& state, std::string_view json);
// The same for an EndNote citation's XML.
std::vector<std::string> import_endnote_citation(DocxImport& state, std::string_view xml);
// CSL values: a string as it is or a number in its JSON form; names joined
// by " and "; one name as "family, given", family, or the literal name.
std::optional<std::string> csl_text_field(const Document& object, std::string_view variable);
std::optional<std::string> csl_name_list(const Document& object, std::string_view variable);
std::optional<std::string> csl_name(const Document& name);
// The first double-quoted argument, else the second word, else "".
std::string field_argument(std::string_view instruction);
// The texts of every `element` in [begin, end), white space collapsed and
// trimmed, empty ones left out; after one element the search goes on past
// its Close, so a run of unclosed openings is read once.
std::vector<std::string> element_texts(const XmlEventList& items, std::size_t begin, std::size_t end,
                                       std::string_view element);
// Alphanumeric characters kept as they are, each run of others one "-",
// none at the ends.
std::string citation_key_slug(std::string_view text);
// The entry blocks of the package's Word bibliography sources.
Result<BlockList> import_word_sources(const DocxEntries& entries);

// ---------------------------------------------------------------- blocks

enum class ParagraphRole : std::uint8_t {
  UnorderedItem = 0,
  OrderedItem = 1,
  Plain = 2,
  Heading = 3,
  Title = 4,
  Subtitle = 5,
  Author = 6,
  Abstract = 7,
  Quote = 8,
  SourceCode = 9,
  Caption = 10,
};

struct DocxParagraphItem {
  InlineList inlines;
  BlockList trailing_blocks;
  ParagraphRole role = ParagraphRole::Plain;
  std::uint8_t level = 0;
  // Numbered at a level that shows no marker: a block of the open item at `level`, opening none.
  bool continues_item = false;
};
// A finished block (a table) or a paragraph item.
struct DocxBlockItem {
  std::variant<GemsuBlock, DocxParagraphItem> item;
};

struct DocxBlocksRead {
  std::vector<DocxBlockItem> items;
  std::size_t next = 0;
};
Result<DocxBlocksRead> read_docx_blocks(DocxImport& state, const XmlEventList& items, std::size_t start,
                                        std::string_view end);
std::vector<std::string> style_chain(const std::unordered_map<std::string, std::string>& based_on,
                                     std::string_view style);
// `citation_key_slug` of the text when it is a valid sim name.
std::optional<std::string> sim_name_slug(std::string_view text);

// ---------------------------------------------------------------- structure

BlockList structure_docx_blocks(std::vector<DocxBlockItem> items);
BlockList prepend_paragraph(InlineList inlines, BlockList blocks);

}  // namespace nilvo::gemsu
