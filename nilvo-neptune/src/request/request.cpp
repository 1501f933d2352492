/*
 * Carries one request from signing to parsed JSON and turns its failures into `NeptuneError`.
 * `run_opencypher` form-encodes a statement and posts it through `neptune_request`, which signs,
 * sends and decodes. The result is wrapped in `NeptuneRows`, which looks up the rows on demand.
 */
#include "nilvo-neptune/src/request/request.hpp"

#include "nilvo-aws/src/sign/sign.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-engine/src/source/http/http.hpp"

namespace nilvo {

namespace {

// The raw text is kept as the fallback. "message" is tried only when "detailedMessage" is absent:
// a "detailedMessage" of 5 yields the whole body even beside a string "message".
std::string error_detail(const WebFailure& failure) {
  std::string text = read_response_text(failure).value_or("");
  auto document = read_json_document(text);
  if (!document || !document->is(DocumentKind::Object)) return text;
  const Document* found = document_at_pointer(*document, "/detailedMessage");
  if (found == nullptr) found = document_at_pointer(*document, "/message");
  if (found != nullptr && found->is(DocumentKind::String)) return std::string(found->as_string());
  return text;
}

std::string failure_message(const WebFailure& failure) {
  switch (failure.kind) {
    case WebFailure::Kind::status: return std::to_string(failure.status) + ": " + error_detail(failure);
    case WebFailure::Kind::too_large:
    case WebFailure::Kind::body: return "decoding response: " + web_failure_text(failure);
    // Leaves the switch for the plain client text below.
    case WebFailure::Kind::transport: break;
  }
  return web_failure_text(failure);
}

}  // namespace

// The items refer into `response_`, so they must not outlive this object. A response without a
// "results" array counts as having no rows, not as a failure.
DocumentItems NeptuneRows::rows() const noexcept {
  const Document* results = document_at_pointer(response_, "/results");
  if (results == nullptr || !results->is(DocumentKind::Array)) return {};
  return results->as_array();
}

std::expected<Document, NeptuneError> neptune_request(const NeptuneConnection& connection, bool post,
                                                      const std::string& url, std::string_view body,
                                                      std::optional<std::string_view> content_type) {
  AwsHeaders own;
  // Passed to the signer so that the signature covers the content type as well.
  if (content_type) own.emplace_back("content-type", std::string(*content_type));
  auto signed_headers = sign_aws_request(connection.credentials, post ? "POST" : "GET", url,
                                         connection.target.region, "neptune-db", body, own);
  if (!signed_headers) return std::unexpected(NeptuneError::api(signed_headers.error()));
  // The headers sent come from the signer's result, whose strings are moved out since nothing
  // reads them again.
  WebHeaders headers;
  headers.reserve(signed_headers->size());
  for (auto& [name, value] : *signed_headers)
    if (name != "host") headers.emplace_back(std::move(name), std::move(value));
  // Method, URL and body must be the ones signed above, or the server's signature check refuses
  // the request.
  auto response = shared_web_client().request(post ? WebMethod::post : WebMethod::get, url, headers, body,
                                              response_text_limit);
  if (!response) return std::unexpected(NeptuneError::api(failure_message(response.error())));
  auto document = read_json_document_reporting(response->body);
  if (!document) return std::unexpected(NeptuneError::api("decoding response: " + document.error()));
  return std::move(*document);
}

std::expected<NeptuneRows, NeptuneError> run_opencypher(const NeptuneConnection& connection, std::string_view query) {
  auto response = neptune_request(connection, true, connection.target.endpoint + "/openCypher",
                                  "query=" + form_encode(query), "application/x-www-form-urlencoded");
  if (!response) return std::unexpected(std::move(response.error()));
  return NeptuneRows(std::move(*response));
}

}  // namespace nilvo
