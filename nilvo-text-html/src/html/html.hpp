#pragma once

// HTML read into the text model: the HTML5 tree of `nilvo-html` walked once
// into a reader document (headings, paragraphs, lists, quotations, verbatim
// blocks, notes), the inline text of each heading and paragraph with the note
// references, inline notes, links and anchors inside it, then the builder.
// `html_text` is the whole reading (the opener's markup row, the "text-html"
// and "corpus-html" formats, the composing source's `html_text` graft reader),
// the walk's events handed to the builder a run at a time while the tree lives;
// `html_draft` stops before the builder, so a reader of several HTML files
// (EPUB chapters) can join their drafts itself. A table becomes one table
// entry (caption, header, rows of cells), a definition list a list whose items
// are headed by their terms, and an aside or figure that holds a heading a
// quotation, so the heading's section ends with it. The metadata of the head
// and the page's URLs are `nilvo-text-html/src/meta`'s, which `html_text`
// installs on the built model.
// Invariants: the walk and the inline collection keep their own stacks, so
// the depth of a document costs heap, never call stack; every node is read
// once by the walk or a text collection (a table cell's text, a term's), a
// link's text being the slice of the surrounding text its content wrote, and
// at most once more by the search of the aside or figure nearest above it for
// a heading; the metadata reading and the guess of the blocks pass over the
// tree once more each; names and
// attribute values compare exactly (case-sensitive); apart from the parser's
// input bound nothing fails and nothing is reported.

#include "nilvo-html/src/tree/html_tree.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {

// ---- The entries ------------------------------------------------------------

// The model of a whole document. Refused only for a text the parser cannot
// take (4 GiB or more, past the memory budget as it parses, more than 1024
// attributes on one element), so such a text is never read as an empty document.
std::expected<TextModel, HtmlInputTooLarge> html_text(std::string_view text);
// The same of a text it takes, freed once parsed (the tree holds its own copy).
std::expected<TextModel, HtmlInputTooLarge> html_text_owned(std::string text);

// What a page is read as. A web page drops its embedded objects and drawings;
// a book's page (an EPUB chapter) keeps them as text: an object's fallback
// content, and the text elements of an SVG drawing as paragraphs (its title
// and description left out). Both keep an aside's words.
enum class HtmlReading : std::uint8_t { page, book };

// The walk's draft of a whole document, not yet built; each call numbers its
// unlabelled asides from "m1".
std::expected<ReaderDocument, HtmlInputTooLarge> html_draft(std::string_view text,
                                                            HtmlReading reading = HtmlReading::page);
// The same of a text it takes, freed once parsed.
std::expected<ReaderDocument, HtmlInputTooLarge> html_draft_owned(std::string text,
                                                                  HtmlReading reading = HtmlReading::page);

// The draft of a parsed tree.
ReaderDocument html_walk(const HtmlTree& tree, HtmlReading reading = HtmlReading::page);

// The same events handed to `sink` a run at a time as the walk makes them (a
// builder's `add`), so they are never all held beside the tree; the sink takes
// a run's events. A run ends between two steps of the walk, never between a
// block and the entries that follow it (its id, its inline items, a table's notes).
using HtmlEventSink = std::function<void(ReaderDocument& run)>;
void html_walk(const HtmlTree& tree, HtmlReading reading, const HtmlEventSink& sink);

// A guess at how many blocks the tree's walk makes, for the builder to reserve.
std::size_t html_expected_blocks(const HtmlTree& tree, HtmlReading reading = HtmlReading::page);

// ---- The pieces of the walk -------------------------------------------------
// For this package's readers (tables and definition lists join the walk here)
// and its tests.

// The tree with the names the walk asks about looked up once, so a test of an
// element's name or attribute compares integers and copies nothing.
class HtmlElements {
 public:
  explicit HtmlElements(const HtmlTree& tree, HtmlReading reading = HtmlReading::page);

