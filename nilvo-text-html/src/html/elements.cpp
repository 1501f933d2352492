// Element names and attributes as the walk asks about them: roles by name,
// hiding, note roles, quotation parts, pre languages and list starts.

#include "nilvo-text-html/src/html/html.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace nilvo {

namespace {

using Role = HtmlElements::Role;
using Attr = HtmlElements::Attribute;

// Pairs an element name with its role. Names are compared exactly as the tree spells them, so a
// row needs the same case, as "foreignObject" has below.
struct NamedRole {
  std::string_view name;
  Role role;
};

// A name without a row here keeps the role look_up_names fills in first, inline_content, so an
// unknown element's content counts as inline rather than being dropped.
constexpr NamedRole kElementRoles[] = {
    // Dropped with their whole subtree (but "aside", whose words are kept).
    {"nav", Role::skipped},        {"svg", Role::skipped},       {"img", Role::skipped},
    {"map", Role::skipped},        {"col", Role::skipped},       {"head", Role::skipped},
    {"form", Role::skipped},       {"math", Role::skipped},      {"style", Role::skipped},
    {"aside", Role::aside},        {"input", Role::skipped},     {"label", Role::skipped},
    {"video", Role::skipped},      {"audio", Role::skipped},     {"script", Role::skipped},
    {"header", Role::skipped},     {"footer", Role::skipped},    {"button", Role::skipped},
    {"select", Role::skipped},     {"iframe", Role::skipped},    {"canvas", Role::skipped},
    {"object", Role::skipped},     {"picture", Role::skipped},   {"noscript", Role::skipped},
    {"template", Role::skipped},   {"textarea", Role::skipped},  {"colgroup", Role::skipped},
    {"h1", Role::heading},         {"h2", Role::heading},        {"h3", Role::heading},
    {"h4", Role::heading},         {"h5", Role::heading},        {"h6", Role::heading},
    {"dt", Role::paragraph},       {"dd", Role::paragraph},      {"figcaption", Role::paragraph},
    {"p", Role::paragraph},        {"summary", Role::paragraph}, {"legend", Role::paragraph},
    {"caption", Role::paragraph},  {"ul", Role::unordered_list}, {"ol", Role::ordered_list},
    {"dl", Role::definition_list}, {"li", Role::list_item},      {"hr", Role::rule},
    {"br", Role::line_break},      {"pre", Role::preformatted},  {"table", Role::table},
    {"figure", Role::figure},      {"blockquote", Role::blockquote},
    {"html", Role::transparent},   {"body", Role::transparent},  {"div", Role::transparent},
    {"section", Role::transparent}, {"article", Role::transparent}, {"main", Role::transparent},
    {"hgroup", Role::transparent}, {"details", Role::transparent}, {"dialog", Role::transparent},
    {"address", Role::transparent}, {"fieldset", Role::transparent}, {"center", Role::transparent},
    {"tbody", Role::transparent},  {"thead", Role::transparent}, {"tfoot", Role::transparent},
    {"tr", Role::transparent},     {"td", Role::transparent},    {"th", Role::transparent},
    {"a", Role::link},
    // A select's options wherever they stand: past the parser's depth bound
    // they are its siblings, not its children.
    {"option", Role::skipped},     {"optgroup", Role::skipped},  {"datalist", Role::skipped},
};

// A book's page reads what a web page drops: objects' fallback content,
// drawings' text elements.
constexpr NamedRole kBookRoles[] = {
    {"object", Role::transparent}, {"svg", Role::transparent},
    {"g", Role::transparent},     {"switch", Role::transparent}, {"foreignObject", Role::transparent},
    {"text", Role::paragraph},    {"title", Role::skipped},      {"desc", Role::skipped},
    {"metadata", Role::skipped},
};

// In the order of `HtmlElements::Attribute`.
constexpr std::string_view kAttributeNames[] = {"id", "class", "role", "aria-hidden", "epub:type", "href", "start"};
// The enum value of an attribute is used as the index into these names and into attributes_, so
// all three must agree. This catches a missing or extra name but not two that are swapped; a new
// attribute needs its place in each.
static_assert(std::size(kAttributeNames) == 7, "one name per attribute the walk reads");

// Compared with the whole role value, not token by token: "navigation" hides an element,
// "navigation menu" does not.
constexpr std::string_view kHidingRoles[] = {
    "none", "menu", "banner", "search", "menubar", "toolbar", "navigation", "contentinfo", "presentation",
    "complementary",
};

constexpr std::string_view kLanguagePrefix = "language-";

// Calls `each` with every White_Space-separated token until it returns true.
template <typename Each>
bool any_token(std::string_view value, Each each) {
  // next_code_point moves at past the character it reads, so here keeps that character's start.
  // For " a  b" the word opens at 1 and closes at 2 with "a"; the second blank finds no open word
  // and is passed over; "b" opens at 4 and is handed over after the loop. No empty token is ever
  // passed on.
  std::size_t at = 0;
  std::size_t word = std::string_view::npos;
  while (at < value.size()) {
    const std::size_t here = at;
    if (is_white_space(next_code_point(value, at))) {
      if (word != std::string_view::npos && each(value.substr(word, here - word))) return true;
      word = std::string_view::npos;
    } else if (word == std::string_view::npos) {
      word = here;
    }
  }
  // A last token with no white space after it is still open here, and its answer becomes the
  // result.
  return word != std::string_view::npos && each(value.substr(word));
}

std::optional<std::string> language_of_class(std::optional<std::string_view> classes) {
  if (!classes) return std::nullopt;
  std::optional<std::string> found;
  any_token(*classes, [&](std::string_view token) {
    // A bare "language-" returns false so that the scan goes on to the next token: "language-
    // language-cpp" gives "cpp".
    if (!token.starts_with(kLanguagePrefix) || token.size() <= kLanguagePrefix.size()) return false;
    found = std::string(token.substr(kLanguagePrefix.size()));
    return true;
  });
  return found;
}

// The text after the href's first "#", up to the next one.
std::string reference_target(std::optional<std::string_view> href) {
  // An absent href and one without "#" both give an empty target. "ch2.xhtml#n1#x" gives "n1";
  // without a second "#", find returns npos and substr takes all the rest.
  if (!href) return {};
  const std::size_t hash = href->find('#');
  if (hash == std::string_view::npos) return {};
  const std::string_view rest = href->substr(hash + 1);
  return std::string(rest.substr(0, rest.find('#')));
}

// LibreOffice's note body: a "div" of id "sdfootnoteN" or "sdendnoteN".
std::optional<NoteKind> office_note_kind(const HtmlElements& html, NodeId element) {
  if (html.name(element) != "div") return std::nullopt;
  const auto id = html.attribute(element, Attr::id);
  if (!id) return std::nullopt;
  for (const auto& [prefix, kind] : {std::pair{std::string_view("sdfootnote"), NoteKind::footnote},
                                     std::pair{std::string_view("sdendnote"), NoteKind::endnote}}) {
    // The length test is needed because all_of is true for an empty range, which would let the
    // bare prefix through as a note.
    if (!id->starts_with(prefix) || id->size() == prefix.size()) continue;
    const std::string_view digits = id->substr(prefix.size());
    // Only ASCII digits may follow: "sdfootnote12" is a footnote's body, while "sdfootnote1sym",
    // the number's own anchor inside the body, is not.
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return kind;
  }
  return std::nullopt;
}

}  // namespace

