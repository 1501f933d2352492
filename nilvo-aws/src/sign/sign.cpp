/*
 * Signs an HTTP request with AWS Signature Version 4 and returns the headers to send. The request
 * is first reduced to one canonical text, whose hash goes into a string to sign together with the
 * time and scope; a chain of HMACs starting at the secret key then turns that string into the
 * signature. Date, time and scope derive from a single seconds value, so they agree with each
 * other. Hashing failures come back as the error string.
 */
#include "nilvo-aws/src/sign/sign.hpp"

#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace nilvo {

namespace {

// The view points into the digest, which must outlive it.
std::string_view digest_bytes(const Sha256Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

struct UrlParts {
  std::string_view host;
  std::string_view path;
  std::string_view query;
};

UrlParts split_url(std::string_view url) {
  if (url.starts_with("https://")) {
    url.remove_prefix(8);
  } else if (url.starts_with("http://")) {
    url.remove_prefix(7);
  }
  UrlParts parts;
  const std::size_t slash = url.find('/');
  parts.host = url.substr(0, slash);
  if (slash == std::string_view::npos) return parts;
  const std::string_view rest = url.substr(slash + 1);
  const std::size_t question = rest.find('?');
  parts.path = rest.substr(0, question);
  if (question != std::string_view::npos) parts.query = rest.substr(question + 1);
  return parts;
}

std::string canonical_query(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // Decoding before encoding gives each name and value one spelling, however the URL escaped it.
  for (const QueryPair& pair : split_query_pairs(query))
    pairs.emplace_back(percent_encode_component(percent_decode(pair.name)),
                       percent_encode_component(percent_decode(pair.value)));
  // Sorting works on the encoded text, by name and then by value, so the order of parameters in
  // the URL does not affect the signature.
  std::sort(pairs.begin(), pairs.end());
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    out += name;
    out.push_back('=');
    out += value;
  }
  return out;
}

// Days since 1970 to the civil date (eras of 146097 days from 0000-03-01).
void civil_from_days(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
  // Counting years from 1 March puts the leap day last, so month lengths follow one formula. Day 0
  // becomes 719468: era 4, day 135080 of it, year 369, day 306 of that year and month index 10,
  // which is 1 January 1970.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, hence the added one.
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

// Headers are written in the order given, so the caller must pass them lower-cased and sorted, as
// sign_aws_request_at does.
std::expected<std::string, std::string> aws_canonical_request(std::string_view method, std::string_view url,
                                                              const AwsHeaders& signed_headers, std::string_view body) {
  auto body_hash = sha256_hex(body);
  if (!body_hash) return body_hash;
  const UrlParts parts = split_url(url);
  std::string out(method);
  // Puts back the slash that split_url removed; a URL without a path thus signs as "/".
  out += "\n/";
  out += percent_encode_component(percent_decode(parts.path), true);
  out += '\n';
  out += canonical_query(parts.query);
  out += '\n';
  std::string names;
  for (const auto& [name, value] : signed_headers) {
    out += name;
    out += ':';
    out += trim_white_space(value);
    out += '\n';
    if (!names.empty()) names.push_back(';');
    names += name;
  }
  // Each header line already ended in a newline, so this one leaves the blank line that separates
  // the headers from the list of their names.
  out += '\n';
  out += names;
  out += '\n';
  out += *body_hash;
  return out;
}

std::expected<AwsHeaders, std::string> sign_aws_request_at(std::int64_t seconds, const AwsCredentials& credentials,
                                                           std::string_view method, std::string_view url,
                                                           std::string_view region, std::string_view service,
                                                           std::string_view body, const AwsHeaders& extra_headers) {
  if (seconds < 0) throw std::logic_error("clock before 1970");
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  // Division truncates toward zero, which is right only because negative seconds were refused
  // above. For 90061 the day is 1 and the time 01:01:01, giving "19700102T010101Z".
  civil_from_days(seconds / 86400, year, month, day);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%04lld%02u%02u", static_cast<long long>(year), month, day);
  char time[32];
  std::snprintf(time, sizeof time, "%sT%02lld%02lld%02lldZ", stamp, static_cast<long long>(seconds / 3600 % 24),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  const std::string date_stamp(stamp);
  const std::string request_time(time);

  AwsHeaders headers;
  headers.emplace_back("host", std::string(split_url(url).host));
  auto body_hash = sha256_hex(body);
  if (!body_hash) return std::unexpected(std::move(body_hash.error()));
  headers.emplace_back("x-amz-content-sha256", std::move(*body_hash));
  headers.emplace_back("x-amz-date", request_time);
  if (credentials.session_token) headers.emplace_back("x-amz-security-token", *credentials.session_token);
  for (const auto& [name, value] : extra_headers) headers.emplace_back(aws_lowercase(name), value);
  // Sorting must come after the names are lower-cased and before the canonical request is built,
  // since the canonical text and the SignedHeaders list both follow this order.
  std::sort(headers.begin(), headers.end());

  const std::string scope = date_stamp + "/" + std::string(region) + "/" + std::string(service) + "/aws4_request";
  const auto canonical = aws_canonical_request(method, url, headers, body);
  if (!canonical) return std::unexpected(canonical.error());
  const auto canonical_hash = sha256_hex(*canonical);
  if (!canonical_hash) return std::unexpected(canonical_hash.error());
  const std::string to_sign = "AWS4-HMAC-SHA256\n" + request_time + "\n" + scope + "\n" + *canonical_hash;
  // The secret keyed over the date, region, service and "aws4_request" in turn; that key signs.
  auto key = hmac_sha256("AWS4" + credentials.secret_access_key, date_stamp);
  // The last part is the string to sign, not key material, so the final digest is the signature
  // itself. After a failure the remaining steps are skipped and the error is checked once below.
  for (const std::string_view part : {region, service, std::string_view("aws4_request"), std::string_view(to_sign)})
    if (key) key = hmac_sha256(digest_bytes(*key), part);
  if (!key) return std::unexpected(key.error());
  const Sha256Digest& signature = *key;

  std::string names;
  for (const auto& header : headers) {
    if (!names.empty()) names.push_back(';');
    names += header.first;
  }
  // Added after signing, so the authorization header is neither signed nor listed and stays last,
  // outside the sorted order. The other returned headers are covered by the signature and must be
  // sent with these values.
  headers.emplace_back("authorization", "AWS4-HMAC-SHA256 Credential=" + credentials.access_key_id + "/" + scope +
                                            ", SignedHeaders=" + names +
                                            ", Signature=" + hex_encode(digest_bytes(signature)));
  return headers;
}

// Takes the current time, rounded down to whole seconds; a system clock before 1970 makes the call
// throw instead of returning an error.
std::expected<AwsHeaders, std::string> sign_aws_request(const AwsCredentials& credentials, std::string_view method,
                                                        std::string_view url, std::string_view region,
                                                        std::string_view service, std::string_view body,
                                                        const AwsHeaders& extra_headers) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return sign_aws_request_at(std::chrono::floor<std::chrono::seconds>(now).count(), credentials, method, url, region,
                             service, body, extra_headers);
}

}  // namespace nilvo
