#pragma once

// The importers of foreign markup into gemsu documents share what is here:
//
// - gemsu's own XML reader: `parse_xml_tree` cuts a whole XML text into one
//   flat list of events (`Open` with its name, attributes and self-closing
//   flag, `Close`, `Text`) in document order, tolerant where the importers
//   need it (end tags are not matched, names not checked, internal subsets and
//   «<!-->» taken; CR LF and a lone CR read as LF everywhere, and a literal
//   tab or line end in an attribute value as a space, as XML 1.0 reads them);
//   `unescape_xml_entities` decodes references in texts, and
//   `escape_ampersands` writes CDATA back so that decoding restores it. Also
//   known as `XmlItem` (an event) and its debug rendering (`diagnostic`).
// - the import frame: the message form ("{format} import: {detail}", filed as
//   `Resource` or `Other`, broken input ending with its place "(line L,
//   column C)": `XmlEventList::place`, `source_place`, `place_of`,
//   `unterminated_error`), the per-thread nesting guard of the recursive
//   converters (`ImportRun`, `enter_import_depth`; also known as
//   `import_depth`), and the helpers over the event list and the tree:
//   `element_text` (also `tei_element_text`), `plain_element_text` (also the
//   second-half importers' `element_text`), `find_matching_end`,
//   `collapse_whitespace`, `concat_inlines`, `paragraph_with_inline_sim` (also
//   `sim_paragraph`), `inline_sim_list`, `unwrap_sims`, and the stack of open
//   sections that structuring walks share;
// - the rule for unmapped markup (`pass_over_element`, `loose_run_end`,
//   `unmapped_paragraph`): what an importer's table does not name is read,
//   not refused;
// - the small readers both halves of the importers use: `read_attributes`
//   (also `read_tag_attributes`), `attr_value`, `tei_import_error`,
//   `html_import_error`, `trim_inline_run` (also `trim_inline_edges`, and
//   `trim_inline_run_edges`, which tells where white space was cut, and
//   `push_spaced_span`, which puts it back outside the span, with
//   `without_doubled_spaces` after the run),
//   `plain_inline_text`, `make_mono`, `link_inline` (also `visible_url_link`),
//   `ordered_list_marker` (also `ordered_item_number`), `find_closer` (also
//   `find_span_closer`), `make_bibliography_entry` (the builder of
//   fendoquestil entries from XML sources, over the parser's
//   `bibliography_entry_block` and `field_block`; the BibTeX reader, which
//   keeps empty values, builds on those two directly);
// - the importers over the event list: TEI (one run loop and one block loop
//   whose element rows call the units' readers: tei_document.cpp for the
//   entry `import_tei_document` with line milestones and the document level,
//   tei_bibliography.cpp for `listBibl` entries, tei.cpp for the run loop,
//   blocks, notes and persons, tei_phrases.cpp, tei_rich.cpp, tei_header.cpp
//   and tei_dictionary.cpp, sharing tei_unit.hpp, the 256-level TEI nesting
//   guard and one `TeiImportContext` per import), DocBook (`import_docbook`,
//   `docbook_blocks`, `docbook_inlines`, its title placeholders), HTML
//   (`import_html` over `parse_html_events`, the HTML5 parser's tree as
//   events, and the block and inline readers), JATS (`import_jats`, `jats_blocks`,
//   `jats_inlines`, `jats_import_error`), USX and OSIS; and, over lines, USFM, djot, Org,
//   Markdown and reStructuredText (below); and the BibTeX reader
//   (`import_bibliography_entries`);
// - `SectionStack`, the open sections of the importers that nest headings
//   (also the section stack of the Word and token-corpus imports).
//
// What it keeps true:
// - One pass over the text; nothing is recursive, so nesting costs no stack.
//   The event list is one vector whose names and texts are offsets into the
//   list's copy of the source, with CDATA (rewritten) in one side buffer;
//   only attributes are allocated per element.
// - Bounds: a text over `max_xml_bytes`, a tag over `max_tag_bytes` and more
//   than `max_attributes` attributes on one element are refused as the
//   running import's ("jats import: …"; "tei import: …" outside one); a reference name is at most 31 characters, and numeric
//   references that overflow, are 0, surrogates or past U+10FFFF stay as
//   written.
// - The nesting guard counts at most `max_import_nesting` open converter
//   calls per thread and is back at 0 after every import, however it ended;
//   each guarded call asks the memory budget too (`check_memory_budget`).
//
// Example:
//   auto events = parse_xml_tree("<p>a &amp; b</p>");
//   auto [text, next] = *element_text(*events, 1, "p");  // "a & b", 3

#include "gemsu/src/parser/parser.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nilvo::gemsu {

inline constexpr std::size_t max_xml_bytes = std::size_t{256} << 20;
inline constexpr std::size_t max_tag_bytes = std::size_t{1} << 20;
inline constexpr std::size_t max_attributes = 1024;
inline constexpr std::size_t max_import_nesting = 64;
// Web pages nest deeper than marked-up texts.
inline constexpr std::size_t max_html_nesting = 256;

// ---------------------------------------------------------------- errors

enum class ImportErrorKind : std::uint8_t { Resource, Other };
// "{format} import: {detail}": `Resource` only where a file or member is
// missing; broken markup is `Other`, rendered as the message alone.
GemsuError import_error(std::string_view format, ImportErrorKind kind, std::string_view detail);
// " (line L, column C)" of the byte at `offset` of `text` (1-based, columns
// in bytes): where a refusal's fault stands, as every importer writes it.
std::string source_place(std::string_view text, std::size_t offset);
// The place of `piece` in the text the running import reads
// (`ImportRun::read_text`); empty when it is no view into that text.
std::string place_of(std::string_view piece);
GemsuError tei_import_error(std::string_view detail);   // "tei import: …", Other
GemsuError html_import_error(std::string_view detail);  // "html import: …", Other

// ---------------------------------------------------------------- XML events

struct XmlAttribute {
  std::string name;  // ASCII-lowercased
  std::string value;  // references decoded

  bool operator==(const XmlAttribute&) const = default;
};
using XmlAttributes = std::vector<XmlAttribute>;

enum class XmlEventKind : std::uint8_t { Open, Close, Text };

// One event as the importers read it; the views live as long as the list.
struct XmlEvent {
  XmlEventKind kind = XmlEventKind::Text;
  std::string_view name;  // Open and Close
  std::string_view text;  // Text: as written, references not decoded
  std::span<const XmlAttribute> attrs;  // Open
  bool self_closing = false;  // Open

  bool is_open() const noexcept { return kind == XmlEventKind::Open; }
  bool is_close() const noexcept { return kind == XmlEventKind::Close; }
  bool is_text() const noexcept { return kind == XmlEventKind::Text; }
  bool opens(std::string_view element) const noexcept { return is_open() && name == element; }
  bool closes(std::string_view element) const noexcept { return is_close() && name == element; }
  // `Open { name: "N", attrs: [("A", "V")], self_closing: false }`,
  // `Close("N")` or `Text("T")`: the tokenizer's tests' rendering.
  std::string diagnostic() const;
  // The event as it is written, for messages: `<N>`, `</N>`, or the text
  // in backquotes (its first 40 bytes, cut at a character).
  std::string written() const;
};

class XmlEventList {
 public:
  std::size_t size() const noexcept { return records_.size(); }
  bool empty() const noexcept { return records_.empty(); }
  XmlEvent operator[](std::size_t i) const noexcept;
  // The events from `begin` to `end` alone, then a Close of `closing`: a
  // stretch read as an element's content of its own (its events keep their
  // positions while this list lives).
  XmlEventList slice(std::size_t begin, std::size_t end, std::string_view closing) const;
  // Keeps the events `keep` answers true for; it is asked once per event, in order.
  void retain_events(const std::function<bool(const XmlEvent&)>& keep);
  // The line and column (1-based, columns in bytes) where the event at `i`
  // stands in the source; 0, 0 for an event the list made itself.
  std::pair<std::size_t, std::size_t> position(std::size_t i) const noexcept;
  // " (line L, column C)" for a message about the event at `i`; empty where
  // the position is not known (inserted events).
  std::string place(std::size_t i) const;
  // The name of the start or end tag at `i` read as its first `length`
  // bytes ("div1" as "div").
  void shorten_name(std::size_t i, std::size_t length) noexcept;
  // A self-closing start tag to stand right after the event at `after`.
  struct Insertion {
    std::size_t after = 0;
    std::string name;
    XmlAttributes attrs;
  };
  // The list with the insertions (in order of `after`) among its events,
  // each event copied once; the list itself is moved from.
  XmlEventList with_insertions(std::vector<Insertion> insertions) &&;

