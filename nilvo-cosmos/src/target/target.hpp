#pragma once

// The Cosmos DB target "cosmos://ACCOUNT/DATABASE[?endpoint=URL]" and the
// account key. Without "endpoint=" the requests go to the account's own host,
// built only from an account of ASCII letters, digits and "-", since any
// other byte could send a signed request elsewhere; an endpoint that would
// carry a signature in the clear to a remote host is refused before the key
// is read. The key is AZURE_COSMOS_KEY's base64 text, decoded once.

#include "nilvo-cosmos/src/error/error.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

struct CosmosTarget {
  std::string database;
  std::string endpoint;  // no trailing "/"
};

std::expected<CosmosTarget, CosmosError> parse_cosmos_target(std::string_view target);

// The decoded key, or `NoKey` when the variable is unset, not UTF-8, blank or
// not base64.
std::expected<std::string, CosmosError> cosmos_account_key();

}  // namespace nilvo
