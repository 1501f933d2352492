#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace nilvo {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 of the whole input.
Sha256Digest sha256_digest(std::string_view bytes);

// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace nilvo
