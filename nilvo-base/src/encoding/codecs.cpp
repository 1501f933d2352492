/*
 * Turns bytes into hexadecimal, base64 and base32 text and back. The encoders pack bytes into a
 * fixed-size group and cut it into symbols from the top. The base64 and base32 decoders map each
 * character to its value, stop at the first foreign one, and push the values into a BitSink that
 * writes bytes as they fill up; hexadecimal pairs its digits directly. decode_by_scheme picks a
 * decoder that also checks the number of symbols, while base64_decode stands apart and does not.
 * No state outlives a call.
 */
#include "nilvo-base/src/encoding/encoding.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <cstdint>
#include <cstdlib>

namespace nilvo {

// ---------------------------------------------------------------- byte codecs

namespace {

constexpr std::string_view hex_digits = "0123456789abcdef";
constexpr std::string_view base32_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view crockford_alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Lies outside the range of symbol values. decode_hex also uses it for "no first digit held" and
// compares it with the result of ascii_hex_value.
constexpr int invalid = -1;

// Form feed counts here, but base64_decode has its own list without it and so refuses that byte.
bool is_ascii_white_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Standard alphabet; with `both`, the URL-safe symbols too.
int base64_value(char c, bool both) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || (both && c == '-')) return 62;
  if (c == '/' || (both && c == '_')) return 63;
  return invalid;
}

int base32_value(char c, bool crockford) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (!crockford) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '2' && c <= '7') return c - '2' + 26;
    return invalid;
  }
  if (c >= '0' && c <= '9') return c - '0';
  switch (c) {
    case 'O': return 0;
    case 'I':
    case 'L': return 1;
    case 'U': return invalid;
    default: break;
  }
  // The alphabet has no I, L, O or U, so a letter's value is its position and not its distance
  // from A: J gives 18.
  const std::size_t at = crockford_alphabet.find(c);
  return at == std::string_view::npos ? invalid : static_cast<int>(at);
}

// Symbols of 5 bits, read most significant bit first, from groups of five
// bytes; a short last group is filled with zero bytes.
std::string base32_with(std::string_view bytes, std::string_view alphabet, bool pad) {
  // Symbols needed for 0 to 5 bytes, the bits divided by 5 and rounded up: 2 bytes are 16 bits and
  // take 4 symbols.
  static constexpr std::size_t symbols_for[] = {0, 2, 4, 5, 7, 8};
  std::string out;
  out.reserve(8 * (bytes.size() / 5 + (bytes.size() % 5 != 0 ? 1 : 0)));
  for (std::size_t i = 0; i < bytes.size(); i += 5) {
    const std::size_t length = bytes.size() - i < 5 ? bytes.size() - i : 5;
    std::uint64_t group = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      group <<= 8;
      if (k < length) group |= static_cast<unsigned char>(bytes[i + k]);
    }
    const std::size_t symbols = symbols_for[length];
    // The group is always 40 bits wide, so the first symbol is at shift 35. The byte 0x66 alone
    // gives 12 and 24, "MY" in the standard alphabet, then six "=" when padded.
    for (std::size_t k = 0; k < symbols; ++k) out += alphabet[(group >> (35 - 5 * k)) & 0x1F];
    if (pad) out.append(8 - symbols, '=');
  }
  return out;
}

// Collects bits `width` at a time and emits every complete byte.
struct BitSink {
  std::string& out;
  std::uint32_t pending = 0;
  int bits = 0;

  void push(int value, int width) {
    // At most 7 bits wait between calls, so 16 bits suffice for widths up to 8, and one push
    // completes at most one byte. For base64 "TW", 19 and 22 make 12 bits: 0x4D goes out and 4
    // bits stay.
    pending = ((pending << width) | static_cast<std::uint32_t>(value)) & 0xFFFF;
    bits += width;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((pending >> bits) & 0xFF);
    }
  }
};

