#pragma once

// The HTML sink: the arena the HTML5 parser builds its tree into, and the run of
// the parser (gumbo) over a whole document, its finished tree replayed into a sink
// or, as events in document order, into a builder of another tree. It is the one
// HTML parser of the tree: the HTML tree (nilvo-html) reads the sink, the markup
// library's HTML import (gemsu) the events.
//
// Nodes are addressed by dense ids (node 0 is the document node), character data
// is kept inline as text runs, and attribute names are interned. The parser's
// repairs all arrive through the tree operations below; the sink adds none of
// its own, and ids it never issued are ignored rather than trusted. The parser's
// allocations come from one arena per part of the text, released whole, so its
// recursive teardown never runs on a deep document and only one part's tree is
// held at a time (see `HtmlTreeEvents`); its positions are 32-bit, so a text of 2^32
// bytes or more is refused before parsing. The parser is handed the text through
// a pass that bounds its nesting and mends what it reads wrongly (references past
// U+10FFFF, the quirks mode of some doctypes).
//
// The parser runs with scripting disabled and offers no switch for it: a
// `noscript` element's content is read as markup (`<noscript><b>A</b></noscript>`
// gives `noscript` an element child `b`, where a scripting browser keeps the text
// "<b>A</b>"), and `noscript` in `head` holds the elements a head may hold.

#include "nilvo-base/src/names/names.hpp"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// ---- The sink ---------------------------------------------------------------

using SinkNodeId = std::uint64_t;

enum class HtmlNamespace : std::uint8_t { html, svg, mathml };

struct SinkElementName {
  HtmlNamespace ns = HtmlNamespace::html;
  std::string local;
  std::optional<std::string> prefix;

  friend bool operator==(const SinkElementName&, const SinkElementName&) = default;
};

struct SinkAttr {
  std::uint32_t name = 0;  // into the sink's names: the local name only
  std::string value;

  friend bool operator==(const SinkAttr&, const SinkAttr&) = default;
};

// An attribute as the parser hands it over, its name already adjusted.
struct ParsedAttr {
  std::string_view local_name;
  std::string_view value;
};

struct SinkTextRun {
  std::string text;
  friend bool operator==(const SinkTextRun&, const SinkTextRun&) = default;
};

struct SinkNodeRef {
  SinkNodeId id = 0;
  friend bool operator==(const SinkNodeRef&, const SinkNodeRef&) = default;
};

using SinkChild = std::variant<SinkTextRun, SinkNodeRef>;

struct SinkNode {
  std::optional<SinkNodeId> parent;
  std::vector<SinkAttr> attrs;
  std::vector<SinkChild> children;
  std::optional<SinkElementName> name;  // present exactly for elements
  std::uint8_t is_comment = 0;
};

struct HtmlSink {
  std::vector<SinkNode> nodes;  // node 0 is the document node
  NameTable names;
};

// What the parser inserts: an existing node or character data.
using NodeOrText = std::variant<SinkNodeId, std::string_view>;

HtmlSink new_html_sink();
constexpr SinkNodeId sink_document_node() noexcept { return 0; }

// None for an id the sink never issued and for a node that is no element.
const SinkElementName* element_name(const HtmlSink& sink, SinkNodeId node) noexcept;

SinkNodeId create_element_node(HtmlSink& sink, SinkElementName name, const std::vector<ParsedAttr>& attrs);
// The comment's text is not kept.
SinkNodeId create_comment_node(HtmlSink& sink);

// Ids the sink never issued are ignored here rather than trusted.
void append_child(HtmlSink& sink, SinkNodeId parent, NodeOrText child);
void insert_before_sibling(HtmlSink& sink, SinkNodeId sibling, NodeOrText child);
void insert_fostered(HtmlSink& sink, SinkNodeId table, SinkNodeId previous_element, NodeOrText child);
// A template's contents are its own children.
inline SinkNodeId template_contents(SinkNodeId template_element) noexcept { return template_element; }
void add_missing_attributes(HtmlSink& sink, SinkNodeId element, const std::vector<ParsedAttr>& attrs);
void detach_node(HtmlSink& sink, SinkNodeId node);
void move_children(HtmlSink& sink, SinkNodeId node, SinkNodeId new_parent);

// Hands the arena over; the sink is spent.
HtmlSink finish_sink(HtmlSink&& sink);

// ---- The parser's run -------------------------------------------------------

