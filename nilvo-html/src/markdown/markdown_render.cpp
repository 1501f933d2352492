#include "nilvo-html/src/markdown/markdown.hpp"

#include "nilvo-base/src/loading/loading.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
// The footnote labels are kept only in the node record.
#include <cmark-gfm/node.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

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
  X(cmark_get_default_mem_allocator) \
  X(cmark_gfm_core_extensions_ensure_registered) \
  X(cmark_gfm_extensions_get_table_row_is_header) \
  X(cmark_iter_free) \
  X(cmark_iter_get_node) \
  X(cmark_iter_new) \
  X(cmark_iter_next) \
  X(cmark_node_free) \
  X(cmark_node_get_fence_info) \
  X(cmark_node_get_fenced) \
  X(cmark_node_get_heading_level) \
  X(cmark_node_get_list_start) \
  X(cmark_node_get_list_tight) \
  X(cmark_node_get_list_type) \
  X(cmark_node_get_literal) \
  X(cmark_node_get_title) \
  X(cmark_node_get_type) \
  X(cmark_node_get_url) \
  X(cmark_node_parent) \
  X(cmark_parser_attach_syntax_extension) \
  X(cmark_parser_feed) \
  X(cmark_parser_finish) \
  X(cmark_parser_free) \
  X(cmark_parser_get_syntax_extensions) \
  X(cmark_parser_new) \
  X(cmark_render_html) \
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

// The extensions register once per process; the parser finds them by name.
cmark_parser* new_parser(int options) {
  static const bool registered = [] {
    cmark().cmark_gfm_core_extensions_ensure_registered();
    return true;
  }();
  (void)registered;
  cmark_parser* parser = cmark().cmark_parser_new(options);
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    if (cmark_syntax_extension* extension = cmark().cmark_find_syntax_extension(name))
      cmark().cmark_parser_attach_syntax_extension(parser, extension);
  }
  return parser;
}

