#pragma once

// What the legacy and the binary workbook records share: little-endian
// fields, the packed RK number and the error codes. Callers check lengths.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace nilvo {

inline std::uint16_t binary_u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
inline std::uint32_t binary_u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(binary_u16(b, at)) | static_cast<std::uint32_t>(binary_u16(b, at + 2)) << 16;
}
inline double binary_double(std::string_view b, std::size_t at) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(binary_u32(b, at)) |
                               static_cast<std::uint64_t>(binary_u32(b, at + 4)) << 32);
}

// A 30-bit integer or the top of a double, perhaps in hundredths.
inline double binary_rk_number(std::uint32_t rk) {
  const double value = (rk & 2) ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                                : std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
  return (rk & 1) ? value / 100 : value;
}

inline std::string binary_error_text(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return "#ERROR!";
  }
}

}  // namespace nilvo
