#include "nilvo-base/src/encoding/sha256.hpp"

#include "nilvo-base/src/encoding/codecs.hpp"

#include <openssl/evp.h>

#include <cstdlib>

namespace nilvo {

Sha256Digest sha256_digest(std::string_view bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    // Signatures and cache keys depend on it; a wrong digest must not escape.
    std::abort();
  }
  return digest;
}

std::string sha256_hex(std::string_view bytes) {
  const Sha256Digest digest = sha256_digest(bytes);
  return hex_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace nilvo
