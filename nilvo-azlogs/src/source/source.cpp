#include "nilvo-azlogs/src/source/source.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-logs/src/options/options.hpp"
#include "nilvo-logs/src/service/service.hpp"
#include "nilvo-logs/src/window/window.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <cstdlib>

namespace nilvo {

namespace {

bool is_identifier(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool azl_relative_form(std::string_view text) { return azl_relative_duration(text).has_value(); }

LogValue cell_value(const AzlColumn& column, const Document& cell) {
  if (column.type == "dynamic" && cell.is(DocumentKind::String)) {
    if (auto parsed = read_json_strict(cell.as_string())) return json_to_value(*parsed);
    return LogValue::of(log_field_value(cell.as_string()));
  }
  return json_to_value(cell);
}

}  // namespace

const LogValue* AzlEntry::field(std::string_view name) const noexcept {
  for (const auto& [field_name, value] : fields)
    if (field_name == name) return &value;
  return nullptr;
}

std::optional<std::string> azl_relative_duration(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  const char unit = text.back();
  if (unit != 's' && unit != 'm' && unit != 'h' && unit != 'd') return std::nullopt;
  std::string_view count = text.substr(0, text.size() - 1);
  if (count.starts_with('+')) count.remove_prefix(1);
  const auto value = read_log_limit(count);
  if (!value || count.empty() || count.front() == '+') return std::nullopt;
  return std::to_string(*value) + unit;
}

std::expected<AzlTarget, AzlogsError> parse_azl_target(std::string_view target) {
  std::string_view rest;
  if (target.starts_with("azl:"))
    rest = target.substr(4);
  else if (target.starts_with("azlogs:"))
    rest = target.substr(7);
  else
    return std::unexpected(AzlogsError::target(std::string(target)));
  while (rest.starts_with("//")) rest.remove_prefix(2);
  if (rest.empty() || rest.front() == '?') return std::unexpected(AzlogsError::target(std::string(target)));
  const std::size_t question = rest.find('?');
  const std::string_view options = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
  AzlTarget out;
  out.workspace = std::string(rest.substr(0, question));
  const std::string no_table =
      std::string(target) + ": no table= — Log Analytics queries name a table (AppRequests, AppTraces, AzureDiagnostics, …)";
  const auto tables = query_option(options, "table");
  if (!tables) return std::unexpected(AzlogsError::target(no_table));
  for (std::string_view list = *tables; !list.empty();) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    if (!name.empty()) {
      if (!is_identifier(name)) return std::unexpected(AzlogsError::target(no_table));
      out.tables.emplace_back(name);
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  if (out.tables.empty()) return std::unexpected(AzlogsError::target(no_table));
  auto window = read_log_window(options, target, LogSource::azlogs, azl_relative_form);
  if (!window) return std::unexpected(AzlogsError::target(std::move(window.error())));
  if (window->since) {
    out.since = window->since_relative ? "ago(" + *azl_relative_duration(*window->since) + ")"
                                       : "datetime(" + *window->since + ")";
  }
  out.until = window->until;
  out.limit = window->limit;
  if (auto filter = query_option(options, "filter")) {
    const std::string_view trimmed = trim_white_space(*filter);
    if (!trimmed.empty()) out.filter = std::string(trimmed);
  }
  if (auto endpoint = query_option(options, "endpoint")) {
    if (auto checked = check_credential_endpoint(*endpoint); !checked)
      return std::unexpected(AzlogsError::target(std::move(checked.error())));
    out.base = std::move(*endpoint);
  } else {
    out.base = std::string(azl_default_base);
  }
  while (out.base.ends_with('/')) out.base.pop_back();
  return out;
}

std::string azl_query_text(const AzlTarget& target, std::string_view table) {
  std::string text(table);
  if (target.since) text += " | where TimeGenerated >= " + *target.since;
  if (target.until) text += " | where TimeGenerated <= datetime(" + *target.until + ")";
  if (target.filter) text += " | where " + *target.filter;
  text += " | sort by TimeGenerated asc";
  if (target.limit) text += " | take " + std::to_string(*target.limit);
  return text;
}

std::string azl_request_body(std::string_view query) {
  std::string body = "{\"query\":";
  append_json_quote(query, body);
  body += "}";
  return body;
}

std::expected<std::string, AzlogsError> obtain_azl_token(std::uint64_t output_bound) {
  if (auto token = log_secret_variable("AZURE_LOG_TOKEN")) return std::move(*token);
  std::string program = "az";
  if (const char* named = std::getenv("NILVO_AZ"); named != nullptr && is_valid_utf8(named)) program = named;
  const std::vector<std::string> argv{program,         "account", "get-access-token", "--resource",
                                      std::string(azl_default_base), "--query", "accessToken", "-o",
                                      "tsv"};
  auto ran = run_tool(argv, std::nullopt, {}, output_bound);
  if (!ran)
    return std::unexpected(AzlogsError::api("no token: $AZURE_LOG_TOKEN unset and running " + program +
                                            " failed: " + IoError::from_errno(ran.error().error).message()));
  if (ran->output_exceeded)
    return std::unexpected(AzlogsError::api("az account get-access-token: its output exceeds " +
                                            std::to_string(tool_output_bound) + " bytes"));
  if (!ran->exited || ran->code != 0) {
    CredentialMask mask;
    mask.add_environment("AZURE_CLIENT_SECRET");
    mask.add_environment("AZURE_PASSWORD");
    return std::unexpected(AzlogsError::api("az account get-access-token: " + tool_errors_text(*ran, mask)));
  }
  return std::string(trim_white_space(decode_utf8_replacing(ran->output)));
}

std::vector<AzlEntry> azl_entries(const Document& reply) {
  std::vector<AzlEntry> entries;
  const Document* tables = json_member(reply, "tables");
  if (tables == nullptr || !tables->is(DocumentKind::Array) || tables->as_array().empty()) return entries;
  const Document& first = tables->as_array()[0];
  std::vector<AzlColumn> columns;
  if (const Document* list = json_member(first, "columns"); list && list->is(DocumentKind::Array)) {
    for (const Document& column : list->as_array()) {
      const Document* name = json_member(column, "name");
      if (name == nullptr || !name->is(DocumentKind::String)) continue;
      const Document* type = json_member(column, "type");
      columns.push_back({std::string(name->as_string()),
                         type && type->is(DocumentKind::String) ? std::string(type->as_string()) : "string"});
    }
  }
  const Document* rows = json_member(first, "rows");
  if (rows == nullptr || !rows->is(DocumentKind::Array)) return entries;
  entries.reserve(rows->as_array().size());
  for (const Document& row : rows->as_array()) {
    if (!row.is(DocumentKind::Array)) continue;
    AzlEntry entry;
    const std::size_t cells = std::min(columns.size(), row.as_array().size());
    entry.fields.reserve(cells);
    for (std::size_t i = 0; i < cells; ++i) {
      LogValue value = cell_value(columns[i], row.as_array()[i]);
      if (value.is_object()) entry.object_fields.push_back(i);
      if (columns[i].name == "TimeGenerated" && value.kind == LogValue::Kind::Scalar && value.scalar.is(ValueTag::Instant)) {
        entry.seconds = value.scalar.as_instant().seconds;
        entry.nanoseconds = value.scalar.as_instant().nanos;
      }
      entry.fields.emplace_back(columns[i].name, std::move(value));
    }
    entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const AzlEntry& a, const AzlEntry& b) {
    return a.seconds != b.seconds ? a.seconds < b.seconds : a.nanoseconds < b.nanoseconds;
  });
  return entries;
}

std::expected<std::vector<std::vector<AzlEntry>>, AzlogsError> fetch_azl_tables(const AzlTarget& target,
                                                                                 std::string_view token,
                                                                                 std::uint64_t body_limit) {
  const std::string url = target.base + "/v1/workspaces/" + percent_encode_segment(target.workspace) + "/query";
  const WebHeaders headers{{"Authorization", "Bearer " + std::string(token)}, {"Content-Type", "application/json"}};
  std::vector<std::vector<AzlEntry>> out;
  out.reserve(target.tables.size());
  for (const std::string& table : target.tables) {
    auto reply = log_service_json(WebMethod::post, url, headers, azl_request_body(azl_query_text(target, table)),
                                  body_limit);
    if (!reply) return std::unexpected(AzlogsError::api(table + ": " + reply.error()));
    out.push_back(azl_entries(*reply));
  }
  return out;
}

}  // namespace nilvo
