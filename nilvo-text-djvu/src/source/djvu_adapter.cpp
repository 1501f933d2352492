// The DjVu tree's answers: names, properties, texts gathered from the lines
// below a node, built-in attributes and node paths. Nothing is cached.

#include "nilvo-text-djvu/src/source/djvu_text.hpp"

#include <string>

namespace nilvo {

namespace {

// Joins several lambdas into one visitor. Where each node type has its own lambda, a new type in
// the variant fails to compile until it is handled.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Counts and coordinates are unsigned here, while Value holds a signed integer.
Value count_value(std::uint64_t n) { return Value::integer(static_cast<std::int64_t>(n)); }

}  // namespace

// The names serve both as node names and inside node paths, so changing one changes both.
std::string_view djvu_zone_kind_name(DjvuZoneKind kind) noexcept {
  switch (kind) {
    case DjvuZoneKind::column: return "column";
    case DjvuZoneKind::region: return "region";
    case DjvuZoneKind::paragraph: return "paragraph";
    case DjvuZoneKind::line: return "line";
  }
  // Reached only by a value outside the enumeration.
  return "line";
}

DjvuText::DjvuText(std::vector<DjvuNode> nodes, std::vector<std::pair<std::string, std::string>> metadata,
                   std::uint64_t page_count)
    : nodes_(std::move(nodes)), metadata_(std::move(metadata)), page_count_(page_count) {}

// A node id is its index in nodes_, and the document node is expected at index 0. Every method
// taking an id checks it against the size first and answers an unknown one with an empty result,
// or "/" for a path.
NodeId DjvuText::root() const { return 0; }

std::vector<NodeId> DjvuText::children(NodeId node) const {
  if (node >= nodes_.size()) return {};
  // The lambda returns by value, so the caller gets its own copy of the list.
  return std::visit([](const auto& n) { return n.children; }, nodes_[static_cast<std::size_t>(node)]);
}

std::optional<std::string> DjvuText::name(NodeId node) const {
  if (node >= nodes_.size()) return std::nullopt;
  return std::visit(Overloaded{[](const DjvuDocumentNode&) -> std::optional<std::string> { return std::nullopt; },
                               [](const DjvuSectionNode&) -> std::optional<std::string> { return "section"; },
                               [](const DjvuPageNode&) -> std::optional<std::string> { return "page"; },
                               [](const DjvuZoneNode& z) -> std::optional<std::string> {
                                 return std::string(djvu_zone_kind_name(z.zone_kind));
                               }},
                    nodes_[static_cast<std::size_t>(node)]);
}

std::optional<NodeId> DjvuText::parent(NodeId node) const {
  if (node >= nodes_.size()) return std::nullopt;
  // The document overload wins over the generic one because a non-template match is preferred; the
  // generic one reads the parent of every other node type.
  return std::visit(Overloaded{[](const DjvuDocumentNode&) -> std::optional<NodeId> { return std::nullopt; },
                               [](const auto& n) -> std::optional<NodeId> { return n.parent; }},
                    nodes_[static_cast<std::size_t>(node)]);
}

std::vector<Field> DjvuText::properties(NodeId node) const {
  std::vector<Field> out;
  if (node >= nodes_.size()) return out;
  const DjvuNode& n = nodes_[static_cast<std::size_t>(node)];
  // Metadata pairs are listed in stored order, repeated keys included, whereas property() answers
  // with the first match.
  if (std::holds_alternative<DjvuDocumentNode>(n))
    for (const auto& [key, value] : metadata_) out.push_back(Field{key, Value::text(value)});
  if (const auto* section = std::get_if<DjvuSectionNode>(&n)) out.push_back(Field{"lemma", Value::text(section->title)});
  return out;
}

std::optional<Value> DjvuText::property(NodeId node, std::string_view name) const {
  if (node >= nodes_.size()) return std::nullopt;
  const DjvuNode& n = nodes_[static_cast<std::size_t>(node)];
  // A metadata key is looked up before the computed names, so a key called "text" hides the
  // document's joined text. Without a match, control goes on to the "text" test below.
  if (std::holds_alternative<DjvuDocumentNode>(n))
    for (const auto& [key, value] : metadata_)
      if (key == name) return Value::text(value);
  if (const auto* section = std::get_if<DjvuSectionNode>(&n); section && name == "lemma")
    return Value::text(section->title);
  // Works for every node type, though properties() does not list it.
  if (name == "text") return default_value(node);
  return std::nullopt;
}

std::optional<Value> DjvuText::default_value(NodeId node) const {
  if (node >= nodes_.size()) return std::nullopt;
  // A line answers with its own text at once; any other node goes through the search below.
  if (const auto* z = std::get_if<DjvuZoneNode>(&nodes_[static_cast<std::size_t>(node)]);
      z && z->zone_kind == DjvuZoneKind::line)
    return Value::text(z->text);
  // The first callback gives a line's text, or null for a node that is not a line; the second
  // gives the children to go on with. Both index nodes_ without a check, so the child ids stored
  // in the nodes must be valid.
  auto joined = joined_lines_below(
      node, nodes_.size(),
      [this](NodeId at) -> const std::string* {
        const auto* z = std::get_if<DjvuZoneNode>(&nodes_[static_cast<std::size_t>(at)]);
        return z && z->zone_kind == DjvuZoneKind::line ? &z->text : nullptr;
      },
      [this](NodeId at) -> const std::vector<NodeId>& {
        // Both lambdas spell out the reference return type. With a deduced one the inner lambda
        // would return a copy, and the outer would hand back a reference to a temporary already
        // gone.
        return std::visit([](const auto& v) -> const std::vector<NodeId>& { return v.children; },
                          nodes_[static_cast<std::size_t>(at)]);
      });
  if (!joined) return std::nullopt;
  return Value::text(std::move(*joined));
}

// Which names are known depends on the node type: "width" is answered for pages and zones, but
// gives nothing on a section or the document.
std::optional<Value> DjvuText::metadata(NodeId node, std::string_view name) const {
  if (node >= nodes_.size()) return std::nullopt;
  const DjvuNode& n = nodes_[static_cast<std::size_t>(node)];
  if (std::holds_alternative<DjvuDocumentNode>(n)) {
    if (name == "n-pages") return count_value(page_count_);
    if (name == "text-layer") {
      // The document has a text layer as soon as one page has one; the scan stops at the first
      // such page, and a document without any is walked to the end.
      for (const DjvuNode& each : nodes_)
        if (const auto* page = std::get_if<DjvuPageNode>(&each); page && page->has_text) return Value::boolean(true);
      return Value::boolean(false);
    }
    return std::nullopt;
  }
  if (const auto* section = std::get_if<DjvuSectionNode>(&n))
    return name == "level" ? std::optional<Value>(count_value(section->level)) : std::nullopt;
  if (const auto* page = std::get_if<DjvuPageNode>(&n)) {
    if (name == "page") return count_value(page->page_number);
    if (name == "width") return count_value(page->width);
    if (name == "height") return count_value(page->height);
    if (name == "dpi") return count_value(page->resolution);
    if (name == "text-layer") return Value::boolean(page->has_text);
    return std::nullopt;
  }
  // Document, section and page have all returned above, so only a zone is left. std::get throws if
  // the variant holds anything else, so a new node type needs its own branch before this line.
  const auto& zone = std::get<DjvuZoneNode>(n);
  if (name == "x") return count_value(zone.x);
  if (name == "y") return count_value(zone.y);
  if (name == "width") return count_value(zone.width);
  if (name == "height") return count_value(zone.height);
  if (name == "page") return count_value(zone.page_number);
  return std::nullopt;
}

// Builds a readable position, not a list of ancestors: a line on page 3 at x 120, y 845 gives
// "p3:line@120,845", and a page gives "page 3".
std::string DjvuText::node_path(NodeId node) const {
  if (node >= nodes_.size()) return "/";
  return std::visit(Overloaded{[](const DjvuDocumentNode&) { return std::string("/"); },
                               [](const DjvuSectionNode& s) { return "section '" + s.title + "'"; },
                               [](const DjvuPageNode& p) { return "page " + std::to_string(p.page_number); },
                               [](const DjvuZoneNode& z) {
                                 return "p" + std::to_string(z.page_number) + ":" + std::string(djvu_zone_kind_name(z.zone_kind)) + "@" +
                                        std::to_string(z.x) + "," + std::to_string(z.y);
                               }},
                    nodes_[static_cast<std::size_t>(node)]);
}

}  // namespace nilvo
