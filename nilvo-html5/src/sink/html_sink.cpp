// The sink's tree operations, as the parser calls them while it repairs a
// document: nodes made, moved and detached, text runs joined, attributes merged.

#include "nilvo-html5/src/sink/html_sink.hpp"

#include <algorithm>
#include <utility>

namespace nilvo {

namespace {

// Keeps the tree in one vector where a node's id is its index, and stores each link twice: as the
// child's parent and as a reference in the parent's children. A node is created unlinked, then
// placed by a later call, which detaches it from its old place before writing both sides of the
// new link. Nodes are added at the back and never removed here, so an id stays good after a
// detach, while a pointer or reference to a node may dangle once another is created.
SinkNode* node_at(HtmlSink& sink, SinkNodeId id) noexcept {
  return id < sink.nodes.size() ? &sink.nodes[static_cast<std::size_t>(id)] : nullptr;
}

std::vector<SinkAttr> convert_attributes(HtmlSink& sink, const std::vector<ParsedAttr>& attrs) {
  std::vector<SinkAttr> out;
  out.reserve(attrs.size());
  // The parsed names and values are views, so each value is copied for the sink to own. Order and
  // repeated names are kept as given.
  for (const ParsedAttr& a : attrs) out.push_back(SinkAttr{name_table_intern(sink.names, a.local_name), std::string(a.value)});
  return out;
}

// Text joins the run just before the position, never the one after it.
void insert_text_run(std::vector<SinkChild>& children, std::size_t position, std::string_view text) {
  // Appending "cd" after a run "ab" leaves one run "abcd"; after an element, or at position 0, a
  // new run is inserted, even for empty text.
  if (position > 0) {
    if (auto* run = std::get_if<SinkTextRun>(&children[position - 1])) {
      run->text.append(text);
      return;
    }
  }
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(position), SinkTextRun{std::string(text)});
}

}  // namespace

HtmlSink new_html_sink() {
  HtmlSink sink;
  // The document node must come first so that it takes id 0, which sink_document_node returns; the
  // first node created afterwards gets 1.
  sink.nodes.emplace_back();
  return sink;
}

const SinkElementName* element_name(const HtmlSink& sink, SinkNodeId node) noexcept {
  if (node >= sink.nodes.size()) return nullptr;
  const auto& name = sink.nodes[static_cast<std::size_t>(node)].name;
  // The pointer leads into the node vector, so use it before creating another node.
  return name ? &*name : nullptr;
}

SinkNodeId create_element_node(HtmlSink& sink, SinkElementName name, const std::vector<ParsedAttr>& attrs) {
  SinkNode node;
  node.attrs = convert_attributes(sink, attrs);
  node.name = std::move(name);
  sink.nodes.push_back(std::move(node));
  return sink.nodes.size() - 1;
}

SinkNodeId create_comment_node(HtmlSink& sink) {
  SinkNode node;
  // The document node has no name either; this flag is what tells a comment from it.
  node.is_comment = 1;
  sink.nodes.push_back(std::move(node));
  return sink.nodes.size() - 1;
}

void detach_node(HtmlSink& sink, SinkNodeId node) {
  SinkNode* n = node_at(sink, node);
  if (!n) return;
  std::optional<SinkNodeId> parent = std::exchange(n->parent, std::nullopt);
  if (!parent) return;
  SinkNode* p = node_at(sink, *parent);
  if (!p) return;
  // Only the link goes: the node keeps its own children, and text runs on either side of it stay
  // two separate runs.
  std::erase_if(p->children, [&](const SinkChild& c) {
    const auto* ref = std::get_if<SinkNodeRef>(&c);
    return ref && ref->id == node;
  });
}

