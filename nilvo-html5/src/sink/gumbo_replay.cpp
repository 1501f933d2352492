// The HTML5 parser run over a whole document, its allocations from one arena,
// and its finished tree replayed into a sink without recursion.

#include "nilvo-html5/src/sink/html_sink.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include "nilvo-base/src/loading/loading.hpp"
#include "nilvo-base/src/memory/memory.hpp"

#include <gumbo.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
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
// Each block is charged to the reading's memory budget as it is taken; a block
// past the budget, or one the system refuses, ends the parse at once: the
// parser has no way to hear of a failed allocation, and all it holds is here.
class ParseArena {
 public:
  ParseArena() = default;
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;
  ~ParseArena() {
    for (void* block : blocks_) std::free(block);
    charge_memory(-static_cast<std::int64_t>(charged_));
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

  // Where the parse goes back to when a block is refused: set by the one
  // frame that calls the parser, which holds nothing to destroy.
  std::jmp_buf refused;
  // The budget's bound that refused it; none when the system did.
  std::optional<std::uint64_t> refused_bound;

 private:
  static constexpr std::size_t alignment = alignof(std::max_align_t);
  static constexpr std::size_t block_size = 64 * 1024;

  void* fresh_block(std::size_t size) {
    if ((refused_bound = memory_budget_passed(size))) refuse();
    void* block = std::malloc(size);
    if (block == nullptr) refuse();
    try {
      blocks_.push_back(block);
    } catch (const std::bad_alloc&) {
      // Nothing may be thrown through the parser's frames.
      std::free(block);
      refuse();
    }
    charged_ += size;
    charge_memory(static_cast<std::int64_t>(size));
    return block;
  }

  [[noreturn]] void refuse() {
    std::longjmp(refused, 1);
  }

  std::vector<void*> blocks_;
  char* cursor_ = nullptr;
  std::size_t left_ = 0;
  std::uint64_t charged_ = 0;
};

// The parser's run, or none when the arena ended it. Only the parser's own
// frames lie between here and the arena's jump.
GumboOutput* parse_in_arena(const GumboFunctions& gumbo, const GumboOptions& options, const char* text,
                            std::size_t size, ParseArena& arena, bool& refused) {
  refused = false;
  if (setjmp(arena.refused) != 0) {
    refused = true;
    return nullptr;
  }
  return gumbo.gumbo_parse_with_options(&options, text, size);
}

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

// How many nodes go between two looks at the memory budget.
constexpr std::size_t budget_look_every = 4096;

// The document in order, without recursion: a null entry closes the element
// opened before its children. What the builder keeps of it is charged as it
// builds: past the budget the replay stops, with the budget's bound.
//
// The nesting is held to `html_max_open_elements` here, on the tree the parser
// made: the input pass keeps the parser's work within it, but its model of the
// parser misses some of what the adoption agency and the reopened formatting
// elements nest. An element that would open deeper first closes the deepest
// one given, as the pass does, so it and what follows become siblings at the
// bound and every text keeps its place in document order.
std::optional<std::uint64_t> replay(HtmlTreeEvents& events, const GumboNode& document) {
  // Per element of the parser's open on the way down: whether it is still
  // open in what the builder was given.
  std::vector<bool> given_open;
  std::size_t given_depth = 0;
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
  std::size_t until_look = budget_look_every;
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (--until_look == 0) {
      until_look = budget_look_every;
      if (auto bound = memory_budget_passed()) return bound;
    }
    if (node == nullptr) {
      if (given_open.back()) {
        events.close_element();
        --given_depth;
      }
      given_open.pop_back();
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
        if (given_depth == html_max_open_elements) {
          // The deepest given is the innermost of the parser's still given.
          *std::find(given_open.rbegin(), given_open.rend(), true) = false;
          events.close_element();
          --given_depth;
        }
        events.open_element(element_name_of(n.v.element), attributes_of(n.v.element, held, attributes), kids.length,
                            elements);
        given_open.push_back(true);
        ++given_depth;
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
  return memory_budget_passed();
}

// The sink from the events: each node appended to the element open above it,
// charged to the budget while the parse runs.
class SinkEvents final : public HtmlTreeEvents {
 public:
  explicit SinkEvents(HtmlSink& sink) : sink_(sink) { open_.push_back(sink_document_node()); }
  ~SinkEvents() override { charge_memory(-charged_); }

  void expect_nodes(std::size_t count) override {
    sink_.nodes.reserve(sink_.nodes.size() + count);
    charge(count * sizeof(SinkNode));
  }
  void open_element(SinkElementName name, const std::vector<ParsedAttr>& attrs, std::size_t children,
                    std::size_t) override {
    std::int64_t bytes = static_cast<std::int64_t>(children * sizeof(SinkChild) + attrs.size() * sizeof(SinkAttr));
    for (const ParsedAttr& a : attrs) bytes += static_cast<std::int64_t>(string_heap_bytes(a.value.size()));
    charge(bytes);
    const SinkNodeId id = create_element_node(sink_, std::move(name), attrs);
    sink_.nodes[static_cast<std::size_t>(id)].children.reserve(children);
    append_child(sink_, open_.back(), id);
    open_.push_back(template_contents(id));
  }
  void close_element() override { open_.pop_back(); }
  void text(std::string_view text) override {
    charge(string_heap_bytes(text.size()));
    append_child(sink_, open_.back(), text);
  }
  void comment() override { append_child(sink_, open_.back(), create_comment_node(sink_)); }

 private:
  void charge(std::uint64_t bytes) {
    charged_ += static_cast<std::int64_t>(bytes);
    charge_memory(static_cast<std::int64_t>(bytes));
  }

  HtmlSink& sink_;
  std::vector<SinkNodeId> open_;
  std::int64_t charged_ = 0;
};

HtmlInputTooLarge memory_refusal(std::uint64_t size, std::uint64_t bound) {
  return HtmlInputTooLarge{size, document_memory_message(bound)};
}

// The parser's output, released whole with the arena once `use` has read it.
// A reading opened by the caller counts it; otherwise the parse is a reading of
// its own, under the bound in force: the text, its prepared copy, the parser's
// arena and what `use` builds from the tree (`use` answers the budget's bound
// once it passed it) are all charged as they are made.
template <typename Use>
std::optional<HtmlInputTooLarge> with_parsed(std::string_view text, Use&& use) {
  if (auto refused = check_html_input_size(text.size())) return refused;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const MemoryBudget budget(document_memory_bound(), text.size());
  if (auto bound = memory_budget_passed(text.size())) return memory_refusal(text.size(), *bound);
  std::string passed;
  std::string prepared = prepare_html_input(text, &passed);
  if (!passed.empty()) return HtmlInputTooLarge{text.size(), std::move(passed)};
  if (check_html_input_size(prepared.size())) return HtmlInputTooLarge{text.size(), {}};
  // A page the pass left as it was is parsed from the caller's text: the copy goes.
  std::string_view parsed = prepared;
  if (prepared == text) {
    std::string().swap(prepared);
    parsed = text;
  }
  const MemoryCharge prepared_charge(prepared.capacity());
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
  bool refused = false;
  GumboOutput* output = parse_in_arena(*gumbo, options, parsed.data(), parsed.size(), arena, refused);
  if (refused) {
    // The system's refusal is the caller's to name; the arena frees what the parse held.
    if (!arena.refused_bound) throw std::bad_alloc();
    return memory_refusal(text.size(), *arena.refused_bound);
  }
  if (auto bound = use(output != nullptr ? output->document : nullptr)) return memory_refusal(text.size(), *bound);
  // The arena goes whole; the output is not destroyed node by node.
  return std::nullopt;
}

}  // namespace

std::string HtmlInputTooLarge::text() const {
  if (!message.empty()) return message;
  return "HTML input of " + std::to_string(size) + " bytes is too large: the parser takes less than 4 GiB";
}

std::optional<HtmlInputTooLarge> check_html_input_size(std::uint64_t size) noexcept {
  if (size >= html_input_limit) return HtmlInputTooLarge{size, {}};
  return std::nullopt;
}

std::expected<HtmlSink, HtmlInputTooLarge> parse_html_into_sink(std::string_view text) {
  HtmlSink sink = new_html_sink();
  const auto refused = with_parsed(text, [&](const GumboNode* document) -> std::optional<std::uint64_t> {
    if (document == nullptr) return std::nullopt;
    SinkEvents events(sink);
    return replay(events, *document);
  });
  if (refused) return std::unexpected(*refused);
  return finish_sink(std::move(sink));
}

std::optional<HtmlInputTooLarge> parse_html_events(std::string_view text, HtmlTreeEvents& events) {
  return with_parsed(text, [&](const GumboNode* document) -> std::optional<std::uint64_t> {
    if (document == nullptr) return std::nullopt;
    return replay(events, *document);
  });
}

}  // namespace nilvo
