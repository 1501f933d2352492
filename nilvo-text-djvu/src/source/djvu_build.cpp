// Opening: the file read whole, decoded, and the tree built in one pass over the
// pages — sections opened as their bookmarks' pages come, pages, then zones.

#include "nilvo-text-djvu/src/source/djvu_text.hpp"

#include "nilvo-base/src/files/files.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <limits>

namespace nilvo {

namespace {

std::string base_directory_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return path.empty() ? "." : "";
  if (slash == 0) return ".";
  return std::string(path.substr(0, slash));
}

std::vector<NodeId>* children_of(DjvuNode& node) {
  return std::visit([](auto& n) { return &n.children; }, node);
}

// "+" and digits only, within 64 bits.
std::optional<std::uint64_t> page_number_target(std::string_view target) {
  if (!target.empty() && target.front() == '+') target.remove_prefix(1);
  if (target.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : target) {
    if (!is_ascii_digit(static_cast<char32_t>(c))) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

}  // namespace

void flatten_djvu_outline(const std::vector<DjvuBookmark>& bookmarks, std::uint8_t level, std::uint64_t page_count,
                          const std::vector<std::string>& page_identifiers, std::vector<DjvuOutlineEntry>& entries) {
  // Depth-first, parents before children, without recursion.
  struct Pending {
    const std::vector<DjvuBookmark>* list;
    std::size_t next;
    std::uint8_t level;
  };
  std::vector<Pending> stack{{&bookmarks, 0, level}};
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.next == top.list->size()) {
      stack.pop_back();
      continue;
    }
    const DjvuBookmark& mark = (*top.list)[top.next++];
    const std::uint8_t at = top.level;
    std::string_view target = mark.target;
    if (!target.empty() && target.front() == '#') target.remove_prefix(1);
    std::optional<std::uint64_t> index;
    if (auto n = page_number_target(target)) {
      if (*n >= 1 && *n <= page_count) index = *n - 1;
    } else {
      const auto found = std::find(page_identifiers.begin(), page_identifiers.end(), target);
      if (found != page_identifiers.end()) index = static_cast<std::uint64_t>(found - page_identifiers.begin());
    }
    if (index) entries.push_back(DjvuOutlineEntry{mark.title, *index, at});
    if (!mark.children.empty())
      stack.push_back(Pending{&mark.children, 0, at == std::numeric_limits<std::uint8_t>::max() ? at
                                                                                                 : static_cast<std::uint8_t>(at + 1)});
  }
}

void convert_djvu_zone(std::vector<DjvuNode>& nodes, const DjvuTextLayer& layer, std::uint32_t zone,
                       std::uint32_t page_number, NodeId parent) {
  struct Pending {
    std::uint32_t zone;
    NodeId parent;
  };
  std::vector<Pending> stack{{zone, parent}};
  while (!stack.empty()) {
    const Pending at = stack.back();
    stack.pop_back();
    if (at.zone >= layer.zones.size()) continue;
    const DjvuZone& z = layer.zones[at.zone];
    const auto push_children = [&](NodeId under) {
      // Children come after their parent in the list, which keeps a walk finite.
      for (auto child = z.children.rbegin(); child != z.children.rend(); ++child)
        if (*child > at.zone) stack.push_back({*child, under});
    };
    DjvuZoneKind kind{};
    switch (z.type) {
      case DjvuZoneType::page: push_children(at.parent); continue;
      case DjvuZoneType::word:
      case DjvuZoneType::character: continue;
      case DjvuZoneType::column: kind = DjvuZoneKind::column; break;
      case DjvuZoneType::region: kind = DjvuZoneKind::region; break;
      case DjvuZoneType::paragraph: kind = DjvuZoneKind::paragraph; break;
      case DjvuZoneType::line: kind = DjvuZoneKind::line; break;
    }
    DjvuZoneNode node;
    node.x = z.x;
    node.y = z.y;
    node.width = z.width;
    node.height = z.height;
    node.parent = at.parent;
    node.page_number = page_number;
    node.zone_kind = kind;
    if (kind == DjvuZoneKind::line) {
      node.text = std::string(trim_white_space(djvu_zone_text(layer, z)));
      if (node.text.empty()) {
        for (std::uint32_t child : z.children) {
          if (child >= layer.zones.size()) continue;
          const std::string_view word = trim_white_space(djvu_zone_text(layer, layer.zones[child]));
          if (word.empty()) continue;
          if (!node.text.empty()) node.text += ' ';
          node.text += word;
        }
      }
    }
    const NodeId id = nodes.size();
    nodes.emplace_back(std::move(node));
    if (at.parent < nodes.size()) children_of(nodes[static_cast<std::size_t>(at.parent)])->push_back(id);
    if (kind != DjvuZoneKind::line) push_children(id);
  }
}