// Keeps a reference to the tree, so the tree must outlive this object and every string_view it
// hands out.
HtmlElements::HtmlElements(const HtmlTree& tree, HtmlReading reading) : tree_(tree), reading_(reading) {}

// Fills roles_ and attributes_ from the tree's interned names, once. It is const because role and
// attribute call it on demand, hence the mutable members. A name interned after this has run is
// not picked up, so the tree should be complete before the first question.
void HtmlElements::look_up_names() const {
  if (looked_up_) return;
  looked_up_ = true;
  const HtmlTree& tree = tree_;
  roles_.assign(tree.names.names.size(), Role::inline_content);
  // Names the document never uses have no id and are passed over. The book rows run after these
  // and overwrite them, so "object" and "svg" end as transparent in a book and skipped in a page.
  for (const NamedRole& row : kElementRoles)
    if (const auto at = name_table_lookup(tree.names, row.name)) roles_[*at] = row.role;
  if (reading_ == HtmlReading::book)
    for (const NamedRole& row : kBookRoles)
      if (const auto at = name_table_lookup(tree.names, row.name)) roles_[*at] = row.role;
  for (std::size_t at = 0; at < std::size(kAttributeNames); ++at)
    attributes_[at] = name_table_lookup(tree.names, kAttributeNames[at]);
}

// Empty for an id past the nodes and for a node without a name, so comparing the result with a
// literal also serves callers as a bounds check before they use node, which checks nothing.
std::string_view HtmlElements::name(NodeId element) const noexcept {
  if (element >= tree_.nodes.size()) return {};
  const auto& at = node(element).name;
  if (!at || *at >= tree_.names.names.size()) return {};
  return tree_.names.names[*at];
}

// With a name id of none, the attribute's name occurs nowhere in the tree and no scan is made. An
// attribute that is present but empty gives an empty view, which differs from none. If a name were
// repeated, the first would count.
std::optional<std::string_view> HtmlElements::attribute_named(NodeId element,
                                                             std::optional<std::uint32_t> name) const noexcept {
  if (!name || element >= tree_.nodes.size()) return std::nullopt;
  for (const HtmlAttr& a : node(element).attrs)
    if (a.name == *name) return std::string_view(a.value);
  return std::nullopt;
}

