/*
 * Checks the base64, base32, Crockford base32 and hex encoders, the SHA-256 functions and two
 * decoders. The encoders are held to fixed vectors first, then to length formulas and round trips
 * for inputs of 0 to 40 bytes. The decoders differ on purpose-built rows: `decode_by_scheme`
 * refuses a lone leftover base64 symbol and reads both base64 alphabets, while `base64_decode`
 * drops such a symbol and reads the standard alphabet only.
 */
#include "nilvo-base/src/encoding/encoding.hpp"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;

// One input with the expected output of each encoder. The hex form also names the row in failure
// messages, since the bytes themselves may not print.
struct EncodeCase {
  std::string_view bytes;
  std::string_view base64;
  std::string_view base64url;  // unpadded URL-safe alphabet
  std::string_view base32;
  std::string_view crockford;
  std::string_view hex;
};

TEST(Encoders, Rfc4648VectorsAndCrockford) {
  // The inputs grow by one byte, so every remainder modulo 3 and modulo 5 occurs. "f" is 01100110:
  // cut in sixes it is 25 and 32, "Zg"; cut in fives it is 12 and 24, "MY" in base32 and "CR" in
  // Crockford's alphabet. The last row needs its `sv`, or the literal would end at the zero byte.
  const EncodeCase cases[] = {
      {"", "", "", "", "", ""},
      {"f", "Zg==", "Zg", "MY======", "CR", "66"},
      {"fo", "Zm8=", "Zm8", "MZXQ====", "CSQG", "666f"},
      {"foo", "Zm9v", "Zm9v", "MZXW6===", "CSQPY", "666f6f"},
      {"foob", "Zm9vYg==", "Zm9vYg", "MZXW6YQ=", "CSQPYRG", "666f6f62"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE", "MZXW6YTB", "CSQPYRK1", "666f6f6261"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy", "MZXW6YTBOI======", "CSQPYRK1E8", "666f6f626172"},
      // Symbols 62 and 63, and bytes below 16.
      {"\xfb\xff\xbf\x00\x0f"sv, "+/+/AA8=", "-_-_AA8", "7P736AAP", "ZFZVY00F", "fbffbf000f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nilvo::base64_encode(c.bytes), c.base64) << c.hex;
    // The last argument turns the padding off.
    EXPECT_EQ(nilvo::base64_encode_with(c.bytes, nilvo::base64_url_alphabet, false), c.base64url) << c.hex;
    EXPECT_EQ(nilvo::base32_encode(c.bytes), c.base32) << c.hex;
    EXPECT_EQ(nilvo::crockford_base32(c.bytes), c.crockford) << c.hex;
    EXPECT_EQ(nilvo::hex_encode(c.bytes), c.hex);
  }
}

TEST(Encoders, LengthsFollowTheGroupSizes) {
  std::string bytes;
  for (std::size_t n = 0; n <= 40; ++n) {
    // For n = 4 the padded length is 4 * (6 / 3) = 8, and the bare one is 4 * 1 + 2 = 6, as in
    // "Zm9vYg==" and "Zm9vYg".
    const std::size_t base64_padded = 4 * ((n + 2) / 3);
    const std::size_t base64_bare = 4 * (n / 3) + (n % 3 == 0 ? 0 : n % 3 + 1);
    // The string is a table indexed by the bytes left over: 1 to 4 bytes are 8, 16, 24 and 32
    // bits, which take 2, 4, 5 and 7 symbols of five bits. For n = 6 that is 8 + 2 = 10. The `sv`
    // keeps the leading zero entry.
    const std::size_t base32_symbols = 8 * (n / 5) + std::string_view("\0\2\4\5\7"sv)[n % 5];
    EXPECT_EQ(nilvo::base64_encode(bytes).size(), base64_padded) << n;
    const std::string url = nilvo::base64_encode_with(bytes, nilvo::base64_url_alphabet, false);
    EXPECT_EQ(url.size(), base64_bare) << n;
    EXPECT_EQ(url.find_first_of("=+/"), std::string::npos) << url;
    EXPECT_EQ(nilvo::base32_encode(bytes).size(), 8 * ((n + 4) / 5)) << n;
    EXPECT_EQ(nilvo::crockford_base32(bytes).size(), base32_symbols) << n;
    // Every encoding decodes back to the same bytes.
    EXPECT_EQ(nilvo::decode_by_scheme("base64", nilvo::base64_encode(bytes)), bytes) << n;
    EXPECT_EQ(nilvo::decode_by_scheme("base64url", url), bytes) << n;
    EXPECT_EQ(nilvo::base64_decode(nilvo::base64_encode(bytes)), bytes) << n;
    EXPECT_EQ(nilvo::decode_by_scheme("base32", nilvo::base32_encode(bytes)), bytes) << n;
    EXPECT_EQ(nilvo::decode_by_scheme("crockford32", nilvo::crockford_base32(bytes)), bytes) << n;
    EXPECT_EQ(nilvo::decode_by_scheme("hex", nilvo::hex_encode(bytes)), bytes) << n;
    // Added after the checks, so round n sees exactly n bytes. The value wraps modulo 256, and as
    // 37 is odd no byte repeats within the 40 added in rounds that are checked.
    bytes += static_cast<char>(0xF1 - 37 * n);
  }
}

// The third message has 56 bytes: with the padding byte and the 8-byte length it no longer fits
// one 64-byte block, so a second block is hashed.
TEST(Sha256, KnownDigests) {
  EXPECT_EQ(nilvo::sha256_hex("").value(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(nilvo::sha256_hex("abc").value(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(nilvo::sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq").value(),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // The raw digest holds the bytes in the order of the hex form, which begins with "ba" and ends
  // with "ad".
  const nilvo::Sha256Digest digest = nilvo::sha256_digest("abc").value();
  EXPECT_EQ(digest[0], 0xba);
  EXPECT_EQ(digest[31], 0xad);
}

struct DecodeCase {
  std::string_view scheme;
  std::string_view text;
  std::optional<std::string_view> bytes;  // none: absent
};

TEST(DecodeByScheme, Cases) {
  // The refused base32 lengths leave 1, 3 or 6 symbols modulo 8, counts that no whole number of
  // bytes produces; for base64 the only such remainder is 1 modulo 4. Padding, blanks and hyphens
  // are not counted where the rows show them removed.
  const DecodeCase cases[] = {
      {"base64", "", ""},
      {"base64", "Zm9v", "foo"},
      {"base64", "Zm9vYg==", "foob"},
      {"base64", "Zm9vYg", "foob"},
      {"base64", "Zm9v\n", "foo"},
      {"base64", " Zm 9v \t", "foo"},
      {"base64", "Zm9v====", "foo"},
      {"base64", "Zm=9v", "foo"},          // "=" is removed wherever it stands
      {"base64", "Zm9vY", std::nullopt},    // one symbol left over
      {"base64", "Zm9v.", std::nullopt},
      {"base64", "Zm*9v", std::nullopt},
      {"base64", "-_-_AA8", "\xfb\xff\xbf\x00\x0f"sv},  // either alphabet under either name
      {"base64url", "+/-_", "\xfb\xff\xbf"},
      {"base64url", "Zm9vYmFy", "foobar"},
      {"hex", "", ""},
      {"hex", "666F6f", "foo"},
      {"hex", "66 6f\n6f\f", "foo"},
      {"hex", "666", std::nullopt},
      {"hex", "6g", std::nullopt},
      {"hex", "0x66", std::nullopt},
      {"hex", "66\v6f", std::nullopt},     // vertical tab is not removed
      {"base32", "", ""},
      {"base32", "MZXW6YTBOI======", "foobar"},
      {"base32", "mzxw6ytboi", "foobar"},
      {"base32", "MZXW-6YTB OI", "foobar"},
      {"base32", "MY", "f"},
      {"base32", "M", std::nullopt},
      {"base32", "MZX", std::nullopt},
      {"base32", "MZXW6Y", std::nullopt},
      {"base32", "MZXW6YTBM", std::nullopt},  // 9 symbols: 1 modulo 8
      {"base32", "MY1", std::nullopt},        // 1 is not in this alphabet
      {"crockford32", "CSQPYRK1E8", "foobar"},
      {"crockford32", "csqpyrk1e8", "foobar"},
      {"crockford32", "CSQP-YRK1-E8", "foobar"},
      {"crockford32", "CSQPYRKlE8", "foobar"},  // l reads as 1
      {"crockford32", "CSQPYRKiE8", "foobar"},  // i reads as 1
      {"crockford32", "o0", "\0"sv},            // o reads as 0
      {"crockford32", "CSQPYRKuE8", std::nullopt},
      {"crockford32", "C", std::nullopt},
      // Scheme names are exact.
      {"Base64", "Zm9v", std::nullopt},
      {"HEX", "66", std::nullopt},
      {"base-64", "Zm9v", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto decoded = nilvo::decode_by_scheme(c.scheme, c.text);
    // The assertion comes before the dereference and ends the test at the first row without a
    // result.
    if (c.bytes) {
      ASSERT_TRUE(decoded.has_value()) << c.scheme << " " << c.text;
      EXPECT_EQ(*decoded, *c.bytes) << c.scheme << " " << c.text;
    } else {
      EXPECT_FALSE(decoded.has_value()) << c.scheme << " " << c.text;
    }
  }
}

TEST(Base64Decode, LenientReader) {
  // In the "YQ\tQ" row the symbols are 24, 16 and 16, or 011000 010000 010000: two full bytes,
  // 0x61 and 0x04, and two spare bits that are dropped.
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"", ""},
      {"Zm9vYmFy", "foobar"},
      {"Zm9vY", "foo"},                // the lone symbol is dropped
      {"Zm9vYg=", "foob"},             // padding is not checked
      {"Zm9v\r\nYmFy", "foobar"},
      {"=Zm=9v=", "foo"},
      {"Zm9vYQ\tQ", "fooa\x04"},       // every full byte of the pending bits
      {"Zm9v\fYmFy", std::nullopt},    // form feed is not skipped
      {"Zm9v-_", std::nullopt},        // URL-safe symbols are not read
      {"Zm9v.", std::nullopt},
  };
  for (const auto& [text, bytes] : cases) {
    const auto decoded = nilvo::base64_decode(text);
    if (bytes) {
      ASSERT_TRUE(decoded.has_value()) << text;
      EXPECT_EQ(*decoded, *bytes) << text;
    } else {
      EXPECT_FALSE(decoded.has_value()) << text;
    }
  }
}

}  // namespace