inline constexpr std::uint64_t html_input_limit = std::uint64_t{1} << 32;

// A text the parser does not read: too large for its positions, past another
// bound (the memory budget, attributes on one element), or no parser to read it.
struct HtmlInputTooLarge {
  std::uint64_t size = 0;
  // Set instead for another bound or when the parser's library could not be
  // loaded: the message ("the document needs more than {bound} bytes of memory",
  // "more than 1024 attributes on one element", the loader's).
  std::string message;

  // "HTML input of {} bytes is too large: the parser takes less than 4 GiB",
  // or `message`.
  std::string text() const;
  friend bool operator==(const HtmlInputTooLarge&, const HtmlInputTooLarge&) = default;
};

// None when a text of this many bytes can be parsed.
std::optional<HtmlInputTooLarge> check_html_input_size(std::uint64_t size) noexcept;

// Open elements the parser is handed at most, html and body included. Past it a
// start tag first closes the deepest open element, so further elements become
// siblings at that depth, as browsers do; no real page comes near it. The tree
// the parser gives is held to it the same way as it is replayed, where the
// parser nests what the input pass did not foresee (reopened formatting
// elements, the adoption agency's moves): no element of it lies deeper.
inline constexpr std::size_t html_max_open_elements = 512;

// Elements whose content a reader may leave out with them: scripts, styles,
// templates, forms and their controls, navigation, page headers and footers,
// embedded media and frames, drawings and formulas, and any element written
// with "hidden", "aria-hidden" or "role" (`hiding`). At the nesting bound what
// such an element holds must stay inside it: one closed to make room is opened
// again (a copy of its start tag, the outermost of each name among those
// closed), and the elements closed with it go too, leaving room below it, so
// what a reader drops with it at any depth is dropped at every depth.
bool html_element_may_hide(std::string_view local_name, bool hiding) noexcept;
// Formatting elements (b, i, font, ...) closed by another element's end and
// still to be reopened by the parser at most; past it the newest is ended. The
// parser copies each of them into every paragraph that follows.
inline constexpr std::size_t html_max_reopened_formatting = 32;

// Attributes of one element at most. The parser compares each name with every
// one before it; past this many written on one tag the duplicates are dropped
// (the parser keeps the first), and more distinct names are refused.
inline constexpr std::size_t html_max_attributes = 1024;

// The text the parser reads: nesting bound to `html_max_open_elements` (by end
// tags written before the start tags past it, following the parser's own rules
// for framesets, option groups, ruby parts and the HTML integration points of
// SVG and MathML), formatting elements to reopen bound to
// `html_max_reopened_formatting`, numeric character references past U+10FFFF
// as U+FFFD (in text and attribute values, where references are read), and the
// doctype replaced by one the parser reads in the quirks mode the original
// sets. Past `html_max_attributes` written on one tag the rest are dropped as
// they are read (a start tag's repeated names, all of an end tag's), so what a
// tag keeps stays within the bound; a start tag of more distinct attributes
// sets `passed` (when given) to "more than 1024 attributes on one element" and
// ends the pass there. What the pass holds is charged to the memory budget of
// the reading open on this thread; past it `passed` is "the document needs more
// than {bound} bytes of memory" and the pass ends. Linear in the text.
std::string prepare_html_input(std::string_view text, std::string* passed = nullptr);

// The prepared text as `prepare_html_input` makes it, with the places where
// it may be cut into parts the parser reads one after another: each before a
// start tag read with nothing open in the body but plain blocks (div, section,
// lists, ...; formatting elements the parser would reopen listed with their
// start tags), at least `part_bytes` after
// the one before, and none where what follows could reach back past it
// ("</body>" or "</html>" before it, a frameset or a template anywhere, a form
// written before it and not closed). A root's tag written past the first cut
// ("<html>", "<body>", even in a comment) is listed: the parse cuts before it
// only when it adds no attribute to its root. The parse checks each cut again
// before it uses it.
struct HtmlCut {
  std::size_t at = 0;             // into the prepared text
  std::vector<std::string> open;  // the elements open in the body there, from its top
  // The start tags as written of the formatting elements the parser reopens
  // there, oldest first.
  std::vector<std::string> reopen;
};
struct PreparedHtml {
  std::string text;
  std::vector<HtmlCut> cuts;      // ascending
  // The "<html" and "<body" tags written past the first cut, each through its ">": [from, to), ascending.
  std::vector<std::pair<std::size_t, std::size_t>> roots;
  std::size_t nodes = 0;          // start tags, implied elements and comments read
  // Set when all the pass changed is the doctype in [doctype_from, doctype_to)
  // of the text, written as `doctype`: the parts may then be cut from the text.
  bool only_doctype = false;
  std::size_t doctype_from = 0;
  std::size_t doctype_to = 0;
  std::string_view doctype;
};
PreparedHtml prepare_html_parts(std::string_view text, std::size_t part_bytes, std::string* passed = nullptr);