  const HtmlTree& tree() const noexcept { return tree_; }
  const HtmlNode& node(NodeId element) const noexcept { return tree_.nodes[static_cast<std::size_t>(element)]; }
  std::string_view name(NodeId element) const noexcept;
  // The attributes the walk reads, their names looked up once.
  enum class Attribute : std::uint8_t { id, class_names, role, aria_hidden, epub_type, href, start };
  // The value of the attribute of that exact name; none when it is absent.
  std::optional<std::string_view> attribute(NodeId element, std::string_view name) const noexcept;
  std::optional<std::string_view> attribute(NodeId element, Attribute name) const noexcept;
  // By a name id of the tree's table, looked up once by the caller; none for no id.
  std::optional<std::string_view> attribute_named(NodeId element, std::optional<std::uint32_t> name) const noexcept;
  // The element the tree starts with (`html`); none for an empty tree.
  std::optional<NodeId> top() const noexcept;

  // What the walk does with an element, by its name alone.
  enum class Role : std::uint8_t {
    inline_content,
    skipped,  // one of the 26 names dropped with their subtree
    aside,    // a division, or a quotation when it holds a heading
    heading,
    paragraph,
    unordered_list,
    ordered_list,
    definition_list,
    list_item,
    rule,
    line_break,
    preformatted,
    table,
    figure,
    blockquote,
    transparent,
    link,
  };
  Role role(NodeId element) const noexcept;

 private:
  // The lookups, at the first question that needs them: most callers ask
  // only for attributes by name.
  void look_up_names() const;

  const HtmlTree& tree_;
  HtmlReading reading_;
  mutable bool looked_up_ = false;
  mutable std::vector<Role> roles_;  // per interned name
  mutable std::optional<std::uint32_t> attributes_[7];
};

// Unicode White_Space tokens of an attribute value; exact, case-sensitive.
bool has_token(std::string_view value, std::string_view token) noexcept;

// "aria-hidden" exactly "true" (but on a caption, which stays shown), or a
// "role" value (whole, untrimmed) that is one of the ten roles that hide.
bool is_hidden_element(const HtmlElements& html, NodeId element) noexcept;
// Whether the text, trimmed, is the return arrow "↩" (with a variation selector or not).
bool is_return_arrow(std::string_view text) noexcept;
// A note's link back to its call: role "doc-backlink", class "footnote-back",
// "footnote-backref", "footnoteBack", "sdfootnotesym" or "sdendnotesym", or a link to "#fnref…" showing only "↩".
bool is_note_backlink(const HtmlElements& html, NodeId element) noexcept;
// An item with an id of an "ol" straight in an element of class "footnotes" or
// "footnote" or of role "doc-endnotes": a note's body, though it names no role.
bool in_notes_section(const HtmlElements& html, NodeId element);

// The first direct child element of that name.
std::optional<NodeId> find_child_element(const HtmlElements& html, NodeId element, std::string_view name) noexcept;

// A quotation's attribution: its last direct "footer" or "cite" child, which
// the walk leaves out of the quotation's body, and that child's text.
struct QuoteParts {
  std::optional<NodeId> attribution;
  std::optional<std::string> trailer;
};
QuoteParts quote_parts(const HtmlElements& html, NodeId element);

// The language of a pre block: the first "language-NAME" class token of the
// element, then of its direct child elements; a bare "language-" is skipped.
std::optional<std::string> pre_language(const HtmlElements& html, NodeId element);

// An ordered list's first number: "start" as a signed decimal with an
// optional sign and nothing else, else 1 (also past 64 bits).
std::int64_t list_start(std::optional<std::string_view> value) noexcept;

// ---- Notes and inline text --------------------------------------------------

struct NoteReferenceRole {
  std::string target;  // after the href's first "#", up to the next
};
struct NoteBodyRole {
  std::string label;  // the id as written
  NoteKind kind = NoteKind::footnote;
};
using NoteRole = std::variant<std::monostate, NoteReferenceRole, NoteBodyRole>;

// By "epub:type" tokens, then "role" tokens: noteref and doc-noteref make a
// reference (so does an "a" of class "footnote-ref" or "footnoteRef"); marginalia, footnote, rearnote, endnote, doc-endnote and
// doc-footnote a note, "marginalia" an aside and the end words an endnote. LibreOffice's
// "a" of class "sdfootnoteanc"/"sdendnoteanc" is a call to its "div" of id
// "sdfootnoteN"/"sdendnoteN" (its href's "sym" dropped); its "sdfootnotesym" number hides.
NoteRole classify_note_element(const HtmlElements& html, NodeId element);

