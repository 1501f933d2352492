// The tree of an OFD reading: lines placed once each, in order, under the
// root and the sections that precede them, or under their pages.

#include "nilvo-text-ofd/src/source/ofd_text.hpp"

#include <charconv>
#include <cmath>

namespace nilvo {

namespace {

// Parents are the root, sections and pages, never lines.
std::vector<NodeId>& children_of(std::vector<OfdNode>& nodes, NodeId id) {
  OfdNode& n = nodes[static_cast<std::size_t>(id)];
  if (auto* section = std::get_if<SectionNode>(&n)) return section->children;
  if (auto* page = std::get_if<PageNode>(&n)) return page->children;
  return std::get<RootNode>(n).children;
}

// A line lies before a section when its page is earlier, or on the section's
// page above its top (a NaN either side counts as before).
bool lies_before(const OfdLine& line, const OfdSection& section) {
  if (line.page < section.page) return true;
  return section.top && line.page == section.page && !(line.baseline >= *section.top);
}

struct Builder {
  std::vector<OfdNode> nodes;
  std::vector<OfdLine>& lines;
  std::size_t next = 0;

  void attach(NodeId parent, const OfdLine& line) {
    const NodeId id = nodes.size();
    nodes.push_back(LineNode{line, parent});
    children_of(nodes, parent).push_back(id);
  }

  void attach_before(NodeId parent, const OfdSection* limit) {
    for (; next < lines.size() && (!limit || lies_before(lines[next], *limit)); ++next) attach(parent, std::move(lines[next]));
  }
};

}  // namespace

OfdText build_ofd_text(std::vector<OfdLine> lines, const std::vector<OfdSection>& sections,
                       const std::vector<std::pair<double, double>>& page_sizes, OfdMetadata metadata) {
  Builder built{{RootNode{}}, lines};
  if (!sections.empty()) {
    built.attach_before(0, &sections.front());
    // Levels on the stack strictly ascend, so it never holds more than 255.
    std::vector<std::pair<std::uint8_t, NodeId>> levels;
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const OfdSection& section = sections[i];
      while (!levels.empty() && levels.back().first >= section.level) levels.pop_back();
      const NodeId parent = levels.empty() ? 0 : levels.back().second;
      const NodeId id = built.nodes.size();
      built.nodes.push_back(SectionNode{section.title, {}, parent, section.level});
      children_of(built.nodes, parent).push_back(id);
      levels.emplace_back(section.level, id);
      built.attach_before(id, i + 1 < sections.size() ? &sections[i + 1] : nullptr);
    }
  } else {
    std::uint32_t number = 0;
    for (const auto& [width, height] : page_sizes) {
      ++number;
      const NodeId id = built.nodes.size();
      built.nodes.push_back(PageNode{{}, width, height, 0, number});
      children_of(built.nodes, 0).push_back(id);
      for (; built.next < lines.size() && lines[built.next].page == number; ++built.next)
        built.attach(id, std::move(lines[built.next]));
    }
  }
  return OfdText(std::move(built.nodes), std::move(metadata), page_sizes.size());
}

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The shortest fixed form that reads back as the same value.
std::string shortest_fixed(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[400];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, written.ptr);
}

}  // namespace

std::string ofd_text_node_path(const OfdText& text, NodeId node) {
  if (node >= text.nodes().size()) return "/";
  return std::visit(Overloaded{[](const RootNode&) { return std::string("/"); },
                               [](const SectionNode& s) { return "section '" + s.title + "'"; },
                               [](const PageNode& p) { return "page " + std::to_string(p.number); },
                               [](const LineNode& l) {
                                 return "p" + std::to_string(l.line.page) + ":y" + shortest_fixed(l.line.baseline);
                               }},
                    text.nodes()[static_cast<std::size_t>(node)]);
}

}  // namespace nilvo
