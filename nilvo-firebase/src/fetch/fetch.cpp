/*
 * Builds the URL of a shallow read and sends it, sorting the outcome into a document, a refusal or
 * a failure text.
 */
#include "nilvo-firebase/src/fetch/fetch.hpp"

#include "nilvo-engine/src/source/http/http.hpp"

namespace nilvo {

// Path "a/b" and query "ns=x" make the URL end in "/a/b.json?shallow=true&ns=x". The path must
// already be encoded.
std::string firebase_request_url(std::string_view base_url, std::string_view path, std::string_view query) {
  std::string url(base_url);
  if (!path.empty()) url.append("/").append(path);
  url += ".json?shallow=true";
  if (!query.empty()) url.append("&").append(query);
  return url;
}

std::expected<FirebaseAnswer, std::string> fetch_firebase(const std::string& url) {
  auto response = shared_web_client().request(WebMethod::get, url, {}, {}, response_text_limit);
  if (!response) {
    const WebFailure& failure = response.error();
    switch (failure.kind) {
      case WebFailure::Kind::status:
        // Returned as a value, not an error, so that fetch_node can mark the node Denied and named
        // members can still be tried.
        if (failure.status == 401) return FirebaseAnswer{true, Document()};
        return std::unexpected("status code " + std::to_string(failure.status));
      case WebFailure::Kind::transport: return std::unexpected(failure.message);
      case WebFailure::Kind::too_large:
      case WebFailure::Kind::body:
        return std::unexpected("decoding response: Failed to read JSON: " + read_response_text(failure).error());
    }
    return std::unexpected(std::string("the request failed"));
  }
  auto document = read_json_strict(response->body);
  // Frees the body's buffer once it is parsed, so it is not held any longer than needed.
  std::string().swap(response->body);
  if (!document) return std::unexpected("decoding response: Failed to read JSON: " + document.error());
  return FirebaseAnswer{false, std::move(*document)};
}

}  // namespace nilvo