void append_child(HtmlSink& sink, SinkNodeId parent, NodeOrText child) {
  if (!node_at(sink, parent)) return;
  if (const auto* text = std::get_if<std::string_view>(&child)) {
    auto& children = sink.nodes[static_cast<std::size_t>(parent)].children;
    insert_text_run(children, children.size(), *text);
    return;
  }
  SinkNodeId id = std::get<SinkNodeId>(child);
  // A node cannot hold itself; the parser never asks, but a cycle would hang every walk.
  if (!node_at(sink, id) || id == parent) return;
  // Appending a node to the parent it already has therefore moves it to the end.
  detach_node(sink, id);
  sink.nodes[static_cast<std::size_t>(id)].parent = parent;
  sink.nodes[static_cast<std::size_t>(parent)].children.push_back(SinkNodeRef{id});
}

void insert_before_sibling(HtmlSink& sink, SinkNodeId sibling, NodeOrText child) {
  SinkNode* s = node_at(sink, sibling);
  if (!s || !s->parent || !node_at(sink, *s->parent)) return;
  const auto* id = std::get_if<SinkNodeId>(&child);
  if (id) {
    if (!node_at(sink, *id) || *id == sibling) return;
    detach_node(sink, *id);
  }
  // Re-read: detaching may have been from the same parent.
  SinkNodeId parent = *sink.nodes[static_cast<std::size_t>(sibling)].parent;
  auto& children = sink.nodes[static_cast<std::size_t>(parent)].children;
  // The position is looked up after the detach because that can shift the list: moving A before C
  // in [A, B, C] leaves [B, C], finds C at 1 and gives [B, A, C].
  auto at = std::find_if(children.begin(), children.end(), [&](const SinkChild& c) {
    const auto* ref = std::get_if<SinkNodeRef>(&c);
    return ref && ref->id == sibling;
  });
  auto position = static_cast<std::size_t>(at - children.begin());
  if (!id) {
    insert_text_run(children, position, std::get<std::string_view>(child));
    return;
  }
  sink.nodes[static_cast<std::size_t>(*id)].parent = parent;
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(position), SinkNodeRef{*id});
}

void insert_fostered(HtmlSink& sink, SinkNodeId table, SinkNodeId previous_element, NodeOrText child) {
  SinkNode* t = node_at(sink, table);
  // Content goes just before the table while the table has a parent; an unattached or unknown
  // table sends it to the end of previous_element instead.
  if (t && t->parent) {
    insert_before_sibling(sink, table, child);
  } else {
    append_child(sink, previous_element, child);
  }
}

void add_missing_attributes(HtmlSink& sink, SinkNodeId element, const std::vector<ParsedAttr>& attrs) {
  if (!node_at(sink, element)) return;
  for (const ParsedAttr& a : attrs) {
    std::uint32_t name = name_table_intern(sink.names, a.local_name);
    auto& held = sink.nodes[static_cast<std::size_t>(element)].attrs;
    // Interned ids are compared, and the held value wins: class="a" given class="b" and id="x"
    // keeps "a" and gains the id. Attributes added in this loop count as held too.
    if (std::any_of(held.begin(), held.end(), [&](const SinkAttr& h) { return h.name == name; })) continue;
    held.push_back(SinkAttr{name, std::string(a.value)});
  }
}

void move_children(HtmlSink& sink, SinkNodeId node, SinkNodeId new_parent) {
  if (!node_at(sink, node) || !node_at(sink, new_parent) || node == new_parent) return;
  // Taking the whole list empties the source at once, so only parents need rewriting, with no
  // detach per child. Order is kept, and a run landing after another run is not joined to it.
  std::vector<SinkChild> moved = std::exchange(sink.nodes[static_cast<std::size_t>(node)].children, {});
  for (const SinkChild& c : moved)
    if (const auto* ref = std::get_if<SinkNodeRef>(&c)) sink.nodes[static_cast<std::size_t>(ref->id)].parent = new_parent;
  auto& target = sink.nodes[static_cast<std::size_t>(new_parent)].children;
  target.insert(target.end(), std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
}

HtmlSink finish_sink(HtmlSink&& sink) { return std::move(sink); }

}  // namespace nilvo
