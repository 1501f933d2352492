#include "nilvo-objstore/src/target/target.hpp"

#include "nilvo-aws/src/sign/sign.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-engine/src/source/http/http.hpp"

#include <chrono>

namespace nilvo {

std::expected<ObjstoreHeaders, std::string> objstore_request_headers(const ObjstoreBackend& backend,
                                                                     std::string_view url) {
  if (const auto* gcs = std::get_if<GcsBackend>(&backend)) {
    if (!gcs->token) return ObjstoreHeaders{};
    return ObjstoreHeaders{{"Authorization", "Bearer " + *gcs->token}};
  }
  if (const auto* s3 = std::get_if<S3Backend>(&backend)) {
    if (!s3->credentials) return ObjstoreHeaders{};
    auto signed_headers = sign_aws_request(*s3->credentials, "GET", url, s3->region, "s3", "", {});
    // The client writes its own Host header from the same URL.
    if (signed_headers) std::erase_if(*signed_headers, [](const auto& header) { return header.first == "host"; });
    return signed_headers;
  }
  const auto& azure = std::get<AzureBackend>(backend);
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return shared_key_headers(azure, url, rfc1123_date(now.count()));
}

std::expected<std::string, std::string> objstore_get(const ObjstoreTarget& target, std::string_view url) {
  const auto headers = objstore_request_headers(target.backend, url);
  if (!headers) return std::unexpected("GET " + std::string(url) + " could not be signed: " + headers.error());
  auto fetched = shared_web_client().get(url, *headers, objstore_body_limit);
  if (!fetched) {
    const WebFailure& failure = fetched.error();
    switch (failure.kind) {
      case WebFailure::Kind::status:
        return std::unexpected("GET " + failure.url + " failed with status " + std::to_string(failure.status));
      case WebFailure::Kind::too_large:
      case WebFailure::Kind::body:
        return std::unexpected(read_response_text(failure).error());
      case WebFailure::Kind::transport:
        return std::unexpected("GET " + failure.url + " failed: " + failure.message);
    }
    return std::unexpected("GET " + failure.url + " failed");
  }
  return read_response_text(std::move(*fetched));
}

}  // namespace nilvo
