#pragma once

// Markdown read into the text model: the CommonMark events of `nilvo-html`
// walked once into a reader document (headings with their identifiers,
// paragraphs, lists tight and loose, quotations, fenced code as verbatim,
// footnotes, tables), each heading's or paragraph's links, note references and
// bracketed citations following it, then the builder. `markdown_text` is the
// whole reading (the opener's markup rows md/markdown, the "text-markdown" and
// "corpus-markdown" formats, the composing source's `markdown_text` graft
// reader); `markdown_draft` stops before the builder.
// Invariants: one parse and one pass over the events, texts moved into the
// draft; the heading-id map grows only with headings, the citation scan is
// linear; links, note references and citations met outside a paragraph or
// heading (tight items, table cells) follow the block that holds them, so none
// is dropped; apart from the parser's input bound nothing fails.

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

// The model of a whole document; refused only past the parser's input bound.
std::expected<TextModel, MarkdownInputTooLarge> markdown_text(std::string_view text);

// The walk's draft of a whole document, not yet built.
std::expected<ReaderDocument, MarkdownInputTooLarge> markdown_draft(std::string_view text);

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