 private:
  friend Result<XmlEventList> parse_xml_tree(std::string_view text);
  friend Result<XmlEventList> parse_xml_tree_owned(std::string&& text);
// The same reading `text` where it lies, without a copy (one is made only when
// its line ends must be folded): the caller keeps the text alive and unchanged
// while the list and its events live.
Result<XmlEventList> parse_xml_tree_in_place(std::string_view text);
  friend Result<XmlEventList> parse_xml_tree_in_place(std::string_view text);
  friend class HtmlEventsBuilder;
  // The list's own copy of `text` is `*owned` moved in when given (it holds
  // `text`'s bytes), else a copy.
  static Result<XmlEventList> tokenize(std::string_view text, std::string* owned, bool in_place = false);

  // The source's bytes: the caller's text when it is read in place, else the list's copy.
  std::string_view source() const noexcept { return in_place_ ? source_view_ : std::string_view(source_); }

  // Offsets fit 32 bits: the text is bounded by `max_xml_bytes`.
  struct Record {
    std::uint32_t begin;
    std::uint32_t size;
    std::uint32_t attrs_begin;
    std::uint16_t attrs_count;
    XmlEventKind kind;
    bool self_closing : 1;
    bool side : 1;  // the text is in the side buffer
  };
  std::string source_;
  std::string_view source_view_;  // the caller's text, when `in_place_`
  bool in_place_ = false;
  std::string side_;
  std::vector<Record> records_;
  std::vector<XmlAttribute> attributes_;
  // A slice's events keep their places: each one's offset in the source it
  // was cut from (`no_origin` for one the list made), read from that
  // source, which outlives the slice.
  static constexpr std::uint32_t no_origin = UINT32_MAX;
  std::vector<std::uint32_t> origin_;
  std::string_view origin_source_;
  // What the list holds (its texts, records, attributes and origins),
  // charged to the reading while it lives; settled where it is made.
  MemoryCharge held_;
  void settle_charge() noexcept;
};

Result<XmlEventList> parse_xml_tree(std::string_view text);
// The same over a text handed over: the list keeps it instead of a copy (the
// text is left empty whatever the outcome).
Result<XmlEventList> parse_xml_tree_owned(std::string&& text);
// The same reading `text` where it lies, without a copy (one is made only when
// its line ends must be folded): the caller keeps the text alive and unchanged
// while the list and its events live.
Result<XmlEventList> parse_xml_tree_in_place(std::string_view text);
// A page as a browser reads it: the events of the tree the HTML5 parser of
// nilvo-html5 builds (the one parser of the tree's HTML readers), so character
// references, malformed tags, implied and stray end tags, foster-parented
// table text and the nesting are the standard's. Names are the parser's
// (lowercase for HTML), attribute values decoded, void elements and empty
// SVG or MathML elements self-closing, comments dropped; the events have no
// position. Refused ("html import: …", `Other`) only past a bound: a text over
// `max_xml_bytes`, more than `max_attributes` attributes on one element.
Result<XmlEventList> parse_html_events(std::string_view text);
std::string unescape_xml_entities(std::string_view text);
std::string escape_ampersands(std::string_view text);

// The attributes of a tag's text after its name; errors are "html import: …".
Result<XmlAttributes> read_attributes(std::string_view text);
// The value of the first attribute of exactly that name.
std::optional<std::string_view> attr_value(std::span<const XmlAttribute> attrs, std::string_view name);

// ---------------------------------------------------------------- frame

// Each run of Unicode White_Space one space; nothing trimmed.
std::string collapse_whitespace(std::string_view text);

struct ElementText {
  std::string text;
  std::size_t next = 0;  // after the element's Close
};
// Every decoded text of the element, nested ones too, whitespace collapsed.
Result<ElementText> element_text(const XmlEventList& events, std::size_t start, std::string_view element);
// Every decoded text of the element, nested ones too, white space kept;
// line feeds trimmed at both ends.
Result<ElementText> plain_element_text(const XmlEventList& events, std::size_t start, std::string_view element);
// The index of the first start tag (the root element), or 0: where a refusal
// about the document as a whole points.
std::size_t first_element(const XmlEventList& events) noexcept;
// The index after the Close that ends the element, same-named ones nesting.
Result<std::size_t> find_matching_end(const XmlEventList& events, std::size_t start, std::string_view element);

inline GemsuInline text_inline(std::string text) { return GemsuInline{GemsuInline::Text{std::move(text)}}; }
inline bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  for (const std::string_view n : names)
    if (n == name) return true;
  return false;
}
inline bool blank(std::string_view text) { return trim_white_space(text).empty(); }
inline bool ends_with_mono(const InlineList& inlines) {
  return !inlines.empty() && std::holds_alternative<GemsuInline::Monosim>(inlines.back().node);
}
GemsuBlock paragraph_with_inline_sim(std::string_view symbol, InlineList children, std::optional<std::string> onym);
InlineList concat_inlines(InlineList first, InlineList second);
InlineList inline_sim_list(std::string_view symbol, InlineList children, std::vector<std::string> genoses);
// Every inline sim replaced by its children.
InlineList unwrap_sims(InlineList inlines);

// One import on this thread: the nesting counter starts at 0 and is at 0
// again when the scope ends. Named by its format ("jats"), it is the format
// the shared readers' refusals (the XML reader's, an unterminated element's)
// name while it runs.
class ImportRun {
 public:
  ImportRun() noexcept;
  explicit ImportRun(std::string_view format) noexcept;
  ~ImportRun();
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;
  // The import's whole event list, where an unterminated element's start
  // tag is looked for; it outlives the run's reading.
  void read_from(const XmlEventList& events) const noexcept;
  // The import's text, where `place_of` finds a piece of it.
  void read_text(std::string_view text) const noexcept;

 private:
  std::string_view outer_;
  const XmlEventList* outer_events_;
  std::string_view outer_text_;
};
// The text `place_of` finds pieces in while it lives, for an import that
// reads itself again over pieces it rewrote (Org's nested blocks) and so
// keeps no `ImportRun` of its own; the outer text stays when one is set.
class ImportTextScope {
 public:
  explicit ImportTextScope(std::string_view text) noexcept;
  ~ImportTextScope();
  ImportTextScope(const ImportTextScope&) = delete;
  ImportTextScope& operator=(const ImportTextScope&) = delete;

 private:
  std::string_view outer_;
};
// The format of the import running on this thread, else `fallback`.
std::string_view running_import_format(std::string_view fallback) noexcept;
// "{format} import: unterminated <name> (line L, column C)": the running
// import's format, else `fallback_format`, and the place of the start tag
// left open last in the run's event list (`ImportRun::read_from`).
GemsuError unterminated_error(std::string_view fallback_format, std::string_view element);

