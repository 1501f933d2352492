// The XML tree as a source: elements as children, attributes as properties, id
// references, text content and metadata read off the tree, and node paths.

#include "nilvo-xml/src/tree/xml_tree.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/names/name_memo.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <algorithm>

namespace nilvo {

// ---- Adapter operations -----------------------------------------------------

namespace {

// The node's attribute of that qualified name, as an index into the attribute
// table; a name absent from the whole document is refused by one look-up
// before any scan.
std::optional<std::size_t> attribute_named(const XmlTree& tree, NodeId node, std::string_view name) {
  const auto [first, end] = tree.nodes.attr_range(node);
  if (first == end) return std::nullopt;
  const auto id = name_table_lookup(tree.names, name);
  if (!id) return std::nullopt;
  for (std::size_t a = first; a < end; ++a)
    if (tree.nodes.attrs[a].name == *id) return a;
  return std::nullopt;
}

class XmlWalk final : public CountWalkTree {
 public:
  explicit XmlWalk(const XmlTree& tree) : tree_(tree) {}
  NodeId walk_root() const override { return tree_.root; }
  void walk_children(NodeId node, std::vector<NodeId>& out) const override { tree_.nodes.append_children(node, out); }
  bool walk_name_is(NodeId node, std::string_view name) const override { return xml_node_name(tree_, node) == name; }

