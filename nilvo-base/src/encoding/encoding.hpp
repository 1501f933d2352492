#pragma once

// Bytes into text and text into bytes. One routine (`decode_text_bytes`) turns the bytes of
// every reader into text, so that charset labels, byte-order marks, the UTF-8 default and
// the error texts agree: a declared label first, then a byte-order mark, then a label the
// content declares about itself (the XML and HTML sniffers), else strict UTF-8. Labels
// resolve to a closed set of encodings; UTF-8 and UTF-16 are decoded here (and UTF-32, by its
// byte-order mark alone: no label names it), the legacy encodings through ICU tables and
// converters. Beside it: the byte codecs of the "decode"
// function and the readers (hex, base64, base32, Crockford's base32), SHA-256, and
// AES-128 decryption for formats that store their text so.
// Invariants: decoding with a known encoding never fails and counts every malformed sequence
// as one U+FFFD; codec decoders give none, never a partial result; sniffers read only and
// never fail.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace nilvo {

// ---------------------------------------------------------------- labels
// The text encodings that charset labels name, and the lookup of a label.

// Every encoding a label can select. The "replacement" encoding is absent on
// purpose: its labels are refused like unknown ones.
enum class Encoding : std::uint8_t {
  Utf8,
  Ibm866,
  Iso8859_2,
  Iso8859_3,
  Iso8859_4,
  Iso8859_5,
  Iso8859_6,
  Iso8859_7,
  Iso8859_8,
  Iso8859_8I,
  Iso8859_10,
  Iso8859_13,
  Iso8859_14,
  Iso8859_15,
  Iso8859_16,
  Koi8R,
  Koi8U,
  Macintosh,
  Windows874,
  Windows1250,
  Windows1251,
  Windows1252,
  Windows1253,
  Windows1254,
  Windows1255,
  Windows1256,
  Windows1257,
  Windows1258,
  XMacCyrillic,
  Gbk,
  Gb18030,
  Big5,
  EucJp,
  Iso2022Jp,
  ShiftJis,
  EucKr,
  Utf16Be,
  Utf16Le,
  XUserDefined,
};

// The canonical name, such as "UTF-8", "windows-1251" or "Shift_JIS".
std::string_view canonical_name(Encoding encoding) noexcept;

// The encoding a label names: surrounding Unicode white space is ignored and
// ASCII letters match in either case. Unknown labels and labels of the
// "replacement" encoding give none.
std::optional<Encoding> encoding_for_label(std::string_view label) noexcept;

// The label of a Windows font character set (an RTF "\fcharset", a Word
// font's "chs"): the Windows and Mac character sets that name a code page;
// none for ANSI, default, symbol, OEM and unknown values.
std::optional<std::string_view> font_charset_label(std::int32_t charset) noexcept;

// ---------------------------------------------------------------- decoding text
// Turning text bytes into text: one routine for every reader, so that charset
// labels, byte-order marks, the UTF-8 default and the error texts agree.

// How the encoding was chosen.
enum class DetectedBy : std::uint8_t {
  Declared = 0,       // a label given by the caller or the container
  ByteOrderMark = 1,  // EF BB BF, FF FE or FE FF at the start
  Sniffed = 2,        // a label the sniffer found in the content
  Utf8Default = 3,    // nothing declared; the bytes were valid UTF-8
};

struct DecodedText {
  std::string text;
  std::string encoding;  // canonical name, e.g. "UTF-8"
  std::uint64_t replacements = 0;  // malformed sequences replaced by U+FFFD
  DetectedBy detected_by = DetectedBy::Utf8Default;
};

struct TextDecodeError {
  struct UnknownLabel {
    std::string label;  // as written, untrimmed
  };
  struct NotUtf8 {
    std::uint64_t offset;  // first byte that is not part of valid UTF-8
  };
  std::variant<UnknownLabel, NotUtf8> variant;

  static TextDecodeError unknown_label(std::string_view label);
  static TextDecodeError not_utf8(std::uint64_t offset);

  // Appends the message a user reads.
  void display(std::string& out) const;
  std::string message() const;
};

// Given the reader's name for the content (a file name, a member path) and
// the bytes, the charset label the content declares about itself, if any.
using CharsetSniffer = std::function<std::optional<std::string>(std::string_view name, std::string_view bytes)>;

struct DecodeOptions {
  std::optional<std::string> label;  // declared, stored as written
  CharsetSniffer sniffer;            // empty when there is none
};