// Looks the name up at each call and leaves the cached tables unfilled; the overload taking an
// Attribute suits repeated questions.
std::optional<std::string_view> HtmlElements::attribute(NodeId element, std::string_view name) const noexcept {
  return attribute_named(element, name_table_lookup(tree_.names, name));
}

std::optional<std::string_view> HtmlElements::attribute(NodeId element, Attribute name) const noexcept {
  look_up_names();
  return attribute_named(element, attributes_[static_cast<std::size_t>(name)]);
}

// Node 0 is the holder of the document's top elements and is not an element to read itself, so a
// tree with fewer than two nodes has nothing to start with.
std::optional<NodeId> HtmlElements::top() const noexcept {
  if (tree_.nodes.size() < 2 || tree_.nodes[0].elements.empty()) return std::nullopt;
  return tree_.nodes[0].elements.front();
}

// An id out of range or a node without a name is answered as inline_content, the same as an
// unlisted element.
HtmlElements::Role HtmlElements::role(NodeId element) const noexcept {
  look_up_names();
  if (element >= tree_.nodes.size()) return Role::inline_content;
  const auto& at = node(element).name;
  if (!at || *at >= roles_.size()) return Role::inline_content;
  return roles_[*at];
}

// The arrow is U+21A9, alone or followed by one variation selector, U+FE0E for text style or
// U+FE0F for emoji style. Any further word beside it makes the answer false.
bool is_return_arrow(std::string_view text) noexcept {
  const std::string_view arrow = trim_white_space(text);
  return arrow == "\u21a9" || arrow == "\u21a9\ufe0e" || arrow == "\u21a9\ufe0f";
}

bool has_token(std::string_view value, std::string_view token) noexcept {
  return any_token(value, [&](std::string_view word) { return word == token; });
}

bool is_note_backlink(const HtmlElements& html, NodeId element) noexcept {
  if (const auto role = html.attribute(element, Attr::role); role && has_token(*role, "doc-backlink")) return true;
  const auto classes = html.attribute(element, Attr::class_names);
  if (classes && (has_token(*classes, "footnote-back") || has_token(*classes, "footnote-backref") ||
                  has_token(*classes, "footnoteBack") || has_token(*classes, "sdfootnotesym") ||
                  has_token(*classes, "sdendnotesym")))
    return true;
  // The older writers' bare link back: to "#fnref…", showing only the return arrow.
  const auto href = html.attribute(element, Attr::href);
  // The href test comes before the content is looked at, since an arrow alone may link anywhere.
  // The bounds test must precede node.
  if (!href || !href->starts_with("#fnref") || element >= html.tree().nodes.size()) return false;
  const auto& content = html.node(element).content;
  // The link must hold exactly one piece of content and that piece must be a text run; an arrow
  // wrapped in another element does not count.
  const auto* run = content.size() == 1 ? std::get_if<HtmlTextRun>(&content.front()) : nullptr;
  return run != nullptr && is_return_arrow(run->text);
}

bool is_hidden_element(const HtmlElements& html, NodeId element) noexcept {
  // aria-hidden hides from screen readers only; a caption stays shown (pandoc
  // marks one that repeats its image's description so).
  if (html.attribute(element, Attr::aria_hidden) == std::optional<std::string_view>("true") &&
      html.name(element) != "figcaption")
    return true;
  // A note's way back to its call is no text of the note.
  if (is_note_backlink(html, element)) return true;
  // Reached only when neither aria-hidden nor the backlink test has hidden the element. A caption
  // with aria-hidden "true" also comes here, so a hiding role still hides it.
  const auto role = html.attribute(element, Attr::role);
  if (!role) return false;
  for (std::string_view hiding : kHidingRoles)
    if (*role == hiding) return true;
  return false;
}

std::optional<NodeId> find_child_element(const HtmlElements& html, NodeId element, std::string_view name) noexcept {
  if (element >= html.tree().nodes.size()) return std::nullopt;
  for (NodeId child : html.node(element).elements)
    if (html.name(child) == name) return child;
  return std::nullopt;
}

// The loop does not stop at a match, so with a "cite" followed by a "footer" the footer is the
// attribution. The trailer is collected after the loop, once, and is set exactly when the
// attribution is.
QuoteParts quote_parts(const HtmlElements& html, NodeId element) {
  QuoteParts parts;
  if (element >= html.tree().nodes.size()) return parts;
  for (NodeId child : html.node(element).elements) {
    const std::string_view name = html.name(child);
    if (name == "footer" || name == "cite") parts.attribution = child;
  }
  if (parts.attribution) parts.trailer = collect_normalized_text(html, *parts.attribution);
  return parts;
}

