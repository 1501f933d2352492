#pragma once

// Master-key authorization of one request: the string to sign (verb
// lower-cased, resource type, resource link, date lower-cased, each line
// ended, one empty line), its HMAC-SHA256 under the account key in base64,
// and the token "type=master&ver=1.0&sig={signature}" percent-encoded as the
// header value. Nothing is kept between calls.

#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

std::string cosmos_string_to_sign(std::string_view verb, std::string_view resource_type,
                                  std::string_view resource_link, std::string_view date);

// The "authorization" header value; an error only where SHA-256 gives one.
std::expected<std::string, std::string> cosmos_authorization(std::string_view key, std::string_view verb,
                                                             std::string_view resource_type,
                                                             std::string_view resource_link, std::string_view date);

}  // namespace nilvo
