#include "nilvo-html/src/markdown/markdown.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <memory>
#include <optional>

namespace nilvo {

namespace {

constexpr int kOptions = CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;

struct ParserDeleter {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterDeleter {
  void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

// The extensions register once per process; the parser finds them by name.
cmark_parser* new_parser() {
  static const bool registered = [] {
    cmark_gfm_core_extensions_ensure_registered();
    return true;
  }();
  (void)registered;
  cmark_parser* parser = cmark_parser_new(kOptions);
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser, extension);
  }
  return parser;
}

std::uint64_t text_length(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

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
  std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(document));
  std::uint64_t bound = 0;
  cmark_event_type event;
  while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
    if (event != CMARK_EVENT_ENTER) continue;
    cmark_node* node = cmark_iter_get_node(iter.get());
    const cmark_node_type type = cmark_node_get_type(node);
    // The tags, attributes and line end of a node (the longest, a checked task
    // item, takes 57 bytes); a text or a soft break writes only itself.
    bound += type == CMARK_NODE_TEXT || type == CMARK_NODE_SOFTBREAK ? 1 : 64;
    switch (type) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
      case CMARK_NODE_CODE_BLOCK:
        bound += escaped_length(cmark_node_get_literal(node));
        if (type == CMARK_NODE_CODE_BLOCK)
          bound += 6 * text_length(cmark_node_get_fence_info(node));
        break;
      case CMARK_NODE_HTML_BLOCK:
      case CMARK_NODE_HTML_INLINE:
        bound += text_length(cmark_node_get_literal(node));
        break;
      case CMARK_NODE_LINK:
      case CMARK_NODE_IMAGE:
        bound += 6 * (text_length(cmark_node_get_url(node)) + text_length(cmark_node_get_title(node)));
        break;
      case CMARK_NODE_FOOTNOTE_REFERENCE:
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        // The reference, its back link in the definition and their ids.
        bound += 512 + 36 * text_length(cmark_node_get_literal(node));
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

// The renderer's own buffer, freed with its allocator.
struct RenderedHtml {
  char* html = nullptr;
  RenderedHtml() = default;
  RenderedHtml(const RenderedHtml&) = delete;
  RenderedHtml& operator=(const RenderedHtml&) = delete;
  ~RenderedHtml() {
    if (html != nullptr) cmark_get_default_mem_allocator()->free(html);
  }
  std::string_view text() const { return html == nullptr ? std::string_view{} : std::string_view(html); }
};

// Renders into `out`; the message when the text or its rendering is past the limit.
std::optional<std::string> render(std::string_view text, RenderedHtml& out) {
  if (text.size() > markdown_render_limit) return too_large(text.size());
  std::unique_ptr<cmark_parser, ParserDeleter> parser(new_parser());
  cmark_parser_feed(parser.get(), text.data(), text.size());
  std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
  if (rendered_bound(document.get()) > markdown_render_limit) return too_large(text.size());
  out.html = cmark_render_html(document.get(), kOptions, cmark_parser_get_syntax_extensions(parser.get()));
  return std::nullopt;
}

}  // namespace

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
