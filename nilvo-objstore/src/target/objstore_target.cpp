#include "nilvo-objstore/src/target/target.hpp"

#include "nilvo-aws/src/sign/sign.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-engine/src/source/google/google.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace nilvo {

namespace {

// The Google token road, silent: any failure gives no token and the bucket
// is read without one.
std::optional<std::string> gcp_token(std::optional<std::string_view> account) {
  auto token = google_access_token(account);
  if (!token) return std::nullopt;
  return std::move(*token);
}

std::optional<std::string> azure_account_key() {
  auto variable = utf8_environment_variable("AZURE_STORAGE_KEY");
  if (!variable) return std::nullopt;
  const std::string_view trimmed = trim_white_space(*variable);
  if (trimmed.empty()) return std::nullopt;
  return base64_decode(trimmed);
}

struct QueryParameter {
  std::string name;
  std::string value;
};

}  // namespace

std::string without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

std::optional<std::string_view> find_target_option(std::optional<std::string_view> options, std::string_view key) {
  if (!options) return std::nullopt;
  // The first "sas=" piece takes the rest of the text, "&"s and all, so the
  // other options are only those before it.
  const std::optional<std::string_view> sas = target_option(*options, "sas");
  const std::size_t sas_value = sas ? static_cast<std::size_t>(sas->data() - options->data()) : options->size();
  if (key == "sas") return sas ? std::optional(options->substr(sas_value)) : std::nullopt;
  return target_option(options->substr(0, sas ? sas_value - 4 : sas_value), key);
}

std::expected<ObjstoreTarget, ObjstoreError> parse_objstore_target(std::string_view target) {
  const auto bad = [&] { return std::unexpected(ObjstoreError::target(std::string(target))); };
  if (target.size() < 5) return bad();
  const std::string_view scheme = target.substr(0, 5);
  if (scheme != "gs://" && scheme != "s3://" && scheme != "az://") return bad();
  std::string_view location = target.substr(5);
  std::optional<std::string_view> options;
  if (const std::size_t question = location.find('?'); question != std::string_view::npos) {
    options = location.substr(question + 1);
    location = location.substr(0, question);
  }
  std::string account;
  if (scheme == "az://") {
    const std::size_t slash = location.find('/');
    if (slash == std::string_view::npos || slash == 0) return bad();
    account = std::string(location.substr(0, slash));
    location = location.substr(slash + 1);
  }
  ObjstoreTarget out;
  const std::size_t slash = location.find('/');
  out.bucket = std::string(location.substr(0, slash));
  if (slash != std::string_view::npos) out.prefix = without_trailing_slashes(location.substr(slash + 1));
  if (out.bucket.empty()) return bad();

  if (scheme == "s3://") {
    S3Backend s3;
    s3.region = resolve_aws_region(find_target_option(options, "region"));
    const bool signed_requests = !find_target_option(options, "anon");
    if (auto endpoint = find_target_option(options, "endpoint")) {
      // Unsigned requests carry no key; signed ones go only where nobody reads them on the way.
      if (signed_requests) {
        if (auto checked = check_credential_endpoint(*endpoint); !checked)
          return std::unexpected(ObjstoreError::endpoint(std::move(checked.error())));
      }
      s3.endpoint = without_trailing_slashes(*endpoint);
    }
    if (signed_requests) s3.credentials = load_aws_credentials();
    out.backend = std::move(s3);
  } else if (scheme == "gs://") {
    GcsBackend gcs;
    const auto account_option = find_target_option(options, "account");
    if (account_option || find_target_option(options, "auth")) gcs.token = gcp_token(account_option);
    out.backend = std::move(gcs);
  } else {
    AzureBackend azure;
    azure.account = std::move(account);
    if (auto sas = find_target_option(options, "sas")) {
      std::string_view value = *sas;
      while (value.starts_with('?')) value.remove_prefix(1);
      azure.sas = std::string(value);
    }
    if (auto endpoint = find_target_option(options, "endpoint")) {
      // The SAS rides in every URL and the shared key signs every request.
      if (auto checked = check_credential_endpoint(*endpoint); !checked)
        return std::unexpected(ObjstoreError::endpoint(std::move(checked.error())));
      azure.endpoint = without_trailing_slashes(*endpoint);
    }
    azure.account_key = azure_account_key();
    out.backend = std::move(azure);
  }
  return out;
}

std::string s3_root(const S3Backend& s3, std::string_view bucket) {
  if (s3.endpoint) return *s3.endpoint + "/" + std::string(bucket);
  if (s3.region == "us-east-1") return "https://" + std::string(bucket) + ".s3.amazonaws.com";
  return "https://" + std::string(bucket) + ".s3." + s3.region + ".amazonaws.com";
}

