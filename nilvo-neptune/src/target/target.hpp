#pragma once

// The Neptune source's target, "neptune://HOST[:8182][?region=…&key=PROP]"
// with the further option "endpoint=URL": the endpoint is that URL (trailing
// "/" removed) or "https://HOST:8182" (the port kept when written); the region
// is `resolve_aws_region` of "region=" (taken as written, even empty); "key="
// gives the key properties split at ",". Options are the first piece of each
// name after "?", nothing decoded. An endpoint given goes through
// `check_credential_endpoint` here, before any credential is read, so signed
// requests never cross a network in the clear.

#include "nilvo-neptune/src/error/error.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct NeptuneTarget {
  std::string endpoint;  // no trailing "/"
  std::string region;
  std::vector<std::string> keys;
};

std::expected<NeptuneTarget, NeptuneError> parse_neptune_target(std::string_view target);

}  // namespace nilvo
