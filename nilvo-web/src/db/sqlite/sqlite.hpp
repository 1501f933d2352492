#pragma once

// The page store over a site database in a SQLite file: the site list read at
// open, every other answer one statement (two for the URL fallback, three for
// a subtree), the repeated statements kept in a least-recently-used cache of
// 16. The file is opened read-only and defensive (the connection layer's one
// way), so a missing path fails the open instead of leaving a file behind.
// Invariants: only reads; every value reaches SQL as a bound parameter, the
// only SQL texts are constants and the placeholder list of `pages` (at most
// 2,000 per statement, longer lists split); a failed query or an undecodable
// row is the empty answer (a failed step also fails the run, as every
// statement has a step budget); the URL fallback tries the first site only.

#include "nilvo-web/src/db/decode/decode.hpp"

#include "nilvo-sqlite/src/open/open.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace nilvo {

// The column reader of a stepped statement.
class SqliteRow final : public RowColumns {
 public:
  explicit SqliteRow(sqlite3_stmt* statement) noexcept : statement_(statement) {}
  ColumnState state(int column) const override;
  std::int64_t integer(int column) const override;
  double real(int column) const override;
  std::string_view text(int column) const override;

 private:
  sqlite3_stmt* statement_;
};

// Binds the values in order to ?1, ?2, …; false when the statement's
// parameter count differs or a binding fails.
bool bind_query_params(sqlite3_stmt* statement, std::span<const QueryParam> params);

class SqliteStore final : public PageStore {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_web::db::sqlite::SqliteStore";
  static constexpr std::string_view web_adapter_type_name = "nilvo_web::WebAdapter<nilvo_web::db::sqlite::SqliteStore>";
  static constexpr std::size_t statement_cache_size = 16;

  SqliteStore(SharedSqliteConnection connection, std::vector<SiteRecord> sites, std::string lowering);
  SqliteStore(SqliteStore&&) noexcept;
  SqliteStore& operator=(SqliteStore&&) = delete;
  ~SqliteStore() override;

  std::span<const SiteRecord> sites() const override { return sites_; }
  std::string_view lowering() const override { return lowering_; }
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

  // Column 0 of every row as a page id; empty on any failure to prepare or bind.
  std::vector<PageId> query_page_ids(std::string_view sql, std::span<const QueryParam> params) const;

  // Test seams: statements held by the cache, and statements prepared so far.
  std::size_t cached_statements() const noexcept { return cache_.size(); }
  std::size_t prepared_statements() const noexcept { return prepared_; }

 private:
  struct Cached {
    std::string sql;
    std::unique_ptr<SqliteStatement> statement;
  };
  // A statement out of the cache (prepared when absent); handed back reset.
  std::unique_ptr<SqliteStatement> take(std::string_view sql) const;
  void give_back(std::string sql, std::unique_ptr<SqliteStatement> statement) const;
  // Runs a cached statement and hands its first row to `read`; false on any
  // failure or without a row.
  bool read_first_row(std::string_view sql, std::span<const QueryParam> params,
                      const std::function<void(sqlite3_stmt*)>& read) const;

  SharedSqliteConnection connection_;
  std::vector<SiteRecord> sites_;
  std::string lowering_;
  mutable std::list<Cached> cache_;  // most recently used first
  mutable std::size_t prepared_ = 0;
};

// Opens the file and reads its sites; the error is the database's text (or
// the site-id refusal).
std::expected<SqliteStore, std::string> open_sqlite_page_store(std::string_view path);

}  // namespace nilvo