// The declared label, else a byte-order mark (UTF-8, UTF-32, UTF-16), else the
// sniffer's label, else strict UTF-8. `name` is handed to the sniffer only.
std::expected<DecodedText, TextDecodeError> decode_text_bytes(const DecodeOptions& options, std::string_view name,
                                                              std::string_view bytes);

// A label the container gives its member (a help file's charset, a message
// part's charset), and where it stands in the chain above: before the sniffer
// or after it. A label that names no encoding is the unknown-label error.
enum class ContainerLabelPlace : std::uint8_t { before_sniffer = 0, after_sniffer = 1 };
struct ContainerLabel {
  std::string_view label;
  ContainerLabelPlace place = ContainerLabelPlace::before_sniffer;
};
// `decode_text_bytes` with the container's label in its place (none: the same).
std::expected<DecodedText, TextDecodeError> decode_text_bytes(const DecodeOptions& options, std::string_view name,
                                                              std::string_view bytes,
                                                              std::optional<ContainerLabel> container);
// The same over bytes the caller gives up: strict UTF-8 under no label or mark
// becomes the text without a copy, so a large member is held once.
std::expected<DecodedText, TextDecodeError> decode_owned_text_bytes(const DecodeOptions& options, std::string_view name,
                                                                    std::string&& bytes,
                                                                    std::optional<ContainerLabel> container = std::nullopt);

// Whether `decode_text_bytes` gives the bytes as they are: no label, no byte-order
// mark, no label sniffed, strict UTF-8. A reader can then read them where they lie.
bool decodes_as_itself(const DecodeOptions& options, std::string_view name, std::string_view bytes);

// The options with `label` replaced by the given one when it names an
// encoding; unchanged without a label; the unknown-label error otherwise.
std::expected<DecodeOptions, TextDecodeError> with_declared_label(DecodeOptions options,
                                                                  std::optional<std::string_view> label);

// Decodes the whole input with a known encoding: a byte-order mark of that
// same encoding at the start is dropped, every malformed sequence becomes one
// U+FFFD and is counted. Never fails.
DecodedText decode_with_encoding(std::string_view bytes, Encoding encoding, DetectedBy source);

// The text of the bytes decoded with the encoding a label names (as a
// sniffed label); none for an unknown label. For charsets of message parts.
std::optional<std::string> decode_with_label(std::string_view bytes, std::string_view label);

// The label an XML declaration at the very start names in its "encoding"
// value, quoted with " or '; none for no declaration, an unquoted or empty
// value, or a declaration without its closing "?>".
std::optional<std::string> sniff_xml_encoding(std::string_view bytes);

// Length of the longest prefix of `bytes` that is valid UTF-8.
std::size_t utf8_valid_up_to(std::string_view bytes) noexcept;
// The same for a long text, checked in pieces over a few threads.
std::size_t utf8_valid_up_to_split(std::string_view bytes);

// The bytes read as UTF-8, each invalid sequence replaced by one U+FFFD; a
// leading byte-order mark is kept as it stands (output of a program, say).
std::string decode_utf8_replacing(std::string_view bytes);

// An environment variable's value; none when it is unset or not valid UTF-8.
std::optional<std::string> utf8_environment_variable(const char* name);

// ---------------------------------------------------------------- declarations in the content
// The charset an HTML document declares about itself, found before the bytes
// are decoded: an XML declaration at the very start, else a `meta` element in
// the first 1,024 bytes. The label comes back as written, not checked against
// the known encodings; a `meta` label is lower case. The fallbacks when
// nothing is declared belong to the decoder.

// Never fails: whatever does not read as a declaration gives none.
std::optional<std::string> sniff_html_charset(std::string_view bytes);

// `text` starts with `quote`: what follows it up to the next `quote` (or the
// end), trimmed of White_Space.
std::string quoted_text(std::string_view text, char quote);

// ---------------------------------------------------------------- byte codecs
// Byte-to-text encoders and text-to-byte decoders. Encoders accept any bytes
// and never fail; decoders answer none for input that is not valid for the
// scheme, never a partial result.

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

// ---------------------------------------------------------------- digests

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 of the whole input. The cryptography library is loaded on the
// first call; when it cannot be, or it refuses, the error says so.
std::expected<Sha256Digest, std::string> sha256_digest(std::string_view bytes);

// The digest as 64 lower-case hexadecimal digits.
std::expected<std::string, std::string> sha256_hex(std::string_view bytes);

// AES-128 in ECB mode without padding, for formats that store their text so
// (a 16-byte key; the data a whole number of blocks). Loads the cryptography
// library as the digest does.
std::expected<std::string, std::string> aes128_ecb_decrypt(std::string_view key, std::string_view data);

}  // namespace nilvo
