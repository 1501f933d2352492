#pragma once

// Markdown through one CommonMark parser (cmark-gfm), two ways. Read as its
// HTML rendering: the table, strikethrough and task-list extensions and
// footnotes, raw HTML kept (the rendering only feeds the HTML tree, never a
// browser), no other extension (no autolinks, no tag filter); the HTML is then
// read into the HTML tree. Read as events for the text reader: the same
// parser with its own option set (invalid UTF-8 replaced, so the reader's
// character walks see scalar values), the node tree handed over as the
// iterator's enter and exit events in our own terms; a tight list's paragraphs
// are not reported, as its HTML leaves out their <p>.
// Invariants: one parse; a text the parser's buffers could not hold (1 GiB)
// is refused before it is parsed, and one whose rendering would not fit is
// refused before it is rendered, never cut or left to end the process; the
// events follow the iterator, so no depth costs call stack. The parser ends
// the process when an allocation fails, so it never meets one: what it holds
// is counted as it asks, and a parse that would hold more than
// `markdown_parse_memory_limit` is left there and refused, all it held freed.
// A block the system refuses leaves the parse or the rendering the same way,
// and is thrown as std::bad_alloc for the reading's entry to name.
// A scan of the lines bounds what the tree will hold, and a text whose bound
// is past the limit by more than the bound can exceed the tree is refused
// before it is parsed.

#include "nilvo-html/src/tree/html_tree.hpp"

#include <expected>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// The most bytes of HTML the renderer can hold, and so the largest text taken.
inline constexpr std::uint64_t markdown_render_limit = (std::uint64_t{1} << 30) - 1;

// The most memory the parser's tree of one text may hold, and an upper bound
// of what it would hold for `text` (nodes at their measured cost, the copies
// of the text and of reference definitions at each use, the cells a table's
// header adds to every row), found by one pass over the lines.
inline constexpr std::uint64_t markdown_parse_memory_limit = std::uint64_t{2} << 30;
std::uint64_t markdown_parse_memory_bound(std::string_view text);
// The most the bound is over the parser's measured peak on real shapes (the
// table of shapes in markdown_test holds it to that), so a text whose bound
// is past the limit by that much surely needs more and is refused unparsed.
inline constexpr std::uint64_t markdown_bound_most_over_peak = 3;
bool markdown_parse_surely_too_large(std::string_view text);

// The most bytes the parser's allocations hold while it reads `text` as the
// text reader does, counted through its allocator as the limit counts them;
// what the bound answers for (tests and benchmarks check the one against the
// other). 0 when the library cannot be loaded.
std::uint64_t markdown_parse_peak(std::string_view text);
// Whether the parse of `text` holds at most `limit` throughout: past it, the
// parse is left there and all it held freed, as a reading's is.
bool markdown_parse_fits(std::string_view text, std::uint64_t limit);

// The Markdown's HTML rendering; for tests and for callers that want the text.
std::expected<std::string, std::string> render_markdown_html(std::string_view text);
// The same text, rendered one top-level block at a time, each block's part of
// the parser's tree freed once it is written (footnote definitions, written
// as one section at the end, with the document).
std::expected<std::string, std::string> render_markdown_html_by_blocks(std::string_view text);

// The rendering by blocks read into the HTML tree. The error is the message: a text or a
// rendering past `markdown_render_limit`.
std::expected<std::shared_ptr<HtmlAdapter>, std::string> markdown_html_document(std::string_view text);

// ---- Events for the text reader ---------------------------------------------

// What an event is about. Leaves (text, code, breaks, code and HTML blocks,
// thematic breaks, inline HTML) come once, as entering.
enum class MarkdownElement : std::uint8_t {
  paragraph,
  heading,
  block_quote,
  bullet_list,
  ordered_list,
  item,
  code_block,
  html_block,
  thematic_break,
  footnote_definition,
  table,
  table_head,
  table_row,
  table_cell,
  text,
  code,
  soft_break,
  line_break,
  html_inline,
  link,
  image,
  footnote_reference,
  emphasis,
  strong,
  strikethrough,
  other,
};

struct MarkdownEvent {
  MarkdownElement element = MarkdownElement::other;
  bool entering = true;
  // A text's or code span's content, a code block's literal, a link's
  // destination, a footnote's label (the definition's, for a reference too).
  std::string_view text;
  std::string_view info;  // a fenced code block's info string
  bool fenced = false;
  // A heading's level, an ordered list's first number.
  std::int64_t number = 0;
  // Where the node starts in the text: line and column, from 1.
  std::int64_t line = 0;
  std::int64_t column = 0;
};

struct MarkdownInputTooLarge {
  std::uint64_t size = 0;
  // Set instead when the parser's libraries could not be loaded: the message.
  std::string unloaded;
  // Refused for the memory its tree would hold, not for its size.
  bool memory = false;
  // "Markdown input of {} bytes is too large: the parser takes less than 1 GiB",
  // "... too large: its parse needs more than 2 GiB of memory", or `unloaded`.
  std::string text() const;
};

// One parse of a text and its events in document order; an event's views
// live until the call after the last event of its top-level block, whose
// part of the tree is then freed.
class MarkdownEvents {
 public:
  static std::expected<MarkdownEvents, MarkdownInputTooLarge> parse(std::string_view text);
  MarkdownEvents(MarkdownEvents&&) noexcept;
  MarkdownEvents& operator=(MarkdownEvents&&) noexcept;
  ~MarkdownEvents();

  // The next event; none after the last.
  std::optional<MarkdownEvent> next();

 private:
  struct State;
  explicit MarkdownEvents(std::unique_ptr<State> state) noexcept;
  std::unique_ptr<State> state_;
};

}  // namespace nilvo