// One guarded converter call; released when it goes.
class ImportDepthGuard {
 public:
  ImportDepthGuard(ImportDepthGuard&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  ImportDepthGuard& operator=(ImportDepthGuard&&) = delete;
  ~ImportDepthGuard();

 private:
  friend Result<ImportDepthGuard> enter_import_depth(std::string_view format, ImportErrorKind kind, std::size_t limit);
  ImportDepthGuard() noexcept : held_(true) {}
  bool held_;
};
// Fails with "{format} import: nesting deeper than {limit} levels" at the limit.
Result<ImportDepthGuard> enter_import_depth(std::string_view format, ImportErrorKind kind,
                                            std::size_t limit = max_import_nesting);
// The counter's value on this thread.
std::size_t import_depth() noexcept;

// ---------------------------------------------------------------- unmapped markup

// What an importer's table does not name does not refuse a real document; a
// refusal is for broken input and passed bounds. Each importer's table names
// only what it maps and falls back on these three forms:
// - passed over: an element that carries no text for a reader (a script, an
//   identifier), skipped with its content by `pass_over_element`;
// - an unmapped inline: its content, read by the importer's own inline
//   reader, so the inline children it knows stay what they are;
// - an unmapped block: the blocks of its content, read by the importer's own
//   block reader, where a stretch of inline content among them (bare text,
//   inline elements) is one paragraph: `loose_run_end` finds where the stretch
//   stops, `XmlEventList::slice` hands it to the inline reader, and
//   `unmapped_paragraph` makes the paragraph (`loose_inline_run` does the
//   first two). An element that holds inline
//   content only is so one paragraph of its text.
// The line-markup importers give an unknown directive's or marker's text as
// `unmapped_paragraph`, its name as the class.

// The index after the element whose start tag is at `start`, content and all
// (after the tag alone when it is self-closing); unterminated is
// "{format} import: unterminated <name>", filed under `Other`.
Result<std::size_t> pass_over_element(const XmlEventList& events, std::size_t start, std::string_view format);
// Where a stretch of inline content that begins at `start` stops: at the
// first element `is_block` names, at the first Close outside the stretch's
// elements, or at `end`. The elements in the stretch are passed whole.
Result<std::size_t> loose_run_end(const XmlEventList& events, std::size_t end, std::size_t start,
                                  const std::function<bool(const XmlEvent&)>& is_block, std::string_view format);
// The stretch of inline content from `start` (to where `loose_run_end` stops
// it), read by `read(run_events, closing)` over a list of its own events that
// a Close of `closing` ends: what the reader gave, and where the stretch
// stopped.
template <class Run>
struct LooseRun {
  Run run;
  std::size_t next = 0;
};
template <class Read>
auto loose_inline_run(const XmlEventList& events, std::size_t end, std::size_t start,
                      const std::function<bool(const XmlEvent&)>& is_block, std::string_view format,
                      std::string_view closing, Read read)
    -> Result<LooseRun<typename std::invoke_result_t<Read, const XmlEventList&, std::string_view>::value_type>> {
  Result<std::size_t> stop = loose_run_end(events, end, start, is_block, format);
  if (!stop) return std::unexpected(std::move(stop.error()));
  const XmlEventList run_events = events.slice(start, *stop, closing);
  auto run = read(run_events, closing);
  if (!run) return std::unexpected(std::move(run.error()));
  return LooseRun<typename std::invoke_result_t<Read, const XmlEventList&, std::string_view>::value_type>{
      std::move(*run), *stop};
}
// The span markers of a table cell written with colspan and rowspan: "+>"
// and "+_", each only at 2 or more (the value an argument only: nothing is
// sized by it); and the "+:" cell of the content, the markers leading its
// first paragraph (or a paragraph of their own before other blocks).
InlineList cell_span_markers(std::span<const XmlAttribute> attrs);
GemsuBlock table_cell(BlockList content, InlineList markers);
// The inlines, trimmed, as a paragraph (one "_" sim of the class around them
// when a class is given); none when nothing but white space is left.
std::optional<GemsuBlock> unmapped_paragraph(InlineList inlines, std::optional<std::string> class_name = std::nullopt);

// ---------------------------------------------------------------- small readers

// Blank texts dropped from both ends, then the outer texts trimmed.
void trim_inline_run(InlineList& inlines);
// The same, telling whether white space stood at the start and at the end:
// a span whose content ends in a space parts it from the word after it.
struct TrimmedEdges { bool start = false, end = false; };
TrimmedEdges trim_inline_run_edges(InlineList& inlines);
// Appends `span` (made of inlines trimmed so) with the cut white space as a
// space outside it, where the inlines before it do not end in one already.
void push_spaced_span(InlineList& inlines, TrimmedEdges edges, GemsuInline span);
// A run read so, less the spaces put after a span that white space follows
// anyway, and the one that ends the run.
InlineList without_doubled_spaces(InlineList inlines);
inline void trim_inline_edges(InlineList& inlines) { trim_inline_run(inlines); }
// The texts of text inlines, into sims and diaphanes; not trimmed.
void plain_inline_text(const InlineList& inlines, std::string& out);
// The same with verbatim texts included (the Word, FictionBook and link-text readers).
void inline_plain_text_with_verbatim(const InlineList& inlines, std::string& out);
// A monosim whose value is the slug of `value`.
GemsuInline make_mono(std::string_view symbol, std::string_view value);
// A "><" sim around the text.
GemsuInline link_inline(std::string_view target);

struct OrderedMarker {
  std::uint64_t number = 0;
  std::string_view rest;
};
// "12. rest" or "12) rest" (the digits, "." or ")" and one space; the rest
// may be empty); none past 64 bits. The line comes without its indent. Org,
// djot and Markdown items follow this one rule (also known as
// `ordered_item_number`); rst takes its "." form alone (`dot_list_marker`).
std::optional<OrderedMarker> ordered_list_marker(std::string_view line);
inline std::optional<OrderedMarker> ordered_item_number(std::string_view line) { return ordered_list_marker(line); }

// The closing delimiter of a span opened at `opener`: the same character,
// not after white space, followed by nothing, white space or ASCII punctuation.
std::optional<std::size_t> find_closer(std::u32string_view characters, std::size_t opener);

// ---------------------------------------------------------------- TEI

// TEI nests deeper than the text-markup readers: its readers share the guard
// at this bound.
inline constexpr std::size_t max_tei_nesting = 256;

// The citation keys of a document's bibliography: views into its entries'
// lemmas, which outlive the import's walk.
using TeiBibliographyKeys = std::unordered_set<std::string_view>;

// One TEI import's state (also known as the TEI importer state); a fresh one
// per import, so its note counter starts at 0.
struct TeiImportContext {
  TeiBibliographyKeys bibliography_ids;
  std::uint64_t note_counter = 0;
};

// What one phrase-level read gives: the run, the blocks lifted out of it, and
// the index after its closing tag.
struct TeiInlineRun {
  InlineList inlines;
  BlockList lifted;
  std::size_t next = 0;
  // Where white space was trimmed off the run (the JATS reader sets it).
  TrimmedEdges edges{};
};

struct BlocksRead {
  BlockList blocks;
  std::size_t next = 0;
};

struct BlockRead {
  GemsuBlock block;
  BlockList lifted;
  std::size_t next = 0;
};

// ---------------------------------------------------------------- bibliography entries

// One fendoquestil entry: the "&" block, its lemma the key, its one genos
// the entry type, its children the ":" fields in order; fields with an empty
// or absent value are left out. The XML importers build their entries here;
// the BibTeX reader keeps a field written empty and so builds over
// `bibliography_entry_block` and `field_block` itself.
GemsuBlock make_bibliography_entry(std::string key, std::string genus,
                                   std::span<const std::pair<std::string, std::optional<std::string>>> fields);
GemsuBlock make_bibliography_entry(std::string_view key, std::string_view genus,
                                   std::span<const std::pair<std::string, std::string>> fields);

// ---------------------------------------------------------------- HTML, DocBook, JATS

// An HTML text as a gv-html document: scaffolding (html, body, head and what
// head holds) dropped, the rest read by `html_blocks`. A converter's notes
// are notes: a call (role doc-noteref, EPUB type noteref, class footnote-ref
// or footnoteRef) is a deixis to the body, its number no words; the items
// with ids of the page's notes part (role doc-endnotes, class footnotes or
// footnote) and items whose role or type says note are footnote bodies; a
// back-link (role doc-backlink, class footnote-back …) shows nothing.
// LibreOffice's call (class sdfootnoteanc or sdendnoteanc, to "#sdfootnoteNsym")
// names the division of id sdfootnoteN or sdendnoteN, a note's body.
Result<GemsuDocument> import_html(std::string_view text);
// What a reading handed a page's top-level blocks learns before the first.
struct HtmlImportPlan {
  std::size_t events = 0;  // the body's events: more than the blocks the model makes
  // Every name a note's body may take: more than the import gives, never fewer.
  std::unordered_set<std::string> note_bodies;
  // False where a note item has no id: its body is named by its place among
  // the events, which no list of names can tell before it is read.
  bool named_notes = true;
};
// The same blocks handed to `sink` a top-level block at a time as each is
// made, the head's first; `plan` is told of the page once its events are
// made and `text` is freed. The first error ends the import.
Result<void> import_html_each(std::string text, const std::function<void(HtmlImportPlan&)>& plan,
                              const BlockSink& sink);
// The block builder, from `start` to the Close of `closing` (consumed), or to
// the end of the events without one. Also known as `import_html_blocks`.
Result<BlocksRead> html_blocks(const XmlEventList& events, std::size_t end, std::size_t start,
                               std::optional<std::string_view> closing);
struct InlinesRead;
// The inline run of an element up to the Close of `closing` (consumed);
// `line_breaks` lets a strophe's `br` through as the line-break marker. With
// `notes`, a note written in place (an EPUB footnote aside) is a deixis there
// and its body a "^" sim added to `notes`; without, its words run on.
Result<InlinesRead> import_html_inlines(const XmlEventList& events, std::size_t start, std::string_view closing,
                                        bool line_breaks, BlockList* notes = nullptr);
// An `li`'s content from after its start tag, up to its Close.
Result<BlocksRead> import_html_list_item(const XmlEventList& events, std::size_t start);
// The "+" table from after the `table` start tag; rows "+-" and "+=", cells "+:".
Result<BlockRead> import_html_table(const XmlEventList& events, std::size_t start, std::optional<std::string> id);
// The "~" verse of a `div class="verse"` from after its start tag.
Result<BlockRead> import_html_verse(const XmlEventList& events, std::size_t start, Taxis taxis,
                                    std::vector<std::string> genoses);
inline Result<BlocksRead> import_html_blocks(const XmlEventList& events, std::size_t start,
                                             std::optional<std::string_view> closing) {
  return html_blocks(events, events.size(), start, closing);
}

// The symbol of the title placeholder: NUL, then "title".
inline constexpr std::string_view docbook_title_placeholder{"\0title", 6};

// A DocBook document (a book, an article, a chapter or any other sectioning
// element as its root) as a gv-docbook document; its root info's title,
// authors and date head it.
Result<GemsuDocument> import_docbook(std::string_view text);
// The blocks of one element's content, from after its start tag to the
// Close of `closing`; `footnotes` numbers the import's inline footnotes.
// Also known as `parse_docbook_blocks`.
Result<BlocksRead> docbook_blocks(const XmlEventList& events, std::size_t end, std::size_t start,
                                  std::string_view closing, std::uint64_t& footnotes);
inline Result<BlocksRead> parse_docbook_blocks(const XmlEventList& events, std::size_t end, std::size_t start,
                                               std::string_view closing, std::uint64_t& footnotes) {
  return docbook_blocks(events, end, start, closing, footnotes);
}
struct InlineRead {
  GemsuInline node;
  std::size_t next = 0;
};
// The anchor inline of the `anchor` start tag at `at` (its xml:id, else id).
Result<InlineRead> docbook_anchor(const XmlEventList& events, std::size_t end, std::size_t at);
// The inline content of an element up to its Close; footnote bodies lifted.
// Also known as `parse_docbook_inline`.
Result<TeiInlineRun> docbook_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                     std::string_view closing, std::uint64_t& footnotes);
inline Result<TeiInlineRun> parse_docbook_inline(const XmlEventList& events, std::size_t end, std::size_t start,
                                                 std::string_view closing, std::uint64_t& footnotes) {
  return docbook_inlines(events, end, start, closing, footnotes);
}
// The title placeholder paragraph at the head of the list, removed: its
// inlines. Also known as `take_docbook_title`.
std::optional<InlineList> take_title_placeholder(BlockList& blocks);
inline std::optional<InlineList> take_docbook_title(BlockList& blocks) { return take_title_placeholder(blocks); }
// Every paragraph that is only a placeholder becomes a paragraph of its
// inlines, in sim blocks too. Also known as `unwrap_docbook_titles`.
void unwrap_title_placeholders(BlockList& blocks);
inline void unwrap_docbook_titles(BlockList& blocks) { unwrap_title_placeholders(blocks); }

