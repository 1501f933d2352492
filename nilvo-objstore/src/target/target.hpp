#pragma once

// The object store's targets and requests: a "gs://", "s3://" or "az://"
// target read into its bucket, prefix and backend (the service, its settings
// and credentials, settled once), the base URLs of the three services, and the
// one GET through which every listing page and object body is fetched, with
// its authorisation (AWS Signature Version 4, a bearer token, or Azure
// SharedKey) and its reading of the body.
// Invariants: no message carries a token, the account key, a signature or the
// SAS, and a URL in a message stops before its query; credentials never make a
// target fail by themselves.

#include "nilvo-aws/src/chain/chain.hpp"
#include "nilvo-objstore/src/error/error.hpp"
#include "nilvo-time/src/timex/http_date.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// Bodies past this are refused while they arrive.
inline constexpr std::uint64_t objstore_body_limit = std::uint64_t{1} << 28;

struct S3Backend {
  std::string region;
  std::optional<AwsCredentials> credentials;  // none: unsigned requests
  std::optional<std::string> endpoint;        // a base URL without trailing "/"
};

struct GcsBackend {
  std::optional<std::string> token;  // none: no authorisation
};

struct AzureBackend {
  std::string account;
  std::optional<std::string> sas;          // the signature's query, without "?"
  std::optional<std::string> account_key;  // the decoded key bytes
  std::optional<std::string> endpoint;     // a base URL without trailing "/"
};

using ObjstoreBackend = std::variant<S3Backend, GcsBackend, AzureBackend>;

// What a target names: the bucket (or container) as written, the prefix
// without trailing "/", and the backend.
struct ObjstoreTarget {
  std::string bucket;
  std::string prefix;
  ObjstoreBackend backend;
};

// The target read and its credentials settled; no request is made. S3 signs
// with the AWS chain (`load_aws_credentials`) unless "anon" is given; GCS sends
// a bearer token only with "account=" or "auth": `NILVO_GCP_TOKEN`, else what
// `gcloud auth print-access-token [ACCOUNT]` prints through the child runner;
// Azure takes a "sas=" option and the SharedKey of `AZURE_STORAGE_KEY`.
std::expected<ObjstoreTarget, ObjstoreError> parse_objstore_target(std::string_view target);

// The text with every trailing "/" removed: prefixes, endpoints.
std::string without_trailing_slashes(std::string_view text);

// The value of the first "key=" piece of the option text; none without one.
// A "sas=" value runs to the end of the text, since a signature holds "&".
std::optional<std::string_view> find_target_option(std::optional<std::string_view> options, std::string_view key);

std::string s3_root(const S3Backend& s3, std::string_view bucket);
std::string azure_root(const AzureBackend& azure, std::string_view container);
inline constexpr std::string_view gcs_api_root = "https://storage.googleapis.com";

// The URL with the SAS query added, for an Azure backend that has one.
std::string append_sas(const ObjstoreBackend& backend, std::string url);

// The URL of one listing page of the listing prefix ("" or ending in "/").
std::string objstore_list_url(const ObjstoreTarget& target, std::string_view listing_prefix,
                              std::optional<std::string_view> token);
// The URL of an object's body.
std::string objstore_object_url(const ObjstoreTarget& target, std::string_view key);

// Azure SharedKey: the canonicalized resource of a URL, the string to sign,
// and the three headers of a request at that RFC 1123 date. A signature fails
// only where SHA-256 does.
using ObjstoreHeaders = std::vector<std::pair<std::string, std::string>>;
std::string shared_key_resource(std::string_view account, std::string_view url);
std::string shared_key_string_to_sign(std::string_view date, std::string_view account, std::string_view url);
std::expected<ObjstoreHeaders, std::string> shared_key_headers(const AzureBackend& azure, std::string_view url,
                                                               std::string_view date);
// The headers that authorise a GET of the URL under the backend.
std::expected<ObjstoreHeaders, std::string> objstore_request_headers(const ObjstoreBackend& backend,
                                                                     std::string_view url);

// One GET of the URL with the backend's authorisation: the body as UTF-8
// text, or the message of the failure.
std::expected<std::string, std::string> objstore_get(const ObjstoreTarget& target, std::string_view url);

// The key of a node relative to the mount: "/" and the key without the mount
// prefix, then without leading "/"s.
std::string objstore_relative_key(std::string_view prefix, std::string_view key);

}  // namespace nilvo
