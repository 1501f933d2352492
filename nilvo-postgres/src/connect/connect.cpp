/*
 * Connects to PostgreSQL through a libpq loaded at run time and streams statement results to a
 * callback. A target string is first split into keyword settings and a list of secrets; the
 * settings go to libpq, and the secrets filter the quoted pieces of parse and connect errors. Both
 * connect functions load the library before their first libpq call and give the raw handle to a
 * shared owner that closes it. The statement functions send their SQL, then read results in one
 * common loop until libpq reports the end, which it requires before the connection takes another
 * statement.
 */
#include "nilvo-postgres/src/connect/connect.hpp"

#include "nilvo-base/src/loading/loading.hpp"
#include "nilvo-base/src/target/target.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace nilvo {

namespace {

// A libpq function called through pq() needs its name in this list, from which the function table
// is built.
#define NILVO_PQ_FUNCTIONS(X)                                                                              \
  X(PQconninfoParse) X(PQconninfoFree) X(PQconnectdbParams) X(PQstatus) X(PQerrorMessage) X(PQfinish)     \
  X(PQfreemem) X(PQsendQueryParams) X(PQsetSingleRowMode) X(PQgetResult) X(PQresultStatus) X(PQclear)    \
  X(PQntuples) X(PQnfields) X(PQgetisnull) X(PQgetvalue) X(PQgetlength) X(PQftype)                       \
  X(PQresultErrorMessage) X(PQresultVerboseErrorMessage) X(PQsendQuery)
NILVO_LIBRARY_TABLE(PqFunctions, NILVO_PQ_FUNCTIONS)

// libpq, loaded on first use: connect_postgres loads it.
NILVO_LIBRARY_ACCESS(PqFunctions, pq, "postgres", "PostgreSQL")

constexpr const char* kDefaultConnectTimeout = "30";

struct PostgresOptionsFree {
  void operator()(PQconninfoOption* options) const noexcept { pq().PQconninfoFree(options); }
};
struct PostgresResultClear {
  void operator()(PGresult* result) const noexcept { pq().PQclear(result); }
};
using OwnedPostgresResult = std::unique_ptr<PGresult, PostgresResultClear>;

// Each quoted piece of a message that `hide` picks, shown as "***".
template <class Hide>
std::string mask_quoted_pieces(std::string_view message, Hide hide) {
  // The quote marks stay and only the text between them changes: with a hide that picks pw, the
  // message bad "pw" in "x" becomes bad "***" in "x".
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
// sign "=") is kept, and even that not when it is part of the password.
bool not_a_setting_name(std::string_view quoted) {
  if (quoted == "=") return false;
  if (quoted.empty()) return true;
  // Letters and underscores only: connect_timeout stays readable, while host1 or p%zz is hidden
  // because of its digit or sign.
  for (char c : quoted)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return true;
  return false;
}

// Where the user information of a URI target holds a password: after the
// user's ":" up to the last "@" (a password may hold "@", "/", "?" or "#"
// unencoded); none without a ":" before that "@".
struct PasswordSpan {
  // Byte offsets into the whole target, not into the part after "://"; `to` is one past the last
  // password byte.
  std::size_t from = 0;
  std::size_t to = 0;
};
std::optional<PasswordSpan> uri_password_span(std::string_view target) {
  const std::size_t marker = target.find("://");
  if (marker == std::string_view::npos) return std::nullopt;
  const UserInformationSplit split = split_user_information(target.substr(marker + 3));
  if (!split.user_information || !split.user_information->password) return std::nullopt;
  const std::string_view password = *split.user_information->password;
  const auto from = static_cast<std::size_t>(password.data() - target.data());
  return PasswordSpan{from, from + password.size()};
}

bool is_setting_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// What each "password=" of key-value settings may have meant: a quoted value
// to its closing quote, else up to the white space before the next "name="
// (the client ends it at the first white space and quotes the rest back).
std::vector<std::string_view> setting_password_spans(std::string_view target) {
  // The spans are views into target, so they must not outlive it. They may cover more than the
  // real password: they only decide what to hide, never what is sent to the server.
  std::vector<std::string_view> spans;
  for (std::size_t at = target.find("password"); at != std::string_view::npos; at = target.find("password", at + 1)) {
    if (at > 0 && !is_setting_space(target[at - 1])) continue;
    // 8 is the length of "password"; white space is allowed on both sides of the "=".
    std::size_t i = at + 8;
    while (i < target.size() && is_setting_space(target[i])) ++i;
    if (i >= target.size() || target[i] != '=') continue;
    ++i;
    while (i < target.size() && is_setting_space(target[i])) ++i;
    std::size_t end = i;
    if (i < target.size() && target[i] == '\'') {
      // A backslash takes the next character with it, so \' does not close the value. When the
      // text ends in a backslash, that step of 2 can carry end past the size, which is why the
      // length below is clamped. Without a closing quote the span runs to the end of the target.
      end = i + 1;
      while (end < target.size() && target[end] != '\'') end += target[end] == '\\' ? 2 : 1;
      spans.push_back(target.substr(i + 1, std::min(end, target.size()) - i - 1));
      continue;
    }
    while (end < target.size()) {
      if (!is_setting_space(target[end])) {
        ++end;
        continue;
      }
      // At white space, look ahead for a name followed by "=". For password=my pass host=db the
      // first look finds pass without "=", so the span goes on; the second finds host= and stops
      // it, giving "my pass".
      std::size_t name = end;
      while (name < target.size() && is_setting_space(target[name])) ++name;
      std::size_t name_end = name;
      while (name_end < target.size() && (std::isalnum(static_cast<unsigned char>(target[name_end])) != 0 ||
                                          target[name_end] == '_'))
        ++name_end;
      std::size_t eq = name_end;
      while (eq < target.size() && is_setting_space(target[eq])) ++eq;
      if (name_end > name && eq < target.size() && target[eq] == '=') break;
      // No setting follows, so the white space belongs to the span and the scan resumes at the
      // next word. This also ends the loop when only white space is left, because name is then the
      // size.
      end = name;
    }
    spans.push_back(target.substr(i, end - i));
  }
  return spans;
}

// Whether a quoted piece may show one of the secrets: it is part of one, or holds one whole.
bool shows_secret(std::string_view quoted, std::span<const std::string> secrets) {
  // An empty piece would be found in every secret, and an empty secret in every piece, so both are
  // skipped; otherwise everything quoted would be masked.
  if (quoted.empty()) return false;
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    // Both directions count: with the secret "my pass", the piece "pass" is hidden as a part of
    // it, and so is a longer piece that contains "my pass".
    if (secret.find(quoted) != std::string::npos || quoted.find(secret) != std::string_view::npos) return true;
  }
  return false;
}

// The value of one hexadecimal digit in either case, so 'b' and 'B' give 11; -1 marks any other
// character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A URI's password decoded as the client decodes it.
std::expected<std::string, std::string> decode_uri_password(std::string_view written) {
  std::string out;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i] != '%') {
      out.push_back(written[i]);
      continue;
    }
    // Two characters must follow the "%". In "%40" the last index is 2 and the size 3, so it
    // passes; "%4" fails. The error text is masked by hand, since the bad token is a piece of the
    // password.
    if (i + 2 >= written.size() || hex_digit(written[i + 1]) < 0 || hex_digit(written[i + 2]) < 0)
      return std::unexpected("invalid percent-encoded token: \"***\"");
    // "%40" gives 4 * 16 + 0 = 64, the "@" sign. The cast keeps bytes above 127 as they are, so a
    // UTF-8 password passes through unchanged.
    const char byte = static_cast<char>(hex_digit(written[i + 1]) * 16 + hex_digit(written[i + 2]));
    // The password later travels as a C string, which a zero byte would cut short.
    if (byte == '\0') return std::unexpected("forbidden value %00 in percent-encoded value: \"***\"");
    out.push_back(byte);
    // Skips the two digits; the loop's own step moves past the "%".
    i += 2;
  }
  return out;
}