// JATS nests as deep as TEI; its readers share the guard at this bound.
inline constexpr std::size_t max_jats_nesting = 256;

// "jats import: …", filed under the resource kind.
GemsuError jats_import_error(std::string_view detail);
// A JATS article as a vendasorik document, its reference list an embedded
// fendoquestil bibliography; the front's author notes (corresp, fn) are
// notes where the front has them, its first pub-date the document's date. A
// paragraph wrapping a list, a quote or a table (as pandoc writes a
// definition's) gives its blocks.
Result<GemsuDocument> import_jats(std::string_view text);
// The blocks of the content of `container` (a body, a section, a note, any
// element); `depth` gives the symbols of the sections read here (0: "#").
Result<BlocksRead> jats_blocks(const XmlEventList& events, std::size_t end, std::size_t start,
                               std::string_view container, std::size_t depth, std::uint64_t& footnotes);
// The inline content of an element; `lifted` holds its footnote blocks.
Result<TeiInlineRun> jats_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                  std::string_view container, std::uint64_t& footnotes);
// Appends the ":" field of `name` unless the value is empty (also known as
// `push_field`).
void push_bibliography_field(BlockList& blocks, std::string_view name, std::string_view value);
inline void push_field(BlockList& blocks, std::string_view name, std::string_view value) {
  push_bibliography_field(blocks, name, value);
}

// ---------------------------------------------------------------- TEI entry

// The TEI import entry (also known as `import_tei_text`): a vendasorik
// document of the header, front matter and body with the bibliography last as
// one fendoquestil englossis, or a brudenswak document when any `entry`
// stands in the text. With a line unit, every `l` numbered 1 or a multiple of
// 5 gets a milestone of that unit ("3.5" in book 3). `import_tei` has none.
Result<GemsuDocument> import_tei_document(std::string_view text, std::optional<std::string_view> line_unit);
Result<GemsuDocument> import_tei(std::string_view text);
inline Result<GemsuDocument> import_tei_body(std::string_view text, std::optional<std::string_view> line_unit) {
  return import_tei_document(text, line_unit);
}
// The events with a self-closing `milestone` (unit, "book.line") after each
// `l` numbered 1 or a multiple of 5; `div` typed or subtyped "book" with a
// readable `n` numbers the lines inside it.
XmlEventList tei_line_milestones(XmlEventList events, std::string_view unit);
// The `listBibl` items outside the header as "&" entries, in order, keyed by
// their identifiers or "bibl-N" (also the TEI bibliography scan).
Result<BlockList> collect_tei_bibliography(const XmlEventList& events);
// A TEI dictionary's events as a brudenswak document: header blocks, loose
// headings and paragraphs, one "!" per entry, homographs numbered and
// references to entry identifiers pointed at the headword anchors.
Result<GemsuDocument> import_tei_dictionary_document(const XmlEventList& events);
// Every ">" mono whose argument the map holds gets the mapped anchor
// (stichoi are not entered).
Result<void> rewrite_entry_references(BlockList& blocks, const std::unordered_map<std::string, std::string>& anchors);

// The state of `normalize_milestones`: the page milestone last met and the
// scheme:value keys seen.
struct MilestoneState {
  std::string page_value;
  std::string page_scheme;
  std::unordered_set<std::string> seen;
};
// Page milestones carry their scheme to the sections under them, bekker line
// numbers take their page ("1094a5"), and a repeated scheme:value becomes " ".
Result<void> normalize_milestones(BlockList& blocks, MilestoneState& state);

Result<TeiInlineRun> import_tei_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                     std::string_view closing, TeiImportContext& context);
Result<BlocksRead> import_tei_blocks(const XmlEventList& events, std::size_t end, std::size_t start,
                                     std::string_view closing, std::size_t division_depth, TeiImportContext& context);
// A note's content as blocks (also known as `tei_note_blocks`); never empty.
Result<BlocksRead> import_tei_note_body(const XmlEventList& events, std::size_t end, std::size_t start,
                                        TeiImportContext& context);
Result<BlockRead> import_tei_epigraph(const XmlEventList& events, std::size_t end, std::size_t start,
                                      TeiImportContext& context);
Result<BlocksRead> import_tei_list_person(const XmlEventList& events, std::size_t end, std::size_t start,
                                          TeiImportContext& context);
Result<BlocksRead> import_tei_person(const XmlEventList& events, std::size_t end, std::size_t start,
                                     std::string_view element, std::optional<std::string> onym,
                                     TeiImportContext& context);
std::optional<std::string> xml_id_onym(std::span<const XmlAttribute> attrs);

// The shared TEI readers the block import calls.
Result<BlocksRead> read_loose_run(const XmlEventList& events, std::size_t end, std::size_t start,
                                  TeiImportContext& context);
Result<BlocksRead> read_quote_blocks(const XmlEventList& events, std::size_t end, std::size_t start,
                                     std::string_view element, TeiImportContext& context);
// What a reader keeps of the content its table does not name, at `at`: bare
// text is the paragraph of its stretch; an element is read on its own by the
// block loop (a figure as a figure, anything unmapped as the blocks of its
// content). A stray end tag is the caller's to refuse.
Result<BlocksRead> read_tei_unmapped(const XmlEventList& events, std::size_t end, std::size_t at,
                                     TeiImportContext& context);