// The element's own class wins over its children's, and the children are asked in document order:
// a "pre" without a class around a "code" of class "language-cpp" gives "cpp". Deeper descendants
// are not searched.
std::optional<std::string> pre_language(const HtmlElements& html, NodeId element) {
  if (auto own = language_of_class(html.attribute(element, Attr::class_names))) return own;
  if (element >= html.tree().nodes.size()) return std::nullopt;
  for (NodeId child : html.node(element).elements)
    if (auto found = language_of_class(html.attribute(child, Attr::class_names))) return found;
  return std::nullopt;
}

std::int64_t list_start(std::optional<std::string_view> value) noexcept {
  if (!value || value->empty()) return 1;
  std::string_view digits = *value;
  // from_chars takes a "-" but no "+"; after a "+" a digit must follow.
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return 1;
  }
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // from_chars stops without an error at the first character it cannot use, so the end must be
  // compared too: "3a" gives 1, not 3. White space around the number also gives 1, and so does
  // 9223372036854775808, one past the largest value.
  if (error != std::errc{} || end != digits.data() + digits.size()) return 1;
  return number;
}

bool in_notes_section(const HtmlElements& html, NodeId element) {
  // The name test also proves the id is in range, since name is empty otherwise, so node can be
  // used below. An item without an id is refused, as no call could point to it.
  if (html.name(element) != "li" || !html.attribute(element, Attr::id)) return false;
  const auto list = html.node(element).parent;
  if (!list || html.name(*list) != "ol") return false;
  const auto section = html.node(*list).parent;
  if (!section) return false;
  const auto classes = html.attribute(*section, Attr::class_names);
  const auto role = html.attribute(*section, Attr::role);
  // The element around the list may have any name; only its class or role tokens are asked. The
  // list must be its direct child.
  return (classes && (has_token(*classes, "footnotes") || has_token(*classes, "footnote"))) ||
         (role && has_token(*role, "doc-endnotes"));
}

// The order of the tests settles an element that matches several: a call comes before a body, and
// LibreOffice's forms before the general body words. monostate means the element is no part of a
// note.
NoteRole classify_note_element(const HtmlElements& html, NodeId element) {
  const auto epub_type = html.attribute(element, Attr::epub_type);
  const auto role = html.attribute(element, Attr::role);
  const auto epub_has = [&](std::string_view word) { return epub_type && has_token(*epub_type, word); };
  const auto role_has = [&](std::string_view word) { return role && has_token(*role, word); };
  const auto classes = html.attribute(element, Attr::class_names);
  const auto class_has = [&](std::string_view word) { return classes && has_token(*classes, word); };
  // Without roles, a converter's classes say the same: a call's link, and
  // an item with an id of the notes' list at the document's end.
  if (epub_has("noteref") || role_has("doc-noteref") ||
      (html.name(element) == "a" && (class_has("footnote-ref") || class_has("footnoteRef"))))
    return NoteReferenceRole{reference_target(html.attribute(element, Attr::href))};
  // LibreOffice's call links to the number in its body ("#sdfootnote1sym"),
  // the body being the division "sdfootnote1".
  if (html.name(element) == "a" && (class_has("sdfootnoteanc") || class_has("sdendnoteanc"))) {
    std::string target = reference_target(html.attribute(element, Attr::href));
    // "#sdfootnote1sym" gives the target "sdfootnote1sym", and without its last three characters
    // "sdfootnote1", which is the id of the body and so the label the next test returns.
    if (target.ends_with("sym")) target.resize(target.size() - 3);
    return NoteReferenceRole{std::move(target)};
  }
  if (const std::optional<NoteKind> office = office_note_kind(html, element))
    return NoteBodyRole{std::string(*html.attribute(element, Attr::id)), *office};
  const bool marginalia = epub_has("marginalia");
  const bool end_word = epub_has("rearnote") || epub_has("endnote");
  // An item of the notes' list is an endnote unless its type or role says footnote.
  const bool end_role = role_has("doc-endnote") ||
                        (!epub_has("footnote") && !role_has("doc-footnote") && in_notes_section(html, element));
  // From here on the element is a note's body. in_notes_section was asked only when nothing named
  // a footnote, so an item of role "doc-footnote" in an endnotes list stays a footnote.
  if (!marginalia && !end_word && !epub_has("footnote") && !end_role && !role_has("doc-footnote"))
    return std::monostate{};
  NoteBodyRole note;
  note.label = std::string(html.attribute(element, Attr::id).value_or(std::string_view{}));
  // Marginalia wins over the end words, and those over footnote: epub:type "footnote" with role
  // "doc-endnote" makes an endnote. Without an id the label stays empty.
  note.kind = marginalia ? NoteKind::aside : end_word || end_role ? NoteKind::endnote : NoteKind::footnote;
  return note;
}

}  // namespace nilvo