namespace inline_item {
struct NoteReference { std::string target; };
// A note written in place: `at` is where it stands in the raw text.
struct InlineNote { std::string label; NoteKind kind = NoteKind::footnote; std::string text; std::size_t at = 0; };
struct Link { std::string target; std::string text; };  // the target trimmed, the text raw
struct IdAnchor { std::string name; };
}  // namespace inline_item

using InlineItem =
    std::variant<inline_item::NoteReference, inline_item::InlineNote, inline_item::Link, inline_item::IdAnchor>;

struct InlineText {
  // Raw: the text nodes' texts, with a line end for each `br` and around a
  // block's text (a list in a cell), so two blocks never run into one word.
  std::string text;
  std::vector<InlineItem> items;
};

// The element's content, without the element itself tested: references add
// no text, notes keep theirs apart, skipped and hidden elements add nothing.
InlineText collect_inline_text(const HtmlElements& html, NodeId element);
std::string collect_element_text(const HtmlElements& html, NodeId element);
std::string collect_normalized_text(const HtmlElements& html, NodeId element);
// A `math` element's words where it stands, a word apart: its first TeX annotation with words (an
// encoding naming TeX or LaTeX), else its alttext, else its tokens' texts one space apart.
std::string formula_text(const HtmlElements& html, NodeId math);

// ---- Tables and definition lists --------------------------------------------

struct HtmlWalk;

struct TableCell {
  bool is_header = false;  // "th"; "td" is a data cell
  std::string text;        // normalised, possibly empty
  // The notes its references call, at its text's end, and those written in
  // it, at their place, their bodies in `bodies` to follow the table.
  std::vector<TextCellNote> notes;
  std::vector<inline_item::InlineNote> bodies;
};

// A direct child element of a row: "th" or "td" give a cell, anything else
// none. An unlabelled note written in it takes the walk's next "m" label.
std::optional<TableCell> table_cell(const HtmlElements& html, NodeId child, HtmlWalk& walk);

// The table's entry: its rows (direct "tr" children and those of its direct
// "thead", "tbody" and "tfoot"), its caption, and a header and caption guessed
// from the first rows. A cell spanning columns counts as one cell. The bodies
// of the notes written in its cells follow it, each once, to stand at their
// calls in the cells.
void html_table(const HtmlElements& html, NodeId table, HtmlWalk& walk);

// A "dd" element, whose content the walk reads; or what stands loose in the
// list (an element read as itself, a text run), kept where a browser shows it.
struct DefinitionDetail {
  NodeId element = 0;
  bool loose = false;
  std::string_view text;  // a loose text run when not empty, into the tree
};

struct DefinitionGroup {
  std::string term;                       // the group's "dt" texts joined with ", "
  std::vector<NodeId> term_elements;      // the "dt" elements: the notes and links they call
  std::vector<DefinitionDetail> details;  // in document order
};

// The groups of a "dl" over its direct children, a "div" child standing for its
// own; a "dd" before every "dt" makes a group without a term, trailing terms
// make a group alone. Loose text and other elements are details of the group
// they follow (of one without a term before every "dt"), blank text left out.
std::vector<DefinitionGroup> definition_groups(const HtmlElements& html, NodeId list);

// ---- The walk's state -------------------------------------------------------

struct HtmlWalk {
  ReaderDocument blocks;
  std::string pending;  // loose inline text, as found
  std::uint64_t note_counter = 0;
};

// A ContainerText of the pending text when it holds more than white space;
// the pending text is emptied either way.
void flush_inline(HtmlWalk& walk);

// The element's trimmed "id", when not empty, as the label of the block made last.
void push_block_id(const HtmlElements& html, NodeId element, ReaderDocument& blocks);

// "m1", "m2", ... for the walk's unlabelled asides.
std::string next_aside_label(HtmlWalk& walk);

// The entries of a heading's or paragraph's inline items, in their order.
void emit_inline_items(HtmlWalk& walk, std::vector<InlineItem> items);

// A labelled note's body: its container and its normalised text.
void emit_note_body(HtmlWalk& walk, inline_item::InlineNote& note);

}  // namespace nilvo
