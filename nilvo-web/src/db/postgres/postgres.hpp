#pragma once

// The page store over a site database held in Postgres: one libpq connection
// for the store's life (TLS as libpq negotiates it, its variables honoured),
// the site list read at open, every answer one statement over the SQLite
// store's statements with $-placeholders, the ids of `pages` one int8 array.
// libpq blocks in the calling thread, so requests run one at a time and
// nothing is read between calls; a broken connection fails every later
// request, which reads as the empty answer.
// Invariants: only reads; every value is a bound parameter; every column is
// checked for NULL and for its type (int4, int8, text, float8) before it is
// read, a row that fails is left out of a list and a single-row read is
// absent; messages never hold the connection text's password.

#include "nilvo-web/src/db/decode/decode.hpp"

#include "nilvo-postgres/src/connect/connect.hpp"

#include <functional>

#include <expected>
#include <string>
#include <vector>

namespace nilvo {

// The column reader of a row the server sent, by its type.
class PostgresRow final : public RowColumns {
 public:
  explicit PostgresRow(const PostgresRowView& row) noexcept : row_(row) {}
  ColumnState state(int column) const override;
  std::int64_t integer(int column) const override;
  double real(int column) const override;
  std::string_view text(int column) const override;

 private:
  const PostgresRowView& row_;
};

// QueryParams as the text parameters libpq sends.
std::vector<std::string> box_query_params(std::span<const QueryParam> params);

class PostgresStore final : public PageStore {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_web::db::postgres::PostgresStore";
  static constexpr std::string_view web_adapter_type_name =
      "nilvo_web::WebAdapter<nilvo_web::db::postgres::PostgresStore>";

  PostgresStore(SharedPostgresConnection connection, std::vector<SiteRecord> sites, std::string lowering);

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

  std::vector<PageId> query_page_ids(std::string_view sql, std::span<const QueryParam> params) const;
  // How many statements the store sent (a seam for the tests).
  std::size_t statements_sent() const noexcept { return sent_; }

 private:
  // Every row to `read`; false when the statement failed.
  bool each_row(std::string_view sql, std::span<const QueryParam> params,
                const std::function<void(const PostgresRowView&)>& read) const;

  SharedPostgresConnection connection_;
  std::vector<SiteRecord> sites_;
  std::string lowering_;
  mutable std::size_t sent_ = 0;
};

// "connecting: {}" when the server cannot be reached; the sites statement's
// or a sites row's message otherwise.
std::expected<PostgresStore, std::string> open_postgres_page_store(std::string_view connection);

}  // namespace nilvo
