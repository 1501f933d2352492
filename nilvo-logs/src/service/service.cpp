/*
 * Sends one request through the shared client and turns the outcome into text or one error line.
 * The JSON call is built on the text call and passes its error up unchanged. A status outside 200
 * to 299 ends the exchange before the body reader runs, and after a good status the body or JSON
 * reader can still fail.
 */
#include "nilvo-logs/src/service/service.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <cstdlib>

namespace nilvo {

std::string log_request_failure(const WebFailure& failure) {
  switch (failure.kind) {
    case WebFailure::Kind::status: return failure.url + ": status code " + std::to_string(failure.status);
    case WebFailure::Kind::transport: return failure.url + ": " + failure.message;
    case WebFailure::Kind::too_large:
    // Both kinds leave the wording to the body reader, called here just for its error.
    case WebFailure::Kind::body: return read_response_text(failure).error();
  }
  return failure.url + ": the request failed";
}

std::expected<std::string, std::string> log_service_text(WebMethod method, std::string_view url,
                                                         const WebHeaders& headers, std::string_view body,
                                                         std::uint64_t body_limit) {
  auto response = shared_web_client().request(method, url, headers, body, body_limit);
  if (!response) return std::unexpected(log_request_failure(response.error()));
  // Redirects are not followed (a key must not go elsewhere): a 3xx is an answer
  // with no events, said with its status rather than as an empty document.
  if (response->status < 200 || response->status >= 300) {
    std::string why = std::string(url) + ": status code " + std::to_string(response->status);
    // The location is the server's own text and can carry a password, so it is redacted before
    // joining the error.
    if (auto location = response->header("location")) why += " (to " + redact_target_password(*location) + ")";
    return std::unexpected(std::move(why));
  }
  return read_response_text(std::move(response->body));
}

std::expected<Document, std::string> log_service_json(WebMethod method, std::string_view url, const WebHeaders& headers,
                                                      std::string_view body, std::uint64_t body_limit) {
  auto text = log_service_text(method, url, headers, body, body_limit);
  if (!text) return std::unexpected(std::move(text.error()));
  return read_json_strict(*text);
}

std::optional<std::string> log_secret_variable(const char* name) {
  const char* value = std::getenv(name);
  // The null test comes first: an unset name has no text to check or trim.
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  const std::string_view trimmed = trim_white_space(value);
  if (trimmed.empty()) return std::nullopt;
  // Copied because the view points into the environment's storage, which a later change can
  // overwrite.
  return std::string(trimmed);
}

}  // namespace nilvo
