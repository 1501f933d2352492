#pragma once

// The in-memory page store: one saved site held whole in memory, built once
// from saved HTML pages (a directory tree or an archive of them) by
// `parse_wiki_page` and read-only afterwards. The model's maps, the small
// list rules the build and the queries share, and the build.
// Invariants: ids run 1..page_list.size() without gaps (entries in path
// order, then category pages, then tag pages); every list is in tree-rank
// order; text keys compare as bytes and every sort is stable, so one input
// gives one store on every machine; no recursion: the numbering keeps its
// own stack; the build never fails.

#include "nilvo-web/src/store/store.hpp"

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-archive/src/error/archive_error.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/hash/hash.hpp"

#include <expected>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

// One out-link of a stored page (LinkRecord in the store model; the name is
// taken in this namespace by the RTF reader).
struct PageLinkRecord {
  std::optional<PageId> target;
  std::string url;  // absolute, without fragment
  std::optional<std::string> text;
  std::optional<std::string> section;
  bool red = false;
  bool in_template = false;

  friend bool operator==(const PageLinkRecord&, const PageLinkRecord&) = default;
};

// One anchor of a page, before it is resolved.
struct LinkCandidate {
  std::string href;  // trimmed, not empty
  std::optional<std::string> text;
  std::optional<std::string> section;
  bool red = false;  // class "new"
  bool in_template = false;
};

// One saved file handed to the build.
struct PageEntry {
  std::string path;  // as found: may begin with "./" or "/", any case
  std::string page;  // decoded text
};

using PageIdMap = std::unordered_map<PageId, std::vector<PageId>, KeyedWordHash>;

// The key of a child list: the container and the parent (0 for none: ids are
// never 0).
std::uint64_t child_list_key(PageContainer container, std::optional<PageId> parent) noexcept;

// The model's maps are public for the build; the store answers the page-store
// operations from them and hands out copies. The last two indexes are derived
// once at the end of the build, so the path fallback is one lookup per
// candidate and the subtree walk a binary search and a scan.
class MemoryStore final : public PageStore {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_web::memory::MemoryStore";
  static constexpr std::string_view web_adapter_type_name = "nilvo_web::WebAdapter<nilvo_web::memory::MemoryStore>";

  std::vector<SiteRecord> sites_list;
  std::string lowering_text;
  std::vector<PageRecord> page_list;  // id n is element n - 1
  std::unordered_map<PageId, std::string, KeyedWordHash> html_by_page;
  std::unordered_map<std::uint64_t, std::vector<PageId>, KeyedWordHash> children_by_parent;
  std::unordered_map<PageId, std::vector<PageLinkRecord>, KeyedWordHash> links_by_page;
  PageIdMap referrers_by_page;
  PageIdMap members_by_term;
  PageIdMap categories_by_page;
  PageIdMap tags_by_page;
  std::unordered_map<std::string, PageId, KeyedTextHash, std::equal_to<>> page_by_url;
  // Path to the lowest id of kind page in the pages container.
  std::unordered_map<std::string, PageId, KeyedTextHash, std::equal_to<>> page_by_path;
  // Per container, its ids in ascending tree rank.
  std::vector<std::vector<PageId>> rank_order;

  // Fills the two derived indexes from the page list.
  void index_ranks_and_paths();

  std::span<const SiteRecord> sites() const override { return sites_list; }
  std::string_view lowering() const override { return lowering_text; }
  std::optional<PageId> resolve_url(std::string_view url) const override;
  std::vector<PageId> children(std::uint32_t site, PageContainer container,
                               std::optional<PageId> parent) const override;
  std::vector<PageId> child_by_name(std::uint32_t site, PageContainer container, std::optional<PageId> parent,
                                    std::string_view name) const override;
  std::vector<PageDepth> descendants_of_kind(std::uint32_t site, PageContainer container,
                                             std::optional<PageId> start, PageKind kind) const override;
  std::optional<PageRecord> page(PageId id) const override;
  std::vector<PageRecord> pages(std::span<const PageId> ids) const override;
  std::optional<std::string> html(PageId id) const override;
  std::vector<PageId> related(PageId id, PageRelation relation, bool reverse) const override;

  // The record of an id, checked against the page list; none for 0 and past it.
  const PageRecord* record(PageId id) const noexcept;
};

// ---- List rules ---------------------------------------------------------------

// The pieces between the "/", empty ones included.
std::vector<std::string_view> path_segments(std::string_view path);
// None: empty; a text: a list of one.
std::vector<std::string> category_list(const std::optional<std::string>& category);
// The entries reversed, each at depth 1: popped from the end, the first comes first.
std::vector<std::pair<std::size_t, std::uint32_t>> walk_seed(std::span<const std::size_t> top_level);
// The ids of the records of kind page, in list order.
std::vector<PageId> page_record_ids(std::span<const PageRecord> page_list);
// The records of the container ranked after `rank`, in list order.
std::vector<const PageRecord*> records_after_rank(std::span<const PageRecord> page_list, PageContainer container,
                                                  std::int64_t rank);
// The targets of the links that have one, in link order, repeats kept.
std::vector<PageId> link_targets(std::span<const PageLinkRecord> links);

// ---- The build ----------------------------------------------------------------

struct HtmlTree;
// The anchors of the first body element in document order, outside nav,
// header, footer, script and style; none without a body.
std::vector<LinkCandidate> page_link_candidates(const HtmlTree& tree);


// The text of the reader the pages are read with, as the store names it.
inline constexpr std::string_view kMemoryLowering = "nilvo-text-html 0.38.1";
// The base URL when neither the caller nor a page gives one.
inline constexpr std::string_view kDefaultBaseUrl = "https://localhost/";

// The whole store from the saved files: an empty base URL is derived from
// the first page (in path order) whose canonical URL ends with its path.
MemoryStore parse_wiki_page(std::string_view base_url, std::optional<std::string> snapshot,
                            std::vector<PageEntry> entries);

// ---- The routes -----------------------------------------------------------------

// The page files of a directory tree in walk order: per directory, its
// pages in name order, then its subdirectories, the last name first. The walk
// stays in the folder: a link is weighed by where it leads, and one that leads
// out of the folder or nowhere is not followed; a directory already open above
// is not entered again (so one reached by two paths lists under both); at most
// `contained_walk_entry_bound` entries are looked at. A page that is no
// regular file (a pipe, a device) fails the read, naming it.
std::expected<std::vector<PageEntry>, IoError> read_page_directory(std::string_view root,
                                                                   const DecodeOptions& options);

// The .html/.htm files below the root, each read whole within the file-system
// source's limit and decoded; the snapshot is the root's modification time.
// A failure to read or decode a page reads "{full path}: {reason}".
std::expected<MemoryStore, IoError> load_page_directory(std::string_view root, std::string_view base_url,
                                                        const DecodeOptions& options);

// Every readable member of the archive; an unreadable HTML member fails the
// load (its bound message when the member's read was refused for its size).
// `bound` is the decompression budget of the open (a seam for the tests).
std::expected<MemoryStore, ArchiveError> load_page_archive(std::string_view path, std::string_view base_url,
                                                           const DecodeOptions& options,
                                                           std::uint64_t bound = archive_memory_bound);
MemoryStore store_from_archive_members(const ArchiveAdapter& archive, std::string_view base_url);

}  // namespace nilvo
