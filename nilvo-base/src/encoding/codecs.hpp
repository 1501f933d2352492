#pragma once

// Byte-to-text encoders and text-to-byte decoders. Encoders accept any bytes
// and never fail; decoders answer none for input that is not valid for the
// scheme, never a partial result.

#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

inline constexpr std::string_view base64_standard_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr std::string_view base64_url_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Two lower-case hexadecimal digits per byte.
std::string hex_encode(std::string_view bytes);

// Base64 with the given 64-character alphabet (the standard one when the
// given one does not have 64 characters); `pad` completes the last group of
// four with "=".
std::string base64_encode_with(std::string_view bytes, std::string_view alphabet, bool pad);
// Standard alphabet, padded.
std::string base64_encode(std::string_view bytes);
// RFC 4648 base32 with "=" padding.
std::string base32_encode(std::string_view bytes);
// Crockford's base32 symbols; no padding, check symbol or hyphens.
std::string crockford_base32(std::string_view bytes);

// The lenient standard-alphabet decoder the source adapters use: tab, line
// feed, carriage return, space and "=" are skipped anywhere, leftover bits at
// the end are dropped unchecked; any other foreign byte gives none.
std::optional<std::string> base64_decode(std::string_view text);

// The decoder of the "decode" function: "hex", "base64", "base64url",
// "base32" or "crockford32" (exact case); any other scheme gives none.
std::optional<std::string> decode_by_scheme(std::string_view scheme, std::string_view text);

// RFC 4648 base32, or Crockford's with `crockford`; white space, "-" and "="
// are ignored and letters match in either case.
std::optional<std::string> base32_decode(std::string_view text, bool crockford);

}  // namespace nilvo
