#include "nilvo-html/src/markdown/markdown.hpp"

#include "nilvo-base/src/loading/loading.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/memory/memory.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cmark-gfm-extension_api.h>
// The footnote labels are kept only in the node record; the references'
// map is taken from the parser before it is reset.
#include <cmark-gfm/inlines.h>
#include <cmark-gfm/node.h>
#include <cmark-gfm/parser.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#include <malloc.h>

// The extensions' node types, exported by their library but not declared by its header.
extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace nilvo {

namespace {

#define NILVO_CMARK_FUNCTIONS(X) \
  X(cmark_find_syntax_extension) \
  X(cmark_consolidate_text_nodes) \
  X(cmark_get_default_mem_allocator) \
  X(cmark_gfm_core_extensions_ensure_registered) \
  X(cmark_gfm_extensions_get_table_row_is_header) \
  X(cmark_iter_free) \
  X(cmark_iter_get_node) \
  X(cmark_iter_new) \
  X(cmark_manage_extensions_special_characters) \
  X(cmark_iter_next) \
  X(cmark_node_first_child) \
  X(cmark_node_free) \
  X(cmark_node_get_fence_info) \
  X(cmark_node_get_fenced) \
  X(cmark_node_get_heading_level) \
  X(cmark_node_get_list_start) \
  X(cmark_node_get_list_tight) \
  X(cmark_node_get_list_type) \
  X(cmark_node_get_literal) \
  X(cmark_node_get_type) \
  X(cmark_node_get_url) \
  X(cmark_node_parent) \
  X(cmark_node_unlink) \
  X(cmark_parser_attach_syntax_extension) \
  X(cmark_parser_feed) \
  X(cmark_parser_finish) \
  X(cmark_parser_free) \
  X(cmark_parser_get_syntax_extensions) \
  X(cmark_parser_new) \
  X(cmark_parser_new_with_mem) \
  X(cmark_parse_inlines) \
  X(cmark_render_html_with_mem) \
  X(cmark_syntax_extension_new) \
  X(cmark_syntax_extension_set_contains_inlines_func) \
  X(cmark_syntax_extension_set_postprocess_func) \
  X(CMARK_NODE_TABLE) \
  X(CMARK_NODE_TABLE_ROW) \
  X(CMARK_NODE_TABLE_CELL) \
  X(CMARK_NODE_STRIKETHROUGH)
NILVO_LIBRARY_TABLE(CmarkFunctions, NILVO_CMARK_FUNCTIONS)
// cmark-gfm and its extensions, loaded by the first Markdown text (render,
// MarkdownEvents::parse).
NILVO_LIBRARY_ACCESS(CmarkFunctions, cmark, "markdown", "Markdown")

// One parser, two option sets. The rendering keeps raw HTML; the text reader
// takes the same extensions (its fifth, heading attributes, it reads from the
// heading's text itself) and has invalid UTF-8 replaced before it walks characters.
constexpr int kOptions = CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;
constexpr int kReaderOptions = CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8;

struct ParserDeleter {
  void operator()(cmark_parser* parser) const { cmark().cmark_parser_free(parser); }
};
struct NodeDeleter {
  void operator()(cmark_node* node) const { cmark().cmark_node_free(node); }
};
struct IterDeleter {
  void operator()(cmark_iter* iter) const { cmark().cmark_iter_free(iter); }
};

// ---- The parser's memory, counted as it is asked
//
// The parser ends the process when an allocation fails, so every block it
// asks for while it parses is counted here (as the C library's heap holds
// it) and, past the limit, the parse is left by a jump back to where it
// began and every block it holds is freed: the refusal follows what the
// parse holds, not an estimate. Each block carries two links ahead of it so
// the blocks held can be found; outside a parse and the events' walk (the
// rendering, its frees) the links are not kept and nothing is counted. A
// block the system refuses leaves a counted parse, walk or rendering the
// same way, and is thrown as std::bad_alloc once all it held is freed.
// Elsewhere (a literal's copy, an iterator) it is thrown from the allocation
// itself, through the library's frames, which hold nothing half made at
// those calls.

}  // namespace

// Named outside the file's own namespace: the events' state holds a count.
namespace markdown_parse_memory {

struct BlockLinks {
  BlockLinks* prev;
  BlockLinks* next;
};
static_assert(sizeof(BlockLinks) == 16);

struct ParseCount {
  BlockLinks held_blocks{&held_blocks, &held_blocks};
  std::uint64_t held = 0;
  std::uint64_t peak = 0;
  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  std::jmp_buf* escape = nullptr;
  bool system_refused = false;  // left because the system had no memory, not past `limit`
  bool tally = true;  // false past the parse: the blocks are only linked, to be freed on a jump
};

}  // namespace markdown_parse_memory

namespace {

using markdown_parse_memory::BlockLinks;
using markdown_parse_memory::ParseCount;

// The parse under way on this thread, if any.
thread_local ParseCount* parse_count = nullptr;

// A block as the C library's heap holds it: its usable bytes and a word of
// header in 16-byte steps, 32 at least.
std::uint64_t heap_block_bytes(void* block) {
  return std::max<std::uint64_t>(32, (malloc_usable_size(block) + 8 + 15) / 16 * 16);
}

void* block_data(BlockLinks* links) { return links + 1; }
BlockLinks* block_links(void* data) { return static_cast<BlockLinks*>(data) - 1; }

[[noreturn]] void system_refused() {
  ParseCount* count = parse_count;
  if (count == nullptr || count->escape == nullptr) throw std::bad_alloc();
  count->system_refused = true;
  std::longjmp(*count->escape, 1);
}

// Counts a new block in, or leaves the parse when it is past the limit: the
// block goes back first, so what the parse holds is all in the list.
void* counted_in(BlockLinks* links) {
  if (links == nullptr) system_refused();
  ParseCount* count = parse_count;
  if (count == nullptr) {
    links->prev = links->next = nullptr;
    return block_data(links);
  }
  if (count->tally) {
    const std::uint64_t bytes = heap_block_bytes(links);
    if (count->held + bytes > count->limit && count->escape != nullptr) {
      std::free(links);
      std::longjmp(*count->escape, 1);
    }
    count->held += bytes;
    count->peak = std::max(count->peak, count->held);
  }
  links->prev = &count->held_blocks;
  links->next = count->held_blocks.next;
  links->next->prev = links;
  count->held_blocks.next = links;
  return block_data(links);
}

void counted_out(BlockLinks* links) {
  ParseCount* count = parse_count;
  if (count == nullptr || links->prev == nullptr) return;
  if (count->tally) count->held -= heap_block_bytes(links);
  links->prev->next = links->next;
  links->next->prev = links->prev;
}

void* counted_calloc(std::size_t items, std::size_t size) {
  if (size != 0 && items > (std::numeric_limits<std::size_t>::max() - sizeof(BlockLinks)) / size) std::abort();
  return counted_in(static_cast<BlockLinks*>(std::calloc(1, sizeof(BlockLinks) + items * size)));
}

void* counted_realloc(void* data, std::size_t size) {
  if (data == nullptr) return counted_in(static_cast<BlockLinks*>(std::malloc(sizeof(BlockLinks) + size)));
  BlockLinks* links = block_links(data);
  counted_out(links);
  auto* moved = static_cast<BlockLinks*>(std::realloc(links, sizeof(BlockLinks) + size));
  if (moved == nullptr) {
    // The old block stays the parse's, to be freed with the rest.
    counted_in(links);
    system_refused();
  }
  return counted_in(moved);
}

void counted_free(void* data) {
  if (data == nullptr) return;
  BlockLinks* links = block_links(data);
  counted_out(links);
  std::free(links);
}

cmark_mem counted_mem{counted_calloc, counted_realloc, counted_free};

// Frees what a parse left by the jump still holds.
void free_held_blocks(ParseCount& count) {
  for (BlockLinks* links = count.held_blocks.next; links != &count.held_blocks;) {
    BlockLinks* next = links->next;
    std::free(links);
    links = next;
  }
  count.held_blocks = {&count.held_blocks, &count.held_blocks};
  count.held = 0;
}

// The reader's inlines are parsed a top-level block at a time as the walk
// reaches it, never for the whole tree at once: the parser's finish leaves
// the paragraphs and headings this extension marks unparsed (it says they
// hold no inlines), and hands the reference definitions, which a link may
// use before they are written, to a second parser with the same extensions
// that outlives the reset and parses them.
// A block that may hold a footnote reference is parsed at the finish as
// before, so the notes are matched, numbered and moved as the parser does.
thread_local cmark_parser* references_keeper = nullptr;

int holds_no_inlines(cmark_syntax_extension*, cmark_node*) { return 0; }

cmark_node* keep_references(cmark_syntax_extension*, cmark_parser* parser, cmark_node*) {
  if (references_keeper != nullptr) std::swap(parser->refmap, references_keeper->refmap);
  return nullptr;
}

cmark_syntax_extension* later_extension() {
  static cmark_syntax_extension* const extension = [] {
    cmark_syntax_extension* made = cmark().cmark_syntax_extension_new("nilvo-inlines-later");
    cmark().cmark_syntax_extension_set_contains_inlines_func(made, holds_no_inlines);
    cmark().cmark_syntax_extension_set_postprocess_func(made, keep_references);
    return made;
  }();
  return extension;
}

// The extensions register once per process; the parser finds them by name.
// Its memory comes from `mem` where one is given.
cmark_parser* new_parser(int options, cmark_mem* mem = nullptr) {
  static const bool registered = [] {
    cmark().cmark_gfm_core_extensions_ensure_registered();
    return true;
  }();
  (void)registered;
  cmark_parser* parser = mem != nullptr ? cmark().cmark_parser_new_with_mem(options, mem) : cmark().cmark_parser_new(options);
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    if (cmark_syntax_extension* extension = cmark().cmark_find_syntax_extension(name))
      cmark().cmark_parser_attach_syntax_extension(parser, extension);
  }
  return parser;
}

bool holds_footnote_mark(const cmark_strbuf& content) {
  return content.size > 1 && std::string_view(reinterpret_cast<const char*>(content.ptr), static_cast<std::size_t>(content.size))
                                     .find("[^") != std::string_view::npos;
}

// Marks the closed paragraphs and headings that cannot hold a footnote
// reference: their inlines wait for the walk. An open block may still take
// the last line at the finish, so it is left to it.
void mark_inlines_later(cmark_node* document) {
  cmark_syntax_extension* later = later_extension();
  cmark_iter* iter = cmark().cmark_iter_new(document);
  cmark_event_type event;
  while ((event = cmark().cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark().cmark_iter_get_node(iter);
    if (event != CMARK_EVENT_ENTER || node->extension != nullptr || (node->flags & CMARK_NODE__OPEN) != 0) continue;
    if ((node->type == CMARK_NODE_PARAGRAPH || node->type == CMARK_NODE_HEADING) && !holds_footnote_mark(node->content))
      node->extension = later;
  }
  cmark().cmark_iter_free(iter);
}

// Whether a closed top-level block is read from the first pass's finish: a
// footnote definition in it, a text that may call a note (the parser numbers
// and moves the notes over the whole tree), or a node of an extension (a
// table's cells, a task item), whose inlines the parser's finish takes.
bool read_at_finish(cmark_node* block) {
  cmark_syntax_extension* later = later_extension();
  cmark_iter* iter = cmark().cmark_iter_new(block);
  bool found = false;
  cmark_event_type event;
  while (!found && (event = cmark().cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark().cmark_iter_get_node(iter);
    if (event != CMARK_EVENT_ENTER) continue;
    found = node->type == CMARK_NODE_FOOTNOTE_DEFINITION || (node->extension != nullptr && node->extension != later) ||
            holds_footnote_mark(node->content);
  }
  cmark().cmark_iter_free(iter);
  return found;
}

// The first pass frees the closed top-level blocks it will not be asked for
// as soon as the parser has closed them: it keeps only the reference
// definitions (in the parser's map) and the blocks read at its finish.
// `kept` is the last block looked at and kept, so each is looked at once.
void drop_passed_blocks(cmark_node* document, cmark_node*& kept) {
  for (cmark_node* block = kept != nullptr ? kept->next : document->first_child;
       block != nullptr && block != document->last_child;) {
    cmark_node* next = block->next;
    if (!read_at_finish(block)) cmark().cmark_node_free(block);
    else kept = block;
    block = next;
  }
}

// What the second pass feeds the parser at a time, and the first: the
// second stops where the first saw the last block made, so it holds no more
// of that block than one of the first's pieces.
constexpr std::size_t kFeedStep = std::size_t{1} << 16;
constexpr std::size_t kFirstFeedStep = std::size_t{1} << 12;

// One parse of `text` with its memory counted against `limit`: false when it
// was left past the limit, all it held freed (`count.system_refused` when the
// system refused it). With `keeper`, the reader's
// first pass: the closed blocks dropped as they pass (the second pass,
// `second`, reads them again as the walk asks), the marked blocks' inlines
// left for the walk, the references kept by `keeper`; without `later`, one
// parse of the whole tree, every inline at the finish. Kept apart from
// anything with a destructor, which the jump would pass over.
[[gnu::noinline]] bool parse_counted_or_left(ParseCount& count, int options, std::string_view text,
                                             cmark_parser** parser, cmark_node** document, cmark_parser** keeper,
                                             bool later, cmark_parser** second, std::size_t* final_at) {
  std::jmp_buf escape;
  *parser = nullptr;
  *document = nullptr;
  if (keeper != nullptr) {
    *keeper = nullptr;
    later_extension();
  }
  if (second != nullptr) *second = nullptr;
  count.escape = &escape;
  if (setjmp(escape) != 0) {
    parse_count = nullptr;
    references_keeper = nullptr;
    count.escape = nullptr;
    free_held_blocks(count);
    *parser = nullptr;
    *document = nullptr;
    if (keeper != nullptr) *keeper = nullptr;
    if (second != nullptr) *second = nullptr;
    return false;
  }
  parse_count = &count;
  *parser = new_parser(options, &counted_mem);
  if (keeper != nullptr) {
    cmark().cmark_parser_attach_syntax_extension(*parser, later_extension());
    *keeper = new_parser(options, &counted_mem);
  }
  if (keeper != nullptr && later && second != nullptr) {
    *second = new_parser(options, &counted_mem);
    // Where the last block was first seen last: each last block is tagged
    // with its type as it is seen, so a new one is told apart. A paragraph
    // made a table is the same node of another type, and the lines above its
    // header went to a new paragraph before it, which the second pass must
    // have closed: the cut moves to the piece that made the table.
    const auto seen_as = [](cmark_node* block) {
      return reinterpret_cast<void*>(static_cast<std::uintptr_t>(block->type) + 1);
    };
    cmark_node* kept = nullptr;
    for (std::size_t at = 0; at < text.size(); at += kFirstFeedStep) {
      const std::size_t step = std::min(kFirstFeedStep, text.size() - at);
      cmark().cmark_parser_feed(*parser, text.data() + at, step);
      drop_passed_blocks((*parser)->root, kept);
      cmark_node* last = (*parser)->root->last_child;
      if (last != nullptr && last->user_data != seen_as(last)) {
        last->user_data = seen_as(last);
        if (final_at != nullptr) *final_at = at + step;
      }
    }
  } else {
    cmark().cmark_parser_feed(*parser, text.data(), text.size());
  }
  if (keeper != nullptr) {
    if (later) mark_inlines_later((*parser)->root);
    references_keeper = *keeper;
  }
  *document = cmark().cmark_parser_finish(*parser);
  references_keeper = nullptr;
  parse_count = nullptr;
  count.escape = nullptr;
  return true;
}

// The blocks taken while it lives are counted into `count`, outside any jump.
struct CountedBlocks {
  explicit CountedBlocks(ParseCount& count) noexcept { parse_count = &count; }
  CountedBlocks(const CountedBlocks&) = delete;
  CountedBlocks& operator=(const CountedBlocks&) = delete;
  ~CountedBlocks() { parse_count = nullptr; }
};

// As above; a parse the system refused is thrown as std::bad_alloc.
bool parse_counted(ParseCount& count, int options, std::string_view text, cmark_parser** parser,
                   cmark_node** document, cmark_parser** keeper = nullptr, bool later = true,
                   cmark_parser** second = nullptr, std::size_t* final_at = nullptr) {
  if (parse_counted_or_left(count, options, text, parser, document, keeper, later, second, final_at)) return true;
  if (count.system_refused) throw std::bad_alloc();
  return false;
}

// The rendering of a parsed document into the count of its parse, so a block
// the system refuses (or, while the count tallies, one past its limit) leaves
// it with the tree and the rendering freed (the parser and the document are
// then no longer there to free): false then.
[[gnu::noinline]] bool render_counted(ParseCount& count, cmark_node* document, cmark_llist* extensions, char** html,
                                      int options) {
  std::jmp_buf escape;
  *html = nullptr;
  count.escape = &escape;
  if (setjmp(escape) != 0) {
    parse_count = nullptr;
    count.escape = nullptr;
    free_held_blocks(count);
    *html = nullptr;
    return false;
  }
  parse_count = &count;
  *html = cmark().cmark_render_html_with_mem(document, options, extensions, &counted_mem);
  parse_count = nullptr;
  count.escape = nullptr;
  return true;
}

// The second pass's next piece of text, counted: false when past the limit
// or refused by the system (the caller frees all that is held).
[[gnu::noinline]] bool feed_counted(ParseCount& count, cmark_parser* parser, std::string_view piece) {
  std::jmp_buf escape;
  if (setjmp(escape) != 0) {
    count.escape = nullptr;
    return false;
  }
  count.escape = &escape;
  cmark().cmark_parser_feed(parser, piece.data(), piece.size());
  count.escape = nullptr;
  return true;
}

// The inlines of the blocks under `top` the finish left, parsed by the
// keeper (the finished parser was reset, its inline extensions dropped) with
// the document's references, counted as the parse was: false when past the
// limit or refused by the system (the caller frees all that is held).
[[gnu::noinline]] bool parse_later_inlines(ParseCount& count, cmark_parser* keeper, cmark_node* top, int options) {
  std::jmp_buf escape;
  if (setjmp(escape) != 0) {
    count.escape = nullptr;
    cmark().cmark_manage_extensions_special_characters(keeper, 0);
    return false;
  }
  count.escape = &escape;
  cmark_syntax_extension* later = later_extension();
  // The extensions' characters (strikethrough's "~") are the parser's only
  // while it parses, as the library sets them for a feed and a finish.
  cmark().cmark_manage_extensions_special_characters(keeper, 1);
  cmark_iter* iter = cmark().cmark_iter_new(top);
  cmark_event_type event;
  while ((event = cmark().cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark().cmark_iter_get_node(iter);
    if (event != CMARK_EVENT_ENTER || node->extension != later) continue;
    // The iterator has already stepped past this node's (empty) children.
    node->extension = nullptr;
    cmark().cmark_parse_inlines(keeper, node, keeper->refmap, options);
    cmark().cmark_consolidate_text_nodes(node);
  }
  cmark().cmark_iter_free(iter);
  cmark().cmark_manage_extensions_special_characters(keeper, 0);
  count.escape = nullptr;
  return true;
}

// A node's text as the renderer reads it, with no copy made into the node.
std::string_view chunk_view(const cmark_chunk& text) {
  if (text.data == nullptr || text.len <= 0) return {};
  return {reinterpret_cast<const char*>(text.data), static_cast<std::size_t>(text.len)};
}

// A footnote's label as its definition writes it; a reference's literal is
// only its number.
std::string_view footnote_label(cmark_node* node) {
  if (cmark().cmark_node_get_type(node) == CMARK_NODE_FOOTNOTE_REFERENCE) node = node->parent_footnote_def;
  if (node == nullptr || node->as.literal.data == nullptr || node->as.literal.len <= 0) return {};
  return {reinterpret_cast<const char*>(node->as.literal.data), static_cast<std::size_t>(node->as.literal.len)};
}

// The escaped length of a text: the renderer writes &quot; &amp; &lt; &gt; for
// the four characters HTML needs escaped.
std::uint64_t escaped_length(std::string_view text) {
  std::uint64_t length = 0;
  for (const char c : text) {
    switch (c) {
      case '"':
        length += 6;
        break;
      case '&':
        length += 5;
        break;
      case '<':
      case '>':
        length += 4;
        break;
      default:
        length += 1;
    }
  }
  return length;
}

// An upper bound of the HTML the tree renders to: every node's tags, its text
// escaped (the four escapes at their full length), a URL or title at most six
// bytes a byte, a footnote's label in each of the places it is written. A
// reference link writes its definition's URL at every use, so the bound is
// taken from the tree, not from the text.
std::uint64_t rendered_bound(cmark_node* document) {
  std::unique_ptr<cmark_iter, IterDeleter> iter(cmark().cmark_iter_new(document));
  std::uint64_t bound = 0;
  cmark_event_type event;
  while ((event = cmark().cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
    if (event != CMARK_EVENT_ENTER) continue;
    cmark_node* node = cmark().cmark_iter_get_node(iter.get());
    const cmark_node_type type = cmark().cmark_node_get_type(node);
    // The tags, attributes and line end of a node (the longest, a checked task
    // item, takes 57 bytes); a text or a soft break writes only itself.
    bound += type == CMARK_NODE_TEXT || type == CMARK_NODE_SOFTBREAK ? 1 : 64;
    switch (type) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
        bound += escaped_length(chunk_view(node->as.literal));
        break;
      case CMARK_NODE_CODE_BLOCK:
        bound += escaped_length(chunk_view(node->as.code.literal)) + 6 * chunk_view(node->as.code.info).size();
        break;
      case CMARK_NODE_HTML_BLOCK:
      case CMARK_NODE_HTML_INLINE:
        bound += chunk_view(node->as.literal).size();
        break;
      case CMARK_NODE_LINK:
      case CMARK_NODE_IMAGE:
        bound += 6 * (chunk_view(node->as.link.url).size() + chunk_view(node->as.link.title).size());
        break;
      case CMARK_NODE_FOOTNOTE_REFERENCE:
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        // The reference, its back link in the definition and their ids, each
        // with the label and the number.
        bound += 512 + 36 * (footnote_label(node).size() + chunk_view(node->as.literal).size());
        break;
      default:
        break;
    }
    if (bound > markdown_render_limit) return bound;
  }
  return bound;
}

std::string too_large(std::uint64_t size) {
  return "Markdown input of " + std::to_string(size) +
         " bytes is too large: its HTML rendering must stay under 1 GiB";
}

std::string too_large_to_parse(std::uint64_t size) {
  return "Markdown input of " + std::to_string(size) + " bytes is too large: its parse needs more than 2 GiB of memory";
}

// The renderer's own buffer, freed with its allocator.
struct RenderedHtml {
  char* html = nullptr;
  RenderedHtml() = default;
  RenderedHtml(const RenderedHtml&) = delete;
  RenderedHtml& operator=(const RenderedHtml&) = delete;
  ~RenderedHtml() {
    if (html != nullptr) counted_mem.free(html);
  }
  std::string_view text() const { return html == nullptr ? std::string_view{} : std::string_view(html); }
};

bool rendering_parse_surely_too_large(std::string_view text);

// Renders into `out`; the message when the text or its rendering is past the limit.
std::optional<std::string> render(std::string_view text, RenderedHtml& out) {
  if (text.size() > markdown_render_limit) return too_large(text.size());
  if (rendering_parse_surely_too_large(text)) return too_large_to_parse(text.size());
  if (std::string unloaded; cmark(unloaded) == nullptr) return unloaded;
  ParseCount count;
  count.limit = markdown_parse_memory_limit;
  cmark_parser* parsed = nullptr;
  cmark_node* root = nullptr;
  if (!parse_counted(count, kOptions, text, &parsed, &root)) return too_large_to_parse(text.size());
  std::unique_ptr<cmark_parser, ParserDeleter> parser(parsed);
  std::unique_ptr<cmark_node, NodeDeleter> document(root);
  std::uint64_t bound = 0;
  count.tally = false;
  {
    // The literals the walk copies out become the tree's, counted with it, so
    // a rendering left below frees them too; a block refused here is thrown.
    const CountedBlocks counting(count);
    bound = rendered_bound(document.get());
  }
  if (bound > markdown_render_limit) return too_large(text.size());
  if (!render_counted(count, document.get(), cmark().cmark_parser_get_syntax_extensions(parser.get()), &out.html,
                      kOptions)) {
    // Freed with everything the parse held.
    (void)document.release();
    (void)parser.release();
    throw std::bad_alloc();
  }
  return std::nullopt;
}

// ---- Events for the text reader

std::string_view chunk_text(const char* text) { return text == nullptr ? std::string_view{} : std::string_view(text); }

MarkdownElement element_of(cmark_node* node) {
  const cmark_node_type type = cmark().cmark_node_get_type(node);
  switch (type) {
    case CMARK_NODE_PARAGRAPH: return MarkdownElement::paragraph;
    case CMARK_NODE_HEADING: return MarkdownElement::heading;
    case CMARK_NODE_BLOCK_QUOTE: return MarkdownElement::block_quote;
    case CMARK_NODE_LIST:
      return cmark().cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? MarkdownElement::ordered_list
                                                                 : MarkdownElement::bullet_list;
    case CMARK_NODE_ITEM: return MarkdownElement::item;
    case CMARK_NODE_CODE_BLOCK: return MarkdownElement::code_block;
    case CMARK_NODE_HTML_BLOCK: return MarkdownElement::html_block;
    case CMARK_NODE_THEMATIC_BREAK: return MarkdownElement::thematic_break;
    case CMARK_NODE_FOOTNOTE_DEFINITION: return MarkdownElement::footnote_definition;
    case CMARK_NODE_TEXT: return MarkdownElement::text;
    case CMARK_NODE_CODE: return MarkdownElement::code;
    case CMARK_NODE_SOFTBREAK: return MarkdownElement::soft_break;
    case CMARK_NODE_LINEBREAK: return MarkdownElement::line_break;
    case CMARK_NODE_HTML_INLINE: return MarkdownElement::html_inline;
    case CMARK_NODE_LINK: return MarkdownElement::link;
    case CMARK_NODE_IMAGE: return MarkdownElement::image;
    case CMARK_NODE_FOOTNOTE_REFERENCE: return MarkdownElement::footnote_reference;
    case CMARK_NODE_EMPH: return MarkdownElement::emphasis;
    case CMARK_NODE_STRONG: return MarkdownElement::strong;
    default: break;
  }
  if (type == *cmark().CMARK_NODE_TABLE) return MarkdownElement::table;
  if (type == *cmark().CMARK_NODE_TABLE_ROW)
    return cmark().cmark_gfm_extensions_get_table_row_is_header(node) ? MarkdownElement::table_head : MarkdownElement::table_row;
  if (type == *cmark().CMARK_NODE_TABLE_CELL) return MarkdownElement::table_cell;
  if (type == *cmark().CMARK_NODE_STRIKETHROUGH) return MarkdownElement::strikethrough;
  return MarkdownElement::other;
}

// A paragraph whose item belongs to a tight list, as the renderer tests it.
bool in_tight_list(cmark_node* paragraph) {
  cmark_node* item = cmark().cmark_node_parent(paragraph);
  cmark_node* list = item == nullptr ? nullptr : cmark().cmark_node_parent(item);
  return list != nullptr && cmark().cmark_node_get_type(list) == CMARK_NODE_LIST && cmark().cmark_node_get_list_tight(list) != 0;
}

}  // namespace

std::string MarkdownInputTooLarge::text() const {
  if (!unloaded.empty()) return unloaded;
  if (memory) return too_large_to_parse(size);
  return "Markdown input of " + std::to_string(size) + " bytes is too large: the parser takes less than 1 GiB";
}

// Raw handles: the deleters above have internal linkage. Every block the
// parse and the walk hold is counted in `count`, so a walk left past the
// limit frees them all at once.
struct MarkdownEvents::State {
  ParseCount count;
  int options = kReaderOptions;
  std::uint64_t size = 0;
  cmark_parser* parser = nullptr;
  cmark_parser* keeper = nullptr;  // holds the document's references
  // The first pass's tree: the blocks read at its finish, the notes moved
  // to its end; the whole tree when every inline is taken at the finish.
  cmark_node* document = nullptr;
  // The second pass, fed as the walk asks, and how much of the text it has.
  cmark_parser* second = nullptr;
  std::string_view text;
  std::size_t fed = 0;
  // The top-level block walked now, and the iterator over it; the block is
  // freed at the call after its last event, so the tree gives back what the
  // walk has passed over.
  cmark_node* top = nullptr;
  cmark_iter* iter = nullptr;
  // The notes walked so far, their definitions kept to the end without their
  // blocks: a call in a later note (one defined inside another) reads its
  // label from the definition it calls.
  std::vector<cmark_node*> walked_notes;
  bool refused = false;
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    ParseCount* const outer = std::exchange(parse_count, &count);
    if (iter != nullptr) cmark().cmark_iter_free(iter);
    if (document != nullptr) cmark().cmark_node_free(document);
    if (parser != nullptr) cmark().cmark_parser_free(parser);
    if (second != nullptr) cmark().cmark_parser_free(second);
    if (keeper != nullptr) cmark().cmark_parser_free(keeper);
    for (cmark_node* note : walked_notes) cmark().cmark_node_free(note);
    parse_count = outer;
  }
  void drop_all() {
    free_held_blocks(count);
    walked_notes.clear();
    parser = keeper = second = nullptr;
    document = top = nullptr;
    iter = nullptr;
  }
  // The walk left by a jump: past the limit the events end and `refusal`
  // says so; a block the system refused is thrown instead.
  void leave() {
    drop_all();
    if (count.system_refused) throw std::bad_alloc();
    refused = true;
  }
};

MarkdownEvents::MarkdownEvents(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
MarkdownEvents::MarkdownEvents(MarkdownEvents&&) noexcept = default;
MarkdownEvents& MarkdownEvents::operator=(MarkdownEvents&&) noexcept = default;
MarkdownEvents::~MarkdownEvents() = default;

std::expected<MarkdownEvents, MarkdownInputTooLarge> MarkdownEvents::parse(std::string_view text) {
  if (text.size() > markdown_render_limit) return std::unexpected(MarkdownInputTooLarge{text.size(), {}});
  if (markdown_parse_surely_too_large(text))
    return std::unexpected(MarkdownInputTooLarge{.size = text.size(), .unloaded = {}, .memory = true});
  return parse(text, markdown_parse_memory_limit, text.size() <= markdown_one_pass_size);
}

std::expected<MarkdownEvents, MarkdownInputTooLarge> MarkdownEvents::parse(std::string_view text, std::uint64_t limit,
                                                                          bool inlines_at_finish) {
  return parse(text, limit, inlines_at_finish, kReaderOptions);
}

std::expected<MarkdownEvents, MarkdownInputTooLarge> MarkdownEvents::parse(std::string_view text, std::uint64_t limit,
                                                                          bool inlines_at_finish, int options) {
  if (std::string unloaded; cmark(unloaded) == nullptr)
    return std::unexpected(MarkdownInputTooLarge{text.size(), std::move(unloaded)});
  auto state = std::make_unique<State>();
  state->size = text.size();
  state->text = text;
  state->count.limit = limit;
  state->options = options;
  std::size_t final_at = text.size();
  if (!parse_counted(state->count, options, text, &state->parser, &state->document, &state->keeper,
                     !inlines_at_finish, &state->second, &final_at))
    return std::unexpected(MarkdownInputTooLarge{.size = text.size(), .unloaded = {}, .memory = true});
  // The second pass stops where the first saw its last block made: every
  // block before it is closed there, and the last is the first pass's.
  state->text = text.substr(0, final_at);
  return MarkdownEvents(std::move(state));
}

std::optional<MarkdownInputTooLarge> MarkdownEvents::refusal() const {
  if (!state_->refused) return std::nullopt;
  return MarkdownInputTooLarge{.size = state_->size, .unloaded = {}, .memory = true};
}

std::uint64_t MarkdownEvents::peak() const { return state_->count.peak; }

// The next top-level block to walk. The second pass reads the text again a
// piece at a time and hands over each block once the parser has closed it;
// a block read at the first pass's finish is taken from there instead, and
// the notes that finish moved to the end come last.
cmark_node* MarkdownEvents::next_top(State& state) {
  if (state.second == nullptr) return state.document->first_child;
  while (true) {
    cmark_node* root = state.second->root;
    cmark_node* block = root->first_child;
    const bool all_fed = state.fed == state.text.size();
    if (block != nullptr && (block != root->last_child || all_fed)) {
      if (block->type == CMARK_NODE_FOOTNOTE_DEFINITION) {
        cmark().cmark_node_free(block);
        continue;
      }
      // The last block is read at the finish, as is one that reads there.
      if (block == root->last_child || read_at_finish(block)) {
        cmark_node* first = state.document->first_child;
        while (first != nullptr && first->type == CMARK_NODE_FOOTNOTE_DEFINITION) first = first->next;
        // Unless the finish has none left: a paragraph of reference
        // definitions after it went once the first pass had passed it, so
        // the block this pass closed is the only one.
        if (first == nullptr && block == root->last_child && (block->flags & CMARK_NODE__OPEN) == 0 &&
            !read_at_finish(block)) {
          mark_inlines_later(block);
          return block;
        }
        cmark().cmark_node_free(block);
        if (first != nullptr) return first;
        continue;
      }
      mark_inlines_later(block);
      return block;
    }
    if (all_fed) return state.document->first_child;
    const std::size_t step = std::min(kFeedStep, state.text.size() - state.fed);
    if (!feed_counted(state.count, state.second, state.text.substr(state.fed, step))) {
      state.leave();
      return nullptr;
    }
    state.fed += step;
  }
}

cmark_node* MarkdownEvents::next_block(State& state) {
  // A walked note's blocks go; the definition itself, which holds its
  // label, stays (the notes a note defines were moved out of it).
  if (state.top != nullptr && state.top->type == CMARK_NODE_FOOTNOTE_DEFINITION) {
    state.walked_notes.push_back(state.top);
    cmark().cmark_node_unlink(state.top);
    while (cmark_node* child = cmark().cmark_node_first_child(state.top)) cmark().cmark_node_free(child);
    state.top = nullptr;
  }
  if (state.top != nullptr) {
    cmark().cmark_node_free(state.top);
    state.top = nullptr;
  }
  state.top = next_top(state);
  if (state.top == nullptr) return nullptr;
  if (!parse_later_inlines(state.count, state.keeper, state.top, state.options)) {
    state.leave();
    return nullptr;
  }
  return state.top;
}

std::optional<MarkdownEvent> MarkdownEvents::next() {
  State& state = *state_;
  // Once thrown, never taken for the document's end.
  if (state.count.system_refused) throw std::bad_alloc();
  if (state.document == nullptr) return std::nullopt;
  // What the walk asks for (the parser's copies of the texts it hands out,
  // the inlines) is counted with the tree, and each block freed leaves it.
  struct Counting {
    ParseCount* outer;
    explicit Counting(ParseCount& count) : outer(std::exchange(parse_count, &count)) {}
    ~Counting() { parse_count = outer; }
  } counting(state.count);
  while (true) {
    cmark_event_type type = CMARK_EVENT_DONE;
    if (state.iter != nullptr) type = cmark().cmark_iter_next(state.iter);
    if (type == CMARK_EVENT_DONE) {
      if (state.iter != nullptr) {
        cmark().cmark_iter_free(state.iter);
        state.iter = nullptr;
      }
      if (next_block(state) == nullptr) return std::nullopt;
      state.iter = cmark().cmark_iter_new(state.top);
      continue;
    }
    cmark_node* node = cmark().cmark_iter_get_node(state.iter);
    MarkdownEvent event;
    event.element = element_of(node);
    event.entering = type == CMARK_EVENT_ENTER;
    event.line = node->start_line;
    event.column = node->start_column;
    switch (event.element) {
      case MarkdownElement::paragraph:
        if (in_tight_list(node)) continue;
        break;
      case MarkdownElement::heading:
        event.number = cmark().cmark_node_get_heading_level(node);
        break;
      case MarkdownElement::ordered_list:
        event.number = cmark().cmark_node_get_list_start(node);
        break;
      case MarkdownElement::code_block: {
        int length = 0, offset = 0;
        char character = 0;
        event.fenced = cmark().cmark_node_get_fenced(node, &length, &offset, &character) != 0;
        event.info = chunk_text(cmark().cmark_node_get_fence_info(node));
        event.text = chunk_text(cmark().cmark_node_get_literal(node));
        break;
      }
      case MarkdownElement::text:
      case MarkdownElement::code:
        event.text = chunk_text(cmark().cmark_node_get_literal(node));
        break;
      case MarkdownElement::link:
        event.text = chunk_text(cmark().cmark_node_get_url(node));
        break;
      case MarkdownElement::footnote_definition:
      case MarkdownElement::footnote_reference:
        event.text = footnote_label(node);
        break;
      default:
        break;
    }
    return event;
  }
  return std::nullopt;
}

// ---- The bound of the parser's memory

namespace {

// What the parser holds at most for one node (the node, its content buffer,
// the allocator's share), a block's or an inline's, and for each byte of text
// (a block's grown buffer and its texts' copies of it), measured on the
// library over its densest forms (the table of shapes in markdown_test: empty
// paragraphs, emphasis, quotes, list items, table rows, one long line, …): at most 232 bytes a block, 204 an inline, counted as the scan counts
// them. A byte of a code block or of an HTML block that ends only at its
// marker is held once, in its block's buffer (1.02); an invalid byte is
// widened to three. The line buffer holds the longest line, grown by half.
constexpr std::uint64_t parser_bytes_per_block = 272;
constexpr std::uint64_t parser_bytes_per_inline = 240;
constexpr std::uint64_t parser_bytes_per_text_byte = 3;
constexpr std::uint64_t parser_bytes_per_code_byte = 2;
constexpr std::uint64_t parser_bytes_per_invalid_byte = 9;  // beside its own
constexpr std::uint64_t parser_bytes_per_line_byte = 2;
// The reading holds a block's text once, in its buffer, and the copies the
// walk takes of one top-level block's texts.
constexpr std::uint64_t reader_bytes_per_text_byte = 2;
constexpr std::uint64_t reader_bytes_per_walked_byte = 2;
// A reference definition in each pass's map: its entry and copies.
constexpr std::uint64_t reader_bytes_per_definition_byte = 2;
constexpr std::uint64_t reader_bytes_per_definition = 96;

// The bytes of `line` that are no part of a UTF-8 character.
std::uint64_t invalid_utf8_bytes(std::string_view line) {
  std::uint64_t invalid = 0;
  while (true) {
    const std::size_t valid = utf8_valid_up_to(line);
    if (valid >= line.size()) return invalid;
    ++invalid;
    line.remove_prefix(valid + 1);
  }
}

// A character the parser may open, close or split an inline at (or, '|', a
// table cell); '>' is one only where a line's containers open, counted there.
bool splits_inlines(char c) {
  switch (c) {
    case '*': case '_': case '`': case '[': case ']': case '!': case '<':
    case '&': case '\\': case '~': case '|':
      return true;
    default:
      return false;
  }
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

// The cells of a table's delimiter row ("|:--|--:|"), or 0 when `line` is none.
std::uint64_t delimiter_cells(std::string_view line) {
  std::uint64_t cells = 0;
  bool in_dashes = false;
  for (char c : line) {
    if (c == '-') {
      if (!in_dashes) ++cells;
      in_dashes = true;
    } else if (c == '|' || c == ':' || is_space(c)) {
      in_dashes = in_dashes && c == ':';
    } else {
      return 0;
    }
  }
  return cells;
}

bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Whether `line` holds `marker` (lower-case ASCII), any case.
bool holds_any_case(std::string_view line, std::string_view marker) {
  if (line.size() < marker.size()) return false;
  for (std::size_t at = 0; at + marker.size() <= line.size(); ++at) {
    std::size_t matched = 0;
    while (matched < marker.size() && (line[at + matched] | 0x20) == marker[matched]) ++matched;
    if (matched == marker.size()) return true;
  }
  return false;
}

// The line that ends an HTML block opened by `rest`, by the parser's kinds:
// the end markers of the first five, else none (it ends at a blank line).
std::string_view html_block_end(std::string_view rest) {
  if (rest.starts_with("<!--")) return "-->";
  if (rest.starts_with("<?")) return "?>";
  if (rest.starts_with("<![CDATA[")) return "]]>";
  for (std::string_view tag : {"script", "pre", "style", "textarea"})
    if (rest.size() > tag.size() && holds_any_case(rest.substr(1, tag.size()), tag)) {
      if (tag == "script") return "</script>";
      if (tag == "pre") return "</pre>";
      if (tag == "style") return "</style>";
      return "</textarea>";
    }
  return {};
}

// The end marker of an HTML block `rest` surely opens (a comment, a
// processing instruction, CDATA, or <script>, <pre> or <style> followed by a
// space, ">" or the line's end), none for another line; an HTML block of
// these kinds ends only at its marker's line, whatever lies between.
std::string_view sure_html_block_end(std::string_view rest) {
  if (rest.starts_with("<!--")) return "-->";
  if (rest.starts_with("<?")) return "?>";
  if (rest.starts_with("<![CDATA[")) return "]]>";
  for (std::string_view tag : {"script", "pre", "style"}) {
    if (rest.size() <= tag.size() || !holds_any_case(rest.substr(1, tag.size()), tag)) continue;
    const std::size_t after = tag.size() + 1;
    if (after == rest.size() || is_space(rest[after]) || rest[after] == '>') {
      if (tag == "script") return "</script>";
      if (tag == "pre") return "</pre>";
      return "</style>";
    }
  }
  return {};
}

// Whether `rest` is one whole reference definition on its line: "[label]:"
// (no footnote's), a destination, at most a title closed on the line. At the
// start of a paragraph it makes no node.
bool whole_definition(std::string_view rest) {
  if (rest.size() < 4 || rest[0] != '[' || rest[1] == '^') return false;
  std::size_t i = 1;
  bool label_text = false;
  for (; i < rest.size() && rest[i] != ']'; ++i) {
    if (rest[i] == '[') return false;
    if (!is_space(rest[i])) label_text = true;
    if (rest[i] == '\\') ++i;
  }
  if (!label_text || i > 1000 || i + 1 >= rest.size() || rest[i + 1] != ':') return false;
  i += 2;
  while (i < rest.size() && is_space(rest[i])) ++i;
  if (i == rest.size()) return false;
  if (rest[i] == '<') {
    const std::size_t close = rest.find('>', i);
    if (close == std::string_view::npos || rest.substr(i + 1, close - i - 1).find('<') != std::string_view::npos)
      return false;
    i = close + 1;
  } else {
    std::int64_t depth = 0;
    for (; i < rest.size() && !is_space(rest[i]); ++i) {
      const auto c = static_cast<unsigned char>(rest[i]);
      if (c < 0x20) return false;
      if (c == '\\') ++i;
      else if (c == '(') ++depth;
      else if (c == ')' && --depth < 0) return false;
    }
    if (depth != 0) return false;
  }
  const std::size_t before_title = i;
  while (i < rest.size() && is_space(rest[i])) ++i;
  if (i == rest.size()) return true;
  if (i == before_title) return false;
  const char opener = rest[i];
  const char closer = opener == '(' ? ')' : opener;
  if (opener != '"' && opener != '\'' && opener != '(') return false;
  for (++i; i < rest.size() && rest[i] != closer; ++i) {
    if (rest[i] == '\\') ++i;
    else if (opener == '(' && rest[i] == '(') return false;
  }
  if (i >= rest.size()) return false;
  for (++i; i < rest.size(); ++i)
    if (!is_space(rest[i])) return false;
  return true;
}

// Whether `rest` opens an HTML block of the kind that ends at a blank line
// and may interrupt a paragraph: a block-level tag, open or closing.
bool opens_block_tag(std::string_view rest) {
  static constexpr std::string_view names[] = {
      "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center", "col",
      "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
      "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hr",
      "html", "iframe", "legend", "li", "link", "main", "menu", "menuitem", "nav", "noframes", "ol",
      "optgroup", "option", "p", "param", "section", "source", "summary", "table", "tbody", "td", "tfoot",
      "th", "thead", "title", "tr", "track", "ul"};
  if (rest.empty() || rest[0] != '<') return false;
  std::size_t at = rest.size() > 1 && rest[1] == '/' ? 2 : 1;
  std::size_t end = at;
  while (end < rest.size() &&
         (((rest[end] | 0x20) >= 'a' && (rest[end] | 0x20) <= 'z') || (rest[end] >= '0' && rest[end] <= '9')))
    ++end;
  if (end == at) return false;
  if (end < rest.size() && !is_space(rest[end]) && rest[end] != '>' && !rest.substr(end).starts_with("/>")) return false;
  const std::string_view name = rest.substr(at, end - at);
  for (std::string_view known : names)
    if (known.size() == name.size() && holds_any_case(name, known)) return true;
  return false;
}

// The columns of `line`'s indent, tabs to the next stop of four.
std::size_t indent_columns(std::string_view line) {
  std::size_t columns = 0;
  for (char c : line) {
    if (c == ' ') ++columns;
    else if (c == '\t') columns += 4 - columns % 4;
    else break;
  }
  return columns;
}

// A line's runs of backticks, each with the later run of its length that
// closes it (its index; 0 for none), found in one pass.
struct BacktickRun {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t closed_by = 0;
};
void backtick_runs(std::string_view line, std::vector<BacktickRun>& runs) {
  runs.clear();
  runs.push_back({});  // index 0 stands for none
  for (std::size_t i = line.find('`'); i != std::string_view::npos; i = line.find('`', i)) {
    std::size_t end = i;
    while (end < line.size() && line[end] == '`') ++end;
    runs.push_back({i, end, 0});
    i = end;
  }
  // From the last: the nearest later run of each length.
  std::unordered_map<std::size_t, std::size_t> later;
  for (std::size_t k = runs.size(); k-- > 1;) {
    const std::size_t length = runs[k].end - runs[k].begin;
    if (auto found = later.find(length); found != later.end()) runs[k].closed_by = found->second;
    later[length] = k;
  }
  runs.push_back({line.size(), line.size(), 0});  // past the last
}

// A fence of three or more backticks or tildes opening `line`: its character
// and length (0 for none). A backtick fence's info holds no backtick.
std::pair<char, std::size_t> code_fence(std::string_view line) {
  if (line.empty() || (line[0] != '`' && line[0] != '~')) return {0, 0};
  std::size_t length = 0;
  while (length < line.size() && line[length] == line[0]) ++length;
  if (length < 3) return {0, 0};
  if (line[0] == '`' && line.find('`', length) != std::string_view::npos) return {0, 0};
  return {line[0], length};
}

}  // namespace

// The quotes and parentheses of a reference definition's lines so far: one
// left open may take its title into the next line, and a line there that
// looks like a definition of its own is still this one's title.
struct TitleMarks {
  std::uint64_t double_quotes = 0;
  std::uint64_t single_quotes = 0;
  std::int64_t parentheses = 0;
  void add(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '\\') ++i;
      else if (c == '"') ++double_quotes;
      else if (c == '\'') ++single_quotes;
      else if (c == '(') ++parentheses;
      else if (c == ')') --parentheses;
    }
  }
  bool left_open() const { return double_quotes % 2 != 0 || single_quotes % 2 != 0 || parentheses > 0; }
};

namespace {

// What one pass over the lines bounds: the whole tree, as the rendering
// holds it, and the reading's hold, where the blocks stay whole but one
// top-level block's inlines are held at a time.
struct ParseBounds {
  std::uint64_t whole = 0;
  std::uint64_t reading = 0;
};

ParseBounds parse_memory_bounds(std::string_view text) {
  std::uint64_t nodes = 1;  // the document, and the blocks
  std::uint64_t inlines = 0;
  // The reading holds one top-level block at a time, beside the blocks read
  // with the notes (a note's call or definition, a table, a task item), the
  // last block and the references: what each top-level block holds is taken
  // from the counts below as it ends. A top-level block ends at a line with
  // no indent and no container marker after a blank one (a quotation or list
  // that goes on after a blank line is taken as one), or at a heading.
  std::uint64_t code_bytes = 0;
  std::uint64_t closing_brackets = 0;
  std::uint64_t content_bytes = 0;
  std::uint64_t definition_bytes = 0, definitions = 0;
  struct Counts {
    std::uint64_t nodes = 0, inlines = 0, code = 0, content = 0, brackets = 0, breaks = 0;
  } block_start;
  std::uint64_t breaks = 0;
  bool block_held = false;
  std::uint64_t held_cost = 0, held_brackets = 0, most_cost = 0, most_brackets = 0, passed_cost = 0, last_piece = 0;
  bool after_blank = true;
  bool list_open = false;
  bool in_indented_code = false;
  bool html_to_blank = false;
  const auto end_top_block = [&](bool last) {
    const std::uint64_t cost = (nodes - block_start.nodes) * parser_bytes_per_block +
                               (inlines - block_start.inlines) * parser_bytes_per_inline +
                               (content_bytes - block_start.content) *
                                   (reader_bytes_per_text_byte + reader_bytes_per_walked_byte) +
                               (code_bytes - block_start.code) * parser_bytes_per_code_byte;
    const std::uint64_t brackets = closing_brackets - block_start.brackets;
    const std::uint64_t content = content_bytes - block_start.content + code_bytes - block_start.code;
    const std::uint64_t blocks = (nodes - block_start.nodes - (breaks - block_start.breaks)) * parser_bytes_per_block +
                                 (content_bytes - block_start.content) * reader_bytes_per_text_byte +
                                 (code_bytes - block_start.code) * parser_bytes_per_code_byte;
    // The second pass reads into the last block as far as the first pass's
    // piece that made it.
    if (last) last_piece = blocks * std::min<std::uint64_t>(content, 2 * kFirstFeedStep) / std::max<std::uint64_t>(1, content);
    if (block_held || last) {
      held_cost += cost;
      held_brackets += brackets;
    } else {
      most_cost = std::max(most_cost, cost);
      most_brackets = std::max(most_brackets, brackets);
      // The second pass holds such blocks a piece at a time, their inlines
      // (the breaks between their lines among them) not yet parsed.
      passed_cost += blocks;
    }
    block_start = {nodes, inlines, code_bytes, content_bytes, closing_brackets, breaks};
    block_held = false;
  };
  std::uint64_t longest_line = 0;  // as it is held, invalid bytes widened
  // A reference definition's destination and title are copied into every
  // link that uses it: the longest definition, each from its line opening
  // with "[" and holding "]:" to the next such line (one its title, left
  // open, does not hold) or the end of its block.
  std::uint64_t longest_definition = 0;
  std::optional<std::size_t> definition_from;
  TitleMarks title;
  // The quotations the last line left open: a line whose leading ">"s match
  // them continues them, opening none.
  std::size_t open_quotes = 0;
  std::uint64_t table_columns = 0;  // in a table: its header's cells, padded into every row
  bool after_text_line = false;
  // A fenced code block that opens a line with nothing before it can end only
  // at its closing fence, so its lines make no nodes; a line that may open an
  // HTML block (where a fence is text) keeps fences from counting as such
  // until that block can have ended.
  std::pair<char, std::size_t> fence{0, 0};
  bool in_html = false;
  std::string_view html_end;
  // The same for an HTML block of a kind that ends only at its marker.
  std::string_view html_skip;
  const auto end_definition = [&](std::size_t at) {
    if (definition_from) longest_definition = std::max<std::uint64_t>(longest_definition, at - *definition_from);
    definition_from.reset();
    title = {};
  };
  std::uint64_t invalid_bytes = 0;
  std::vector<BacktickRun> runs;
  // A "<" or "](" met in the block (see the backticks below).
  bool markup_before = false;
  // Every line of the block so far a whole reference definition.
  bool definitions_only = true;
  const auto end_block = [&](std::size_t at) {
    end_definition(at);
    markup_before = false;
    definitions_only = true;
    table_columns = 0;
    after_text_line = false;
  };
  std::size_t start = 0;
  while (start < text.size()) {
    // Lines end at "\n", "\r\n" or a lone "\r", as the parser ends them.
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    std::size_t next = end;
    if (next < text.size()) next += text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? 2 : 1;
    const std::string_view line = text.substr(start, end - start);
    const std::uint64_t invalid = invalid_utf8_bytes(line);
    invalid_bytes += invalid;
    longest_line = std::max<std::uint64_t>(longest_line, line.size() + 2 * invalid);
    if (fence.second > 0) {
      code_bytes += next - start;
      std::size_t indent = 0;
      while (indent < line.size() && indent < 4 && line[indent] == ' ') ++indent;
      const auto closing = indent < 4 ? code_fence(line.substr(indent)) : std::pair<char, std::size_t>{0, 0};
      if (closing.first == fence.first && closing.second >= fence.second &&
          line.find_first_not_of(" \t", indent + closing.second) == std::string_view::npos)
        fence = {0, 0};
      start = next;
      continue;
    }
    if (!html_skip.empty()) {
      code_bytes += next - start;
      if (holds_any_case(line, html_skip)) html_skip = {};
      start = next;
      continue;
    }
    // An HTML block of a block-level tag at the top level, to its blank
    // line, and indented code at the top level (after a blank line, no list
    // or note open that the indent could continue) are held once, as code.
    const bool blank_line = line.find_first_not_of(" \t") == std::string_view::npos;
    if (html_to_blank && !blank_line) {
      code_bytes += next - start;
      start = next;
      continue;
    }
    html_to_blank = false;
    if (!blank_line && indent_columns(line) >= 4 && (in_indented_code || (after_blank && !list_open))) {
      if (!in_indented_code) end_block(start);
      in_indented_code = true;
      code_bytes += next - start;
      start = next;
      continue;
    }
    if (in_indented_code && blank_line) {
      code_bytes += next - start;
      start = next;
      continue;
    }
    in_indented_code = false;
    // Container markers: a quote is one node, a list item two (list and
    // item); the quotes before any item that the last line left open, none.
    std::size_t at = start;
    std::size_t leading_quotes = 0;
    bool in_item = false;
    while (true) {
      while (at < end && is_space(text[at])) ++at;
      if (at == end) break;
      const char c = text[at];
      if (c == '>') {
        if (in_item || leading_quotes >= open_quotes) nodes += 1;
        if (!in_item) ++leading_quotes;
        ++at;
        continue;
      }
      if ((c == '-' || c == '+' || c == '*') && (at + 1 == end || is_space(text[at + 1]))) {
        nodes += 2;
        in_item = true;
        ++at;
        continue;
      }
      std::size_t digits = at;
      while (digits < end && digits - at < 9 && text[digits] >= '0' && text[digits] <= '9') ++digits;
      if (digits > at && digits < end && (text[digits] == '.' || text[digits] == ')') &&
          (digits + 1 == end || is_space(text[digits + 1]))) {
        nodes += 2;
        in_item = true;
        at = digits + 1;
        continue;
      }
      break;
    }
    const std::string_view rest = text.substr(at, end - at);
    // An ATX heading is a top-level block of its own.
    std::size_t hashes = 0;
    while (at == start && hashes < rest.size() && hashes < 7 && rest[hashes] == '#') ++hashes;
    const bool heading = hashes > 0 && hashes < 7 && (hashes == rest.size() || is_space(rest[hashes]));
    // After a blank line a quotation marked from the line's start is a new one.
    if (!rest.empty() && (((after_blank || heading) && at == start) || (after_blank && text[start] == '>')))
      end_top_block(false);
    // A list or a note stays open past a blank line while lines are indented.
    if (in_item || (rest.starts_with("[^") && rest.find("]:") != std::string_view::npos)) list_open = true;
    else if (!rest.empty() && at == start && after_blank) list_open = false;
    after_blank = rest.empty() || heading;
    // Its containers' markers are not held.
    content_bytes += rest.size() + 1;
    // A blank line ends the quotations it does not mark.
    open_quotes = rest.empty() ? std::min(open_quotes, leading_quotes) : leading_quotes;
    if (rest.empty()) {
      if (in_html && html_end.empty()) in_html = false;
      end_block(start);
      start = next;
      continue;
    }
    const bool was_in_html = in_html;
    if (in_html && !html_end.empty() && holds_any_case(rest, html_end)) in_html = false;
    else if (!in_html && rest.front() == '<') {
      html_end = html_block_end(rest);
      in_html = html_end.empty() || !holds_any_case(rest.substr(1), html_end);
    }
    // A leaf block or, within one, the break before the line.
    nodes += 1;
    const bool breaks_line = after_text_line && !heading;
    if (breaks_line) breaks += 1;
    // One that opens a line with nothing before it, not inside another, is
    // one node to its marker's line.
    if (at == start && !was_in_html && opens_block_tag(rest)) {
      end_block(start);
      end_top_block(false);
      after_blank = false;
      in_html = false;
      html_to_blank = true;
      code_bytes += next - start;
      start = next;
      continue;
    }
    if (at == start && !was_in_html) {
      const std::string_view marker = sure_html_block_end(rest);
      if (!marker.empty() && !holds_any_case(rest.substr(1), marker)) {
        end_block(start);
        in_html = false;
        html_skip = marker;
        start = next;
        continue;
      }
    }
    if (at == start && !in_html) {
      fence = code_fence(rest);
      if (fence.second > 0) {
        end_block(start);
        start = next;
        continue;
      }
    }
    // The label's own quotes ("[V8's API]: …") open no title.
    const std::size_t label_end = rest.front() == '[' ? rest.find("]:") : std::string_view::npos;
    if (label_end != std::string_view::npos && !title.left_open()) {
      end_definition(start);
      definition_from = start;
      title.add(rest.substr(label_end + 2));
    } else if (definition_from) {
      title.add(rest);
    }
    // Definitions opening a paragraph are taken out of it, making no node.
    definitions_only = definitions_only && whole_definition(rest);
    if (definitions_only) {
      content_bytes -= rest.size() + 1;
      definition_bytes += rest.size();
      definitions += 1;
      nodes -= 1;
      // Nor a break: a block of definitions alone holds none.
      if (breaks_line) breaks -= 1;
      after_text_line = true;
      start = next;
      continue;
    }
    // The line's inlines: a text for each run of plain characters, and a
    // node for each character that may open, close or split one (two for
    // "<": an autolink and its text); an escaped character is one text with
    // its backslash.
    backtick_runs(rest, runs);
    std::size_t next_run = 1;
    bool in_text = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      const char c = rest[i];
      if (!splits_inlines(c)) {
        if (!in_text) inlines += 1;
        in_text = true;
        continue;
      }
      in_text = false;
      inlines += c == '<' ? 2 : 1;
      if (c == '`') {
        // A run of backticks is one text at most; closed by a run as long on
        // its line it is one code span, nothing inside it an inline. Unless
        // a "<" or "](" came before in the block: a tag, an autolink or a
        // link's destination or title may hold the run instead.
        while (runs[next_run].begin < i) ++next_run;
        if (runs[next_run].begin != i) {
          // The rest of a run whose first backtick was escaped: a text.
          i = runs[next_run - 1].end - 1;
          continue;
        }
        const BacktickRun& run = runs[next_run];
        i = (!markup_before && run.closed_by != 0 ? runs[run.closed_by].end : run.end) - 1;
        continue;
      }
      if (c == '<' || (c == ']' && i + 1 < rest.size() && rest[i + 1] == '(')) markup_before = true;
      if (c == '\\' && i + 1 < rest.size() && is_ascii_punctuation(rest[i + 1])) ++i;
      else if (c == ']') ++closing_brackets;
    }
    if (table_columns > 0) nodes += table_columns;
    else if (after_text_line) table_columns = delimiter_cells(rest);
    after_text_line = true;
    // A table's cells and a text that may call a note are parsed with the
    // blocks, held whole.
    if (table_columns > 0 || rest.find("[^") != std::string_view::npos || rest.starts_with("[ ]") ||
        rest.starts_with("[x]") || rest.starts_with("[X]"))
      block_held = true;
    start = next;
  }
  end_block(text.size());
  end_top_block(true);
  const std::uint64_t held = nodes * parser_bytes_per_block + code_bytes * parser_bytes_per_code_byte +
                             invalid_bytes * parser_bytes_per_invalid_byte + longest_line * parser_bytes_per_line_byte;
  ParseBounds bounds;
  bounds.whole = held + inlines * parser_bytes_per_inline + (text.size() - code_bytes) * parser_bytes_per_text_byte +
                 closing_brackets * longest_definition;
  // Both passes' maps hold each definition; the second pass holds the
  // blocks of a piece of text at a time.
  const std::uint64_t piece = passed_cost / std::max<std::uint64_t>(1, text.size() / kFeedStep);
  bounds.reading = held_cost + most_cost + piece + last_piece + (held_brackets + most_brackets) * longest_definition +
                   2 * (definition_bytes * reader_bytes_per_definition_byte + definitions * reader_bytes_per_definition) +
                   invalid_bytes * parser_bytes_per_invalid_byte + longest_line * parser_bytes_per_line_byte;
  return bounds;
}

}  // namespace

std::uint64_t markdown_parse_memory_bound(std::string_view text) { return parse_memory_bounds(text).reading; }

// ---- The parser's measured memory

namespace {

// A whole reading of `text` under `limit`, its events walked and dropped: the
// most it held, none when it passed the limit.
std::optional<std::uint64_t> reading_peak(std::string_view text, std::uint64_t limit) {
  auto events = MarkdownEvents::parse(text, limit);
  if (!events) return std::nullopt;
  while (events->next()) {
  }
  if (events->refusal()) return std::nullopt;
  return events->peak();
}

}  // namespace

std::uint64_t markdown_parse_peak(std::string_view text) {
  if (std::string unloaded; cmark(unloaded) == nullptr) return 0;
  return reading_peak(text, std::numeric_limits<std::uint64_t>::max()).value_or(0);
}

bool markdown_parse_fits(std::string_view text, std::uint64_t limit) {
  if (std::string unloaded; cmark(unloaded) == nullptr) return false;
  return reading_peak(text, limit).has_value();
}

bool markdown_parse_surely_too_large(std::string_view text) {
  return markdown_parse_memory_bound(text) / markdown_bound_most_over_peak > markdown_parse_memory_limit;
}

namespace {

// The rendering holds the whole tree at once.
bool rendering_parse_surely_too_large(std::string_view text) {
  return parse_memory_bounds(text).whole / markdown_bound_most_over_peak > markdown_parse_memory_limit;
}

}  // namespace

std::expected<std::string, std::string> render_markdown_html(std::string_view text) {
  RenderedHtml html;
  if (auto refused = render(text, html)) return std::unexpected(std::move(*refused));
  return std::string(html.text());
}

std::expected<std::string, std::string> render_markdown_html_by_blocks(std::string_view text,
                                                                     std::size_t one_pass_up_to) {
  // A short text's whole tree is small: one parse, rendered whole.
  if (text.size() <= one_pass_up_to) return render_markdown_html(text);
  if (text.size() > markdown_render_limit) return std::unexpected(too_large(text.size()));
  // Refused as the whole tree's parse was, though it is never held whole.
  if (rendering_parse_surely_too_large(text)) return std::unexpected(too_large_to_parse(text.size()));
  // The events' two passes with the rendering's options: a top-level block
  // at a time, never the whole tree.
  auto events = MarkdownEvents::parse(text, markdown_parse_memory_limit, false, kOptions);
  if (!events) return std::unexpected(events.error().text());
  MarkdownEvents::State& state = *events->state_;
  // The rendering's extensions, the keeper's: the first pass's parser holds
  // the walk's own beside them.
  cmark_llist* extensions = cmark().cmark_parser_get_syntax_extensions(state.keeper);
  std::string html;
  MemoryCharge held;
  // The bound of the rendering so far, each block's taken before it is written.
  std::uint64_t bound = 0;
  // The rendering is counted with the blocks, so a block the system refuses,
  // or one past the limit, frees all that is left.
  const auto append = [&](cmark_node* node) -> std::optional<std::string> {
    {
      const CountedBlocks counting(state.count);
      bound += rendered_bound(node);
    }
    if (bound > markdown_render_limit) return too_large(text.size());
    char* written = nullptr;
    if (!render_counted(state.count, node, extensions, &written, kOptions)) {
      state.drop_all();
      if (state.count.system_refused) throw std::bad_alloc();
      return too_large_to_parse(text.size());
    }
    const CountedBlocks counting(state.count);
    RenderedHtml piece;
    piece.html = written;
    const std::string_view text = piece.text();
    if (text.empty()) return std::nullopt;
    // The renderer starts each block on a line of its own; alone, a block
    // starts its own output, so the line is begun here.
    if (!html.empty() && html.back() != '\n') html.push_back('\n');
    html += text;
    held.settle(html.capacity());
    return std::nullopt;
  };
  // What the whole tree's parse would hold: what the passes hold now and
  // what each block took as it was read, none of it given back. The
  // rendering is refused where that parse was.
  std::uint64_t whole = state.count.held;
  const auto next_block = [&state, &whole] {
    const CountedBlocks counting(state.count);
    if (state.top != nullptr) {
      cmark().cmark_node_free(state.top);
      state.top = nullptr;
    }
    const std::uint64_t before = state.count.held;
    cmark_node* block = MarkdownEvents::next_block(state);
    if (state.count.held > before) whole += state.count.held - before;
    return block;
  };
  // Footnote definitions come last in the first pass's document, which
  // writes them as one section: they stay in it and go with it.
  while (cmark_node* block = next_block()) {
    if (whole > markdown_parse_memory_limit) return std::unexpected(too_large_to_parse(text.size()));
    if (block->type == CMARK_NODE_FOOTNOTE_DEFINITION && block->parent == state.document) break;
    if (auto refused = append(block)) return std::unexpected(std::move(*refused));
  }
  if (state.refused) return std::unexpected(too_large_to_parse(text.size()));
  // The notes' texts the first pass left for the walk.
  bool parsed = false;
  {
    const CountedBlocks counting(state.count);
    parsed = parse_later_inlines(state.count, state.keeper, state.document, state.options);
  }
  if (!parsed) {
    state.leave();
    return std::unexpected(too_large_to_parse(text.size()));
  }
  if (auto refused = append(state.document)) return std::unexpected(std::move(*refused));
  return html;
}

std::expected<std::shared_ptr<HtmlAdapter>, std::string> markdown_html_document(std::string_view text,
                                                                                HeldText* held) {
  auto html = render_markdown_html_by_blocks(text);
  if (held != nullptr) held->passed(text.data() + text.size());
  if (!html) return std::unexpected(std::move(html.error()));
  auto tree = parse_html_document(*html);
  if (!tree) return std::unexpected(tree.error().text());
  return std::move(*tree);
}

}  // namespace nilvo
