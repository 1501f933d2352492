// The OFD tree's answers: names, properties, texts gathered from the lines
// below a node and built-in attributes. Nothing is cached.

#include "nilvo-text-ofd/src/source/ofd_text.hpp"

namespace nilvo {

namespace {

Value count_value(std::uint64_t n) { return Value::integer(static_cast<std::int64_t>(n)); }

const std::vector<NodeId>& children_of(const OfdNode& n) {
  static const std::vector<NodeId> none;
  if (const auto* root = std::get_if<RootNode>(&n)) return root->children;
  if (const auto* section = std::get_if<SectionNode>(&n)) return section->children;
  if (const auto* page = std::get_if<PageNode>(&n)) return page->children;
  return none;
}

}  // namespace

OfdText::OfdText(std::vector<OfdNode> nodes, OfdMetadata metadata, std::uint64_t page_count)
    : nodes_(std::move(nodes)), metadata_(std::move(metadata)), page_count_(page_count) {}

NodeId OfdText::root() const { return 0; }

std::vector<NodeId> OfdText::children(NodeId node) const {
  if (node >= nodes_.size()) return {};
  return children_of(nodes_[static_cast<std::size_t>(node)]);
}

std::optional<std::string> OfdText::name(NodeId node) const {
  if (node >= nodes_.size()) return std::nullopt;
  const OfdNode& n = nodes_[static_cast<std::size_t>(node)];
  if (std::holds_alternative<SectionNode>(n)) return "section";
  if (std::holds_alternative<PageNode>(n)) return "page";
  if (std::holds_alternative<LineNode>(n)) return "line";
  return std::nullopt;
}

std::optional<NodeId> OfdText::parent(NodeId node) const {
  if (node >= nodes_.size()) return std::nullopt;
  const OfdNode& n = nodes_[static_cast<std::size_t>(node)];
  if (const auto* section = std::get_if<SectionNode>(&n)) return section->parent;
  if (const auto* page = std::get_if<PageNode>(&n)) return page->parent;
  if (const auto* line = std::get_if<LineNode>(&n)) return line->parent;
  return std::nullopt;
}

std::vector<Field> OfdText::properties(NodeId node) const {
  std::vector<Field> out;
  if (node >= nodes_.size()) return out;
  const OfdNode& n = nodes_[static_cast<std::size_t>(node)];
  if (std::holds_alternative<RootNode>(n))
    for (const auto& [key, value] : metadata_) out.push_back(Field{key, Value::text(value)});
  if (const auto* section = std::get_if<SectionNode>(&n)) out.push_back(Field{"lemma", Value::text(section->title)});
  return out;
}

std::optional<Value> OfdText::property(NodeId node, std::string_view name) const {
  if (node >= nodes_.size()) return std::nullopt;
  const OfdNode& n = nodes_[static_cast<std::size_t>(node)];
  if (std::holds_alternative<RootNode>(n))
    for (const auto& [key, value] : metadata_)
      if (key == name) return Value::text(value);
  if (const auto* section = std::get_if<SectionNode>(&n); section && name == "lemma")
    return Value::text(section->title);
  if (name == "text") return default_value(node);
  return std::nullopt;
}

std::optional<Value> OfdText::default_value(NodeId node) const {
  if (node >= nodes_.size()) return std::nullopt;
  if (const auto* line = std::get_if<LineNode>(&nodes_[static_cast<std::size_t>(node)]))
    return Value::text(line->line.text);
  auto joined = joined_lines_below(
      node, nodes_.size(),
      [this](NodeId at) -> const std::string* {
        const auto* line = std::get_if<LineNode>(&nodes_[static_cast<std::size_t>(at)]);
        return line ? &line->line.text : nullptr;
      },
      [this](NodeId at) -> const std::vector<NodeId>& { return children_of(nodes_[static_cast<std::size_t>(at)]); });
  if (!joined) return std::nullopt;
  return Value::text(std::move(*joined));
}

std::optional<Value> OfdText::metadata(NodeId node, std::string_view name) const {
  if (node >= nodes_.size()) return std::nullopt;
  const OfdNode& n = nodes_[static_cast<std::size_t>(node)];
  if (std::holds_alternative<RootNode>(n))
    return name == "n-pages" ? std::optional<Value>(count_value(page_count_)) : std::nullopt;
  if (const auto* section = std::get_if<SectionNode>(&n))
    return name == "level" ? std::optional<Value>(count_value(section->level)) : std::nullopt;
  if (const auto* page = std::get_if<PageNode>(&n)) {
    if (name == "page" || name == "number") return count_value(page->number);
    if (name == "width") return Value::real(page->width);
    if (name == "height") return Value::real(page->height);
    return std::nullopt;
  }
  const OfdLine& line = std::get<LineNode>(n).line;
  if (name == "x") return Value::real(line.x);
  if (name == "y") return Value::real(line.y);
  if (name == "width") return Value::real(line.width);
  if (name == "height") return Value::real(line.height);
  if (name == "baseline") return Value::real(line.baseline);
  if (name == "page") return count_value(line.page);
  return std::nullopt;
}

}  // namespace nilvo
