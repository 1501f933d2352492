#pragma once

// The page store: the read-only interface through which the web source reads
// a store of saved web pages, its records and its words. Three stores answer
// it (in memory, SQLite, Postgres); a store holds sites, each with the
// containers pages, categories and tags, whose pages form a forest numbered
// depth-first by tree rank.
// Other names of the same operations: resolve_url = page_id_by_url, page =
// page_by_id, pages = pages_by_ids, html = page_html, children = child_ids,
// child_by_name = child_ids_named, descendants_of_kind = subtree_ids_of_kind,
// related = related_page_ids; SiteRecord/PageRecord = Site/Page.
// Invariants: no operation fails: a failed query or a missing row is the
// empty answer; lists of page ids hold only ids the store knows; page ids
// are never 0; every ordered list follows tree rank.
// The package's folders: `src/store` these records and the interface,
// `src/url` page URLs and stored paths, `src/memory` the in-memory store built
// from saved pages (links, queries, the directory and archive routes),
// `src/db/decode` row decoding and the statements the databases share,
// `src/db/sqlite` and `src/db/postgres` the two database stores,
// `src/db/analyze` the link analysis, `src/adapter` the web source.

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

using PageId = std::int64_t;

enum class PageKind : std::uint8_t { dir = 0, page = 1, category = 2, tag = 3, redirect = 4 };
enum class PageContainer : std::uint8_t { pages = 0, categories = 1, tags = 2 };
enum class PageRelation : std::uint8_t { link = 0, category = 1, tag = 2, redirect = 3 };

// "dir", "page", "category", "tag", "redirect".
std::string_view page_kind_word(PageKind kind) noexcept;
// Only the words exactly as written (lower case).
std::optional<PageKind> page_kind_of_word(std::string_view word) noexcept;
// "pages", "categories", "tags".
std::string_view page_container_word(PageContainer container) noexcept;
std::optional<PageContainer> page_container_of_word(std::string_view word) noexcept;

struct SiteRecord {
  std::string host;
  std::string base_url;
  std::optional<std::string> snapshot;
  std::int64_t page_count = 0;
  std::int64_t link_count = 0;
  std::uint32_t id = 0;
  bool hierarchy = false;  // "categories" when set, "directories" when clear

  friend bool operator==(const SiteRecord&, const SiteRecord&) = default;
};

struct PageRecord {
  std::optional<PageId> parent_id;
  std::optional<PageId> redirect_to;
  std::string name;
  std::string path;
  std::vector<std::string> categories;
  std::vector<std::string> tags;
  std::optional<std::string> title;
  std::optional<std::string> url;
  std::optional<std::string> category;
  std::optional<std::string> description;
  std::optional<Value> modified;
  std::optional<Value> published;
  PageId id = 0;
  // Signed as the SQL stores keep it; ranks start at 1, so comparisons agree
  // with unsigned ones.
  std::int64_t tree_rank = 0;
  double pagerank = 0.0;
  std::uint32_t in_degree = 0;
  std::uint32_t out_degree = 0;
  std::uint32_t mutual_degree = 0;
  std::uint32_t redlinks = 0;
  std::uint32_t site_id = 0;
  std::uint32_t depth = 0;
  PageContainer container = PageContainer::pages;
  PageKind kind = PageKind::page;
};

struct PageDepth {
  PageId id = 0;
  std::uint32_t depth = 0;  // relative to the start page

  friend bool operator==(const PageDepth&, const PageDepth&) = default;
};

class PageStore {
 public:
  virtual ~PageStore() = default;

  // Ascending id.
  virtual std::span<const SiteRecord> sites() const = 0;
  virtual std::string_view lowering() const = 0;
  // The page a URL text stands for; the fragment is ignored.
  virtual std::optional<PageId> resolve_url(std::string_view url) const = 0;
  // Ascending tree rank; no parent: the top level.
  virtual std::vector<PageId> children(std::uint32_t site, PageContainer container,
                                       std::optional<PageId> parent) const = 0;
  virtual std::vector<PageId> child_by_name(std::uint32_t site, PageContainer container,
                                            std::optional<PageId> parent, std::string_view name) const = 0;
  // The pages of a kind below the start (every page of the container without
  // one), ascending tree rank, with their depth below the start.
  virtual std::vector<PageDepth> descendants_of_kind(std::uint32_t site, PageContainer container,
                                                     std::optional<PageId> start, PageKind kind) const = 0;
  virtual std::optional<PageRecord> page(PageId id) const = 0;
  // The records of the ids that exist, in no significant order; callers pass
  // at most 2,000 ids.
  virtual std::vector<PageRecord> pages(std::span<const PageId> ids) const = 0;
  virtual std::optional<std::string> html(PageId id) const = 0;
  virtual std::vector<PageId> related(PageId id, PageRelation relation, bool reverse) const = 0;
};

}  // namespace nilvo
