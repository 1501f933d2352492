/*
 * Answers page-store queries from a Postgres database, mostly with the statements in site_sql.
 * Opening connects, reads the sites and checks their ids before a store is built around the
 * connection. From then on the store's queries go through each_row, which boxes the parameters as
 * text, rewrites the placeholders and hands rows to a callback. PostgresRow presents those rows to
 * the shared decoders by type oid. A query that fails while reading pages shows up as an empty or
 * shorter result, not as an error.
 */
#include "nilvo-web/src/db/postgres/postgres.hpp"

#include "nilvo-web/src/url/url.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace nilvo {

namespace {

// The type oids of the columns a site database holds.
constexpr std::uint32_t kInt8 = 20, kInt4 = 23, kText = 25, kFloat8 = 701;


// Gives no value for NULL, for a column beyond the row and for a cell that does not parse as an
// integer, so callers need one test for all three.
std::optional<std::int64_t> integer_cell(const PostgresRowView& row, int column) {
  PostgresRow cells(row);
  if (cells.state(column) != ColumnState::integer) return std::nullopt;
  return cells.integer(column);
}

}  // namespace

ColumnState PostgresRow::state(int column) const {
  // The bound is checked before the row is asked about the column. A column past the end counts as
  // `other`, which the decoders report as a mismatch.
  if (column >= row_.columns()) return ColumnState::other;
  if (row_.is_null(column)) return ColumnState::null;
  switch (row_.type_oid(column)) {
    case kInt8:
    case kInt4: {
      std::int64_t value = 0;
      const std::string_view text = row_.text(column);
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      // The whole cell has to parse and fit in 64 bits: "12" is an integer, "12x" is not. Because
      // of this check, integer() can leave out error handling once the state is known.
      return error == std::errc() && end == text.data() + text.size() ? ColumnState::integer : ColumnState::other;
    }
    case kFloat8:
      return ColumnState::real;
    case kText:
      return ColumnState::text;
    default:
      return ColumnState::other;
  }
}

