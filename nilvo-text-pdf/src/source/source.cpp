// Opening a PDF as page text, the tree built from its lines and outline, and
// the answers of the tree: names, texts gathered from the lines below a node,
// built-in attributes and node paths. Nothing is cached.

#include "nilvo-text-pdf/src/source/source.hpp"

#include "nilvo-base/src/memory/memory.hpp"

#include <algorithm>
#include <charconv>
#include <set>
#include <utility>

namespace nilvo {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

std::vector<NodeId>* children_of(PdfNode& node) {
  return std::visit(Overloaded{[](PdfLineNode&) -> std::vector<NodeId>* { return nullptr; },
                               [](auto& n) -> std::vector<NodeId>* { return &n.children; }},
                    node);
}

const std::vector<NodeId>& children_of(const PdfNode& node) {
  static const std::vector<NodeId> none;
  return std::visit(Overloaded{[](const PdfLineNode&) -> const std::vector<NodeId>& { return none; },
                               [](const auto& n) -> const std::vector<NodeId>& { return n.children; }},
                    node);
}

NodeId append(std::vector<PdfNode>& nodes, NodeId parent, PdfNode node) {
  const NodeId id = nodes.size();
  nodes.push_back(std::move(node));
  children_of(nodes[static_cast<std::size_t>(parent)])->push_back(id);
  return id;
}

// The line's text moves into its node: the lines are not kept beside the tree.
PdfLineNode line_node(PdfTextLine& line, NodeId parent) {
  return PdfLineNode{std::move(line.text), line.y, line.x, line.page_number, parent};
}

bool at_or_after(const PdfTextLine& line, const PdfDestination& bound) {
  if (bound.top) return line.page_number > bound.page_number || (line.page_number == bound.page_number && !(line.y > *bound.top));
  return line.page_number >= bound.page_number;
}

// Shortest round trip, plain decimal, no exponent.
std::string plain_decimal(double y) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, y, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

Value count_value(std::uint64_t n) { return Value::integer(static_cast<std::int64_t>(n)); }

// Walks the page tree down its Kids (each node once), charging `held` for
// the nodes libqpdf parses and keeps on the way; the budget's refusal once a
// file has more of them than it holds, before the page list parses them all.
std::optional<std::string> charge_page_tree(const PdfDocument& document, MemoryCharge& held) {
  // Nodes are resolved (parsed) as they are taken, not as their parent lists them.
  std::vector<PdfObject> open{document.catalog().get("Pages")};
  std::set<PdfObjectId> seen;
  std::uint64_t nodes = 0;
  while (!open.empty() && seen.size() <= pdf_page_limit) {
    const PdfObject node = document.resolve(open.back());
    open.pop_back();
    if (!node.is(PdfObjectKind::dictionary)) continue;
    // Asked every few nodes: the walk stays as quick as the page list's own.
    if (++nodes % 64 == 0)
      if (auto refused = charge_pdf_reading(held, nodes * pdf_page_held_bytes)) return refused;
    const PdfObject kids = document.resolve(node.get("Kids"));
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const PdfObject kid = kids.item(i);
      if (const auto id = kid.reference(); !id || seen.insert(*id).second) open.push_back(kid);
    }
  }
  return charge_pdf_reading(held, nodes * pdf_page_held_bytes);
}

}  // namespace

void attach_pdf_lines(std::vector<PdfTextLine>& lines, std::size_t& next, std::vector<PdfNode>& nodes,
                      NodeId parent, const std::optional<PdfDestination>& bound) {
  for (; next < lines.size(); ++next) {
    if (bound && at_or_after(lines[next], *bound)) return;
    append(nodes, parent, line_node(lines[next], parent));
  }
}

