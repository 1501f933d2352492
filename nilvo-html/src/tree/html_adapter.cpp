// The HTML tree as a source: the adapter's answers over the element tree, the
// text index filled at the first request, sibling places for paths, and the
// document's entry point.

#include "nilvo-html/src/tree/html_tree.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace nilvo {

namespace {

// The bounds check the other lookups go through: an id past the end gives null, so a public method
// answers an unknown id with an empty result. The pointer goes into the tree's node vector.
const HtmlNode* node_at(const HtmlTree& tree, NodeId node) noexcept {
  return node < tree.nodes.size() ? &tree.nodes[static_cast<std::size_t>(node)] : nullptr;
}

// Element 0 of the tree is built without a name and gives nullopt here. The view points into the
// name table's own string and needs no copy.
std::optional<std::string_view> name_text(const HtmlTree& tree, const HtmlNode& node) {
  if (!node.name || *node.name >= tree.names.names.size()) return std::nullopt;
  return std::string_view(tree.names.names[*node.name]);
}

// The first attribute of that name: one look-up, then id compares.
const std::string_view* attribute(const HtmlTree& tree, const HtmlNode& node, std::string_view name) {
  auto id = name_table_lookup(tree.names, name);
  // A name the table has never interned can be on no node of this tree, so the attributes need no
  // scan.
  if (!id) return nullptr;
  for (const HtmlAttr& a : node.attrs)
    if (a.name == *id) return &a.value;
  return nullptr;
}

const std::string_view* attribute(const HtmlTree& tree, NodeId node, std::string_view name) {
  const HtmlNode* n = node_at(tree, node);
  return n ? attribute(tree, *n, name) : nullptr;
}

// Compared by exact spelling. A name not listed, such as "td" or "tr", is reported as inline by
// traits().
constexpr std::array<std::string_view, 35> block_elements{
    "address", "article", "aside", "blockquote", "body", "details", "dialog", "dd", "div",
    "dl",      "dt",      "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2",
    "h3",      "h4",      "h5",    "h6",   "header", "hgroup", "hr",   "html", "li",   "main",
    "nav",     "ol",      "p",     "pre",  "section", "table", "ul"};

bool is_block(std::string_view name) {
  return std::find(block_elements.begin(), block_elements.end(), name) != block_elements.end();
}

// The pieces between runs of Unicode white space, empty ones dropped.
std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  std::size_t start = 0;
  while (at < text.size()) {
    std::size_t here = at;
    // next_code_point moves `at` past the whole character, so `here` keeps the offset where it
    // began.
    char32_t c = next_code_point(text, at);
    if (!is_white_space(c)) continue;
    if (here > start) pieces.push_back(text.substr(start, here - start));
    // Restarting at `at` rather than `here + 1` matters because a Unicode space can take several
    // bytes. With "a  b", the first space yields "a", the second finds here == start and yields
    // nothing, and the tail after the loop yields "b".
    start = at;
  }
  if (text.size() > start) pieces.push_back(text.substr(start));
  return pieces;
}

// Lets the shared step estimator walk this tree without knowing its node type. It holds only a
// reference, so it must not outlive the tree; estimate_step makes one as a temporary for a single
// call.
class HtmlWalk final : public CountWalkTree {
 public:
  explicit HtmlWalk(const HtmlTree& tree) : tree_(tree) {}
  NodeId walk_root() const override { return tree_.root; }
  void walk_children(NodeId node, std::vector<NodeId>& out) const override {
    if (const HtmlNode* n = node_at(tree_, node)) out.insert(out.end(), n->elements.begin(), n->elements.end());
  }
  bool walk_name_is(NodeId node, std::string_view name) const override {
    const HtmlNode* n = node_at(tree_, node);
    auto text = n ? name_text(tree_, *n) : std::nullopt;
    return text && *text == name;
  }

 private:
  const HtmlTree& tree_;
};

}  // namespace

HtmlAdapter::HtmlAdapter(HtmlTree tree) : tree_(std::move(tree)) {}

NodeId HtmlAdapter::root() const { return tree_.root; }

