#pragma once

// Markdown read into the text model: the CommonMark events of `nilvo-html`
// walked once into a reader document (headings with their identifiers,
// paragraphs, lists tight and loose, quotations, fenced code as verbatim,
// footnotes, tables), each heading's or paragraph's links, note references and
// bracketed citations following it, then the builder. `markdown_text` is the
// whole reading (the opener's markup rows md/markdown, the "text-markdown" and
// "corpus-markdown" formats, the composing source's `markdown_text` graft
// reader), which feeds the builder a run of events at a time as it walks, so
// the draft is never held whole beside the parser's tree, nor the text handed
// to `markdown_text_owned` beside the model linked; `markdown_draft` stops
// before the builder.
// Invariants: one parse and one pass over the events, texts moved into the
// draft; the heading-id map grows only with headings, the citation scan is
// linear; links, note references and citations met outside a paragraph or
// heading (tight items, table cells) follow the block that holds them, so none
// is dropped; the containers (quotations, lists, items, notes) nest at most
// `markdown_max_depth` deep, as an HTML tree's elements do; `markdown_text`
// charges the model to the reading's memory budget as it hands each run of
// events over ("the document needs more than N bytes of memory" past it);
// apart from those bounds and the parser's nothing fails.

#include "nilvo-html/src/markdown/markdown.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

// ---- The entries ------------------------------------------------------------

// How deep containers nest: one line of list markers opens two a marker.
inline constexpr std::size_t markdown_max_depth = 512;

// Why a text is not read: the parser's refusal (`MarkdownInputTooLarge::text`)
// or "document too deep: blocks nest at most 512 levels; the block at line L,
// column C opens one deeper".
struct MarkdownRefusal {
  std::string message;
  const std::string& text() const noexcept { return message; }
};

// The model of a whole document; refused past the parser's input bound or the depth bound.
std::expected<TextModel, MarkdownRefusal> markdown_text(std::string_view text);
// The same, `owned` holding `text`'s bytes: freed once walked, before the
// model is linked beside them.
std::expected<TextModel, MarkdownRefusal> markdown_text_owned(std::string_view text, std::string& owned);

// The walk's draft of a whole document, not yet built.
std::expected<ReaderDocument, MarkdownRefusal> markdown_draft(std::string_view text);

// ---- The metadata block ----------------------------------------------------

// The block at the very top: a "---" line not followed by a blank one, YAML
// that reads as a mapping, a "---" or "..." line. Its "title", "subtitle" and
// "date" as text, its "author" a text, a list of texts or of records with a
// "name", its "abstract" the Markdown it is written in.
struct MarkdownFrontMatter {
  std::size_t body = 0;  // where the Markdown after the block begins
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  std::vector<std::string> authors;
  std::optional<std::string> date;
  std::optional<std::string> abstract;
};
// None when the text opens with no such block (a YAML that does not read
// leaves the lines to the Markdown).
std::optional<MarkdownFrontMatter> markdown_front_matter(std::string_view text);
// The block as the model's metadata: the entries "title", "subtitle",
// "author" (one per author) and "date", the title, the first author, the
// date's instant as the published date.
TextMetadata front_matter_metadata(const MarkdownFrontMatter& front);
// The Markdown read after the block: its abstract's paragraphs first (so a
// note it calls is the body's note), then the body. Empty when there is no
// abstract: the body is read where it stands.
std::string front_matter_lead_body(const MarkdownFrontMatter& front, std::string_view body);

// ---- Heading identifiers ----------------------------------------------------

// Identifiers given so far, each with its use count (0 once given once).
struct HeadingIds {
  std::unordered_map<std::string, std::uint64_t> counts;
};

// The automatic identifier: letters, digits, "-", "." and "_" lower-cased,
// white space as "-", everything before the first letter dropped; "section"
// when nothing is left.
std::string heading_slug(std::string_view text);

// A heading's identifier: the explicit one unchanged, else its slug, suffixed
// "-1", "-2", ... past every identifier already given; registers it.
std::string assign_heading_id(HeadingIds& ids, std::optional<std::string_view> explicit_id, std::string_view text);

// A trailing attribute block «{#id .class key=value}» of a heading's text:
// where it starts and its first "#id". None unless the block is well formed.
struct HeadingAttributes {
  std::size_t start = 0;
  std::optional<std::string> id;
};
std::optional<HeadingAttributes> trailing_heading_attributes(std::string_view text);

// ---- Citations --------------------------------------------------------------

// A citation found in a text (the model's own `PendingCitation` is a bib entry's).
struct MarkdownCitation {
  std::string key;
  std::optional<std::string> locator;
  friend bool operator==(const MarkdownCitation&, const MarkdownCitation&) = default;
};

// Appends every «[… @key, locator; …]» citation of the text, in text order;
// the first "[" without a later "]" ends the scan.
void scan_citations(std::string_view text, std::vector<MarkdownCitation>& found);

}  // namespace nilvo
