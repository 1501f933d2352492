/*
 * Splits a target into database and endpoint, and reads the account key from the environment. The
 * two are independent: parsing a target never touches the key, so a caller can refuse a bad target
 * first.
 */
#include "nilvo-cosmos/src/target/target.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

namespace {

// An empty account passes here; the caller has already refused it.
bool host_safe_account(std::string_view account) {
  for (char c : account) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '-') return false;
  }
  return true;
}

}  // namespace

std::expected<CosmosTarget, CosmosError> parse_cosmos_target(std::string_view target) {
  constexpr std::string_view prefix = "cosmos://";
  if (!target.starts_with(prefix)) return std::unexpected(CosmosError::target(std::string(target)));
  const std::string_view rest = target.substr(prefix.size());
  const std::size_t question = rest.find('?');
  // Without a "?" the position is npos, and substr then takes the whole rest.
  const std::string_view location = rest.substr(0, question);
  const std::size_t slash = location.find('/');
  if (slash == std::string_view::npos) return std::unexpected(CosmosError::target(std::string(target)));
  const std::string_view account = location.substr(0, slash);
  // Only the first slash splits, so "acct/db/extra" gives the database "db/extra".
  const std::string_view database = location.substr(slash + 1);
  if (account.empty() || database.empty()) return std::unexpected(CosmosError::target(std::string(target)));
  CosmosTarget parsed;
  parsed.database = std::string(database);
  std::optional<std::string_view> endpoint;
  if (question != std::string_view::npos) endpoint = target_option(rest.substr(question + 1), "endpoint");
  if (endpoint) {
    std::string_view url = *endpoint;
    while (url.ends_with('/')) url.remove_suffix(1);
    // The empty endpoint is left for the first request to refuse.
    if (!url.empty())
      if (auto checked = check_credential_endpoint(url); !checked)
        return std::unexpected(CosmosError::api(std::move(checked.error())));
    parsed.endpoint = std::string(url);
  } else {
    // The account is checked only where it becomes part of the host name; with an explicit
    // endpoint it goes unused. "a.b" and "a@b" are refused here.
    if (!host_safe_account(account)) return std::unexpected(CosmosError::target(std::string(target)));
    parsed.endpoint = "https://" + std::string(account) + ".documents.azure.com";
  }
  return parsed;
}

std::expected<std::string, CosmosError> cosmos_account_key() {
  auto variable = utf8_environment_variable("AZURE_COSMOS_KEY");
  if (!variable) return std::unexpected(CosmosError::no_key());
  // Trimming lets a value read from a file keep its line end: " a2V5\n" still decodes to "key".
  const std::string_view trimmed = trim_white_space(*variable);
  if (trimmed.empty()) return std::unexpected(CosmosError::no_key());
  auto key = base64_decode(trimmed);
  // Text that is not base64 gives the same error as an unset variable, so the value is not echoed.
  if (!key) return std::unexpected(CosmosError::no_key());
  return std::move(*key);
}

}  // namespace nilvo