bool is_sole_said(const XmlEventList& events, std::size_t end, std::size_t said);
Result<BlocksRead> read_said_block(const XmlEventList& events, std::size_t end, std::size_t said,
                                   TeiImportContext& context);
// The names the paragraph converters also go by.
inline Result<BlocksRead> element_content_blocks(const XmlEventList& events, std::size_t end, std::size_t start,
                                                 std::string_view element, TeiImportContext& context) {
  return read_quote_blocks(events, end, start, element, context);
}
inline Result<BlocksRead> loose_inline_paragraph(const XmlEventList& events, std::size_t end, std::size_t start,
                                                 TeiImportContext& context) {
  return read_loose_run(events, end, start, context);
}
inline bool said_ends_paragraph(const XmlEventList& events, std::size_t end, std::size_t said) {
  return is_sole_said(events, end, said);
}
inline Result<BlocksRead> said_paragraph(const XmlEventList& events, std::size_t end, std::size_t said,
                                         TeiImportContext& context) {
  return read_said_block(events, end, said, context);
}
Result<BlocksRead> read_list_block(const XmlEventList& events, std::size_t end, std::size_t start, bool ordered,
                                   TeiImportContext& context);
Result<BlockRead> read_line_group(const XmlEventList& events, std::size_t end, std::size_t start,
                                  TeiImportContext& context);
inline Result<BlocksRead> tei_list_items(const XmlEventList& events, std::size_t end, std::size_t start, bool ordered,
                                         TeiImportContext& context) {
  return read_list_block(events, end, start, ordered, context);
}
inline Result<BlockRead> tei_line_group(const XmlEventList& events, std::size_t end, std::size_t start,
                                        TeiImportContext& context) {
  return read_line_group(events, end, start, context);
}
// Heading placeholders no division took become "," phrases with genos "head".
Result<void> demote_head_placeholders(BlockList& blocks);
inline Result<void> resolve_head_placeholders(BlockList& blocks) { return demote_head_placeholders(blocks); }
// "tei import: unterminated <{name}>".
GemsuError unterminated_element_error(std::string_view name);
// A verse-shaped `quote` from after its start tag (also `read_verse_quote`):
// lines and speakers joined by " / ", loose text by " ", nested quotes and
// `q` as quotation sims, `bibl`, `app` readings, `placeName`, milestones,
// gaps ("…"); `lg` and `sp` read through, notes skipped.
Result<TeiInlineRun> verse_quote_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                         TeiImportContext& context);
inline Result<TeiInlineRun> read_verse_quote(const XmlEventList& events, std::size_t end, std::size_t start,
                                             TeiImportContext& context) {
  return verse_quote_inlines(events, end, start, context);
}
// "indirect" for `direct` "false", then "thought" for `aloud` "false".
std::vector<std::string> said_modifier_genoses(std::span<const XmlAttribute> attrs);
// The "?:" of `who`, then a "?%" per word of `ana`, slugged.
InlineList aphanes_monos(std::span<const XmlAttribute> attrs);
// A pointer's ">[" (bibliographic or a bibliography identifier) or ">" monosim.
inline GemsuInline pointer_mono(bool bibr, const TeiBibliographyKeys& bibliography_ids, std::string_view target) {
  return cite_or_ref_monosim(bibr || bibliography_ids.contains(target), {}, target);
}
// An `app` at phrase level, from after its start tag: its `lem` readings
// alone (also known as `apparatus_lemma_inlines`).
Result<TeiInlineRun> import_tei_app(const XmlEventList& events, std::size_t end, std::size_t start,
                                    TeiImportContext& context);
inline Result<TeiInlineRun> apparatus_lemma_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                                    TeiImportContext& context) {
  return import_tei_app(events, end, start, context);
}

// The block readers with a loop of their own, each from after the start tag.
// A `cit`: a blockquote of its quotations, its last `bibl` the hypograph.
Result<BlockRead> read_cit_block(const XmlEventList& events, std::size_t end, std::size_t start,
                                 TeiImportContext& context);
// An `app` at block level: the blocks of its `lem` readings.
Result<BlocksRead> read_app_lemma(const XmlEventList& events, std::size_t end, std::size_t start,
                                  std::size_t division_depth, TeiImportContext& context);
// A `figure`: a "<" block (form code 0), its caption the lemma, one media
// block per graphic; the blocks lifted out of the caption beside it.
Result<BlockRead> import_tei_figure(const XmlEventList& events, std::size_t end, std::size_t start,
                                    TeiImportContext& context, std::optional<std::string> onym);
// An `sp`: a ":" dialogue of blocks, or a ":~" (or "~") verse of its lines.
Result<BlocksRead> import_tei_speech(const XmlEventList& events, std::size_t end, std::size_t start,
                                     std::optional<std::string_view> who, std::size_t division_depth,
                                     TeiImportContext& context);
struct AbVerseRead {
  NodeList<Strophe> strophes;
  BlockList lifted;
  std::size_t next = 0;
};
// An `ab` of lines: its strophes and the footnotes and blocks lifted beside them.
Result<AbVerseRead> import_tei_ab_verse(const XmlEventList& events, std::size_t end, std::size_t start,
                                        TeiImportContext& context);
// A `castList` (or `castGroup`, `closing`): ":!" item lines, "#_" headings and
// role descriptions, groups flattened; loose text a paragraph, any other
// element its blocks.
Result<BlocksRead> import_tei_cast_list(const XmlEventList& events, std::size_t end, std::size_t start,
                                        std::string_view closing, TeiImportContext& context);
// A `table` from after its start tag: a "+" block whose lemma is its head,
// "+-" rows ("+=" for role="label") of "+:" cells, each cell's "+>" and "+_"
// spans (cols, rows of 2 or more) before its trimmed text; the blocks lifted
// out of the cells beside it.
Result<BlockRead> tei_table_block(const XmlEventList& events, std::size_t end, std::size_t start,
                                  TeiImportContext& context);
inline Result<BlockRead> read_table_block(const XmlEventList& events, std::size_t end, std::size_t start,
                                          TeiImportContext& context) {
  return tei_table_block(events, end, start, context);
}
// One genos: the text with ASCII letters lowered.
std::vector<std::string> lowercase_genos(std::string_view text);

// The TEI header from after its start tag: titles "=" and "=_", authors
// "=:", editors "=;", the profile's persons, and a letter's sender "=:" and
// addressees "-:" with their "?:", "?." and "?-" facts, appended to `blocks`;
// answers the index after the header.
Result<std::size_t> import_tei_header(const XmlEventList& events, std::size_t end, std::size_t start,
                                      BlockList& blocks, TeiImportContext& context);

// TEI dictionaries into brudenswak. An `entry` (or a related `re`, `name`)
// from after its start tag: a "!" block whose lemma is the headword.
Result<BlockRead> import_tei_entry(const XmlEventList& events, std::size_t end, std::size_t start,
                                   std::string_view name, std::optional<std::uint64_t> taxis);
// A `sense` as a ":" block numbered `taxis`; its own senses 1..k.
Result<BlockRead> import_tei_sense(const XmlEventList& events, std::size_t end, std::size_t start,
                                   std::uint64_t taxis);
// A `form`: the headword filled from its first lemma `orth`; variant,
// inflection, pronunciation and syllabification lines appended to `children`.
Result<std::size_t> import_tei_form(const XmlEventList& events, std::size_t end, std::size_t start,
                                    std::string_view type, std::string& headword, BlockList& children);
// A paragraph of one inline sim of the symbol's first two characters.
GemsuBlock paragraph_with_line_sim(std::string_view symbol, InlineList children, std::vector<std::string> genos);
// An `n` read as a taxis: an optional "+" and digits, within 64 bits; none otherwise.
std::optional<std::uint64_t> tei_taxis_number(std::optional<std::string_view> value);
// One phrase element of an entry or sense (the start tag at `i`), whole
// (also `dictionary_element_inlines`): `xr` one ">" per `ref` (genos cf, syn,
// ant or see by its type) and each `lbl` as text, `usg` a "[" usage label,
// `pos` and the other grammar elements a "&" label of their text, `quote`
// and `mentioned` a "~" citation, `cit` the citation reader, every other
// element its content; a self-closing element nothing.
Result<TeiInlineRun> import_dictionary_phrase(const XmlEventList& events, std::size_t end, std::size_t i);
// The phrase content from `start` up to the end tag of `name`, trimmed (also
// `dictionary_inlines_until_close`).
Result<TeiInlineRun> dictionary_phrase_content(const XmlEventList& events, std::size_t end, std::size_t start,
                                               std::string_view name);
