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

namespace nilvo {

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