std::int64_t PostgresRow::integer(int column) const {
  std::int64_t value = 0;
  const std::string_view text = row_.text(column);
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

double PostgresRow::real(int column) const {
  // strtod reads up to a terminating zero, which a string_view does not promise, hence the copy.
  const std::string text(row_.text(column));
  if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (text == "Infinity") return std::numeric_limits<double>::infinity();
  if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
  return std::strtod(text.c_str(), nullptr);
}

std::string_view PostgresRow::text(int column) const { return row_.text(column); }

// Puts parameters in text form in their given order: the integer -7 becomes "-7" and a string
// passes unchanged. The order matters, as ?1 refers to the first entry.
std::vector<std::string> box_query_params(std::span<const QueryParam> params) {
  std::vector<std::string> out;
  out.reserve(params.size());
  for (const QueryParam& param : params)
    out.push_back(std::holds_alternative<std::int64_t>(param) ? std::to_string(std::get<std::int64_t>(param))
                                                            : std::get<std::string>(param));
  return out;
}

PostgresStore::PostgresStore(SharedPostgresConnection connection, std::vector<SiteRecord> sites, std::string lowering)
    : connection_(std::move(connection)), sites_(std::move(sites)), lowering_(std::move(lowering)) {}

// Runs one statement and passes its rows to `read`. False means the query did not succeed, and
// callers that gather lists then throw away what `read` collected, so that a partial answer is not
// taken for a full one.
bool PostgresStore::each_row(std::string_view sql, std::span<const QueryParam> params,
                             const std::function<void(const PostgresRowView&)>& read) const {
  // Counted before the statement runs, so failed ones are included.
  ++sent_;
  const std::vector<std::string> boxed = box_query_params(params);
  auto done = each_postgres_row(connection_, dollar_placeholders(sql), boxed,
                                [&](const PostgresRowView& row) -> std::expected<void, std::string> {
                                  read(row);
                                  return {};
                                });
  return done.has_value();
}

std::vector<PageId> PostgresStore::query_page_ids(std::string_view sql, std::span<const QueryParam> params) const {
  std::vector<PageId> out;
  const bool ran = each_row(sql, params, [&](const PostgresRowView& row) {
    // A row whose first cell is not an integer is skipped, and the other ids are kept.
    if (auto id = integer_cell(row, 0)) out.push_back(*id);
  });
  if (!ran) out.clear();
  return out;
}

// Tries the stored url first and falls back to a path lookup within the sites. An unparsable url
// ends the search, but only after the exact match has had its chance.
std::optional<PageId> PostgresStore::resolve_url(std::string_view url) const {
  // The fragment is cut off first: "a/b#c" is looked up as "a/b". Without a '#', find gives npos
  // and substr keeps the whole text.
  const std::string cut(url.substr(0, url.find('#')));
  const QueryParam exact[] = {cut};
  if (auto ids = query_page_ids(site_sql::url_exact, exact); !ids.empty()) return ids.front();
  const auto parsed = parse_url(cut);
  if (!parsed) return std::nullopt;
  // Every site is tried, in order, unlike the SQLite store's first site.
  for (const SiteRecord& site : sites_) {
    const auto base = parse_url(site.base_url);
    // A site with an unparsable base url, or one that yields no path for this url, is passed over
    // and the next is tried.
    if (!base) continue;
    auto path = stored_path_for_url(*parsed, *base);
    if (!path) continue;
    const QueryParam by_path[] = {std::int64_t{site.id}, std::move(*path)};
    if (auto ids = query_page_ids(site_sql::url_path, by_path); !ids.empty()) return ids.front();
  }
  return std::nullopt;
}

std::vector<PageId> PostgresStore::children(std::uint32_t site, PageContainer container,
                                            std::optional<PageId> parent) const {
  // Top-level pages have a NULL parent, and in SQL `parent_id = NULL` matches nothing, so the
  // missing parent needs its own statement with IS NULL.
  if (parent) {
    const QueryParam params[] = {std::int64_t{site}, word_param(page_container_word(container)), *parent};
    return query_page_ids(site_sql::children_of, params);
  }
  const QueryParam params[] = {std::int64_t{site}, word_param(page_container_word(container))};
  return query_page_ids(site_sql::children_top, params);
}

std::vector<PageId> PostgresStore::child_by_name(std::uint32_t site, PageContainer container,
                                                 std::optional<PageId> parent, std::string_view name) const {
  if (parent) {
    const QueryParam params[] = {std::int64_t{site}, word_param(page_container_word(container)), *parent, word_param(name)};
    return query_page_ids(site_sql::named_of, params);
  }
  // Without a parent the name moves from ?4 to ?3, so the parameter list must be paired with
  // named_top.
  const QueryParam params[] = {std::int64_t{site}, word_param(page_container_word(container)), word_param(name)};
  return query_page_ids(site_sql::named_top, params);
}

// Treats a subtree as a stretch of tree_rank: it begins after the start page and ends before the
// next page whose depth is no greater than the start's. With depths 1, 2, 3, 1 at ranks 10 to 13
// and the start at rank 10, the end is 13, and ranks 11 and 12 come back with depths 1 and 2. The
// kind filter applies only to the final window query, so pages of other kinds still mark the end.
std::vector<PageDepth> PostgresStore::descendants_of_kind(std::uint32_t site, PageContainer container,
                                                          std::optional<PageId> start, PageKind kind) const {
  std::vector<PageDepth> out;
  // These values serve when no start is given: ranks above 0 with no upper page, and depths
  // returned as stored, since 0 is subtracted.
  std::int64_t start_rank = 0, start_depth = 0, end = site_sql::no_end;
  if (start) {
    int rows = 0;
    bool decoded = false;
    const QueryParam at[] = {*start};
    const bool ran = each_row(site_sql::subtree_start, at, [&](const PostgresRowView& row) {
      ++rows;
      const auto rank = integer_cell(row, 0), depth = integer_cell(row, 1);
      decoded = rank && depth;
      if (decoded) start_rank = *rank, start_depth = *depth;
    });
    // An unknown start page, or one whose rank or depth is not an integer, gives an empty list.
    if (!ran || rows != 1 || !decoded) return out;
    const QueryParam window[] = {std::int64_t{site}, word_param(page_container_word(container)), start_rank, start_depth};
    int end_rows = 0;
    std::optional<std::int64_t> found;
    const bool ended = each_row(site_sql::subtree_end, window, [&](const PostgresRowView& row) {
      ++end_rows;
      found = integer_cell(row, 0);
    });
    // min() over no rows still returns one row, holding NULL. `found` is then empty and `end`
    // stays at no_end, which is right for a subtree that runs to the last page.
    if (ended && end_rows == 1 && found) end = *found;
  }
  const QueryParam params[] = {std::int64_t{site}, word_param(page_container_word(container)), word_param(page_kind_word(kind)),
                               start_rank, end};
  // Cut to 32 bits in the same way as the depths below, so that the difference is taken between
  // like values.
  const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(start_depth));
  const bool ran = each_row(site_sql::subtree_window, params, [&](const PostgresRowView& row) {
    const auto id = integer_cell(row, 0), depth = integer_cell(row, 1);
    if (id && depth) out.push_back({*id, static_cast<std::uint32_t>(static_cast<std::uint64_t>(*depth)) - low});
  });
  if (!ran) out.clear();
  return out;
}