// The target read into its settings, with the password apart: a URI's
// password is taken out before the client reads the rest, so that no message
// of the client can quote it; `secrets` holds every text a message must not show.
struct ParsedTarget {
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<std::string> secrets;
};

// Needs libpq to be loaded already. The password found in a URI is kept aside and joined to the
// settings at the end, while for key-value text libpq reads the password itself and the guessed
// spans serve only to mask its messages.
std::expected<ParsedTarget, std::string> parse_target(const std::string& target) {
  ParsedTarget parsed;
  std::string text = target;
  std::optional<std::string> uri_password;
  const bool uri = target.starts_with("postgresql://") || target.starts_with("postgres://");
  if (uri) {
    if (const auto span = uri_password_span(target)) {
      const std::string written = target.substr(span->from, span->to - span->from);
      // Both the written and the decoded form are secrets, because a message may quote either. The
      // written one is stored before decoding can fail.
      parsed.secrets.push_back(written);
      auto decoded = decode_uri_password(written);
      if (!decoded) return std::unexpected(std::move(decoded.error()));
      parsed.secrets.push_back(*decoded);
      uri_password = std::move(*decoded);
      text = target.substr(0, span->from - 1) + target.substr(span->to);
    }
  } else {
    for (std::string_view span : setting_password_spans(target)) parsed.secrets.emplace_back(span);
  }
  char* failure = nullptr;
  std::unique_ptr<PQconninfoOption, PostgresOptionsFree> options(pq().PQconninfoParse(text.c_str(), &failure));
  if (!options) {
    // libpq gives no text when it ran out of memory, so this message stands in that case.
    std::string message = "out of memory";
    if (failure != nullptr) {
      // Two tests, because a password made only of letters looks like a setting name: the first
      // hides whatever is not such a name, the second whatever overlaps a known secret.
      message = mask_quoted_pieces(failure, [&](std::string_view quoted) {
        return not_a_setting_name(quoted) || shows_secret(quoted, parsed.secrets);
      });
      pq().PQfreemem(failure);
    }
    return std::unexpected(std::move(message));
  }
  // libpq returns an entry for each option it knows, ending at a null keyword; those the target
  // did not set have a null value. Leaving them out keeps libpq's environment variables and
  // defaults working, and lets setting_given tell what the target named.
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    if (option->val == nullptr) continue;
    parsed.settings.emplace_back(option->keyword, option->val);
    if (std::string_view(option->keyword) == "password") {
      // The value as libpq understood it, with quotes and escapes resolved, may differ from the
      // span guessed from the raw text, so it is added too.
      parsed.secrets.emplace_back(option->val);
      uri_password.reset();  // the URI's query names it after the user information
    }
  }
  if (uri_password) parsed.settings.emplace_back("password", std::move(*uri_password));
  return parsed;
}

