#pragma once

// Writing CBOR test input: hex text, and the few heads the cases build by hand.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace nilvo::testing {

// "18 2a" to its bytes; blanks are ignored.
inline std::string hex(std::string_view text) {
  std::string out;
  int high = -1;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      out += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  return out;
}

// A head of major type `major` with an eight-byte argument.
inline std::string head64(unsigned major, std::uint64_t argument) {
  std::string out(1, static_cast<char>((major << 5) | 27));
  for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((argument >> shift) & 0xFF);
  return out;
}

inline std::string double_item(double x) { return "\xfb" + head64(0, std::bit_cast<std::uint64_t>(x)).substr(1); }

inline std::string text_item(std::string_view text) {
  // Lengths below 256 are enough here.
  std::string out;
  if (text.size() < 24) {
    out += static_cast<char>(0x60 | text.size());
  } else {
    out += '\x78';
    out += static_cast<char>(text.size());
  }
  out += text;
  return out;
}

}  // namespace nilvo::testing
