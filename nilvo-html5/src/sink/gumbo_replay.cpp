// The HTML5 parser run over a whole document, its allocations from one arena,
// and its finished tree replayed into a sink without recursion.

#include "nilvo-html5/src/sink/html_sink.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include "nilvo-base/src/loading/loading.hpp"

#include <gumbo.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

#define NILVO_GUMBO_FUNCTIONS(X) X(gumbo_normalize_svg_tagname) X(gumbo_normalized_tagname) X(gumbo_parse_with_options) X(gumbo_tag_from_original_text) X(kGumboDefaultOptions)
NILVO_LIBRARY_TABLE(GumboFunctions, NILVO_GUMBO_FUNCTIONS)
// gumbo, loaded by the first HTML text (parse_html_into_sink).
NILVO_LIBRARY_ACCESS(GumboFunctions, gumbo_library, "html", "HTML")

// Everything the parser allocates comes from here and goes in one release, so its
// own recursive teardown never runs (deep documents would exhaust the stack there).
class ParseArena {
 public:
  ParseArena() = default;
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;
  ~ParseArena() {
    for (void* block : blocks_) std::free(block);
  }

  void* allocate(std::size_t size) {
    size = (size + alignment - 1) & ~(alignment - 1);
    if (size == 0) size = alignment;
    if (size > block_size / 4) return fresh_block(size);
    if (size > left_) {
      cursor_ = static_cast<char*>(fresh_block(block_size));
      left_ = block_size;
    }
    void* out = cursor_;
    cursor_ += size;
    left_ -= size;
    return out;
  }

  static void* allocate_cb(void* userdata, std::size_t size) { return static_cast<ParseArena*>(userdata)->allocate(size); }
  static void release_cb(void*, void*) {}

 private:
  static constexpr std::size_t alignment = alignof(std::max_align_t);
  static constexpr std::size_t block_size = 64 * 1024;

  void* fresh_block(std::size_t size) {
    void* block = std::malloc(size);
    // The parser has no way to hear of a failed allocation.
    if (block == nullptr) std::abort();
    blocks_.push_back(block);
    return block;
  }

  std::vector<void*> blocks_;
  char* cursor_ = nullptr;
  std::size_t left_ = 0;
};

// Known HTML and MathML tags by the parser's table; unknown ones from the text as
// written; SVG names in the letter case the rules give them.
SinkElementName element_name_of(const GumboElement& element) {
  SinkElementName name;
  switch (element.tag_namespace) {
    case GUMBO_NAMESPACE_SVG: name.ns = HtmlNamespace::svg; break;
    case GUMBO_NAMESPACE_MATHML: name.ns = HtmlNamespace::mathml; break;
    default: name.ns = HtmlNamespace::html; break;
  }
  GumboStringPiece written = element.original_tag;
  if (written.data != nullptr && written.length > 0) gumbo_library().gumbo_tag_from_original_text(&written);
  if (name.ns == HtmlNamespace::svg && written.data != nullptr && written.length > 0) {
    if (const char* fixed = gumbo_library().gumbo_normalize_svg_tagname(&written)) {
      name.local = fixed;
      return name;
    }
  }
  if (element.tag != GUMBO_TAG_UNKNOWN) {
    name.local = gumbo_library().gumbo_normalized_tagname(element.tag);
  } else if (written.data != nullptr) {
    // The written bytes are raw input: read them as the tokenizer does, so the name
    // is valid UTF-8 (a NUL or an invalid byte becomes U+FFFD).
    std::string_view raw(written.data, written.length);
    for (std::size_t at = 0; at < raw.size();) {
      char32_t c = next_code_point(raw, at);
      append_utf8(name.local, c == 0 ? char32_t{0xFFFD} : c);
    }
  }
  for (char& c : name.local) c = ascii_lower(c);
  return name;
}

// The parser's text as the tree keeps it: valid UTF-8, every byte that starts no
// sequence (a reference the parser encoded past U+10FFFF) as U+FFFD.
std::string_view valid_text(std::string_view text, std::string& repaired) {
  if (utf8_valid_up_to(text) == text.size()) return text;
  repaired.clear();
  for (std::size_t at = 0; at < text.size();) append_utf8(repaired, next_code_point(text, at));
  return repaired;
}

// Attribute texts point into `held`, which must outlive the list; `out` is
// the caller's, reused from element to element.
const std::vector<ParsedAttr>& attributes_of(const GumboElement& element, std::vector<std::string>& held,
                                             std::vector<ParsedAttr>& out) {
  out.clear();
  out.reserve(element.attributes.length);
  held.clear();
  held.reserve(2 * element.attributes.length);
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(element.attributes.data[i]);
    std::string_view name = valid_text(a->name, held.emplace_back());
    std::string_view value = valid_text(a->value, held.emplace_back());
    out.push_back(ParsedAttr{name, value});
  }
  return out;
}

const GumboVector* children_of(const GumboNode& node) {
  switch (node.type) {
    case GUMBO_NODE_DOCUMENT: return &node.v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: return &node.v.element.children;
    default: return nullptr;
  }
}

