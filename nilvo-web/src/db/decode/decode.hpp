#pragma once

// Rows of a site database into the page-store records: one decoding for
// every back end, over a small column reader each back end gives. Integer,
// text and real columns are read by their stored type only (a real column
// also takes an integer); NULL is absent in an optional column and makes the
// row undecodable elsewhere.
// Invariants: the narrow readings are explicit (site id, depth and the
// measures keep their low 32 bits, offsets their low 16 bits read signed);
// the categories and tags columns are JSON arrays of strings, anything else
// an empty list; nothing here overflows.

#include "nilvo-web/src/store/store.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>
#include <span>

namespace nilvo {

// One bound value of a store's statement.
using QueryParam = std::variant<std::int64_t, std::string>;
inline QueryParam word_param(std::string_view text) { return std::string(text); }

enum class ColumnState : std::uint8_t { null, integer, real, text, other };

// One result row as the decoders read it.
class RowColumns {
 public:
  virtual ~RowColumns() = default;
  virtual ColumnState state(int column) const = 0;
  // Meaningful only in the matching state.
  virtual std::int64_t integer(int column) const = 0;
  virtual double real(int column) const = 0;
  virtual std::string_view text(int column) const = 0;
};

// The 25 columns every page query selects, in decode order.
inline constexpr std::string_view kPageColumns =
    "id, site_id, container, parent_id, kind, name, path, title, url, depth, tree_rank, category, categories, "
    "tags, description, modified_secs, modified_off, published_secs, published_off, redirect_to, in_degree, "
    "out_degree, mutual_degree, pagerank, redlinks";
inline constexpr std::string_view kSitesQuery =
    "SELECT id, host, base_url, snapshot, hierarchy, lowering, page_count, link_count FROM sites ORDER BY id";

// The statements of the SQL stores, with SQLite's numbered placeholders
// (?1, ?2, …); `dollar_placeholders` writes them for Postgres ($1, $2, …).
namespace site_sql {
// The window end when nothing ends a subtree.
inline constexpr std::int64_t no_end = INT64_MAX;
inline constexpr std::string_view url_exact =
    "SELECT id FROM pages WHERE url = ?1 AND kind IN ('page', 'redirect', 'category') ORDER BY tree_rank LIMIT 1";
inline constexpr std::string_view url_path =
    "SELECT id FROM pages WHERE site_id = ?1 AND container = 'pages' AND kind = 'page' AND path = ?2";
inline constexpr std::string_view children_of =
    "SELECT id FROM pages WHERE site_id = ?1 AND container = ?2 AND parent_id = ?3 ORDER BY tree_rank";
inline constexpr std::string_view children_top =
    "SELECT id FROM pages WHERE site_id = ?1 AND container = ?2 AND parent_id IS NULL ORDER BY tree_rank";
inline constexpr std::string_view named_of =
    "SELECT id FROM pages WHERE site_id = ?1 AND container = ?2 AND parent_id = ?3 AND name = ?4 ORDER BY tree_rank";
inline constexpr std::string_view named_top =
    "SELECT id FROM pages WHERE site_id = ?1 AND container = ?2 AND parent_id IS NULL AND name = ?3 ORDER BY tree_rank";
inline constexpr std::string_view subtree_start =
    "SELECT tree_rank, depth FROM pages WHERE id = ?1";
inline constexpr std::string_view subtree_end =
    "SELECT min(tree_rank) FROM pages WHERE site_id = ?1 AND container = ?2 AND tree_rank > ?3 AND depth <= ?4";
inline constexpr std::string_view subtree_window =
    "SELECT id, depth FROM pages WHERE site_id = ?1 AND container = ?2 AND kind = ?3 AND tree_rank > ?4 AND tree_rank < ?5 ORDER BY tree_rank";
inline constexpr std::string_view page_html =
    "SELECT html FROM page_html WHERE page_id = ?1";
// By relation and direction.
std::string_view related(PageRelation relation, bool reverse);
}  // namespace site_sql

std::string dollar_placeholders(std::string_view sql);

// The sites row; `lowering` takes the row's lowering column.
std::expected<SiteRecord, std::string> decode_site_row(const RowColumns& row, std::string& lowering);
std::expected<PageRecord, std::string> decode_page_row(const RowColumns& row);

// The texts of a JSON array of strings (white space around it allowed);
// anything else gives an empty list.
std::vector<std::string> decode_name_list(std::string_view text);

// Refuses site ids the web source cannot give containers (2^30 or more) and
// repeated ids, whose nodes would collide.
std::optional<std::string> check_site_ids(std::span<const SiteRecord> sites);

}  // namespace nilvo