PdfText build_pdf_text(std::vector<PdfTextLine> lines, const std::vector<PdfOutlineEntry>& entries) {
  std::vector<PdfNode> nodes;
  // Reserved whole, pages counted too: grown past it, the nodes would be
  // held twice over while they move.
  std::size_t pages = 0;
  if (entries.empty())
    for (std::size_t at = 0; at < lines.size(); ++at)
      pages += at == 0 || lines[at].page_number != lines[at - 1].page_number;
  nodes.reserve(lines.size() + entries.size() + pages + 1);
  nodes.emplace_back(PdfDocumentNode{});
  if (entries.empty()) {
    std::optional<std::uint32_t> page;
    NodeId page_node = 0;
    for (PdfTextLine& line : lines) {
      if (page != line.page_number) {
        page = line.page_number;
        page_node = append(nodes, 0, PdfPageNode{{}, 0, line.page_number});
      }
      append(nodes, page_node, line_node(line, page_node));
    }
    return PdfText(std::move(nodes));
  }
  const auto destination = [&](std::size_t i) {
    return PdfDestination{entries[i].page_number, entries[i].has_top ? std::optional(entries[i].top) : std::nullopt};
  };
  std::size_t next = 0;
  attach_pdf_lines(lines, next, nodes, 0, destination(0));
  std::vector<std::pair<std::uint8_t, NodeId>> open;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    while (!open.empty() && open.back().first >= entries[i].level) open.pop_back();
    const NodeId parent = open.empty() ? NodeId{0} : open.back().second;
    const NodeId id = append(nodes, parent, PdfSectionNode{entries[i].title, {}, parent, entries[i].level});
    open.emplace_back(entries[i].level, id);
    attach_pdf_lines(lines, next, nodes, id, i + 1 < entries.size() ? std::optional(destination(i + 1)) : std::nullopt);
  }
  return PdfText(std::move(nodes));
}

std::expected<PdfText, PdfTextError> pdf_text(std::string bytes) {
  // One reading's budget, charged from the first byte: the document holds the
  // file's bytes while every page is read.
  const MemoryBudget budget;
  MemoryCharge file;
  if (auto refused = charge_pdf_reading(file, bytes.size())) return std::unexpected(PdfTextError::limit(std::move(*refused)));
  std::vector<PdfOutlineEntry> entries;
  PdfLineList list;
  MemoryCharge page_tree;
  {
    auto document = PdfDocument::load(std::move(bytes));
    if (!document) return std::unexpected(PdfTextError::of_reader(document.error()));
    if (auto refused = charge_page_tree(*document, page_tree)) return std::unexpected(PdfTextError::limit(std::move(*refused)));
    auto pages = document->pages();
    if (!pages) {
      if (pages.error().loop_at != 0) return std::unexpected(PdfTextError::page_tree_loop(pages.error().loop_at));
      return std::unexpected(PdfTextError::page_tree(pages.error().text));
    }
    entries = read_pdf_outline(*document, pdf_page_table(*pages));
    // A page an outline entry cuts at a height keeps its lines by height,
    // unless its cuts fall in the column read first.
    std::vector<PdfPageCut> cuts;
    for (const PdfOutlineEntry& entry : entries)
      if (entry.has_top) cuts.push_back({entry.page_number, entry.top, entry.left});
    std::stable_sort(cuts.begin(), cuts.end(), [](const PdfPageCut& a, const PdfPageCut& b) { return a.page < b.page; });
    auto read = extract_pdf_line_list(*document, *pages, {}, cuts);
    if (!read) return std::unexpected(PdfTextError::limit(std::move(read.error())));
    list = std::move(*read);
  }
  file = MemoryCharge();
  page_tree = MemoryCharge();
  // The document (its bytes and every object read of them) is let go before
  // the tree is built: the lines are all the tree needs, and held in a few
  // blocks, they leave libqpdf's pages whole to give back, so the tree's do
  // not come on top.
  release_free_heap(after_import_heap_floor);
  // The tree asked for first: the lines with texts of their own, and the nodes
  // they move into (a page's too, where no outline makes sections).
  std::uint64_t nodes = list.places.size() + entries.size() + 1;
  std::uint64_t tree = 0;
  for (std::size_t at = 0; at < list.places.size(); ++at) {
    tree += sizeof(PdfTextLine) + string_heap_bytes(list.places[at].size);
    nodes += entries.empty() && (at == 0 || list.places[at].page_number != list.places[at - 1].page_number);
  }
  tree += nodes * (sizeof(PdfNode) + sizeof(NodeId));
  MemoryCharge building;
  if (auto refused = charge_pdf_reading(building, tree)) return std::unexpected(PdfTextError::limit(std::move(*refused)));
  return build_pdf_text(list.take_lines(), entries);
}

