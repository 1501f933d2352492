#pragma once

// The names of the blob store: BLAKE3 (default unkeyed mode, 32-byte output) written from
// its published description, portable, one pass over the caller's buffer, and the
// 64-digit lower-case text form of a digest. The chaining stack is a fixed array deep
// enough for 2^64 bytes, so no input grows it.

#include "nilvo-base/src/error/error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace nilvo::bropelik {

// The BLAKE3 digest that names a blob. Equality is byte equality.
struct ContentHash {
  std::array<std::uint8_t, 32> bytes{};

  friend bool operator==(const ContentHash&, const ContentHash&) = default;
};

ContentHash blake3_digest(std::string_view bytes);

// Two lower-case hexadecimal digits per byte, in order, high nibble first.
std::string hash_to_hex(const ContentHash& hash);

class HashParseError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { WrongLength, InvalidChar };

  static HashParseError wrong_length();
  static HashParseError invalid_char();

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

// Exactly 64 digits 0-9 and a-f; the length is weighed first.
std::expected<ContentHash, HashParseError> hash_from_hex(std::string_view text);

}  // namespace nilvo::bropelik
