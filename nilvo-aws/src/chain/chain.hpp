#pragma once

// The AWS credential chain and region: the environment first, then the shared
// credentials and config files under HOME. Nothing here touches the network or
// reports an error: what is not found is absent, and each source decides what
// absence means for it.
// Invariants: every call reads the environment and the files afresh; a
// variable that is not UTF-8 counts as unset; only HOME locates the files.

#include "nilvo-base/src/encoding/encoding.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

struct AwsCredentials {
  std::string access_key_id;
  std::string secret_access_key;
  std::optional<std::string> session_token;
};

// AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY (with AWS_SESSION_TOKEN), else
// the profile of AWS_PROFILE (default "default") in ~/.aws/credentials.
std::optional<AwsCredentials> load_aws_credentials();

// The explicit region as given, else AWS_REGION, AWS_DEFAULT_REGION, the
// profile's "region" in ~/.aws/config, else "us-east-1".
std::string resolve_aws_region(std::optional<std::string_view> explicit_region);

// The key/value lines of one section of a shared file: keys trimmed and
// lower-cased, values trimmed; none when the section holds no such line.
std::optional<std::map<std::string, std::string>> read_aws_profile(std::string_view text, std::string_view section);

// Full Unicode lower-casing, as key and header names are compared.
std::string aws_lowercase(std::string_view text);

}  // namespace nilvo