PdfText::PdfText(std::vector<PdfNode> nodes) : nodes_(std::move(nodes)) {}

NodeId PdfText::root() const { return 0; }

std::vector<NodeId> PdfText::children(NodeId node) const {
  if (node >= nodes_.size()) return {};
  return children_of(nodes_[static_cast<std::size_t>(node)]);
}

std::optional<std::string> PdfText::name(NodeId node) const {
  if (node >= nodes_.size()) return std::nullopt;
  return std::visit(Overloaded{[](const PdfDocumentNode&) -> std::optional<std::string> { return std::nullopt; },
                               [](const PdfSectionNode&) -> std::optional<std::string> { return std::string(pdf_section_word); },
                               [](const PdfPageNode&) -> std::optional<std::string> { return std::string(pdf_page_word); },
                               [](const PdfLineNode&) -> std::optional<std::string> { return std::string(pdf_line_word); }},
                    nodes_[static_cast<std::size_t>(node)]);
}

std::optional<NodeId> PdfText::parent(NodeId node) const {
  if (node >= nodes_.size()) return std::nullopt;
  return std::visit(Overloaded{[](const PdfDocumentNode&) -> std::optional<NodeId> { return std::nullopt; },
                               [](const auto& n) -> std::optional<NodeId> { return n.parent; }},
                    nodes_[static_cast<std::size_t>(node)]);
}

std::optional<Value> PdfText::property(NodeId node, std::string_view name) const {
  if (node >= nodes_.size()) return std::nullopt;
  if (const auto* section = std::get_if<PdfSectionNode>(&nodes_[static_cast<std::size_t>(node)]);
      section && name == pdf_lemma_word)
    return Value::text(section->title);
  if (name == "text") return default_value(node);
  return std::nullopt;
}

std::optional<Value> PdfText::default_value(NodeId node) const {
  if (node >= nodes_.size()) return std::nullopt;
  if (const auto* line = std::get_if<PdfLineNode>(&nodes_[static_cast<std::size_t>(node)])) return Value::text(line->text);
  auto joined = joined_lines_below(
      node, nodes_.size(),
      [this](NodeId at) -> const std::string* {
        const auto* line = std::get_if<PdfLineNode>(&nodes_[static_cast<std::size_t>(at)]);
        return line ? &line->text : nullptr;
      },
      [this](NodeId at) -> const std::vector<NodeId>& { return children_of(nodes_[static_cast<std::size_t>(at)]); });
  if (!joined) return std::nullopt;
  return Value::text(std::move(*joined));
}

std::optional<Value> PdfText::metadata(NodeId node, std::string_view name) const {
  if (node >= nodes_.size()) return std::nullopt;
  return std::visit(
      Overloaded{[](const PdfDocumentNode&) -> std::optional<Value> { return std::nullopt; },
                 [&](const PdfSectionNode& s) -> std::optional<Value> {
                   return name == pdf_level_word ? std::optional(count_value(s.level)) : std::nullopt;
                 },
                 [&](const PdfPageNode& p) -> std::optional<Value> {
                   return name == pdf_page_word ? std::optional(count_value(p.page_number)) : std::nullopt;
                 },
                 [&](const PdfLineNode& l) -> std::optional<Value> {
                   if (name == "x") return Value::real(l.x);
                   if (name == "y") return Value::real(l.y);
                   if (name == pdf_page_word) return count_value(l.page_number);
                   return std::nullopt;
                 }},
      nodes_[static_cast<std::size_t>(node)]);
}

std::string PdfText::node_path(const PdfText& text, NodeId node) {
  if (node >= text.nodes_.size()) return "/";
  return std::visit(Overloaded{[](const PdfDocumentNode&) { return std::string("/"); },
                               [](const PdfSectionNode& s) { return std::string(pdf_section_word) + " '" + s.title + "'"; },
                               [](const PdfPageNode& p) { return std::string(pdf_page_word) + " " + std::to_string(p.page_number); },
                               [](const PdfLineNode& l) { return "p" + std::to_string(l.page_number) + ":y" + plain_decimal(l.y); }},
                    text.nodes_[static_cast<std::size_t>(node)]);
}

}  // namespace nilvo