// The elements and comments below the document.
std::size_t node_count(const GumboNode& document) {
  std::size_t count = 0;
  std::vector<const GumboNode*> stack{&document};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type == GUMBO_NODE_COMMENT) ++count;
    const GumboVector* kids = children_of(*node);
    if (!kids) continue;
    count += node->type == GUMBO_NODE_DOCUMENT ? 0 : 1;
    for (unsigned i = 0; i < kids->length; ++i) stack.push_back(static_cast<const GumboNode*>(kids->data[i]));
  }
  return count;
}

// The document in order, without recursion: a null entry closes the element
// opened before its children.
void replay(HtmlTreeEvents& events, const GumboNode& document) {
  std::vector<const GumboNode*> stack;
  std::vector<std::string> held;
  std::vector<ParsedAttr> attributes;
  std::string repaired;
  auto push_children = [&](const GumboNode& node) {
    const GumboVector* kids = children_of(node);
    if (!kids) return;
    for (unsigned i = kids->length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids->data[i]));
  };
  events.expect_nodes(node_count(document));
  push_children(document);
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node == nullptr) {
      events.close_element();
      continue;
    }
    const GumboNode& n = *node;
    switch (n.type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
      {
        const GumboVector& kids = n.v.element.children;
        std::size_t elements = 0;
        for (unsigned i = 0; i < kids.length; ++i) {
          const auto type = static_cast<const GumboNode*>(kids.data[i])->type;
          elements += type == GUMBO_NODE_ELEMENT || type == GUMBO_NODE_TEMPLATE ? 1 : 0;
        }
        events.open_element(element_name_of(n.v.element), attributes_of(n.v.element, held, attributes), kids.length,
                            elements);
      }
        stack.push_back(nullptr);
        push_children(n);
        break;
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        events.text(valid_text(n.v.text.text, repaired));
        break;
      case GUMBO_NODE_COMMENT:
        events.comment();
        break;
      case GUMBO_NODE_DOCUMENT: break;
    }
  }
}

// The sink from the events: each node appended to the element open above it.
class SinkEvents final : public HtmlTreeEvents {
 public:
  explicit SinkEvents(HtmlSink& sink) : sink_(sink) { open_.push_back(sink_document_node()); }

  void expect_nodes(std::size_t count) override { sink_.nodes.reserve(sink_.nodes.size() + count); }
  void open_element(SinkElementName name, const std::vector<ParsedAttr>& attrs, std::size_t children,
                    std::size_t) override {
    const SinkNodeId id = create_element_node(sink_, std::move(name), attrs);
    sink_.nodes[static_cast<std::size_t>(id)].children.reserve(children);
    append_child(sink_, open_.back(), id);
    open_.push_back(template_contents(id));
  }
  void close_element() override { open_.pop_back(); }
  void text(std::string_view text) override { append_child(sink_, open_.back(), text); }
  void comment() override { append_child(sink_, open_.back(), create_comment_node(sink_)); }

 private:
  HtmlSink& sink_;
  std::vector<SinkNodeId> open_;
};

// The parser's output, released whole with the arena once `use` has read it.
template <typename Use>
std::optional<HtmlInputTooLarge> with_parsed(std::string_view text, Use&& use) {
  if (auto refused = check_html_input_size(text.size())) return refused;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::string prepared = prepare_html_input(text);
  if (check_html_input_size(prepared.size())) return HtmlInputTooLarge{text.size(), {}};
  std::string unloaded;
  const GumboFunctions* gumbo = gumbo_library(unloaded);
  if (gumbo == nullptr) return HtmlInputTooLarge{text.size(), std::move(unloaded)};

  ParseArena arena;
  GumboOptions options = *gumbo->kGumboDefaultOptions;
  options.allocator = &ParseArena::allocate_cb;
  options.deallocator = &ParseArena::release_cb;
  options.userdata = &arena;
  // Parse errors are dropped; recording them copies the open elements each time.
  options.max_errors = 0;
  options.stop_on_first_error = false;
  GumboOutput* output = gumbo->gumbo_parse_with_options(&options, prepared.c_str(), prepared.size());
  use(output != nullptr ? output->document : nullptr);
  // The arena goes whole; the output is not destroyed node by node.
  return std::nullopt;
}

}  // namespace

std::string HtmlInputTooLarge::text() const {
  if (!unloaded.empty()) return unloaded;
  return "HTML input of " + std::to_string(size) + " bytes is too large: the parser takes less than 4 GiB";
}

std::optional<HtmlInputTooLarge> check_html_input_size(std::uint64_t size) noexcept {
  if (size >= html_input_limit) return HtmlInputTooLarge{size, {}};
  return std::nullopt;
}

std::expected<HtmlSink, HtmlInputTooLarge> parse_html_into_sink(std::string_view text) {
  HtmlSink sink = new_html_sink();
  const auto refused = with_parsed(text, [&](const GumboNode* document) {
    if (document == nullptr) return;
    SinkEvents events(sink);
    replay(events, *document);
  });
  if (refused) return std::unexpected(*refused);
  return finish_sink(std::move(sink));
}

std::optional<HtmlInputTooLarge> parse_html_events(std::string_view text, HtmlTreeEvents& events) {
  return with_parsed(text, [&](const GumboNode* document) {
    if (document != nullptr) replay(events, *document);
  });
}

}  // namespace nilvo
