// The small list rules the build and the queries share.

#include "nilvo-web/src/memory/memory.hpp"

namespace nilvo {

std::uint64_t child_list_key(PageContainer container, std::optional<PageId> parent) noexcept {
  return (static_cast<std::uint64_t>(parent.value_or(0)) << 2) | static_cast<std::uint64_t>(container);
}

std::vector<std::string_view> path_segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (std::size_t slash; (slash = path.find('/', from)) != std::string_view::npos; from = slash + 1)
    out.push_back(path.substr(from, slash - from));
  out.push_back(path.substr(from));
  return out;
}

std::vector<std::string> category_list(const std::optional<std::string>& category) {
  if (!category) return {};
  return {*category};
}

std::vector<std::pair<std::size_t, std::uint32_t>> walk_seed(std::span<const std::size_t> top_level) {
  std::vector<std::pair<std::size_t, std::uint32_t>> stack;
  stack.reserve(top_level.size());
  for (auto at = top_level.rbegin(); at != top_level.rend(); ++at) stack.emplace_back(*at, 1);
  return stack;
}

std::vector<PageId> page_record_ids(std::span<const PageRecord> page_list) {
  std::vector<PageId> out;
  for (const PageRecord& record : page_list)
    if (record.kind == PageKind::page) out.push_back(record.id);
  return out;
}

std::vector<const PageRecord*> records_after_rank(std::span<const PageRecord> page_list, PageContainer container,
                                                  std::int64_t rank) {
  std::vector<const PageRecord*> out;
  for (const PageRecord& record : page_list)
    if (record.container == container &&
        static_cast<std::uint64_t>(record.tree_rank) > static_cast<std::uint64_t>(rank))
      out.push_back(&record);
  return out;
}

std::vector<PageId> link_targets(std::span<const PageLinkRecord> links) {
  std::vector<PageId> out;
  for (const PageLinkRecord& link : links)
    if (link.target) out.push_back(*link.target);
  return out;
}

}  // namespace nilvo
