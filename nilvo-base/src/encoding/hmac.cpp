/*
 * Copies the key, or its digest when it is over 64 bytes, into one block, hashes the message
 * behind one masked copy, and hashes that digest behind the other.
 */
#include "nilvo-base/src/encoding/hmac.hpp"

#include <algorithm>
#include <string>

namespace nilvo {

std::expected<Sha256Digest, std::string> hmac_sha256(std::string_view key, std::string_view message) {
  // The zero fill doubles as key padding: a 20-byte key leaves 44 zero bytes.
  std::string block(64, '\0');
  if (key.size() > 64) {
    const auto hashed = sha256_digest(key);
    if (!hashed) return hashed;
    std::copy(hashed->begin(), hashed->end(), block.begin());
  } else {
    std::copy(key.begin(), key.end(), block.begin());
  }
  std::string inner(block);
  std::string outer(block);
  for (char& c : inner) c = static_cast<char>(c ^ 0x36);
  for (char& c : outer) c = static_cast<char>(c ^ 0x5c);
  inner.append(message);
  const auto inner_digest = sha256_digest(inner);
  if (!inner_digest) return inner_digest;
  outer.append(reinterpret_cast<const char*>(inner_digest->data()), inner_digest->size());
  return sha256_digest(outer);
}

}  // namespace nilvo