DjvuText build_djvu_text(const DjvuDocument& document) {
  std::vector<DjvuNode> nodes;
  nodes.emplace_back(DjvuDocumentNode{});
  std::vector<std::string> identifiers;
  if (document.components)
    for (const DjvuComponent& c : *document.components)
      if (c.kind == DjvuComponentKind::page) identifiers.push_back(c.id);
  const std::uint64_t page_count = document.pages.size();
  std::vector<DjvuOutlineEntry> entries;
  flatten_djvu_outline(document.bookmarks, 1, page_count, identifiers, entries);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const DjvuOutlineEntry& a, const DjvuOutlineEntry& b) { return a.page_index < b.page_index; });
  std::vector<std::pair<std::uint8_t, NodeId>> open;
  std::size_t next_entry = 0;
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    while (next_entry < entries.size() && entries[next_entry].page_index == i) {
      const DjvuOutlineEntry& e = entries[next_entry++];
      while (!open.empty() && open.back().first >= e.level) open.pop_back();
      const NodeId parent = open.empty() ? 0 : open.back().second;
      const NodeId id = nodes.size();
      nodes.emplace_back(DjvuSectionNode{.title = e.title, .children = {}, .parent = parent, .level = e.level});
      children_of(nodes[static_cast<std::size_t>(parent)])->push_back(id);
      open.emplace_back(e.level, id);
    }
    const DjvuPage& page = document.pages[i];
    const NodeId parent = open.empty() ? 0 : open.back().second;
    const NodeId id = nodes.size();
    DjvuPageNode node;
    node.parent = parent;
    node.page_number = static_cast<std::uint32_t>(i + 1);
    node.width = page.info.width;
    node.height = page.info.height;
    node.resolution = page.info.dpi;
    const DjvuTextLayer* layer = page.text && page.text->has_value() ? &**page.text : nullptr;
    if (layer) node.has_text = !trim_white_space(layer->text).empty();
    nodes.emplace_back(std::move(node));
    children_of(nodes[static_cast<std::size_t>(parent)])->push_back(id);
    if (layer)
      for (std::uint32_t top : layer->top_level)
        convert_djvu_zone(nodes, *layer, top, static_cast<std::uint32_t>(i + 1), id);
  }
  std::vector<std::pair<std::string, std::string>> metadata;
  if (document.metadata && document.metadata->has_value()) {
    const DjvuMetadata& m = **document.metadata;
    const std::pair<const char*, const std::optional<std::string>*> named[] = {
        {"title", &m.title}, {"author", &m.author},   {"subject", &m.subject},
        {"publisher", &m.publisher}, {"year", &m.year}, {"keywords", &m.keywords}};
    for (const auto& [key, value] : named)
      if (*value) metadata.emplace_back(key, **value);
    metadata.insert(metadata.end(), m.others.begin(), m.others.end());
  }
  return DjvuText(std::move(nodes), std::move(metadata), page_count);
}

std::expected<DjvuText, DjvuTextError> djvu_text(std::string_view path) {
  const std::string file_path(path);
  auto bytes = read_file_bytes(file_path);
  if (!bytes) return std::unexpected(DjvuError::io(std::move(bytes.error())));
  auto document = decode_djvu_document(*bytes, base_directory_of(path));
  if (!document) return std::unexpected(DjvuError::parse(std::move(document.error())));
  return build_djvu_text(*document);
}

}  // namespace nilvo
