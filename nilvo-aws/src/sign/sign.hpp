#pragma once

// AWS Signature Version 4 (HMAC-SHA256): the headers that sign one request as
// it will be sent, made from its method, URL, body and extra headers, the
// credentials, region and service, and the clock. The canonical path and query
// are decoded once and encoded once, so "%2F" and "/" sign alike.
// Invariants: nothing is kept between calls; the authorization header comes
// last, the others sorted by name and then by value. Signing fails only where
// SHA-256 does (the cryptography library cannot be loaded).

#include "nilvo-aws/src/chain/chain.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/encoding/hmac.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

using AwsHeaders = std::vector<std::pair<std::string, std::string>>;

// The signed headers for a request at the current clock: "host",
// "x-amz-content-sha256", "x-amz-date", "x-amz-security-token" with a session
// token and the extra headers (names lower-cased), then "authorization".
std::expected<AwsHeaders, std::string> sign_aws_request(const AwsCredentials& credentials, std::string_view method,
                                                        std::string_view url, std::string_view region,
                                                        std::string_view service, std::string_view body,
                                                        const AwsHeaders& extra_headers);

// The same at a given time, in whole seconds since 1970 (the clock's reading).
std::expected<AwsHeaders, std::string> sign_aws_request_at(std::int64_t seconds, const AwsCredentials& credentials,
                                                           std::string_view method, std::string_view url,
                                                           std::string_view region, std::string_view service,
                                                           std::string_view body, const AwsHeaders& extra_headers);

// The canonical request the signature covers, for the headers `sign_aws_request_at`
// would send (without "authorization").
std::expected<std::string, std::string> aws_canonical_request(std::string_view method, std::string_view url,
                                                              const AwsHeaders& signed_headers, std::string_view body);

}  // namespace nilvo