 private:
  const XmlTree& tree_;
};

}  // namespace

XmlAdapter::XmlAdapter(XmlTree tree) : tree_(std::move(tree)) {}

namespace {

// The buffer's text from `from` to `to`, empty where the offsets are not the reader's.
std::string_view text_slice(const XmlTree& tree, std::size_t from, std::size_t to) {
  if (from > to || to > tree.text.size()) return {};
  return std::string_view(tree.text).substr(from, to - from);
}

}  // namespace

std::optional<std::string_view> xml_node_text_view(const XmlTree& tree, NodeId node) {
  const XmlRecord* r = tree.nodes.record(node);
  if (!r) return std::string_view();
  if (tree.nodes.has_gap(node)) return std::nullopt;
  return text_slice(tree, r->text_start, tree.nodes.text_end(node));
}

// The node's tags in document order, each after the buffer's text before it and
// its blank run: a start tag as a node is reached, an end tag once the nodes after
// it lie past its last descendant.
std::string xml_node_text(const XmlTree& tree, NodeId node) {
  if (const std::optional<std::string_view> view = xml_node_text_view(tree, node)) return std::string(*view);
  const XmlNodes& nodes = tree.nodes;
  const NodeId last = std::min<NodeId>(nodes.last(node), nodes.size() - 1);
  std::string out;
  std::size_t at = nodes.records[static_cast<std::size_t>(node)].text_start;
  // The buffer's part and, as a guess, an indent's width per tag.
  out.reserve(nodes.text_end(node) - std::min<std::size_t>(at, nodes.text_end(node)) + 8 * (last - node + 1));
  const auto end_tag = [&](NodeId open) {
    const std::size_t end = nodes.text_end(open);
    out += text_slice(tree, at, end);
    at = std::max(at, end);
    out += xml_blank_run(nodes.gaps[static_cast<std::size_t>(open)].before_end);
  };
  std::vector<NodeId> open{node};
  for (NodeId next = node + 1; next <= last; ++next) {
    while (open.size() > 1 && nodes.last(open.back()) < next) {
      end_tag(open.back());
      open.pop_back();
    }
    const std::size_t start = nodes.records[static_cast<std::size_t>(next)].text_start;
    out += text_slice(tree, at, start);
    at = std::max(at, start);
    out += xml_blank_run(nodes.gaps[static_cast<std::size_t>(next)].before_start);
    open.push_back(next);
  }
  for (; !open.empty(); open.pop_back()) end_tag(open.back());
  return out;
}

std::optional<std::string_view> xml_node_name(const XmlTree& tree, NodeId node) {
  const XmlRecord* r = tree.nodes.record(node);
  if (!r) return std::nullopt;
  const std::uint32_t name = tree.nodes.name(node);
  if (name >= tree.names.names.size()) return std::nullopt;
  return std::string_view(tree.names.names[name]);
}

NodeId XmlAdapter::root() const { return tree_.root; }

std::vector<NodeId> XmlAdapter::children(NodeId node) const {
  std::vector<NodeId> out;
  tree_.nodes.append_children(node, out);
  return out;
}

std::span<const NodeId> XmlAdapter::children_view(NodeId node, std::vector<NodeId>& scratch) const {
  scratch.clear();
  tree_.nodes.append_children(node, scratch);
  return scratch;
}

bool XmlAdapter::is_tree() const { return true; }

std::optional<std::string> XmlAdapter::name(NodeId node) const {
  auto n = xml_node_name(tree_, node);
  return n ? std::optional<std::string>(std::string(*n)) : std::nullopt;
}

std::optional<NodeId> XmlAdapter::parent(NodeId node) const {
  const XmlRecord* r = tree_.nodes.record(node);
  if (!r || r->parent == no_xml_index) return std::nullopt;
  return NodeId{r->parent};
}

// A prefixed table counts: the local part is read after the last colon.
std::vector<std::string> XmlAdapter::traits(NodeId node) const {
  auto n = xml_node_name(tree_, node);
  if (!n) return {};
  const std::size_t colon = n->rfind(':');
  const std::string_view local = colon == std::string_view::npos ? *n : n->substr(colon + 1);
  if (local == "table") return {std::string("tabula")};
  return {};
}

std::optional<Value> XmlAdapter::property(NodeId node, std::string_view name) const {
  const auto a = attribute_named(tree_, node, name);
  return a ? std::optional<Value>(Value::text(std::string(tree_.nodes.attr_value(*a)))) : std::nullopt;
}

std::optional<std::string_view> XmlAdapter::property_text(NodeId node, std::string_view name) const {
  const auto a = attribute_named(tree_, node, name);
  if (!a) return std::nullopt;
  return tree_.nodes.attr_value(*a);
}

bool XmlAdapter::walks_for_references() const { return true; }
std::optional<bool> XmlAdapter::may_link(NodeId, NodeId) const { return true; }
bool XmlAdapter::defines_references() const { return true; }

std::vector<std::string> XmlAdapter::field_names(NodeId node) const {
  std::vector<std::string> out;
  const auto [first, end] = tree_.nodes.attr_range(node);
  out.reserve(end - first);
  for (std::size_t a = first; a < end; ++a) out.push_back(tree_.names.names[tree_.nodes.attrs[a].name]);
  return out;
}

// The name is looked up once; the children are then told apart by name id.
std::vector<NodeId> XmlAdapter::children_named(NodeId node, std::string_view name) const {
  std::vector<NodeId> out;
  children_named_into(node, name, out);
  return out;
}

namespace {

// The sibling chain of `append_children`, keeping only the children of name
// `id`: no list of all the children is made.
void append_children_of_name(const XmlTree& tree, NodeId node, std::uint32_t id, std::vector<NodeId>& out) {
  const XmlRecord* r = tree.nodes.record(node);
  if (!r) return;
  const std::vector<XmlRecord>& records = tree.nodes.records;
  const std::size_t last = std::min<std::size_t>(tree.nodes.last(node), records.size() - 1);
  // A name id past the 16-bit words is compared through the node table.
  const bool near = id < xml_far_word;
  for (std::size_t child = static_cast<std::size_t>(node) + 1; child <= last;) {
    if (near ? records[child].name_word == id : tree.nodes.name(child) == id) out.push_back(child);
    const std::size_t next = static_cast<std::size_t>(tree.nodes.last(child)) + 1;
    if (next <= child) break;  // records not built by the reader could loop
    child = next;
  }
}

}  // namespace

void XmlAdapter::children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const {
  if (!tree_.nodes.record(node)) return;
  // The serial names this tree's table for ever: the tree never changes.
  const auto id = name_table_lookup_remembered(tree_.names, source_serial(), name);
  if (!id) return;
  append_children_of_name(tree_, node, *id, out);
}

// Every node is its own child host and only descendant steps are answered
// apart, so this is each node's hop, the name looked up once.
bool XmlAdapter::children_of_each(std::span<const NodeId> nodes, std::optional<std::string_view> name,
                                  std::vector<NodeId>& out) const {
  if (!name) {
    for (NodeId node : nodes) tree_.nodes.append_children(node, out);
    return true;
  }
  const auto id = name_table_lookup_remembered(tree_.names, source_serial(), *name);
  if (!id) return true;
  for (NodeId node : nodes) append_children_of_name(tree_, node, *id, out);
  return true;
}

bool XmlAdapter::name_is(NodeId node, std::string_view text) const { return xml_node_name(tree_, node) == text; }

std::optional<Value> XmlAdapter::default_value(NodeId node) const {
  if (!tree_.nodes.record(node)) return std::nullopt;
  return Value::text(xml_node_text(tree_, node));
}

ScalarView XmlAdapter::default_scalar(NodeId node) const {
  ScalarView view;
  if (!tree_.nodes.record(node)) return view;
  // A text with blank runs kept as codes is put together by `default_value`.
  const std::optional<std::string_view> text = xml_node_text_view(tree_, node);
  if (!text) return view;
  view.kind = ScalarView::Kind::text;
  view.text = *text;
  return view;
}

std::optional<Value> XmlAdapter::metadata(NodeId node, std::string_view name) const {
  if (!tree_.nodes.record(node)) return std::nullopt;
  if (name == "n-attrs") {
    const auto [first, end] = tree_.nodes.attr_range(node);
    return Value::integer(static_cast<std::int64_t>(end - first));
  }
  auto qualified = xml_node_name(tree_, node);
  if (!qualified) return std::nullopt;
  const std::size_t colon = qualified->find(':');
  if (name == "tag") return Value::text(std::string(*qualified));
  if (name == "ns-prefix") {
    if (colon == std::string_view::npos) return std::nullopt;
    return Value::text(std::string(qualified->substr(0, colon)));
  }
  if (name == "local-name") {
    if (colon == std::string_view::npos) return Value::text(std::string(*qualified));
    return Value::text(std::string(qualified->substr(colon + 1)));
  }
  return std::nullopt;
}

std::span<const std::string_view> XmlAdapter::metadata_names(NodeId) const { return {}; }

std::optional<NodeId> XmlAdapter::resolve(NodeId node, std::string_view property,
                                          std::optional<std::string_view>) const {
  const auto a = attribute_named(tree_, node, property);
  if (!a || tree_.ids.empty()) return std::nullopt;
  std::string_view key = tree_.nodes.attr_value(*a);
  if (key.starts_with('#')) key.remove_prefix(1);
  auto found = tree_.ids.find(key);
  if (!found) return std::nullopt;
  return found->second;
}

std::optional<std::string> XmlAdapter::reference_property(NodeId node) const {
  if (attribute_named(tree_, node, "xlink:href")) return std::string("xlink:href");
  if (attribute_named(tree_, node, "href")) return std::string("href");
  return std::nullopt;
}

// A descendant step with a literal name: the node's descendants are the ids
// after it up to its last one, in document order, so one scan of that range
// answers it by name id, a hit's depth counted up its parents. The predicates are left to
// the engine, whose comparison rules decide them.
std::optional<StepAnswer> XmlAdapter::step_fast_path(NodeId node, const ChildStep& step) const {
  if (!step.descendant || !step.name) return std::nullopt;
  const XmlRecord* start = tree_.nodes.record(node);
  if (!start) return std::nullopt;
  StepAnswer answer;
  answer.applied.assign(step.predicates.size(), false);
  const auto id = name_table_lookup(tree_.names, *step.name);
  if (!id) return answer;
  const std::vector<XmlRecord>& records = tree_.nodes.records;
  const std::size_t last = std::min<std::size_t>(tree_.nodes.last(node), records.size() - 1);
  const bool near = *id < xml_far_word;
  for (std::size_t at = static_cast<std::size_t>(node) + 1; at <= last; ++at) {
    if (near ? records[at].name_word != *id : tree_.nodes.name(at) != *id) continue;
    // The depth of a hit only: its parents up to the node, each of a lower id
    // than its child (a tree built otherwise ends the count there).
    std::uint64_t depth = 1;
    std::size_t below = at;
    for (std::uint32_t up = records[at].parent; up != node && up < below; up = records[up].parent) {
      ++depth;
      below = up;
    }
    answer.hits.push_back(DepthPair{at, depth});
  }
  return answer;
}

std::optional<StepEstimate> XmlAdapter::estimate_step(std::span<const std::string> path, const ChildStep& step) const {
  return estimate_tree_step(XmlWalk(tree_), path, step);
}

std::optional<std::string> xml_declared_encoding(std::string_view bytes) { return sniff_xml_encoding(bytes); }

// ---- Node paths -------------------------------------------------------------

std::string xml_node_path(const XmlTree& tree, NodeId node) {
  std::vector<std::string_view> names;
  std::vector<std::uint32_t> places;
  NodeId at = node;
  // Parents have lower ids than their children, so the walk ends; the bound
  // keeps it finite for a tree built otherwise.
  for (std::size_t steps = 0; steps <= tree.nodes.size(); ++steps) {
    const XmlRecord* r = tree.nodes.record(at);
    if (!r || r->parent == no_xml_index) break;
    const std::uint32_t name = tree.nodes.name(at);
    if (name >= tree.names.names.size()) break;
    names.push_back(tree.names.names[name]);
    places.push_back(tree.nodes.place(at));
    at = r->parent;
  }
  std::string joined;
  for (std::size_t i = names.size(); i-- > 0;) {
    joined.push_back('/');
    joined += names[i];
    if (places[i]) {
      joined.push_back('[');
      joined += std::to_string(places[i]);
      joined.push_back(']');
    }
  }
  return joined.empty() ? std::string("/") : joined;
}

}  // namespace nilvo