std::optional<PageRecord> PostgresStore::page(PageId id) const {
  std::optional<PageRecord> out;
  int rows = 0;
  const QueryParam params[] = {id};
  const std::string sql = "SELECT " + std::string(kPageColumns) + " FROM pages WHERE id = ?1";
  const bool ran = each_row(sql, params, [&](const PostgresRowView& row) {
    if (++rows == 1)
      if (auto decoded = decode_page_row(PostgresRow(row))) out = std::move(*decoded);
  });
  // Exactly one row is required. A row that does not decode leaves `out` empty, so it looks to the
  // caller like a missing page.
  if (!ran || rows != 1) return std::nullopt;
  return out;
}

// The records come in the order the database returns them, not in the order of `ids`, and unknown
// ids or undecodable rows are left out. Callers have to match records by their id, not by
// position.
std::vector<PageRecord> PostgresStore::pages(std::span<const PageId> ids) const {
  std::vector<PageRecord> out;
  const std::string sql = "SELECT " + std::string(kPageColumns) + " FROM pages WHERE id = ANY(?1)";
  // 4500 ids are sent as three statements, of 2000, 2000 and 500 ids. An empty list sends none.
  constexpr std::size_t kChunk = 2000;
  for (std::size_t from = 0; from < ids.size(); from += kChunk) {
    // Builds a Postgres array literal such as "{7,9}", which travels as a single text parameter
    // for ANY.
    std::string array = "{";
    for (std::size_t at = from; at < std::min(ids.size(), from + kChunk); ++at)
      array += (at == from ? "" : ",") + std::to_string(ids[at]);
    array += "}";
    const QueryParam params[] = {std::move(array)};
    std::vector<PageRecord> chunk;
    const bool ran = each_row(sql, params, [&](const PostgresRowView& row) {
      if (auto decoded = decode_page_row(PostgresRow(row))) chunk.push_back(std::move(*decoded));
    });
    // Rows are gathered per chunk, so a failed statement loses its own chunk and leaves the
    // records of the others in place.
    if (ran) std::move(chunk.begin(), chunk.end(), std::back_inserter(out));
  }
  return out;
}

std::optional<std::string> PostgresStore::html(PageId id) const {
  std::optional<std::string> out;
  int rows = 0;
  const QueryParam params[] = {id};
  const bool ran = each_row(site_sql::page_html, params, [&](const PostgresRowView& row) {
    PostgresRow cells(row);
    // A NULL or non-text cell leaves `out` empty, the same answer as for a page without a row.
    if (++rows == 1 && cells.state(0) == ColumnState::text) out = std::string(cells.text(0));
  });
  if (!ran || rows != 1) return std::nullopt;
  return out;
}

std::vector<PageId> PostgresStore::related(PageId id, PageRelation relation, bool reverse) const {
  const QueryParam params[] = {id};
  return query_page_ids(site_sql::related(relation, reverse), params);
}

std::expected<PostgresStore, std::string> open_postgres_page_store(std::string_view connection) {
  auto connected = connect_postgres(connection);
  if (!connected) return std::unexpected("connecting: " + connected.error());
  std::vector<SiteRecord> sites;
  std::string lowering;
  std::optional<std::string> failed;
  // Goes to the connection directly, as no store exists yet; this query is therefore not in the
  // store's count of statements.
  auto ran = each_postgres_row(*connected, std::string(kSitesQuery), {},
                               [&](const PostgresRowView& row) -> std::expected<void, std::string> {
                                 // A decoded row overwrites `lowering`, so with several sites the
                                 // value of the last one, the highest id in the query's order, is
                                 // kept.
                                 auto site = decode_site_row(PostgresRow(row), lowering);
                                 if (!site) return std::unexpected("sites: " + site.error());
                                 sites.push_back(std::move(*site));
                                 return {};
                               });
  if (!ran) return std::unexpected(std::move(ran.error()));
  // Checked before the store is built, so a store returned from here has distinct site ids within
  // the accepted range.
  if (auto refused = check_site_ids(sites)) return std::unexpected(std::move(*refused));
  return PostgresStore(std::move(*connected), std::move(sites), std::move(lowering));
}

}  // namespace nilvo