bool setting_given(const ParsedTarget& parsed, std::string_view keyword) {
  for (const auto& setting : parsed.settings)
    if (setting.first == keyword) return true;
  return false;
}

// A statement's failure on one line: severity, message and position, without
// the quoted statement line that the full form adds.
std::string terse_result_message(const PGresult* result) {
  char* text = pq().PQresultVerboseErrorMessage(result, PQERRORS_TERSE, PQSHOW_CONTEXT_NEVER);
  // A null text means libpq could not build the terse form; the message stored in the result is
  // used then. That one belongs to the result and is not freed, unlike the text below.
  if (text == nullptr) return trimmed_postgres_message(pq().PQresultErrorMessage(result));
  std::string message = trimmed_postgres_message(text);
  pq().PQfreemem(text);
  return message;
}

}  // namespace

PostgresConnection::~PostgresConnection() {
  if (handle_ != nullptr) pq().PQfinish(handle_);
}

std::string trimmed_postgres_message(std::string_view message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
  return std::string(message);
}

std::expected<SharedPostgresConnection, std::string> connect_postgres(std::string_view target,
                                                                      std::span<const PostgresSetting> extra) {
  const std::string text(target);
  // c_str() would end the target at the NUL, and libpq would silently read only the part before
  // it.
  if (text.find('\0') != std::string::npos) return std::unexpected("a connection target cannot hold a NUL byte");
  // Must come before parse_target, which already calls libpq.
  if (std::string error; pq(error) == nullptr) return std::unexpected(std::move(error));
  auto parsed = parse_target(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // Every setting by keyword, none expanded: the client never sees a text that holds the password.
  std::vector<const char*> keywords;
  // These pointers refer to strings inside parsed and extra, which have to stay alive and
  // unchanged until PQconnectdbParams returns.
  std::vector<const char*> values;
  for (const auto& [keyword, value] : parsed->settings) {
    keywords.push_back(keyword.c_str());
    values.push_back(value.c_str());
  }
  if (!setting_given(*parsed, "connect_timeout")) {
    keywords.push_back("connect_timeout");
    values.push_back(kDefaultConnectTimeout);
  }
  if (!setting_given(*parsed, "keepalives")) {
    keywords.push_back("keepalives");
    values.push_back("1");
  }
  // When a keyword is repeated, libpq takes the later one. Coming after the target's settings,
  // this overrides a client_encoding given there; the extra settings come last and so override
  // everything before them.
  keywords.push_back("client_encoding");
  values.push_back("UTF8");
  for (const PostgresSetting& setting : extra) {
    keywords.push_back(setting.first.c_str());
    values.push_back(setting.second.c_str());
  }
  // libpq takes no count: a null keyword ends the arrays.
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  // The handle gets its owner before the status is checked, because libpq returns one even for a
  // failed login and it must still be closed. The last argument, 0, stops a dbname from being
  // expanded as a connection string.
  auto connection = std::make_shared<PostgresConnection>(pq().PQconnectdbParams(keywords.data(), values.data(), 0));
  if (connection->handle() == nullptr) return std::unexpected("out of memory");
  if (pq().PQstatus(connection->handle()) != CONNECTION_OK) {
    // The message is copied out here, while the connection that owns its text is still alive.
    return std::unexpected(mask_quoted_pieces(pq().PQerrorMessage(connection->handle()), [&](std::string_view quoted) {
      return shows_secret(quoted, parsed->secrets);
    }));
  }
  return connection;
}

std::expected<SharedPostgresConnection, std::string> connect_postgres_parts(const PostgresParts& parts) {
  if (std::string error; pq(error) == nullptr) return std::unexpected(std::move(error));
  // Every part is passed as a C string, so one with a NUL would reach libpq shortened and could
  // name another host, database or user.
  for (const std::string* text : {&parts.host, &parts.database, &parts.user})
    if (text->find('\0') != std::string::npos) return std::unexpected("a connection setting cannot hold a NUL byte");
  if (parts.password && parts.password->find('\0') != std::string::npos)
    return std::unexpected("a password cannot hold a NUL byte");
  // Held in a named variable because values keeps a pointer to its text until the connection is
  // made.
  const std::string port = std::to_string(parts.port);
  std::vector<const char*> keywords{"host", "port", "dbname", "user"};
  std::vector<const char*> values{parts.host.c_str(), port.c_str(), parts.database.c_str(), parts.user.c_str()};
  // The keyword is left out altogether when no password is given, which leaves libpq free to look
  // for one elsewhere.
  if (parts.password) {
    keywords.push_back("password");
    values.push_back(parts.password->c_str());
  }
  // libpq reads PGCONNECT_TIMEOUT only when the keyword is not given.
  if (std::getenv("PGCONNECT_TIMEOUT") == nullptr) {
    keywords.push_back("connect_timeout");
    values.push_back(kDefaultConnectTimeout);
  }
  keywords.push_back("keepalives");
  values.push_back("1");
  keywords.push_back("client_encoding");
  values.push_back("UTF8");
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  auto connection = std::make_shared<PostgresConnection>(pq().PQconnectdbParams(keywords.data(), values.data(), 0));
  if (connection->handle() == nullptr) return std::unexpected("out of memory");
  if (pq().PQstatus(connection->handle()) != CONNECTION_OK) {
    std::vector<std::string> secrets;
    if (parts.password) secrets.push_back(*parts.password);
    return std::unexpected(mask_quoted_pieces(pq().PQerrorMessage(connection->handle()), [&](std::string_view quoted) {
      return shows_secret(quoted, secrets);
    }));
  }
  return connection;
}

int PostgresRowView::columns() const noexcept { return pq().PQnfields(result); }
bool PostgresRowView::is_null(int column) const noexcept { return pq().PQgetisnull(result, row, column) != 0; }
// The view points into the result, which take_postgres_rows clears before it fetches the next one,
// so a sink must copy text it wants to keep. A NULL also reads as empty text here; only is_null
// tells the two apart.
std::string_view PostgresRowView::text(int column) const noexcept {
  return {pq().PQgetvalue(result, row, column), static_cast<std::size_t>(pq().PQgetlength(result, row, column))};
}
std::uint32_t PostgresRowView::type_oid(int column) const noexcept { return pq().PQftype(result, column); }

namespace {

// Takes every result of the statement just sent, in single-row mode, so no
// whole result is held; the connection is idle again whatever happened.
std::expected<void, std::string> take_postgres_rows(PGconn* handle, const PostgresRowSink& sink) {
  // libpq accepts this only after a statement was sent and before its first result is fetched, so
  // it belongs exactly here.
  pq().PQsetSingleRowMode(handle);
  std::optional<std::string> failure;
  while (OwnedPostgresResult result{pq().PQgetResult(handle)}) {
    // After a failure the remaining results are still fetched and dropped. Leaving the loop early
    // would keep the connection busy and make the next send fail. The statement is not cancelled,
    // so a sink that stops early still waits for the rest of the rows.
    if (failure) continue;
    switch (pq().PQresultStatus(result.get())) {
      case PGRES_SINGLE_TUPLE:
      // In single-row mode each row comes as its own result, and a final one without rows closes
      // the set. The loop handles both, as well as a result holding several rows.
      case PGRES_TUPLES_OK:
        for (int row = 0, rows = pq().PQntuples(result.get()); row < rows && !failure; ++row) {
          auto taken = sink(PostgresRowView{result.get(), row});
          if (!taken) failure = std::move(taken.error());
        }
        break;
      case PGRES_COMMAND_OK:
      case PGRES_EMPTY_QUERY:
        break;
      default:
        failure = terse_result_message(result.get());
        // A result can carry no text of its own; the connection's message is the fallback.
        if (failure->empty()) failure = trimmed_postgres_message(pq().PQerrorMessage(handle));
        break;
    }
  }
  if (failure) return std::unexpected(std::move(*failure));
  // A connection can drop without leaving a failed result, so its status is checked as well;
  // otherwise a cut-off row set would look complete.
  if (pq().PQstatus(handle) != CONNECTION_OK) return std::unexpected(trimmed_postgres_message(pq().PQerrorMessage(handle)));
  return {};
}

}  // namespace

std::expected<void, std::string> each_postgres_row(const SharedPostgresConnection& connection, const std::string& sql,
                                                   std::span<const std::string> parameters,
                                                   const PostgresRowSink& sink) {
  // The sink runs while this statement is still being read, so it must not start another one on
  // the same connection.
  PGconn* handle = connection->handle();
  std::vector<const char*> values;
  values.reserve(parameters.size());
  for (const std::string& parameter : parameters) values.push_back(parameter.c_str());
  // Text parameters and text results; the server infers the parameters' types.
  if (pq().PQsendQueryParams(handle, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                        nullptr, 0) == 0)
    return std::unexpected(trimmed_postgres_message(pq().PQerrorMessage(handle)));
  // Sending only queues the statement; errors in the SQL itself show up while the results are
  // read.
  return take_postgres_rows(handle, sink);
}

std::expected<void, std::string> each_postgres_query_row(const SharedPostgresConnection& connection,
                                                         const std::string& sql, const PostgresRowSink& sink) {
  // Without this check the text would end at the NUL and the statements after it would be dropped
  // unnoticed.
  if (sql.find('\0') != std::string::npos) return std::unexpected("a statement cannot hold a NUL byte");
  PGconn* handle = connection->handle();
  if (pq().PQsendQuery(handle, sql.c_str()) == 0) return std::unexpected(trimmed_postgres_message(pq().PQerrorMessage(handle)));
  return take_postgres_rows(handle, sink);
}

std::expected<void, std::string> run_postgres_batch(const SharedPostgresConnection& connection, const std::string& sql) {
  // The empty sink accepts every row, so only the server or the connection can make a batch fail.
  return each_postgres_query_row(connection, sql,
                                 [](const PostgresRowView&) -> std::expected<void, std::string> { return {}; });
}

std::expected<std::vector<std::vector<std::string>>, std::string> postgres_text_rows(
    const SharedPostgresConnection& connection, const std::string& sql, std::span<const std::string> parameters) {
  // Unlike the streaming calls, this holds all rows in memory, so it suits small results.
  std::vector<std::vector<std::string>> rows;
  auto ran = each_postgres_row(connection, sql, parameters, [&](const PostgresRowView& row) -> std::expected<void, std::string> {
    std::vector<std::string> cells;
    cells.reserve(static_cast<std::size_t>(row.columns()));
    // Each cell is copied because the row's text is gone after this call. NULL and the empty
    // string come out the same, so a caller that must tell them apart needs each_postgres_row.
    for (int c = 0; c < row.columns(); ++c) cells.emplace_back(row.is_null(c) ? std::string_view() : row.text(c));
    rows.push_back(std::move(cells));
    return {};
  });
  // Rows gathered before a failure are discarded; the caller gets either all of them or the
  // message.
  if (!ran) return std::unexpected(std::move(ran.error()));
  return rows;
}

}  // namespace nilvo
