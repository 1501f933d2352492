#include "nilvo-postgres/src/connect/connect.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <optional>

namespace nilvo {

namespace {

constexpr const char* kDefaultConnectTimeout = "30";

struct PostgresOptionsFree {
  void operator()(PQconninfoOption* options) const noexcept { PQconninfoFree(options); }
};
struct PostgresResultClear {
  void operator()(PGresult* result) const noexcept { PQclear(result); }
};
using OwnedPostgresResult = std::unique_ptr<PGresult, PostgresResultClear>;

// Each quoted piece of a message that `hide` picks, shown as "***".
template <class Hide>
std::string mask_quoted_pieces(std::string_view message, Hide hide) {
  std::string out;
  std::size_t i = 0;
  while (i < message.size()) {
    const std::size_t open = message.find('"', i);
    const std::size_t close = open == std::string_view::npos ? open : message.find('"', open + 1);
    if (close == std::string_view::npos) {
      out += message.substr(i);
      break;
    }
    const std::string_view quoted = message.substr(open + 1, close - open - 1);
    out += message.substr(i, open + 1 - i);
    out += hide(quoted) ? std::string_view("***") : quoted;
    out += '"';
    i = close + 1;
  }
  return trimmed_postgres_message(out);
}

// A parse failure quotes a piece of the target, which may be a password
// ("invalid percent-encoded token"): only a plain setting name (or the one
// sign "=") is kept.
bool not_a_setting_name(std::string_view quoted) {
  if (quoted == "=") return false;
  if (quoted.empty()) return true;
  for (char c : quoted)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return true;
  return false;
}

// What a password may span in a URI target: after the user's ":" up to the
// last "@". A password that holds "/" or "?" unencoded is read by the client as
// a port or a path and quoted back in its messages.
std::string uri_password_span(std::string_view target) {
  const std::size_t marker = target.find("://");
  if (marker == std::string_view::npos) return "";
  const std::size_t start = marker + 3;
  const std::size_t at = target.rfind('@');
  if (at == std::string_view::npos || at < start) return "";
  const std::size_t colon = target.substr(start, at - start).find(':');
  if (colon == std::string_view::npos) return "";
  return std::string(target.substr(start + colon + 1, at - start - colon - 1));
}

// Whether the piece holds three bytes in a row of the secret (all of a shorter one).
bool shares_secret_piece(std::string_view piece, std::string_view secret) {
  const std::size_t width = std::min<std::size_t>(3, secret.size());
  if (width == 0) return false;
  for (std::size_t i = 0; i + width <= piece.size(); ++i)
    if (secret.find(piece.substr(i, width)) != std::string_view::npos) return true;
  return false;
}

// Which settings the target gives itself; none when it does not parse.
std::expected<std::vector<std::string>, std::string> given_settings(const std::string& target) {
  char* failure = nullptr;
  std::unique_ptr<PQconninfoOption, PostgresOptionsFree> options(PQconninfoParse(target.c_str(), &failure));
  if (!options) {
    std::string message = failure != nullptr ? mask_quoted_pieces(failure, not_a_setting_name) : "out of memory";
    if (failure != nullptr) PQfreemem(failure);
    return std::unexpected(std::move(message));
  }
  std::vector<std::string> given;
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option)
    if (option->val != nullptr) given.emplace_back(option->keyword);
  return given;
}

bool setting_given(const std::vector<std::string>& given, std::string_view keyword) {
  for (const std::string& name : given)
    if (name == keyword) return true;
  return false;
}

// A statement's failure on one line: severity, message and position, without
// the quoted statement line that the full form adds.
std::string terse_result_message(const PGresult* result) {
  char* text = PQresultVerboseErrorMessage(result, PQERRORS_TERSE, PQSHOW_CONTEXT_NEVER);
  if (text == nullptr) return trimmed_postgres_message(PQresultErrorMessage(result));
  std::string message = trimmed_postgres_message(text);
  PQfreemem(text);
  return message;
}

}  // namespace

PostgresConnection::~PostgresConnection() {
  if (handle_ != nullptr) PQfinish(handle_);
}

std::string trimmed_postgres_message(std::string_view message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
  return std::string(message);
}