// One event of dictionary phrase content: an element whole, an end tag
// nothing, a text unless blank; at or past the end an empty run (also
// `dictionary_item_inlines`).
Result<TeiInlineRun> dictionary_phrase_node(const XmlEventList& events, std::size_t end, std::size_t i);
inline Result<TeiInlineRun> dictionary_element_inlines(const XmlEventList& events, std::size_t i) {
  return import_dictionary_phrase(events, events.size(), i);
}
inline Result<TeiInlineRun> dictionary_inlines_until_close(const XmlEventList& events, std::size_t start,
                                                           std::string_view name) {
  return dictionary_phrase_content(events, events.size(), start, name);
}
inline Result<TeiInlineRun> dictionary_item_inlines(const XmlEventList& events, std::size_t i) {
  return dictionary_phrase_node(events, events.size(), i);
}
// A `cit` from after its start tag: "~" citations, or "=>" equivalents for
// translation types, and "," author annotations (also `tei_citation_inlines`).
Result<TeiInlineRun> import_tei_cit(const XmlEventList& events, std::size_t end, std::size_t start,
                                    std::string_view type);
inline Result<TeiInlineRun> tei_citation_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                                 std::string_view type) {
  return import_tei_cit(events, end, start, type);
}
// The genos of a usage label's type ("register" gives "reg"), or none
// (also `usage_genos`).
std::optional<std::string> usage_type_genos(std::string_view type);
inline std::optional<std::string> usage_genos(std::string_view type) { return usage_type_genos(type); }
GemsuInline inline_sim_with_genos(std::string_view symbol, InlineList children, std::vector<std::string> genos);
std::vector<std::string> genos_list_of(std::string_view text);
std::string owned_text(std::string_view bytes);

// Small helpers of the TEI readers.
// The `xml:id` (else `id`) of every `biblStruct` and `bibl` start tag, added.
void collect_bibliography_ids(const XmlEventList& events, std::set<std::string, std::less<>>& ids);
// The words of a pointer list without their first character ("#a #b": a, b);
// one-byte words give nothing.
std::vector<std::string_view> pointer_words(std::string_view text);
// The text without the "-" and "." at either end.
std::string_view trim_number_marks(std::string_view text);
std::optional<GemsuInline> milestone_inline(std::string_view n, std::span<const XmlAttribute> attrs);
struct NameAnnotation {
  std::string genos;
  InlineList monos;
};
std::optional<NameAnnotation> tei_name_annotation(std::string_view element, std::span<const XmlAttribute> attrs);
inline std::optional<NameAnnotation> tei_name_annotations(std::string_view element,
                                                          std::span<const XmlAttribute> attrs) {
  return tei_name_annotation(element, attrs);
}
// A gv-aphanes monosim ("?:", "?.", "?&", "?-", "?%", "?>") of the slugged value.
inline GemsuInline aphanes_monosim(std::string_view symbol, std::string_view value) { return make_mono(symbol, value); }
// Whether the text holds a "#"; whether its last character is White_Space.
bool contains_hash(std::string_view text) noexcept;
bool ends_with_whitespace(std::string_view text) noexcept;
// A lower-case identifier from a free text, or none.
std::optional<std::string> identifier_slug(std::string_view text);

// ---------------------------------------------------------------- scripture

// The speaker of the words-of-Christ phrases.
inline constexpr std::string_view words_of_christ_speaker = "jesus";

// "usfm import: …" (filed as Resource), "usx import: …" and "osis import: …"
// (filed as Other: broken markup, nothing missing).
GemsuError usfm_import_error(std::string_view message);
GemsuError usx_import_error(std::string_view message);
GemsuError osis_import_error(std::string_view message);

// A USX document (the XML form of USFM) as a gv-usfm document.
Result<GemsuDocument> import_usx(std::string_view text);
// "s" to "s1" and the other short forms; every other name as it is (also
// known as `normalize_usfm_marker`).
std::string usfm_canonical_marker(std::string_view marker);
// One USFM reference ("GEN 1:1-3") in OSIS form ("Gen.1.1-Gen.1.3"), or none.
// Chapter and verse stay the texts they are written as: no number is read,
// so no size of one overflows.
std::optional<std::string> usfm_book_codes(std::string_view reference);
struct UsfmBookCode {
  std::string_view usfm;  // "GEN"
  std::string_view osis;  // "Gen"
};
// The 87 books in canonical order, from data/scripture/usfm-books.tsv.
std::span<const UsfmBookCode> usfm_book_table();
// The target of a USX `loc`: its references in OSIS form joined by ",", or
// the slug of the whole value when one does not convert (also known as
// `usx_loc_to_osis`).
std::string usx_loc_list(std::string_view loc);

struct InlinesRead {
  InlineList inlines;
  std::size_t next = 0;
};
// The running text of a USX element (also known as `collect_usx_inline`).
Result<InlinesRead> usx_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                std::string_view container);
// A note's body (also known as `parse_usx_note_body`), from after its start tag.
Result<InlinesRead> usx_note_body(const XmlEventList& events, std::size_t end, std::size_t start);
// A "ref" phrase led by the target, or the content alone (also known as `usx_ref_inline`).
void push_reference(InlineList& inlines, std::optional<std::string> target, InlineList content);
void push_said(InlineList& inlines, std::string_view speaker, InlineList content);
// A space unless the list is empty or ends in white space, then the "|" mono
// (also known as `push_verse_marker`).
void push_verse_milestone(InlineList& inlines, std::string_view number);
// An XML text of running scripture, decoded and collapsed, a space first when
// it follows a mono and does not begin with one.
void push_running_text(InlineList& inlines, std::string_view raw);

// The "," phrase of one genos the scripture importers build.
GemsuInline scripture_phrase(std::string genos, InlineList children);
// A book's `#` block, its lemma the code as given (also known as `make_book_block`).
GemsuBlock usfm_book_block(std::string code, BlockList blocks);

// The open poetry of a scripture import: the stanza being read and the
// finished ones, which become one `~` block when the run closes.
struct ScripturePoetry {
  Strophe stanza;
  NodeList<Strophe> stanzas;

  bool open() const { return !stanza.empty() || !stanzas.empty(); }
  // A line of the one phrase, moved in (a braced list would copy it).
  void add_line(GemsuInline phrase) {
    StichosLine line;
    line.push_back(std::move(phrase));
    stanza.push_back(std::move(line));
  }
  void end_stanza();
  // `flush_usfm_poetry` over this run.
  void flush(BlockList& blocks);
};
// The open stanza joins the closed ones, which become one `~` block (also
// known as `flush_poetry`).
void flush_usfm_poetry(Strophe& stanza, NodeList<Strophe>& stanzas, BlockList& blocks);
// The open paragraph, blank texts dropped from its end, as a paragraph (a
// "_" sim of the marker when it has one); nothing when it is empty. The
// paragraph is closed afterwards.
void flush_usfm_paragraph(InlineList& paragraph, bool& in_paragraph, std::optional<std::string>& marker,
                          BlockList& blocks);

// A USFM file's lines as views; a line read while a note (\f, \fe, \x) is
// still open is joined to the one before it with one space, the joined lines
// kept in `joined`.
// Both are charged to the reading while they live; refused as
// `charged_import_lines` is.
struct UsfmJoinedLines {
  std::vector<std::string_view> lines;
  std::deque<std::string> joined;
  std::optional<MemoryCharge> held;
};
Result<UsfmJoinedLines> usfm_note_lines(std::string_view text);

// The USFM paragraph markers (m, mi, pi1, … ipi), the one-line block markers
// (h, r, d, mr, s1, … imt3), both after `usfm_canonical_marker`, and the
// level of a poetry marker as written ("q" is "q1", "qm" "qm1"; q and a digit, qr,
// qc, qm1 to qm3), none for any other. USX reads its paragraph styles by them.
bool is_usfm_paragraph_marker(std::string_view marker);
bool is_usfm_one_line_marker(std::string_view marker);
std::optional<std::string> usfm_poetry_level(std::string_view marker);

