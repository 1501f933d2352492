#pragma once

// HMAC (RFC 2104) over SHA-256 with 64-byte blocks: the AWS signer, the
// object store's Azure SharedKey and the Cosmos DB master key sign with it.

#include "nilvo-base/src/encoding/encoding.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

// A key longer than a block is hashed first. An error only where SHA-256
// itself gives one.
std::expected<Sha256Digest, std::string> hmac_sha256(std::string_view key, std::string_view message);

}  // namespace nilvo
