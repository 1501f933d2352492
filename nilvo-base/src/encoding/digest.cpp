#include "nilvo-base/src/encoding/encoding.hpp"

#include "nilvo-base/src/loading/loading.hpp"

#include <openssl/evp.h>

namespace nilvo {

namespace {

#define NILVO_CRYPTO_FUNCTIONS(X) X(EVP_Digest) X(EVP_sha256)
NILVO_LIBRARY_TABLE(CryptoFunctions, NILVO_CRYPTO_FUNCTIONS)

// libcrypto, loaded on the first digest: few queries hash anything.
NILVO_LIBRARY_ACCESS(CryptoFunctions, crypto_lib, "crypto", "cryptography")

}  // namespace

std::expected<Sha256Digest, std::string> sha256_digest(std::string_view bytes) {
  std::string error;
  const CryptoFunctions* crypto = crypto_lib(error);
  if (crypto == nullptr) return std::unexpected(std::move(error));
  Sha256Digest digest{};
  unsigned int length = 0;
  // Signatures and cache keys depend on it: a partial digest must not escape.
  if (crypto->EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, crypto->EVP_sha256(), nullptr) != 1 ||
      length != digest.size())
    return std::unexpected(std::string("the SHA-256 digest could not be computed"));
  return digest;
}

std::expected<std::string, std::string> sha256_hex(std::string_view bytes) {
  auto digest = sha256_digest(bytes);
  if (!digest) return std::unexpected(std::move(digest.error()));
  return hex_encode(std::string_view(reinterpret_cast<const char*>(digest->data()), digest->size()));
}

}  // namespace nilvo
