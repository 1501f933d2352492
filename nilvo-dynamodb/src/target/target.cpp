/*
 * Splits a DynamoDB target text into the region to sign for and the URL to post to. The scheme is
 * removed first, then the text before "?" gives the region and the options give an optional
 * endpoint. The region is resolved in both cases, but the endpoint decides which check applies: a
 * given URL goes through the credential check, while a built one needs a region fit for a host
 * name.
 */
#include "nilvo-dynamodb/src/target/target.hpp"

#include "nilvo-aws/src/chain/chain.hpp"
#include "nilvo-base/src/target/target.hpp"

#include <optional>

namespace nilvo {

namespace {

// A dot, slash, colon or "@" fails here, so the region stays within a single label of the host
// name built from it.
bool host_safe_region(std::string_view region) {
  if (region.empty()) return false;
  for (char c : region) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '-') return false;
  }
  return true;
}

}  // namespace

std::expected<DynamodbTarget, DynamodbError> parse_dynamodb_target(std::string_view target) {
  std::string_view rest;
  if (target.starts_with("dynamodb://"))
    rest = target.substr(11);
  else if (target.starts_with("dynamodb:"))
    rest = target.substr(9);
  else
    return std::unexpected(DynamodbError::target(std::string(target)));

  const std::size_t question = rest.find('?');
  const std::string_view region_text = rest.substr(0, question);
  std::optional<std::string_view> endpoint;
  if (question != std::string_view::npos) {
    std::string_view options = rest.substr(question + 1);
    // The first "endpoint=" piece wins and other options are skipped. Its value ends at the next
    // "&" and is taken as written, without percent decoding.
    while (true) {
      const std::size_t amp = options.find('&');
      const std::string_view piece = options.substr(0, amp);
      if (piece.starts_with("endpoint=")) {
        endpoint = piece.substr(9);
        break;
      }
      if (amp == std::string_view::npos) break;
      options.remove_prefix(amp + 1);
    }
  }

  DynamodbTarget parsed;
  // An empty region is passed as none, which leaves the choice to resolve_aws_region.
  parsed.region = resolve_aws_region(region_text.empty() ? std::nullopt : std::optional(region_text));
  if (endpoint) {
    std::string_view url = *endpoint;
    while (url.ends_with('/')) url.remove_suffix(1);
    // The empty endpoint is left for the first request to refuse.
    if (!url.empty())
      if (auto checked = check_credential_endpoint(url); !checked)
        return std::unexpected(DynamodbError::api(std::move(checked.error())));
    parsed.endpoint = std::string(url);
  } else {
    // The check runs on the resolved region, so one that did not come from the target text is
    // covered as well. With an explicit endpoint it is skipped, as the region then takes no part
    // in the host.
    if (!host_safe_region(parsed.region)) return std::unexpected(DynamodbError::target(std::string(target)));
    parsed.endpoint = "https://dynamodb." + parsed.region + ".amazonaws.com";
  }
  return parsed;
}

}  // namespace nilvo