std::uint64_t text_length(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

// A footnote's label as its definition writes it; a reference's literal is
// only its number.
std::string_view footnote_label(cmark_node* node) {
  if (cmark().cmark_node_get_type(node) == CMARK_NODE_FOOTNOTE_REFERENCE) node = node->parent_footnote_def;
  if (node == nullptr || node->as.literal.data == nullptr || node->as.literal.len <= 0) return {};
  return {reinterpret_cast<const char*>(node->as.literal.data), static_cast<std::size_t>(node->as.literal.len)};
}

// The escaped length of a text: the renderer writes &quot; &amp; &lt; &gt; for
// the four characters HTML needs escaped.
std::uint64_t escaped_length(const char* text) {
  if (text == nullptr) return 0;
  std::uint64_t length = 0;
  for (const char* at = text; *at != '\0'; ++at) {
    switch (*at) {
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
      case CMARK_NODE_CODE_BLOCK:
        bound += escaped_length(cmark().cmark_node_get_literal(node));
        if (type == CMARK_NODE_CODE_BLOCK)
          bound += 6 * text_length(cmark().cmark_node_get_fence_info(node));
        break;
      case CMARK_NODE_HTML_BLOCK:
      case CMARK_NODE_HTML_INLINE:
        bound += text_length(cmark().cmark_node_get_literal(node));
        break;
      case CMARK_NODE_LINK:
      case CMARK_NODE_IMAGE:
        bound += 6 * (text_length(cmark().cmark_node_get_url(node)) + text_length(cmark().cmark_node_get_title(node)));
        break;
      case CMARK_NODE_FOOTNOTE_REFERENCE:
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        // The reference, its back link in the definition and their ids, each
        // with the label and the number.
        bound += 512 + 36 * (footnote_label(node).size() + text_length(cmark().cmark_node_get_literal(node)));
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
    if (html != nullptr) cmark().cmark_get_default_mem_allocator()->free(html);
  }
  std::string_view text() const { return html == nullptr ? std::string_view{} : std::string_view(html); }
};

// Renders into `out`; the message when the text or its rendering is past the limit.
std::optional<std::string> render(std::string_view text, RenderedHtml& out) {
  if (text.size() > markdown_render_limit) return too_large(text.size());
  if (markdown_parse_memory_bound(text) > markdown_parse_memory_limit) return too_large_to_parse(text.size());
  if (std::string unloaded; cmark(unloaded) == nullptr) return unloaded;
  std::unique_ptr<cmark_parser, ParserDeleter> parser(new_parser(kOptions));
  cmark().cmark_parser_feed(parser.get(), text.data(), text.size());
  std::unique_ptr<cmark_node, NodeDeleter> document(cmark().cmark_parser_finish(parser.get()));
  if (rendered_bound(document.get()) > markdown_render_limit) return too_large(text.size());
  out.html = cmark().cmark_render_html(document.get(), kOptions, cmark().cmark_parser_get_syntax_extensions(parser.get()));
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

// Raw handles: the deleters above have internal linkage.
struct MarkdownEvents::State {
  cmark_parser* parser = nullptr;
  cmark_node* document = nullptr;
  cmark_iter* iter = nullptr;
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (iter != nullptr) cmark().cmark_iter_free(iter);
    if (document != nullptr) cmark().cmark_node_free(document);
    if (parser != nullptr) cmark().cmark_parser_free(parser);
  }
};

MarkdownEvents::MarkdownEvents(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
MarkdownEvents::MarkdownEvents(MarkdownEvents&&) noexcept = default;
MarkdownEvents& MarkdownEvents::operator=(MarkdownEvents&&) noexcept = default;
MarkdownEvents::~MarkdownEvents() = default;

std::expected<MarkdownEvents, MarkdownInputTooLarge> MarkdownEvents::parse(std::string_view text) {
  if (text.size() > markdown_render_limit) return std::unexpected(MarkdownInputTooLarge{text.size(), {}});
  if (markdown_parse_memory_bound(text) > markdown_parse_memory_limit)
    return std::unexpected(MarkdownInputTooLarge{.size = text.size(), .unloaded = {}, .memory = true});
  if (std::string unloaded; cmark(unloaded) == nullptr)
    return std::unexpected(MarkdownInputTooLarge{text.size(), std::move(unloaded)});
  auto state = std::make_unique<State>();
  state->parser = new_parser(kReaderOptions);
  cmark().cmark_parser_feed(state->parser, text.data(), text.size());
  state->document = cmark().cmark_parser_finish(state->parser);
  state->iter = cmark().cmark_iter_new(state->document);
  return MarkdownEvents(std::move(state));
}

std::optional<MarkdownEvent> MarkdownEvents::next() {
  cmark_event_type type;
  while ((type = cmark().cmark_iter_next(state_->iter)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark().cmark_iter_get_node(state_->iter);
    if (cmark().cmark_node_get_type(node) == CMARK_NODE_DOCUMENT) continue;
    MarkdownEvent event;
    event.element = element_of(node);
    event.entering = type == CMARK_EVENT_ENTER;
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
// the allocator's share) and for each byte of text (the line buffer, the
// blocks' grown buffers and the texts' copies of them, invalid bytes widened
// to three), measured on the library over its densest forms: empty
// paragraphs, one-word lines, emphasis, nested quotes, list items, table rows,
// one long line of plain text (4.3 bytes a byte).
constexpr std::uint64_t parser_bytes_per_node = 320;
constexpr std::uint64_t parser_bytes_per_text_byte = 8;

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

std::uint64_t markdown_parse_memory_bound(std::string_view text) {
  std::uint64_t nodes = 1;  // the document
  std::uint64_t closing_brackets = 0;
  // A reference definition's destination and title are copied into every
  // link that uses it: the longest stretch from a line opening with "[" and
  // holding "]:" to the end of its block.
  std::uint64_t longest_definition = 0;
  std::optional<std::size_t> definition_from;
  std::uint64_t table_columns = 0;  // in a table: its header's cells, padded into every row
  bool after_text_line = false;
  // A fenced code block that opens a line with nothing before it can end only
  // at its closing fence, so its lines make no nodes; a line that may open an
  // HTML block (where a fence is text) keeps fences from counting as such
  // until that block can have ended.
  std::pair<char, std::size_t> fence{0, 0};
  bool in_html = false;
  std::string_view html_end;
  const auto end_block = [&](std::size_t at) {
    if (definition_from) longest_definition = std::max<std::uint64_t>(longest_definition, at - *definition_from);
    definition_from.reset();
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
    if (fence.second > 0) {
      std::size_t indent = 0;
      while (indent < line.size() && indent < 4 && line[indent] == ' ') ++indent;
      const auto closing = indent < 4 ? code_fence(line.substr(indent)) : std::pair<char, std::size_t>{0, 0};
      if (closing.first == fence.first && closing.second >= fence.second &&
          line.find_first_not_of(" \t", indent + closing.second) == std::string_view::npos)
        fence = {0, 0};
      start = next;
      continue;
    }
    // Container markers: a quote is one node, a list item two (list and item).
    std::size_t at = start;
    while (true) {
      while (at < end && is_space(text[at])) ++at;
      if (at == end) break;
      const char c = text[at];
      if (c == '>') {
        nodes += 1;
        ++at;
        continue;
      }
      if ((c == '-' || c == '+' || c == '*') && (at + 1 == end || is_space(text[at + 1]))) {
        nodes += 2;
        ++at;
        continue;
      }
      std::size_t digits = at;
      while (digits < end && digits - at < 9 && text[digits] >= '0' && text[digits] <= '9') ++digits;
      if (digits > at && digits < end && (text[digits] == '.' || text[digits] == ')') &&
          (digits + 1 == end || is_space(text[digits + 1]))) {
        nodes += 2;
        at = digits + 1;
        continue;
      }
      break;
    }
    const std::string_view rest = text.substr(at, end - at);
    if (rest.empty()) {
      if (in_html && html_end.empty()) in_html = false;
      end_block(start);
      start = next;
      continue;
    }
    if (in_html && !html_end.empty() && holds_any_case(rest, html_end)) in_html = false;
    else if (!in_html && rest.front() == '<') {
      html_end = html_block_end(rest);
      in_html = html_end.empty() || !holds_any_case(rest.substr(1), html_end);
    }
    // A leaf block or, within one, the next line's text and its break.
    nodes += 2;
    if (at == start && !in_html) {
      fence = code_fence(rest);
      if (fence.second > 0) {
        end_block(start);
        start = next;
        continue;
      }
    }
    if (!definition_from && rest.front() == '[' && rest.find("]:") != std::string_view::npos) definition_from = start;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      const char c = rest[i];
      if (!splits_inlines(c)) continue;
      // The inline it may open and the text it splits off; an escaped
      // character is one text with its backslash.
      nodes += 2;
      if (c == '\\' && i + 1 < rest.size() && is_ascii_punctuation(rest[i + 1])) ++i;
      else if (c == ']') ++closing_brackets;
    }
    if (table_columns > 0) nodes += table_columns;
    else if (after_text_line) table_columns = delimiter_cells(rest);
    after_text_line = true;
    start = next;
  }
  end_block(text.size());
  return nodes * parser_bytes_per_node + text.size() * parser_bytes_per_text_byte +
         closing_brackets * longest_definition;
}

std::expected<std::string, std::string> render_markdown_html(std::string_view text) {
  RenderedHtml html;
  if (auto refused = render(text, html)) return std::unexpected(std::move(*refused));
  return std::string(html.text());
}

std::expected<std::shared_ptr<HtmlAdapter>, std::string> markdown_html_document(std::string_view text) {
  // The HTML is parsed where the renderer wrote it, without a copy.
  RenderedHtml html;
  if (auto refused = render(text, html)) return std::unexpected(std::move(*refused));
  auto tree = parse_html_document(html.text());
  if (!tree) return std::unexpected(tree.error().text());
  return std::move(*tree);
}

}  // namespace nilvo