// A USFM file as a gv-usfm document.
// A marker the tables do not name, standard or a publisher's own ("s5"),
// opens a paragraph of its text classed by the marker (one with no text
// carries none); a character marker or note opening a line is running text;
// text outside a paragraph is one of its own. Text before \id is refused.
Result<GemsuDocument> import_usfm(std::string_view text);
// The same books handed to `sink` each as the next begins, none held after:
// a refusal of the sink stops the import with it.
Result<void> import_usfm_each(std::string_view text, const BlockSink& sink);
// The running text of one USFM line, with its character markers, notes and
// verse numbers (also known as `parse_usfm_inline`).
Result<InlineList> usfm_inlines(std::string_view text);
// A USFM note's text after its caller (also known as `parse_usfm_note_body`).
Result<InlineList> usfm_note_body(std::string_view text);

// An OSIS document as a gv-usfm document.
Result<GemsuDocument> import_osis(std::string_view text);
// The running text of an OSIS element, up to the `Close` of `container`.
Result<InlinesRead> osis_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                 std::string_view container);
// A note's content, its references "xo" (cross-references) or "fr" phrases
// (also known as `read_note_content`).
Result<InlinesRead> osis_note_body(const XmlEventList& events, std::size_t end, std::size_t start,
                                   bool cross_reference);
// The number of a `verse` or `chapter`: `n`, else the end of `osisID`, else
// of `sID` (also known as `verse_number`).
std::optional<std::string> osis_verse_number(std::span<const XmlAttribute> attrs);
// Appends the "," phrase of the genos with the children trimmed.
void push_phrase(InlineList& inlines, std::string genos, InlineList children);
GemsuError osis_book_div_error();
struct StrophesRead {
  NodeList<Strophe> strophes;
  std::size_t next = 0;
};
// An OSIS line group's strophes, from after its start tag; a nested group
// opens a new strophe and counts in the nesting guard (256 levels). The OSIS
// `read_line_group`; TEI's line groups have their own reader.
Result<StrophesRead> osis_line_group(const XmlEventList& events, std::size_t end, std::size_t start);

// Chapter and verse numbers become milestones of the scheme ("gen.3",
// "GEN.3.16"), book codes spelled as the file writes them; page
// and section milestones join the scheme unless it already has milestones.
void usfm_books_vocabulary(GemsuDocument& document, std::string_view scheme);

// Whether a milestone of the scheme stands anywhere in the block or inline.
bool block_has_milestone(std::string_view scheme, const GemsuBlock& block);
bool inline_has_milestone(std::string_view scheme, const GemsuInline& node);

// ---------------------------------------------------------------- sections

// The vendasorik section sims by level: "#" to "###" for 1 to 3, else "####".
inline std::string_view section_heading_sigil(std::size_t level) {
  static constexpr std::string_view sigils[] = {"####", "#", "##", "###", "####"};
  return sigils[level < 4 ? level : 4];
}

// The open sections of an importer that nests a flat run of headings (Word,
// token corpora): each entry is a heading's level and its section block,
// whose children take the content while it is open. A heading of level L
// closes every open section at L or deeper (`close_from`), innermost first,
// each into the children of the one below it or the output, then opens its
// own.
class SectionStack {
 public:
  // Where content goes now: the innermost open section's children, else `out`.
  BlockList& container(BlockList& out);
  // Closes every open section whose level is `level` or more.
  void close_from(std::uint64_t level, BlockList& out);
  void close_all(BlockList& out) { close_from(0, out); }
  // The section must be a para sim; its children so far stay first.
  void open(std::uint64_t level, GemsuBlock section);
  bool empty() const noexcept { return open_.empty(); }

 private:
  std::vector<std::pair<std::uint64_t, GemsuBlock>> open_;
};

}  // namespace nilvo::gemsu

// ---------------------------------------------------------------- text markup

#include "nilvo-base/src/text/text.hpp"

#include <functional>
//
// The djot, Org, Markdown and reStructuredText importers read line by line
// and give each paragraph's text, decoded once into characters, to their
// inline readers. The searches below keep a memo per text ("the last search
// for this pattern from here found nothing / found p"), so a paragraph full
// of openers that never close is still read in linear time.
// Also known as: `find_delimiter` (`find_in_chars`), `find_emphasis_close`
// (`find_star_closer`), `rst_enumerator` (`dot_list_marker`),
// `markdown_body`
// (`read_markdown_blocks`), `djot_inlines`, `org_inlines`, `org_import_error`
// (`org_error`), `normalize_whitespace` (`squeeze_whitespace`).

namespace nilvo::gemsu {

// Deep enough that the Markdown inline reading never stops where its block
// readers pass.
inline constexpr std::size_t max_markdown_inline_nesting = 256;

// Lines cut at line feeds, a carriage return before one dropped, no empty
// line after a final line feed; views into `text`, reserved to their count.
std::vector<std::string_view> split_import_lines(std::string_view text);

// An importer's index of its lines, charged to the reading for as long as it
// lives; refused with the budget's message before it is made when it would
// take the reading past its budget (100 MiB of line feeds is a 1.6 GB index).
struct ImportLines {
  std::vector<std::string_view> lines;
  MemoryCharge held;
};
Result<ImportLines> charged_import_lines(std::string_view text);

bool is_ascii_punctuation(char32_t c) noexcept;

struct CharSearchMemo {
  std::u32string pattern;
  std::size_t start = 0;
  bool found = false;
  std::size_t position = 0;
};

// One paragraph text as characters, with the memo of its searches.
struct CharScanner {
  explicit CharScanner(std::string_view text);
  std::u32string chars;
  std::vector<CharSearchMemo> memo;
  std::size_t steps = 0;  // positions the searches compared, for the tests' bounds

