/*
 * Makes a signed call in three layers, each built on the one before: headers, then the answer's
 * text, then a parsed document. The layer where a failure arises puts the operation in front of
 * it, and the layers above pass it on unchanged, so the prefix appears once.
 */
#include "nilvo-cwlogs/src/calls/calls.hpp"

#include "nilvo-aws/src/sign/sign.hpp"
#include "nilvo-logs/src/service/service.hpp"

namespace nilvo {

std::expected<WebHeaders, std::string> cwl_call_headers(const CwlConnection& connection, std::string_view operation,
                                                        std::string_view body, std::optional<std::int64_t> at_seconds) {
  // These two go through the signer, so the signature covers them. For "FilterLogEvents" the
  // target header is "Logs_20140328.FilterLogEvents".
  const AwsHeaders own{{"content-type", "application/x-amz-json-1.1"},
                       {"x-amz-target", "Logs_20140328." + std::string(operation)}};
  const auto signed_headers =
      at_seconds ? sign_aws_request_at(*at_seconds, connection.credentials, "POST", connection.endpoint,
                                       connection.region, "logs", body, own)
                 : sign_aws_request(connection.credentials, "POST", connection.endpoint, connection.region, "logs",
                                    body, own);
  if (!signed_headers) return std::unexpected(std::string(operation) + ": " + signed_headers.error());
  WebHeaders headers;
  headers.reserve(signed_headers->size());
  for (const auto& [name, value] : *signed_headers)
    if (name != "host") headers.emplace_back(name, value);
  return headers;
}

std::expected<std::string, std::string> call_logs_api_text(const CwlConnection& connection, std::string_view operation,
                                                           std::string_view body) {
  const auto headers = cwl_call_headers(connection, operation, body);
  if (!headers) return std::unexpected(headers.error());
  // The body must be the same bytes that were signed above, as the signature includes a hash of
  // it; altering it in between makes the service refuse the call.
  auto text = log_service_text(WebMethod::post, connection.endpoint, *headers, body, connection.body_limit);
  if (!text) return std::unexpected(std::string(operation) + ": " + text.error());
  return text;
}

std::expected<Document, std::string> call_logs_api(const CwlConnection& connection, std::string_view operation,
                                                   std::string_view body) {
  auto text = call_logs_api_text(connection, operation, body);
  if (!text) return std::unexpected(std::move(text.error()));
  // An answer that is not strict JSON is an error even though the call itself succeeded.
  auto document = read_json_strict(*text);
  if (!document) return std::unexpected(std::string(operation) + ": " + document.error());
  return document;
}

}  // namespace nilvo