// The most bytes of the prepared text the parser is given at once: a longer
// text is read in parts cut at these (see `parse_html_events`). The parser
// holds about 17 times what it is given, so a part is kept to a quarter MiB.
inline constexpr std::size_t html_part_bytes = std::size_t{1} << 18;

// A leading U+FEFF is dropped first, then the text goes through
// `prepare_html_input`. Every text and attribute value the tree keeps is valid
// UTF-8. The parse is charged to the memory budget of the reading open on this
// thread (nilvo-base), or is a reading of its own under `document_memory_bound()`:
// the text, its prepared copy, every block of the parser's arena as it is taken
// and the tree replayed from it; past the bound the parser is stopped at once
// and the text refused ("the document needs more than {bound} bytes of memory").
// Fails for a text under the limit otherwise only when the pass refused it or
// the parser could not be loaded. A block the system refuses stops the parser
// the same way and is thrown as std::bad_alloc once its arena is freed.
std::expected<HtmlSink, HtmlInputTooLarge> parse_html_into_sink(std::string_view text);

// The parser's finished tree read in document order, for a builder that needs
// no sink: what the sink is given, as events (the sink itself is built from
// them). Names are as the sink keeps them, texts valid UTF-8, adjacent texts
// not joined; a template's contents come as its children.
//
// A text past `html_part_bytes` is parsed in parts, each part's tree given
// and freed before the next is parsed, so the parser holds one part's tree at
// a time. A part begins where the parser's state is one its start tags make
// again (a body with plain blocks open in it, no form; formatting elements
// listed to reopen, none open): it is parsed after a doctype of the same
// mode, "<body>", those blocks' start tags and an element holding the
// formatting elements' start tags, closed so that they stay listed (the
// element and what it holds are not given), what they hold given in the
// elements open. A part's end is checked by an element the parser is given
// after it, which must land as the last child of the innermost block the
// next part begins in, each block the last child of the one above, inside
// the formatting elements reopened for it alone, which must be those listed
// with the attributes the next part's start gives them; where it does not,
// the part runs on to a later cut. The roots' tags written after the first part
// are parsed alone once, after "<body>": where they add an attribute the
// first part's html or body lacks, the first part runs on past them. The
// tree given is the one the whole text parses to.
class HtmlTreeEvents {
 public:
  virtual ~HtmlTreeEvents() = default;
  // Before each part: about the number of elements and comments to come in
  // it (for the first part of several, in the whole text), so lists are sized
  // once; `reserve_for_nodes` grows a list by it.
  virtual void expect_nodes(std::size_t count) = 0;
  // `children` counts the element's child nodes of every kind, `elements` its
  // element children, as the parser made them: for sizing only, since at the
  // nesting bound an element's children may come as its siblings instead.
  virtual void open_element(SinkElementName name, const std::vector<ParsedAttr>& attrs, std::size_t children,
                            std::size_t elements) = 0;
  virtual void close_element() = 0;
  virtual void text(std::string_view text) = 0;
  virtual void comment() = 0;
};

// `list` made room for `count` more entries: exactly at first, by at least a
// quarter of what it holds after, so parts that come one by one cost no copy each.
template <typename List>
void reserve_for_nodes(List& list, std::size_t count) {
  const std::size_t need = list.size() + count;
  if (need <= list.capacity()) return;
  list.reserve(list.capacity() == 0 ? need : std::max(need, list.capacity() + list.capacity() / 4));
}

// As `parse_html_into_sink`, with the events in place of a sink; none when the
// text was parsed. `part_bytes` is for tests: the parts' least length.
std::optional<HtmlInputTooLarge> parse_html_events(std::string_view text, HtmlTreeEvents& events,
                                                  std::size_t part_bytes = html_part_bytes);

}  // namespace nilvo