  std::string utf8(std::size_t begin, std::size_t end) const;
};

// The first occurrence of a one- or two-character pattern at or after `start`.
std::optional<std::size_t> find_in_chars(CharScanner& scanner, std::size_t start, std::u32string_view pattern);
// Whether the one-character delimiter at `at` may open a span.
bool emphasis_can_open(std::u32string_view chars, std::size_t at);

struct Autolink {
  std::string url;
  std::size_t next = 0;  // after ">"
};
// «<scheme:rest>» at the "<" at `at`.
std::optional<Autolink> read_autolink(CharScanner& scanner, std::size_t at);

struct StarCloserMemo {
  struct Entry {
    std::size_t run = 0;
    std::size_t start = 0;
    bool found = false;
    std::size_t position = 0;
  };
  std::vector<Entry> entries;
  std::size_t steps = 0;  // candidate positions looked at
};
// Where the closing run of `run` (1 to 3) stars of the opener at `opener` begins.
std::optional<std::size_t> find_star_closer(std::u32string_view chars, StarCloserMemo& memo, std::size_t opener,
                                            std::size_t run);

// The "text ( link )" form: the inlines, " (", the link and ")"; the link
// alone when the inlines are empty or `visible` (their text is the url);
// the inlines alone when the url is empty.
InlineList text_then_link(InlineList text, std::string_view url, bool visible);
// «[text](url)» as the text's inlines, " (", the link and ")"; the link
// alone when the text is empty or `same(text, url)`; the text alone when the
// url is empty.
Result<InlineList> text_with_link(std::string_view text, std::string_view url,
                                  bool (*same)(std::string_view text, std::string_view url),
                                  const std::function<Result<InlineList>(std::string_view)>& read_text);

Result<InlineList> read_djot_inlines(std::string_view text);
inline Result<InlineList> djot_inlines(std::string_view text) { return read_djot_inlines(text); }
// The pending lines as one paragraph, when they read to any inline.
Result<void> flush_djot_paragraph(std::vector<std::string>& pending, BlockList& blocks);
Result<GemsuDocument> import_djot(std::string_view text);

GemsuError org_error(std::string_view detail);  // "org import: …", Resource
inline GemsuError org_import_error(std::string_view detail) { return org_error(detail); }
GemsuInline make_link_inline(std::string_view target);
Result<InlineList> read_org_inlines(std::string_view text);
inline Result<InlineList> org_inlines(std::string_view text) { return read_org_inlines(text); }
Result<void> flush_org_paragraph(std::vector<std::string>& pending, BlockList& blocks);
struct OrgBlockBody {
  std::string text;
  std::size_t next = 0;
};
Result<OrgBlockBody> collect_org_block(std::span<const std::string_view> lines, std::size_t first,
                                       std::string_view designation);
struct OrgItem {
  std::string text;
  std::size_t next = 0;
};
OrgItem collect_org_item(std::span<const std::string_view> lines, std::size_t at, std::string_view after_marker);
// A pipe table's line is its text, bars and all, but for its note calls
// ("[fn:6]"), deixes as in a paragraph. A footnote definition runs on to the
// next definition, the next heading or two blank lines, its body read as Org;
// keywords and blocks may stand indented (in an item, in a note).
Result<GemsuDocument> import_org(std::string_view text);
// The same blocks handed to `sink` as they are made (each once the next has
// begun), none held after: a refusal of the sink stops the import with it.
Result<void> import_org_each(std::string_view text, const BlockSink& sink);

struct AtxHeading {
  std::size_t level = 0;
  std::string_view rest;
};
std::optional<AtxHeading> atx_heading(std::string_view line);
// "12. rest"; none past 64 bits.
std::optional<OrderedMarker> dot_list_marker(std::string_view line);
inline std::optional<OrderedMarker> rst_enumerator(std::string_view line) { return dot_list_marker(line); }
// The inlines and blocks alone resolve reference links only inside an import,
// which gathers the document's definitions first; a definition is never text.
Result<InlineList> read_markdown_inlines(std::string_view text);
Result<BlockList> read_markdown_blocks(std::span<const std::string_view> lines);
inline Result<BlockList> markdown_body(std::span<const std::string_view> lines) { return read_markdown_blocks(lines); }
struct ContainerBody {
  BlockList blocks;
  std::size_t next = 0;
};
// A list item's first line: up to three spaces, a bullet ("-", "*", "+") or a
// number ("12." or "12)"), one to four spaces; its content column (marker
// width and spaces) and the text after. A thematic break ("* * *") is none.
struct MarkdownItemStart {
  bool ordered = false;
  std::uint64_t number = 0;
  std::size_t content = 0;
  std::string_view rest;
};
std::optional<MarkdownItemStart> markdown_item_start(std::string_view line);
Result<ContainerBody> collect_markdown_container(std::span<const std::string_view> lines, std::size_t at,
                                                 std::string_view after_marker, std::string_view indent);
// Link reference definitions ("[label]: destination 'title'") are read out
// of the text, and full, collapsed and shortcut references to a label one
// names are links to its destination (the first definition of a label holds);
// the blocks are read twice when the text holds "]:", first for them.
Result<GemsuDocument> import_markdown(std::string_view text);
// The same blocks handed to `sink` a top-level block at a time as each is
// made; the first error ends the import.
Result<void> import_markdown_each(std::string_view text, const BlockSink& sink);

// From `from` on, the lines that begin with `prefix`, without it, and each
// blank line followed by such a line, as an empty line; where they end.
struct PrefixedLines {
  std::vector<std::string_view> lines;
  std::size_t next = 0;
};
PrefixedLines take_prefixed_lines(std::span<const std::string_view> lines, std::size_t from, std::string_view prefix);
// The character of a section adornment (one punctuation character repeated,
// at least twice); a title's level is the order in which its style (the
// character, overlined or not) first appears.
std::optional<char> rst_adornment(std::string_view line);
// reStructuredText's blocks (also known as `rst_body`); a directive it does
// not map keeps its arguments and content, comments and targets pass over;
// errors "rst import: …" under `Other` (nesting past the bound).
Result<BlockList> import_rst_blocks(std::span<const std::string_view> lines);
inline Result<BlockList> rst_body(std::span<const std::string_view> lines) { return import_rst_blocks(lines); }
// Emphasis, strong, literals, roles, interpreted text, substitutions,
// footnote references and references resolved through the import's targets
// (embedded URIs too); never fails.
InlineList import_rst_inlines(std::string_view text);
// An item's blocks: the marker line's rest, then the lines under `indent`.
Result<BlocksRead> import_rst_item(std::span<const std::string_view> lines, std::size_t at, std::string_view rest,
                                   std::string_view indent);
// The blank or indented lines from `start`, without their common indent.
PrefixedLines take_indented_lines(std::span<const std::string_view> lines, std::size_t start);
// A gv-rst block sim; bracket-matching set except for ">".
GemsuBlock rst_sim_block(std::string_view symbol, InlineList lemma, BlockList children,
                         std::optional<std::string> onym);
Result<GemsuDocument> import_rst(std::string_view text);

// Shared by the text-markup readers.
// The text up to its first white space.
std::string_view first_word(std::string_view text);
bool is_blank_line(std::string_view line) noexcept;
std::size_t leading_run(std::string_view line, char c) noexcept;
// The link test of «[text](url)»: the text, trimmed, is the url.
bool same_trimmed_text(std::string_view text, std::string_view url) noexcept;
// A block sim of the text-markup dialects: no lemma, hypograph or genos.
GemsuBlock markup_block_sim(std::string_view symbol, BlockList children, std::uint8_t form_code,
                            std::optional<std::string> onym = std::nullopt, Taxis taxis = Taxis::none());
// The taxis of an ordered item whose marker wrote `number`: the first item
// of a run keeps it (the list's start); a later one is left empty, so that it
// follows the one before it, as CommonMark, djot and Org count.
Taxis ordered_item_taxis(const BlockList& before, std::uint64_t number);
// The same after a block that was an ordered item ("."), or not.
Taxis ordered_item_taxis(bool after_ordered_item, std::uint64_t number);
bool is_ordered_item(const GemsuBlock* block) noexcept;
template <class Texts>
std::string join_texts(const Texts& texts, std::string_view separator) {
  std::string out;
  bool first = true;
  for (const auto& t : texts) {
    if (!first) out += separator;
    out += t;
    first = false;
  }
  return out;
}

// One inline reading: the characters, the text not yet emitted and the
// inlines so far.
struct InlineRun {
  explicit InlineRun(std::string_view text);
  // Whether a run of `text` fits the reading's budget, asked before it is
  // made: its characters and the text pending between its inlines take four
  // bytes a character each (100 MiB on one line is 800 MiB of them).
  static Result<void> fits(std::string_view text);
  CharScanner scanner;
  std::u32string pending;  // room for every character: it never grows by copies
  InlineList out;
  MemoryCharge charge;

  std::u32string_view chars() const noexcept { return scanner.chars; }
  // The pending text as one text inline, before another inline.
  void emit_pending();
  // The inlines read, the pending text last, in a list of their own size:
  // the tree keeps each paragraph's list, and the room its doubling left
  // is a fifth of their storage on a document of many links.
  InlineList finish();
};
using InlineReader = Result<InlineList> (*)(std::string_view);
// The forms djot and Markdown read alike, at `at`: autolinks, inline links
// («!» before «[» keeps it text), escapes and code spans. Gives the index to
// go on from, or none when the character there is plain text.
Result<std::optional<std::size_t>> read_common_inline_form(InlineRun& run, std::size_t at, InlineReader read);

// The pending lines joined by one space and read; a paragraph when any inline came.
Result<void> flush_markup_paragraph(std::vector<std::string>& pending, BlockList& blocks,
                                    Result<InlineList> (*read)(std::string_view));
// The closers of one-character spans in one text (djot, Org), remembered
// per delimiter so that a later opener of the same kind does not rescan.
class SpanCloserMemo {
 public:
  std::optional<std::size_t> closer(std::u32string_view chars, std::size_t opener);

 private:
  struct Entry {
    char32_t delimiter;
    std::size_t start;
    bool found;
    std::size_t position;
  };
  std::vector<Entry> entries_;
};

// The second-half importers' utilities.
// Runs of white space one space, none at either end: the base text helper.
inline std::string squeeze_whitespace(std::string_view text) { return normalize_text_run(text); }
inline std::string normalize_whitespace(std::string_view text) { return normalize_text_run(text); }
std::string replace_pair_with_hyphen(std::string_view text, std::string_view pair);
GemsuBlock make_table_block(InlineList caption, BlockList rows);

// ---------------------------------------------------------------- BibTeX

// "bibtex import: …", filed under the resource kind.
GemsuError bibtex_import_error(std::string_view detail);
// A BibTeX-style text as a fendoquestil document of "&" entries in input
// order: braced, quoted, numeric and macro values joined by "#", @string
// macros (the month names built in); @comment, @preamble and text between
// entries pass over. A broken entry (unclosed, no key, no value) fails the
// whole text.
Result<GemsuDocument> import_bibliography_entries(std::string_view text);
// The same entries handed to `sink` one at a time as they are read, none
// held after: a refusal of the sink stops the import with it.
Result<void> import_bibliography_each(std::string_view text, const BlockSink& sink);

}  // namespace nilvo::gemsu
