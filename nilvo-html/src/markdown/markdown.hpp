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
// refused before it is rendered (by blocks, before the block that passes the
// bound is), never cut or left to end the process; the
// events follow the iterator, so no depth costs call stack. The parser ends
// the process when an allocation fails, so it never meets one: what it holds
// is counted as it asks, and a parse (or a walk) that would hold more than
// `markdown_parse_memory_limit` is left there and refused, all it held freed.
// A block the system refuses leaves the parse, the walk or the rendering the
// same way, all held freed, and is thrown as std::bad_alloc for the reading's
// entry to name. The whole rendering holds the whole tree; the events'
// reading and the rendering by blocks hold one top-level block at a time
// (beside the references and the blocks read with the notes), so they never
// hold the whole tree. A scan of the lines
// bounds what each holds, and a text whose bound is past the limit by more
// than the bound can exceed the peak is refused before it is parsed.

#include "nilvo-html/src/tree/html_tree.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct cmark_node;

namespace nilvo {

class HeldText;

// The most bytes of HTML the renderer can hold, and so the largest text taken.
inline constexpr std::uint64_t markdown_render_limit = (std::uint64_t{1} << 30) - 1;

// The most memory the parser's tree of one text may hold, and an upper bound
// of what the events' parse and walk hold for `text` (nodes at their measured
// cost, the blocks' text, the inlines of the largest top-level block and of
// the tables and note-calling texts parsed with the blocks, the copies of
// reference definitions at each use, the cells a table's header adds to every
// row), found by one pass over the lines.
inline constexpr std::uint64_t markdown_parse_memory_limit = std::uint64_t{2} << 30;
std::uint64_t markdown_parse_memory_bound(std::string_view text);
// The most the bound may be over the measured peak (the table of shapes in
// markdown_test holds the events' bound within 2x of it), so a text whose
// bound is past the limit by that much surely needs more and is refused
// unparsed.
inline constexpr std::uint64_t markdown_bound_most_over_peak = 3;
bool markdown_parse_surely_too_large(std::string_view text);

// The most bytes the parser's allocations hold while it reads `text` and its
// events are walked as the text reader does, counted through its allocator as
// the limit counts them;
// what the bound answers for (tests and benchmarks check the one against the
// other). 0 when the library cannot be loaded.
std::uint64_t markdown_parse_peak(std::string_view text);
// Whether the parse and walk of `text` hold at most `limit` throughout: past
// it, they are left there and all they held freed, as a reading's are.
bool markdown_parse_fits(std::string_view text, std::uint64_t limit);

// The Markdown's HTML rendering; for tests and for callers that want the text.
std::expected<std::string, std::string> render_markdown_html(std::string_view text);
// A text up to this size is read in one pass, its whole tree held at once:
// the second pass keeps a large text's tree small, and would cost a short
// one a second parse for a tree of a few megabytes.
inline constexpr std::size_t markdown_one_pass_size = std::size_t{1} << 20;

// The same text, rendered one top-level block at a time as the events' two
// passes read it, each block freed once it is written (footnote definitions,
// written as one section at the end, with the first pass's document); refused
// where the whole rendering's parse is: by the whole tree's bound, then by
// what each block took as it was read, counted as if none were given back.
// A text up to `one_pass_up_to` bytes is rendered whole (tests ask 0).
std::expected<std::string, std::string> render_markdown_html_by_blocks(
    std::string_view text, std::size_t one_pass_up_to = markdown_one_pass_size);

// The rendering by blocks read into the HTML tree. The error is the message: a text or a
// rendering past `markdown_render_limit`. With `held` (holding `text`), the text's pages
// go back once it is rendered, before the HTML is read.
std::expected<std::shared_ptr<HtmlAdapter>, std::string> markdown_html_document(std::string_view text,
                                                                                HeldText* held = nullptr);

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

// One reading of a text and its events in document order, in two passes:
// the first keeps the reference definitions (and the blocks that call or
// hold notes, which the parser numbers over the whole document), dropping
// every other block as soon as it is closed; the second reads the text again
// a piece at a time as the events are asked for, a top-level block's inlines
// parsed when the walk reaches it. An event's views live until the call after
// the last event of its top-level block, whose part of the tree is then
// freed (a note's definition is kept to the end without its blocks: a call in a
// later note reads its label there). The second pass reads the text up to the piece where the
// first saw its last block take its final type, so every block before that
// one is closed there and none is read twice. The text must outlive the events. What the
// parse and the walk hold is counted against the limit throughout: past it,
// `next` ends early, all of it freed, and `refusal` says so. A block the
// system refuses is thrown as std::bad_alloc by `parse` or `next` (and by
// every `next` after), all of it freed. A text of at most
// `markdown_one_pass_size` is read in one pass instead, its whole tree held,
// as `inlines_at_finish` reads it.
class MarkdownEvents {
 public:
  static std::expected<MarkdownEvents, MarkdownInputTooLarge> parse(std::string_view text);
  // With a limit of its own and no refusal before the parse (tests,
  // benchmarks); with `inlines_at_finish`, every inline parsed with the
  // blocks, the whole tree held at once (what the walk must match).
  static std::expected<MarkdownEvents, MarkdownInputTooLarge> parse(std::string_view text, std::uint64_t limit,
                                                                    bool inlines_at_finish = false);
  MarkdownEvents(MarkdownEvents&&) noexcept;
  MarkdownEvents& operator=(MarkdownEvents&&) noexcept;
  ~MarkdownEvents();

  // The next event; none after the last, or once the walk passed the limit.
  std::optional<MarkdownEvent> next();
  // Set when the events ended at the limit, not at the document's end.
  std::optional<MarkdownInputTooLarge> refusal() const;
  // The most the parse and the walk have held so far.
  std::uint64_t peak() const;

 private:
  struct State;
  // The rendering by blocks reads the same two passes under its own options.
  friend std::expected<std::string, std::string> render_markdown_html_by_blocks(std::string_view text,
                                                                              std::size_t one_pass_up_to);
  static std::expected<MarkdownEvents, MarkdownInputTooLarge> parse(std::string_view text, std::uint64_t limit,
                                                                    bool inlines_at_finish, int options);
  static cmark_node* next_top(State& state);
  // The next top-level block, its inlines parsed, the one before it freed;
  // none at the end or once past the limit.
  static cmark_node* next_block(State& state);
  explicit MarkdownEvents(std::unique_ptr<State> state) noexcept;
  std::unique_ptr<State> state_;
};

}  // namespace nilvo
