/*
 * Turns the target text into an endpoint, a region and key names, refusing text without the scheme
 * or without both a host and an endpoint option. No request is made here.
 */
#include "nilvo-neptune/src/target/target.hpp"

#include "nilvo-aws/src/chain/chain.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-cypher/src/text/text.hpp"

namespace nilvo {

std::expected<NeptuneTarget, NeptuneError> parse_neptune_target(std::string_view target) {
  const auto refused = [&] { return std::unexpected(NeptuneError::target(std::string(target))); };
  if (!target.starts_with("neptune://")) return refused();
  const std::string_view rest = target.substr(10);
  const std::size_t question = rest.find('?');
  // Without a "?" `question` is npos, and substr then takes the whole rest.
  std::string_view host = rest.substr(0, question);
  while (host.ends_with('/')) host.remove_suffix(1);
  const std::optional<std::string_view> options =
      question == std::string_view::npos ? std::nullopt : std::optional(rest.substr(question + 1));
  const auto option = [&](std::string_view name) {
    return options ? target_option(*options, name) : std::nullopt;
  };
  NeptuneTarget out;
  // An endpoint option wins over the host, which may then be empty.
  if (auto endpoint = option("endpoint")) {
    std::string_view url = *endpoint;
    while (url.ends_with('/')) url.remove_suffix(1);
    if (auto checked = check_credential_endpoint(url); !checked)
      return std::unexpected(NeptuneError::api(std::move(checked.error())));
    out.endpoint = std::string(url);
  } else {
    if (host.empty()) return refused();
    out.endpoint = "https://" + std::string(host);
    // The host "db" becomes "db:8182", while "db:9000" keeps its port.
    if (host.find(':') == std::string_view::npos) out.endpoint += ":8182";
  }
  out.region = resolve_aws_region(option("region"));
  if (auto keys = option("key")) out.keys = split_key_names(*keys);
  return out;
}

}  // namespace nilvo