std::optional<std::string> decode_hex(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 2);
  int high = invalid;
  for (const char c : text) {
    if (is_ascii_white_space(c)) continue;
    const int value = ascii_hex_value(c);
    if (value == invalid) return std::nullopt;
    if (high == invalid) {
      high = value;
    } else {
      out += static_cast<char>(high << 4 | value);
      high = invalid;
    }
  }
  if (high != invalid) return std::nullopt;  // odd number of digits
  return out;
}

// Either alphabet; "=" and white space removed wherever they stand.
std::optional<std::string> decode_base64_strict(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  BitSink sink{out};
  std::size_t symbols = 0;
  for (const char c : text) {
    if (c == '=' || is_ascii_white_space(c)) continue;
    const int value = base64_value(c, true);
    if (value == invalid) return std::nullopt;
    sink.push(value, 6);
    ++symbols;
  }
  // Other leftover bits are dropped unchecked: "TQ" and "TR" both decode to the single byte 0x4D.
  if (symbols % 4 == 1) return std::nullopt;  // a lone symbol carries no byte
  return out;
}

}  // namespace

std::string hex_encode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += hex_digits[b >> 4];
    out += hex_digits[b & 0xF];
  }
  return out;
}

std::string base64_encode_with(std::string_view bytes, std::string_view alphabet, bool pad) {
  if (alphabet.size() != 64) alphabet = base64_standard_alphabet;
  std::string out;
  out.reserve(4 * (bytes.size() / 3 + (bytes.size() % 3 != 0 ? 1 : 0)));
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  // i advances only while three bytes remain, so the unsigned subtraction cannot wrap.
  for (; bytes.size() - i >= 3; i += 3) {
    const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += alphabet[group >> 18];
    out += alphabet[(group >> 12) & 0x3F];
    out += alphabet[(group >> 6) & 0x3F];
    out += alphabet[group & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  // Missing bytes count as zero. The single byte 0x4D gives "TQ" and two "=", while two bytes give
  // three symbols and one "=".
  const std::uint32_t group = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
  out += alphabet[group >> 18];
  out += alphabet[(group >> 12) & 0x3F];
  if (rest == 2) out += alphabet[(group >> 6) & 0x3F];
  if (pad) out.append(3 - rest, '=');
  return out;
}

std::string base64_encode(std::string_view bytes) { return base64_encode_with(bytes, base64_standard_alphabet, true); }

std::string base32_encode(std::string_view bytes) { return base32_with(bytes, base32_alphabet, true); }

std::string crockford_base32(std::string_view bytes) { return base32_with(bytes, crockford_alphabet, false); }

// Symbols are not counted, so a lone "A" gives an empty string and not none; "-" and "_" are
// refused.
std::optional<std::string> base64_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  BitSink sink{out};
  for (const char c : text) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '=') continue;
    const int value = base64_value(c, false);
    if (value == invalid) return std::nullopt;
    sink.push(value, 6);
  }
  return out;
}

std::optional<std::string> base32_decode(std::string_view text, bool crockford) {
  std::string out;
  out.reserve(text.size() / 8 * 5 + 4);
  BitSink sink{out};
  std::size_t symbols = 0;
  for (const char c : text) {
    if (c == '-' || c == '=' || is_ascii_white_space(c)) continue;
    const int value = base32_value(c, crockford);
    if (value == invalid) return std::nullopt;
    sink.push(value, 5);
    ++symbols;
  }
  // No byte count gives these lengths.
  const std::size_t tail = symbols % 8;
  // The last symbol would complete no byte: 3 symbols hold 15 bits, but one byte needs only 2
  // symbols, and 6 hold 30 bits, where 5 already carry three bytes.
  if (tail == 1 || tail == 3 || tail == 6) return std::nullopt;
  return out;
}

std::optional<std::string> decode_by_scheme(std::string_view scheme, std::string_view text) {
  if (scheme == "hex") return decode_hex(text);
  // Both names share one decoder, so either accepts both alphabets, even mixed in one text.
  if (scheme == "base64" || scheme == "base64url") return decode_base64_strict(text);
  if (scheme == "base32") return base32_decode(text, false);
  if (scheme == "crockford32") return base32_decode(text, true);
  return std::nullopt;
}

}  // namespace nilvo
