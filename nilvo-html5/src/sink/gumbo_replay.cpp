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
#include <cctype>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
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

// The document in order, without recursion, part after part: a null entry
// closes the element opened before its children, and the walk's stack and the
// elements given open carry over from one part's tree to the next. What the
// builder keeps of it is charged as it builds: past the budget the walk
// stops, with the budget's bound.
//
// The nesting is held to `html_max_open_elements` here, on the tree the parser
// made: the input pass keeps the parser's work within it, but its model of the
// parser misses some of what the adoption agency and the reopened formatting
// elements nest. An element that would open deeper first closes the deepest
// one given, as the pass does, so it and what follows become siblings at the
// bound and every text keeps its place in document order.
class Replay {
 public:
  explicit Replay(HtmlTreeEvents& events) : events_(events) {}

  // `nodes` walked next, in order.
  void push(const GumboVector& nodes, std::size_t from = 0) {
    for (unsigned i = nodes.length; i-- > from;) stack_.push_back(static_cast<const GumboNode*>(nodes.data[i]));
  }
  // The end of the element whose children are pushed after it.
  void push_end() { stack_.push_back(nullptr); }
  std::vector<const GumboNode*>& stack() noexcept { return stack_; }

  // Walks until `stop` comes (not given) or nothing is left.
  std::optional<std::uint64_t> walk(const GumboNode* stop = nullptr) {
    while (!stack_.empty()) {
      const GumboNode* node = stack_.back();
      stack_.pop_back();
      if (--until_look_ == 0) {
        until_look_ = budget_look_every;
        if (auto bound = memory_budget_passed()) return bound;
      }
      if (node == nullptr) {
        if (given_open_.back().open) {
          events_.close_element();
          --given_depth_;
        }
        given_open_.pop_back();
        continue;
      }
      if (node == stop) return memory_budget_passed();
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
          if (given_depth_ == html_max_open_elements) make_room();
          SinkElementName name = element_name_of(n.v.element);
          const std::vector<ParsedAttr>& attrs = attributes_of(n.v.element, held_, attributes_);
          Given given{true, held_if_may_hide(n.v.element, name)};
          if (given.copy)
            for (const ParsedAttr& a : attrs) given.copy->attrs.emplace_back(a.local_name, a.value);
          events_.open_element(std::move(name), attrs, kids.length, elements);
          given_open_.push_back(std::move(given));
          ++given_depth_;
          push_end();
          push(kids);
          break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          events_.text(valid_text(n.v.text.text, repaired_));
          break;
        case GUMBO_NODE_COMMENT:
          events_.comment();
          break;
        case GUMBO_NODE_DOCUMENT: break;
      }
    }
    return memory_budget_passed();
  }

 private:
  HtmlTreeEvents& events_;
  std::vector<const GumboNode*> stack_;
  // As the input pass does at the bound: the deepest given closes; one that may
  // hide what it holds (the outermost of each name among those closed) is given
  // again, a copy in its place, with room below it.
  void make_room() {
    std::vector<Given*> reopen;  // innermost first
    std::size_t slack = 0;
    auto given = given_open_.rbegin();
    while (given_depth_ + reopen.size() + slack >= html_max_open_elements) {
      // The deepest given is the innermost of the parser's still given.
      given = std::find_if(given, given_open_.rend(), [](const Given& g) { return g.open; });
      if (given == given_open_.rend()) break;
      given->open = false;
      events_.close_element();
      --given_depth_;
      if (given->copy) {
        slack = room_below_reopened;
        auto same = std::find_if(reopen.begin(), reopen.end(),
                                 [&](const Given* g) { return g->copy->name == given->copy->name; });
        if (same != reopen.end()) reopen.erase(same);
        reopen.push_back(&*given);
      }
    }
    std::vector<ParsedAttr> attrs;
    for (auto g = reopen.rbegin(); g != reopen.rend(); ++g) {
      const HeldElement& copy = *(*g)->copy;
      attrs.clear();
      for (const auto& [name, value] : copy.attrs) attrs.push_back({name, value});
      events_.open_element(copy.name, attrs, 0, 0);
      (*g)->open = true;
      ++given_depth_;
    }
  }

  // The element as given, kept for one that may hide what it holds (the
  // part's tree it came from may be gone when the bound closes it).
  struct HeldElement {
    SinkElementName name;
    std::vector<std::pair<std::string, std::string>> attrs;
  };
  static std::unique_ptr<HeldElement> held_if_may_hide(const GumboElement& e, const SinkElementName& name) {
    bool hiding = false;
    for (unsigned i = 0; i < e.attributes.length && !hiding; ++i) {
      const std::string_view a = static_cast<const GumboAttribute*>(e.attributes.data[i])->name;
      hiding = a == "hidden" || a == "aria-hidden" || a == "role";
    }
    if (!html_element_may_hide(name.local, hiding)) return nullptr;
    auto held = std::make_unique<HeldElement>();
    held->name = name;
    return held;
  }

  // Closed at once below an element given again at the bound.
  static constexpr std::size_t room_below_reopened = 32;

  // Per element of the parser's open on the way down: whether it is still
  // open in what the builder was given.
  struct Given {
    bool open = true;
    std::unique_ptr<HeldElement> copy;
  };
  std::vector<Given> given_open_;
  std::size_t given_depth_ = 0;
  std::vector<std::string> held_;
  std::vector<ParsedAttr> attributes_;
  std::string repaired_;
  std::size_t until_look_ = budget_look_every;
};