// Gives element ids in document order. Text runs stay in the node's content and are reached
// through node_text instead.
std::vector<NodeId> HtmlAdapter::children(NodeId node) const {
  const HtmlNode* n = node_at(tree_, node);
  if (!n) return {};
  return {n->elements.begin(), n->elements.end()};
}

std::optional<std::string> HtmlAdapter::name(NodeId node) const {
  const HtmlNode* n = node_at(tree_, node);
  if (!n) return std::nullopt;
  auto text = name_text(tree_, *n);
  return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

std::optional<NodeId> HtmlAdapter::parent(NodeId node) const {
  const HtmlNode* n = node_at(tree_, node);
  return n ? n->parent : std::nullopt;
}

// The first word is the layout kind, and at most one further word follows: an `a` with href gives
// inline and link, while an `a` without href gives inline alone.
std::vector<std::string> HtmlAdapter::traits(NodeId node) const {
  const HtmlNode* n = node_at(tree_, node);
  if (!n) return {};
  auto name = name_text(tree_, *n);
  if (!name) return {};
  std::vector<std::string> words{is_block(*name) ? "block" : "inline"};
  if (*name == "a" && attribute(tree_, *n, "href")) {
    words.emplace_back("link");
  } else if (*name == "table") {
    // The length and digit tests let h1 to h6 through and keep out names such as "hr".
    words.emplace_back("tabula");
  } else if (name->size() == 2 && (*name)[0] == 'h' && (*name)[1] >= '1' && (*name)[1] <= '6') {
    words.emplace_back("heading");
  }
  return words;
}

// An attribute that is present but empty gives an empty text value; nullopt means the attribute is
// absent.
std::optional<Value> HtmlAdapter::property(NodeId node, std::string_view name) const {
  const std::string_view* v = attribute(tree_, node, name);
  return v ? std::optional<Value>(Value::text(std::string(*v))) : std::nullopt;
}

bool HtmlAdapter::walks_for_references() const { return true; }
std::optional<bool> HtmlAdapter::may_link(NodeId, NodeId) const { return true; }
bool HtmlAdapter::defines_references() const { return true; }

// Names come in the order the node stores them; metadata "attrs" gives the same names sorted.
std::vector<std::string> HtmlAdapter::field_names(NodeId node) const {
  std::vector<std::string> out;
  const HtmlNode* n = node_at(tree_, node);
  if (!n) return out;
  out.reserve(n->attrs.size());
  for (const HtmlAttr& a : n->attrs) out.push_back(tree_.names.names[a.name]);
  return out;
}

std::optional<Value> HtmlAdapter::default_value(NodeId node) const {
  // Tells an unknown id, which has no value, from an element without text, whose value is empty;
  // node_text returns an empty view for both.
  if (!node_at(tree_, node)) return std::nullopt;
  return Value::text(std::string(node_text(node)));
}

std::optional<Value> HtmlAdapter::metadata(NodeId node, std::string_view name) const {
  const HtmlNode* n = node_at(tree_, node);
  if (!n) return std::nullopt;
  if (name == "tag") {
    auto text = name_text(tree_, *n);
    return text ? std::optional<Value>(Value::text(std::string(*text))) : std::nullopt;
  }
  if (name == "attrs") {
    std::vector<std::string_view> names;
    names.reserve(n->attrs.size());
    for (const HtmlAttr& a : n->attrs) names.push_back(tree_.names.names[a.name]);
    // Sorts views into the name table rather than strings, so text is copied only when the values
    // are made.
    std::stable_sort(names.begin(), names.end());
    List items;
    items.reserve(names.size());
    for (std::string_view s : names) items.push_back(Value::text(std::string(s)));
    return list_value(std::move(items));
  }
  if (name == "classes") {
    const std::string_view* v = attribute(tree_, *n, "class");
    // No class attribute gives nullopt, while one holding only white space gives an empty list.
    if (!v) return std::nullopt;
    List items;
    for (std::string_view piece : split_white_space(*v)) items.push_back(Value::text(std::string(piece)));
    return list_value(std::move(items));
  }
  if (name == "n-attrs") return Value::integer(static_cast<std::int64_t>(n->attrs.size()));
  return std::nullopt;
}

std::span<const std::string_view> HtmlAdapter::metadata_names(NodeId) const { return {}; }

std::optional<NodeId> HtmlAdapter::resolve(NodeId node, std::string_view property,
                                           std::optional<std::string_view> label) const {
  // The label filters on rel for href alone; a src reference resolves whatever label is passed.
  if (property == "href" && !rel_matches(tree_, node, label)) return std::nullopt;
  const std::string_view* v = attribute(tree_, node, property);
  if (!v || v->empty() || v->front() != '#' || tree_.ids.empty()) return std::nullopt;
  // The ids map is keyed without the leading '#', so "#intro" looks up "intro". The tree build
  // inserts with try_emplace in pre-order, so a repeated id leads to its first element.
  auto it = tree_.ids.find(std::string_view(*v).substr(1));
  if (it == tree_.ids.end()) return std::nullopt;
  return it->second;
}

// Takes the references that leave the document. Fragment-only ones are turned away here, as
// resolve handles those.
std::optional<ExternalReference> HtmlAdapter::external_reference(NodeId node, std::string_view property,
                                                                 std::optional<std::string_view> label) const {
  if (property == "href" && !rel_matches(tree_, node, label)) return std::nullopt;
  const std::string_view* v = attribute(tree_, node, property);
  if (!v) return std::nullopt;
  std::string_view text = trim_white_space(*v);
  if (text.empty() || text.front() == '#') return std::nullopt;
  if (auto url = parse_url(text)) {
    // An absolute URL counts only over http or https, so a mailto: link gives nullopt.
    if (url->scheme != "http" && url->scheme != "https") return std::nullopt;
    return split_at_hash(serialize_url(*url));
  }
  // A relative reference stays as written: the tree keeps no base to join it to.
  if (!starts_with_url_scheme(text)) return split_at_hash(text);
  // Reached by text that starts with a scheme yet does not parse as a URL; it is not passed off as
  // a relative reference.
  return std::nullopt;
}

// Expects the fragment without its '#'. The node is ignored, since ids are looked up across the
// whole document.
std::optional<NodeId> HtmlAdapter::resolve_fragment(NodeId, std::string_view fragment) const {
  if (tree_.ids.empty()) return std::nullopt;
  auto it = tree_.ids.find(fragment);
  if (it == tree_.ids.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> HtmlAdapter::reference_property(NodeId node) const {
  const HtmlNode* n = node_at(tree_, node);
  if (!n) return std::nullopt;
  auto name = name_text(tree_, *n);
  if (!name) return std::nullopt;
  // The attribute must be there as well as the element name: an `a` without href has no reference
  // property.
  if ((*name == "a" || *name == "link" || *name == "area") && attribute(tree_, *n, "href")) return std::string("href");
  if ((*name == "frame" || *name == "iframe") && attribute(tree_, *n, "src")) return std::string("src");
  return std::nullopt;
}

std::optional<std::string> HtmlAdapter::reference_label_of(NodeId node, std::string_view property) const {
  if (property != "href") return std::nullopt;
  const std::string_view* rel = attribute(tree_, node, "rel");
  if (!rel) return std::nullopt;
  std::string_view trimmed = trim_white_space(*rel);
  if (trimmed.empty()) return std::nullopt;
  // The trimmed rel value is returned as one string, whereas rel_matches tests its words one at a
  // time.
  return std::string(trimmed);
}

std::optional<StepEstimate> HtmlAdapter::estimate_step(std::span<const std::string> path, const ChildStep& step) const {
  return estimate_tree_step(HtmlWalk(tree_), path, step);
}

std::string_view HtmlAdapter::node_text(NodeId node) const {
  if (node >= tree_.nodes.size()) return {};
  // The first request indexes the text of the whole tree, and later ones only slice the buffer.
  // For <p>a<b>b</b>c</p> the buffer holds "abc", with p spanning 0 to 3 and b 1 to 2, so nested
  // elements share the same bytes. The returned view lives no longer than this adapter.
  if (!text_) text_ = index_html_text(tree_);
  const auto [start, end] = text_->spans[static_cast<std::size_t>(node)];
  return std::string_view(text_->buffer).substr(start, end - start);
}

// Fills in the path ranks of one parent's children. The parent id is not checked here; node_path
// passes only ids below one it has already found in the tree.
void HtmlAdapter::rank_siblings(NodeId parent) const {
  // Both arrays are sized on first use, so an adapter never asked for a path does not pay for
  // them.
  if (ranked_.empty()) {
    ranked_.assign(tree_.nodes.size(), 0);
    sibling_rank_.assign(tree_.nodes.size(), 0);
  }
  const HtmlNode& p = tree_.nodes[static_cast<std::size_t>(parent)];
  std::unordered_map<std::uint32_t, std::uint32_t> seen;
  // Counting comes before numbering because the first child of a name cannot tell whether another
  // follows. Children p, div, p get ranks 1, 0, 2, where 0 means the name is unique and needs no
  // index.
  for (NodeId child : p.elements) ++seen[tree_.nodes[static_cast<std::size_t>(child)].name.value_or(0)];
  std::unordered_map<std::uint32_t, std::uint32_t> place;
  for (NodeId child : p.elements) {
    std::uint32_t name = tree_.nodes[static_cast<std::size_t>(child)].name.value_or(0);
    std::uint32_t at = ++place[name];
    sibling_rank_[static_cast<std::size_t>(child)] = seen[name] >= 2 ? at : 0;
  }
  ranked_[static_cast<std::size_t>(parent)] = 1;
}

std::string HtmlAdapter::node_path(NodeId node) const {
  std::vector<std::string> segments;
  NodeId at = node;
  // Each step goes to a lower id, so the climb ends.
  while (const HtmlNode* n = node_at(tree_, at)) {
    // Stops at the document node, which has no parent and so adds no segment.
    if (!n->parent || *n->parent >= at) break;
    auto name = name_text(tree_, *n);
    if (!name) break;
    NodeId parent = *n->parent;
    // Ranks are worked out once per parent, so paths for many siblings share a single scan of the
    // list.
    if (ranked_.empty() || !ranked_[static_cast<std::size_t>(parent)]) rank_siblings(parent);
    std::uint32_t rank = sibling_rank_[static_cast<std::size_t>(at)];
    std::string segment(*name);
    if (rank != 0) segment += "[" + std::to_string(rank) + "]";
    segments.push_back(std::move(segment));
    at = parent;
  }
  std::string out;
  // Segments were gathered from the node upwards and are joined in reverse, giving for instance
  // "/html/body/p[2]". The document node and an unknown id gather none and give "/".
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) out += "/" + *it;
  return out.empty() ? "/" : out;
}

std::vector<NodeId> html_children_named(const HtmlTree& tree, NodeId node, std::string_view text) {
  std::vector<NodeId> out;
  const HtmlNode* n = node_at(tree, node);
  if (!n) return out;
  for (NodeId child : n->elements) {
    const HtmlNode* c = node_at(tree, child);
    auto name = c ? name_text(tree, *c) : std::nullopt;
    if (name && *name == text) out.push_back(child);
  }
  return out;
}

bool rel_matches(const HtmlTree& tree, NodeId node, std::optional<std::string_view> filter) {
  // Without a filter, or with "*", a node matches even when it has no rel attribute; any other
  // filter requires one.
  if (!filter || *filter == "*") return true;
  const std::string_view* rel = attribute(tree, node, "rel");
  if (!rel) return false;
  // One equal word is enough, ASCII case aside: rel="NoFollow noopener" matches the filter
  // "nofollow".
  for (std::string_view word : split_white_space(*rel))
    if (ascii_fold_equal(word, *filter)) return true;
  return false;
}

std::string html_node_path(const HtmlAdapter& adapter, NodeId node) { return adapter.node_path(node); }

std::expected<std::shared_ptr<HtmlAdapter>, HtmlInputTooLarge> parse_html_document(std::string_view text) {
  auto tree = parse_html_tree(text);
  // The tree parse fails only when the input is refused for its size, and that error is passed on
  // as it is.
  if (!tree) return std::unexpected(std::move(tree.error()));
  return std::make_shared<HtmlAdapter>(std::move(*tree));
}

}  // namespace nilvo
