/*
 * Turns a request's parts into its header value in one pass: cosmos_authorization signs the text
 * cosmos_string_to_sign builds, then encodes the result twice, for base64 and for the header.
 */
#include "nilvo-cosmos/src/auth/auth.hpp"

#include "nilvo-base/src/encoding/hmac.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"

namespace nilvo {

namespace {

// Folds only A to Z, whatever the locale; other bytes pass unchanged.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string cosmos_string_to_sign(std::string_view verb, std::string_view resource_type,
                                  std::string_view resource_link, std::string_view date) {
  std::string out = ascii_lower(verb);
  // The link keeps its case, unlike the verb and date, because it must match the ids exactly.
  out.append("\n").append(resource_type).append("\n").append(resource_link).append("\n");
  return out.append(ascii_lower(date)).append("\n\n");
}

std::expected<std::string, std::string> cosmos_authorization(std::string_view key, std::string_view verb,
                                                             std::string_view resource_type,
                                                             std::string_view resource_link, std::string_view date) {
  const auto mac = hmac_sha256(key, cosmos_string_to_sign(verb, resource_type, resource_link, date));
  if (!mac) return std::unexpected(mac.error());
  const std::string signature =
      base64_encode(std::string_view(reinterpret_cast<const char*>(mac->data()), mac->size()));
  // Base64 may yield "+", "/" and "=", so the whole token is encoded, not just its names.
  return percent_encode_component("type=master&ver=1.0&sig=" + signature);
}

}  // namespace nilvo