std::string azure_root(const AzureBackend& azure, std::string_view container) {
  if (azure.endpoint) return *azure.endpoint + "/" + azure.account + "/" + std::string(container);
  return "https://" + azure.account + ".blob.core.windows.net/" + std::string(container);
}

std::string append_sas(const ObjstoreBackend& backend, std::string url) {
  const auto* azure = std::get_if<AzureBackend>(&backend);
  if (azure == nullptr || !azure->sas) return url;
  url.push_back(url.find('?') == std::string::npos ? '?' : '&');
  url += *azure->sas;
  return url;
}

std::string objstore_list_url(const ObjstoreTarget& target, std::string_view listing_prefix,
                              std::optional<std::string_view> token) {
  const std::string prefix = percent_encode_component(listing_prefix);
  if (std::holds_alternative<GcsBackend>(target.backend)) {
    std::string url = std::string(gcs_api_root) + "/storage/v1/b/" + target.bucket + "/o?delimiter=/&prefix=" + prefix;
    if (token) url += "&pageToken=" + percent_encode_component(*token);
    return url;
  }
  if (const auto* s3 = std::get_if<S3Backend>(&target.backend)) {
    std::string url = s3_root(*s3, target.bucket) + "/?list-type=2&delimiter=/&prefix=" + prefix;
    if (token) url += "&continuation-token=" + percent_encode_component(*token);
    return url;
  }
  const auto& azure = std::get<AzureBackend>(target.backend);
  std::string url = azure_root(azure, target.bucket) + "?restype=container&comp=list&delimiter=/&prefix=" + prefix;
  if (token) url += "&marker=" + percent_encode_component(*token);
  return append_sas(target.backend, std::move(url));
}

std::string objstore_object_url(const ObjstoreTarget& target, std::string_view key) {
  if (std::holds_alternative<GcsBackend>(target.backend))
    return std::string(gcs_api_root) + "/storage/v1/b/" + target.bucket + "/o/" + percent_encode_component(key) +
           "?alt=media";
  if (const auto* s3 = std::get_if<S3Backend>(&target.backend))
    return s3_root(*s3, target.bucket) + "/" + percent_encode_component(key, true);
  const auto& azure = std::get<AzureBackend>(target.backend);
  return append_sas(target.backend, azure_root(azure, target.bucket) + "/" + percent_encode_component(key, true));
}

// ---------------------------------------------------------------- SharedKey

std::string shared_key_resource(std::string_view account, std::string_view url) {
  std::string_view rest = url;
  if (rest.starts_with("https://")) {
    rest.remove_prefix(8);
  } else if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  }
  std::string_view path;
  std::string_view query;
  if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    path = rest.substr(slash + 1);
    if (const std::size_t question = path.find('?'); question != std::string_view::npos) {
      query = path.substr(question + 1);
      path = path.substr(0, question);
    }
  }
  std::vector<QueryParameter> parameters;
  for (const QueryPair& pair : split_query_pairs(query))
    parameters.push_back({std::string(pair.name), decode_utf8_replacing(percent_decode(pair.value))});
  std::stable_sort(parameters.begin(), parameters.end(), [](const QueryParameter& a, const QueryParameter& b) {
    return a.name != b.name ? a.name < b.name : a.value < b.value;
  });
  std::string out = "/" + std::string(account) + "/" + decode_utf8_replacing(percent_decode(path));
  for (const QueryParameter& parameter : parameters) out += "\n" + parameter.name + ":" + parameter.value;
  return out;
}

namespace {
constexpr std::string_view azure_version = "2020-10-02";
}

std::string shared_key_string_to_sign(std::string_view date, std::string_view account, std::string_view url) {
  std::string out = "GET" + std::string(12, '\n');
  out += "x-ms-date:" + std::string(date) + "\n";
  out += "x-ms-version:" + std::string(azure_version) + "\n";
  out += shared_key_resource(account, url);
  return out;
}

std::expected<ObjstoreHeaders, std::string> shared_key_headers(const AzureBackend& azure, std::string_view url,
                                                               std::string_view date) {
  if (!azure.account_key) return ObjstoreHeaders{};
  const auto mac = hmac_sha256(*azure.account_key, shared_key_string_to_sign(date, azure.account, url));
  if (!mac) return std::unexpected(mac.error());
  const std::string signature =
      base64_encode(std::string_view(reinterpret_cast<const char*>(mac->data()), mac->size()));
  return ObjstoreHeaders{{"x-ms-date", std::string(date)},
          {"x-ms-version", std::string(azure_version)},
          {"authorization", "SharedKey " + azure.account + ":" + signature}};
}

std::string objstore_relative_key(std::string_view prefix, std::string_view key) {
  if (key.starts_with(prefix)) key.remove_prefix(prefix.size());
  while (key.starts_with('/')) key.remove_prefix(1);
  return "/" + std::string(key);
}

}  // namespace nilvo