std::expected<SharedPostgresConnection, std::string> connect_postgres(std::string_view target,
                                                                      std::span<const PostgresSetting> extra) {
  const std::string text(target);
  if (text.find('\0') != std::string::npos) return std::unexpected("a connection target cannot hold a NUL byte");
  auto given = given_settings(text);
  if (!given) return std::unexpected(std::move(given.error()));
  // The target first, as "dbname" expanded whole; later settings override it.
  std::vector<const char*> keywords{"dbname"};
  std::vector<const char*> values{text.c_str()};
  if (!setting_given(*given, "connect_timeout")) {
    keywords.push_back("connect_timeout");
    values.push_back(kDefaultConnectTimeout);
  }
  if (!setting_given(*given, "keepalives")) {
    keywords.push_back("keepalives");
    values.push_back("1");
  }
  keywords.push_back("client_encoding");
  values.push_back("UTF8");
  for (const PostgresSetting& setting : extra) {
    keywords.push_back(setting.first.c_str());
    values.push_back(setting.second.c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  auto connection = std::make_shared<PostgresConnection>(PQconnectdbParams(keywords.data(), values.data(), 1));
  if (connection->handle() == nullptr) return std::unexpected("out of memory");
  if (PQstatus(connection->handle()) != CONNECTION_OK) {
    const std::string secret = uri_password_span(text);
    return std::unexpected(mask_quoted_pieces(PQerrorMessage(connection->handle()), [&](std::string_view quoted) {
      return shares_secret_piece(quoted, secret);
    }));
  }
  return connection;
}

int PostgresRowView::columns() const noexcept { return PQnfields(result); }
bool PostgresRowView::is_null(int column) const noexcept { return PQgetisnull(result, row, column) != 0; }
std::string_view PostgresRowView::text(int column) const noexcept {
  return {PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column))};
}
std::uint32_t PostgresRowView::type_oid(int column) const noexcept { return PQftype(result, column); }

std::expected<void, std::string> each_postgres_row(const SharedPostgresConnection& connection, const std::string& sql,
                                                   std::span<const std::string> parameters,
                                                   const PostgresRowSink& sink) {
  PGconn* handle = connection->handle();
  std::vector<const char*> values;
  values.reserve(parameters.size());
  for (const std::string& parameter : parameters) values.push_back(parameter.c_str());
  // Text parameters and text results; the server infers the parameters' types.
  if (PQsendQueryParams(handle, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                        nullptr, 0) == 0)
    return std::unexpected(trimmed_postgres_message(PQerrorMessage(handle)));
  PQsetSingleRowMode(handle);
  std::optional<std::string> failure;
  // Every result is taken, even after a failure, so the connection is idle again.
  while (OwnedPostgresResult result{PQgetResult(handle)}) {
    if (failure) continue;
    switch (PQresultStatus(result.get())) {
      case PGRES_SINGLE_TUPLE:
      case PGRES_TUPLES_OK:
        for (int row = 0, rows = PQntuples(result.get()); row < rows && !failure; ++row) {
          auto taken = sink(PostgresRowView{result.get(), row});
          if (!taken) failure = std::move(taken.error());
        }
        break;
      case PGRES_COMMAND_OK:
      case PGRES_EMPTY_QUERY:
        break;
      default:
        failure = terse_result_message(result.get());
        if (failure->empty()) failure = trimmed_postgres_message(PQerrorMessage(handle));
        break;
    }
  }
  if (failure) return std::unexpected(std::move(*failure));
  if (PQstatus(handle) != CONNECTION_OK) return std::unexpected(trimmed_postgres_message(PQerrorMessage(handle)));
  return {};
}

std::expected<std::vector<std::vector<std::string>>, std::string> postgres_text_rows(
    const SharedPostgresConnection& connection, const std::string& sql, std::span<const std::string> parameters) {
  std::vector<std::vector<std::string>> rows;
  auto ran = each_postgres_row(connection, sql, parameters, [&](const PostgresRowView& row) -> std::expected<void, std::string> {
    std::vector<std::string> cells;
    cells.reserve(static_cast<std::size_t>(row.columns()));
    for (int c = 0; c < row.columns(); ++c) cells.emplace_back(row.is_null(c) ? std::string_view() : row.text(c));
    rows.push_back(std::move(cells));
    return {};
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  return rows;
}

}  // namespace nilvo
