#pragma once

// The DynamoDB target "dynamodb://[REGION][?endpoint=URL]" (or "dynamodb:"):
// the region every request is signed for and the URL every request is posted
// to. Without "endpoint=" the URL is the region's public endpoint, built only
// from a region of ASCII letters, digits and "-", since any other byte could
// move a signed request to another host. An endpoint that would carry a
// signature in the clear to a remote host is refused.

#include "nilvo-dynamodb/src/error/error.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

struct DynamodbTarget {
  std::string region;
  std::string endpoint;
};

// Reads the target; the region comes from `resolve_aws_region`. Fails with the
// bad-target error, or with the endpoint check's text as a request failure.
std::expected<DynamodbTarget, DynamodbError> parse_dynamodb_target(std::string_view target);

}  // namespace nilvo