// The sink from the events: each node appended to the element open above it,
// charged to the budget while the parse runs.
class SinkEvents final : public HtmlTreeEvents {
 public:
  explicit SinkEvents(HtmlSink& sink) : sink_(sink) { open_.push_back(sink_document_node()); }
  ~SinkEvents() override { charge_memory(-charged_); }

  void expect_nodes(std::size_t count) override {
    const std::size_t held = sink_.nodes.capacity();
    reserve_for_nodes(sink_.nodes, count);
    charge((sink_.nodes.capacity() - held) * sizeof(SinkNode));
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

// ---- Parts

// Given to the parser after a part that is not the last: where the part ends
// in a body just opened, it lands as the body's last child.
constexpr std::string_view part_end_mark = "<x-part-end>";

const GumboNode* last_child(const GumboNode* node) {
  const GumboVector* kids = node ? children_of(*node) : nullptr;
  return kids && kids->length > 0 ? static_cast<const GumboNode*>(kids->data[kids->length - 1]) : nullptr;
}

const GumboNode* child_at(const GumboNode* node, unsigned at) {
  const GumboVector* kids = node ? children_of(*node) : nullptr;
  return kids && kids->length > at ? static_cast<const GumboNode*>(kids->data[at]) : nullptr;
}

bool is_html_element(const GumboNode* node, GumboTag tag) {
  return node && node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag &&
         node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

bool is_html_element(const GumboNode* node, std::string_view name) {
  return node && node->type == GUMBO_NODE_ELEMENT && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
         element_name_of(node->v.element).local == name;
}

// The attribute names of the first part's html and body: a later part's
// roots may hold these and no others, as the roots' tags in it add nothing.
struct RootNames {
  std::vector<std::string> html;
  std::vector<std::string> body;
  MemoryCharge charge;
};

const GumboNode* child_element(const GumboNode* node, GumboTag tag) {
  const GumboVector* kids = node ? children_of(*node) : nullptr;
  for (unsigned i = 0; kids && i < kids->length; ++i) {
    const auto* kid = static_cast<const GumboNode*>(kids->data[i]);
    if (is_html_element(kid, tag)) return kid;
  }
  return nullptr;
}

void names_of(const GumboNode* element, std::vector<std::string>& into, std::uint64_t& bytes) {
  into.clear();
  if (element == nullptr) return;
  const GumboVector& attrs = element->v.element.attributes;
  into.reserve(attrs.length);
  bytes += attrs.length * sizeof(std::string);
  for (unsigned i = 0; i < attrs.length; ++i) {
    into.emplace_back(static_cast<const GumboAttribute*>(attrs.data[i])->name);
    bytes += string_heap_bytes(into.back().size());
  }
}

RootNames root_names(const GumboOutput& output) {
  RootNames out;
  const GumboNode* html = child_element(output.document, GUMBO_TAG_HTML);
  std::uint64_t bytes = 0;
  names_of(html, out.html, bytes);
  names_of(child_element(html, GUMBO_TAG_BODY), out.body, bytes);
  out.charge.settle(bytes);
  return out;
}

bool names_within(const GumboNode& element, const std::vector<std::string>& names) {
  const GumboVector& attrs = element.v.element.attributes;
  for (unsigned i = 0; i < attrs.length; ++i) {
    const std::string_view name = static_cast<const GumboAttribute*>(attrs.data[i])->name;
    if (std::find(names.begin(), names.end(), name) == names.end()) return false;
  }
  return true;
}

// Written after the open blocks' start tags when formatting elements are to
// be reopened: their start tags in an element closed at once, which pops them
// and leaves them listed, as the parser had them.
constexpr std::string_view reopen_from = "<x-part-reopen>";
constexpr std::string_view reopen_to = "</x-part-reopen>";

void append_reopen(std::string& text, const std::vector<std::string>& reopen) {
  if (reopen.empty()) return;
  text += reopen_from;
  for (const std::string& tag : reopen) text += tag;
  text += reopen_to;
}

// The element name of a start tag as written.
std::string tag_name_of(std::string_view tag) {
  std::string name;
  for (std::size_t i = 1; i < tag.size() && std::isalnum(static_cast<unsigned char>(tag[i])); ++i)
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(tag[i])));
  return name;
}

bool same_attributes(const GumboElement& a, const GumboElement& b) {
  if (a.attributes.length != b.attributes.length) return false;
  for (unsigned i = 0; i < a.attributes.length; ++i) {
    const auto* x = static_cast<const GumboAttribute*>(a.attributes.data[i]);
    const auto* y = static_cast<const GumboAttribute*>(b.attributes.data[i]);
    if (x->attr_namespace != y->attr_namespace || std::strcmp(x->name, y->name) != 0 ||
        std::strcmp(x->value, y->value) != 0)
      return false;
  }
  return true;
}

// The elements a part's tree begins in, from its document down (the first
// part's: its document alone), or none when its start is not as asked: a
// later part's html first in its document, its head (empty) and body first
// in it, neither with an attribute the first part's lacks, each of `open`
// the first child of the one above; when formatting elements were `reopened`,
// the element that listed them first in the innermost.
std::optional<std::vector<const GumboNode*>> part_start(const GumboOutput& output, bool first,
                                                        const std::vector<std::string>& open, bool reopened,
                                                        const RootNames& roots) {
  std::vector<const GumboNode*> start{output.document};
  if (first) return start;
  const GumboNode* html = child_at(output.document, 0);
  const GumboNode* head = child_at(html, 0);
  const GumboNode* body = child_at(html, 1);
  if (!is_html_element(html, GUMBO_TAG_HTML) || !is_html_element(head, GUMBO_TAG_HEAD) ||
      !is_html_element(body, GUMBO_TAG_BODY) || head->v.element.children.length != 0 ||
      !names_within(*html, roots.html) || !names_within(*body, roots.body))
    return std::nullopt;
  start.push_back(html);
  start.push_back(body);
  for (const std::string& name : open) {
    const GumboNode* inner = child_at(start.back(), 0);
    if (!is_html_element(inner, name)) return std::nullopt;
    start.push_back(inner);
  }
  if (reopened && !is_html_element(child_at(start.back(), 0), "x-part-reopen")) return std::nullopt;
  return start;
}

// Whether the part ends as the next begins: the mark (`mark_at`, its place
// in the text parsed) last in the innermost of `open`, each the last child of
// the one above, down from a body last in its html, last in its document; a
// later part's document and html holding nothing after its body. Between the
// innermost and the mark, the formatting elements of `reopen` as the parser
// reopens them for the mark alone. The node the part's walk stops at: the
// outermost of those, or the mark.
const GumboNode* part_end(const GumboOutput& output, bool first, const char* mark_at,
                          const std::vector<std::string>& open, const std::vector<std::string>& reopen) {
  const GumboNode* document = output.document;
  if (!first && (children_of(*document)->length != 1 || child_at(document, 0)->v.element.children.length != 2))
    return nullptr;
  const GumboNode* html = last_child(document);
  const GumboNode* at = last_child(html);
  if (!is_html_element(html, GUMBO_TAG_HTML) || !is_html_element(at, GUMBO_TAG_BODY)) return nullptr;
  for (const std::string& name : open) {
    at = last_child(at);
    if (!is_html_element(at, name)) return nullptr;
  }
  const GumboNode* stop = nullptr;
  for (const std::string& tag : reopen) {
    at = last_child(at);
    if (!is_html_element(at, tag_name_of(tag)) || at->v.element.children.length != 1 ||
        !(at->parse_flags & GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT))
      return nullptr;
    if (stop == nullptr) stop = at;
  }
  const GumboNode* mark = last_child(at);
  if (!mark || mark->type != GUMBO_NODE_ELEMENT || mark->v.element.original_tag.data != mark_at ||
      mark->v.element.children.length != 0)
    return nullptr;
  return stop != nullptr ? stop : mark;
}

// Whether the start tags of `open` after "<body>" nest as they stand, each in
// the one before, so that a part begun after them begins inside them all; and
// whether the start tags of `reopen` after them, closed at once, leave those
// formatting elements listed, reopened for a mark as the part reopened them
// (`reopened`, the outermost): the same elements with the same attributes.
bool start_tags_nest(const GumboFunctions& gumbo, const GumboOptions& options, const std::vector<std::string>& open,
                     const std::vector<std::string>& reopen, const GumboNode* reopened) {
  std::string text = "<!DOCTYPE html><body>";
  for (const std::string& name : open) text += "<" + name + ">";
  append_reopen(text, reopen);
  const std::size_t mark_from = text.size();
  text += part_end_mark;
  ParseArena arena;
  GumboOptions own = options;
  own.userdata = &arena;
  bool refused = false;
  GumboOutput* output = parse_in_arena(gumbo, own, text.data(), text.size(), arena, refused);
  if (refused || output == nullptr) return false;
  const GumboNode* stop = part_end(*output, false, text.data() + mark_from, open, reopen);
  if (stop == nullptr) return false;
  if (reopen.empty()) return true;
  const GumboNode* innermost = stop->parent;
  const GumboNode* listed = child_at(innermost, 0);
  if (children_of(*innermost)->length != 2 || !is_html_element(listed, "x-part-reopen")) return false;
  const GumboNode* again = stop;
  for (std::size_t k = 0; k < reopen.size(); ++k) {
    listed = child_at(listed, 0);
    const bool last = k + 1 == reopen.size();
    if (!is_html_element(listed, tag_name_of(reopen[k])) || listed->v.element.children.length != (last ? 0u : 1u) ||
        reopened == nullptr || !same_attributes(again->v.element, reopened->v.element))
      return false;
    again = child_at(again, 0);
    reopened = child_at(reopened, 0);
  }
  return true;
}

// Whether the roots' tags of `roots` (into `parsed`) that end past `after`
// add no attribute to the first part's html and body (`names`): parsed alone
// after "<body>", each followed by an element of its own, they must leave
// those elements alone in the body and no other attribute on the roots.
// None when the parse was refused: `refused_bound` is then the budget's
// bound, or none for the system's refusal.
std::optional<bool> roots_add_nothing(const GumboFunctions& gumbo, const GumboOptions& options,
                                      std::string_view parsed,
                                      const std::vector<std::pair<std::size_t, std::size_t>>& roots,
                                      std::size_t after, const RootNames& names,
                                      std::optional<std::uint64_t>& refused_bound) {
  static constexpr std::string_view each_end = "<x-part-end></x-part-end>";
  std::string text = "<!DOCTYPE html><body>";
  unsigned count = 0;
  for (const auto& [from, to] : roots) {
    if (to <= after) continue;
    text.append(parsed.substr(from, to - from));
    text += each_end;
    ++count;
  }
  if (count == 0) return true;
  const MemoryCharge charge(text.capacity());
  if ((refused_bound = memory_budget_passed())) return std::nullopt;
  ParseArena arena;
  GumboOptions own = options;
  own.userdata = &arena;
  bool refused = false;
  GumboOutput* output = parse_in_arena(gumbo, own, text.data(), text.size(), arena, refused);
  if (refused) {
    refused_bound = arena.refused_bound;
    return std::nullopt;
  }
  if (output == nullptr || children_of(*output->document)->length != 1) return false;
  const GumboNode* html = child_at(output->document, 0);
  const GumboNode* body = child_at(html, 1);
  if (!is_html_element(html, GUMBO_TAG_HTML) || html->v.element.children.length != 2 ||
      !is_html_element(body, GUMBO_TAG_BODY) || !names_within(*html, names.html) || !names_within(*body, names.body))
    return false;
  const GumboVector& kids = body->v.element.children;
  if (kids.length != count) return false;
  for (unsigned i = 0; i < kids.length; ++i) {
    const auto* kid = static_cast<const GumboNode*>(kids.data[i]);
    if (!is_html_element(kid, "x-part-end") || kid->v.element.children.length != 0) return false;
  }
  return true;
}

// The text, its prepared copy, every block of the parser's arena as it is
// taken and what the events build are charged as they are made. A reading
// opened by the caller counts them; otherwise the parse is a reading of its
// own, under the bound in force.
std::optional<HtmlInputTooLarge> parse_in_parts(std::string_view text, HtmlTreeEvents& events,
                                                std::size_t part_bytes) {
  if (auto refused = check_html_input_size(text.size())) return refused;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const MemoryBudget budget(document_memory_bound(), text.size());
  if (auto bound = memory_budget_passed(text.size())) return memory_refusal(text.size(), *bound);
  std::string passed;
  PreparedHtml prepared = prepare_html_parts(text, part_bytes, &passed);
  if (!passed.empty()) return HtmlInputTooLarge{text.size(), std::move(passed)};
  if (check_html_input_size(prepared.text.size())) return HtmlInputTooLarge{text.size(), {}};
  // A page the pass left as it was is parsed from the caller's text: the copy
  // goes. So does it when the pass changed only the doctype and the text is
  // read in parts: the first part is written with the new doctype, the cuts
  // moved back to the text's places.
  std::string_view parsed = prepared.text;
  std::optional<std::pair<std::size_t, std::size_t>> doctype_in_text;
  if (prepared.text == text) {
    std::string().swap(prepared.text);
    parsed = text;
  } else if (prepared.only_doctype && !prepared.cuts.empty()) {
    const std::size_t written_end = prepared.doctype_from + prepared.doctype.size();
    for (HtmlCut& cut : prepared.cuts) cut.at = cut.at - written_end + prepared.doctype_to;
    for (auto& [from, to] : prepared.roots) {
      from = from - written_end + prepared.doctype_to;
      to = to - written_end + prepared.doctype_to;
    }
    std::string().swap(prepared.text);
    parsed = text;
    doctype_in_text.emplace(prepared.doctype_from, prepared.doctype_to);
  }
  std::uint64_t cut_bytes = prepared.cuts.capacity() * sizeof(HtmlCut) +
                            prepared.roots.capacity() * sizeof(prepared.roots[0]);
  for (const HtmlCut& cut : prepared.cuts) {
    cut_bytes += (cut.open.capacity() + cut.reopen.capacity()) * sizeof(std::string);
    for (const std::string& tag : cut.reopen) cut_bytes += string_heap_bytes(tag.size());
  }
  const MemoryCharge prepared_charge(prepared.text.capacity() + cut_bytes);
  std::string unloaded;
  const GumboFunctions* gumbo = gumbo_library(unloaded);
  if (gumbo == nullptr) return HtmlInputTooLarge{text.size(), std::move(unloaded)};

  GumboOptions options = *gumbo->kGumboDefaultOptions;
  options.allocator = &ParseArena::allocate_cb;
  options.deallocator = &ParseArena::release_cb;
  // Parse errors are dropped; recording them copies the open elements each time.
  options.max_errors = 0;
  options.stop_on_first_error = false;

  Replay replay(events);
  const std::vector<HtmlCut>& cuts = prepared.cuts;
  static const std::vector<std::string> none;
  std::size_t next_cut = 0;  // the first cut past the part's start
  std::size_t start = 0;
  const std::vector<std::string>* start_open = &none;
  const std::vector<std::string>* start_reopen = &none;
  std::string part;
  MemoryCharge part_charge;
  GumboQuirksModeEnum mode = GUMBO_DOCTYPE_NO_QUIRKS;
  RootNames roots;
  while (true) {
    const bool first = start == 0;
    // The part runs to the first cut at least `part_bytes` on, or past twice
    // its length when a shorter one ended elsewhere than it should.
    std::size_t reach = std::max<std::size_t>(part_bytes, 1);
    // The part's tree lives in its arena until it is walked.
    std::optional<ParseArena> arena;
    GumboOutput* output = nullptr;
    std::optional<std::vector<const GumboNode*>> begins;
    const GumboNode* mark = nullptr;
    std::size_t end = parsed.size();
    while (true) {
      while (next_cut < cuts.size() && cuts[next_cut].at < start + reach) ++next_cut;
      end = next_cut < cuts.size() ? cuts[next_cut].at : parsed.size();
      const std::vector<std::string>& end_open = next_cut < cuts.size() ? cuts[next_cut].open : none;
      const std::vector<std::string>& end_reopen = next_cut < cuts.size() ? cuts[next_cut].reopen : none;
      std::string_view input = parsed;
      const char* mark_at = nullptr;
      if (!first || end < parsed.size() || doctype_in_text) {
        part.clear();
        if (!first) {
          part += mode == GUMBO_DOCTYPE_QUIRKS ? "<!DOCTYPE html PUBLIC \"HTML\"><body>" : "<!DOCTYPE html><body>";
          for (const std::string& name : *start_open) part += "<" + name + ">";
          append_reopen(part, *start_reopen);
        }
        if (first && doctype_in_text) {
          part.append(parsed.substr(0, doctype_in_text->first));
          part += prepared.doctype;
          part.append(parsed.substr(doctype_in_text->second, end - doctype_in_text->second));
        } else {
          part.append(parsed.substr(start, end - start));
        }
        const std::size_t mark_from = part.size();
        if (end < parsed.size()) part += part_end_mark;
        part_charge.settle(part.capacity());
        if (auto bound = memory_budget_passed()) return memory_refusal(text.size(), *bound);
        input = part;
        if (end < parsed.size()) mark_at = part.data() + mark_from;
      }
      arena.reset();
      arena.emplace();
      options.userdata = &*arena;
      bool refused = false;
      output = parse_in_arena(*gumbo, options, input.data(), input.size(), *arena, refused);
      if (refused) {
        // The system's refusal is the caller's to name; the arena frees what the parse held.
        if (!arena->refused_bound) throw std::bad_alloc();
        return memory_refusal(text.size(), *arena->refused_bound);
      }
      if (output == nullptr) return std::nullopt;
      begins = part_start(*output, first, *start_open, !start_reopen->empty(), roots);
      if (begins && !first && output->document->v.document.doc_type_quirks_mode != mode) begins.reset();
      mark = mark_at != nullptr ? part_end(*output, first, mark_at, end_open, end_reopen) : nullptr;
      if (mark != nullptr && !start_tags_nest(*gumbo, options, end_open, end_reopen, end_reopen.empty() ? nullptr : mark))
        mark = nullptr;
      // Past the first part a root's tag must add nothing to the roots it made;
      // where one would, the first part runs on past the last.
      bool roots_kept = true;
      if (first && mark != nullptr) {
        roots = root_names(*output);
        std::optional<std::uint64_t> bound;
        const std::optional<bool> kept = roots_add_nothing(*gumbo, options, parsed, prepared.roots, end, roots, bound);
        if (!kept) {
          if (!bound) throw std::bad_alloc();
          return memory_refusal(text.size(), *bound);
        }
        roots_kept = *kept;
      }
      if ((begins && roots_kept && (mark != nullptr || mark_at == nullptr)) || end == parsed.size()) break;
      reach = roots_kept ? 2 * (end - start) : std::max(2 * (end - start), prepared.roots.back().second - start);
    }
    if (!begins) {
      // The start was checked with the part before, so this does not come:
      // the part's document is given where the last part ended.
      begins = std::vector<const GumboNode*>{output->document};
    }
    if (first) mode = output->document->v.document.doc_type_quirks_mode;
    const GumboNode& document = *output->document;
    const std::size_t here = node_count(document);
    // The pass counts no element the parser reopens or implies but a table's:
    // a margin, so the lists sized by the count rarely grow.
    events.expect_nodes(first && end < parsed.size() ? std::max(here, prepared.nodes + prepared.nodes / 16 + 64)
                                                     : here);
    // Each element the part begins in stands for one open: the walk's ends of
    // those make way for what the part's copies hold after the copy below.
    auto& stack = replay.stack();
    if (!first && stack.size() == begins->size() - 1) stack.clear();
    for (std::size_t level = 0; level < begins->size(); ++level) {
      const GumboNode* node = (*begins)[level];
      const bool innermost = level + 1 == begins->size();
      if (level > 0) replay.push_end();
      // The element that listed the formatting elements to reopen is not given.
      replay.push(*children_of(*node), innermost ? (start_reopen->empty() ? 0 : 1) : (level == 1 ? 2 : 1));
      if (level == 0 && !first && innermost) break;
    }
    if (auto bound = replay.walk(mark)) return memory_refusal(text.size(), *bound);
    // The arena goes whole; the output is not destroyed node by node.
    if (end == parsed.size()) return std::nullopt;
    start = end;
    start_open = &cuts[next_cut].open;
    start_reopen = &cuts[next_cut].reopen;
  }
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
  {
    SinkEvents events(sink);
    if (auto refused = parse_in_parts(text, events, html_part_bytes)) return std::unexpected(*refused);
  }
  return finish_sink(std::move(sink));
}

std::optional<HtmlInputTooLarge> parse_html_events(std::string_view text, HtmlTreeEvents& events,
                                                  std::size_t part_bytes) {
  return parse_in_parts(text, events, part_bytes);
}

}  // namespace nilvo
