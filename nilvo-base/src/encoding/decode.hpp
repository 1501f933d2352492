#pragma once

// Turning text bytes into text: one routine for every reader, so that charset
// labels, byte-order marks, the UTF-8 default and the error texts agree.

#include "nilvo-base/src/encoding/labels.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace nilvo {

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

// The declared label, else a byte-order mark, else the sniffer's label, else
// strict UTF-8. `name` is handed to the sniffer only.
std::expected<DecodedText, TextDecodeError> decode_text_bytes(const DecodeOptions& options, std::string_view name,
                                                              std::string_view bytes);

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

// The bytes read as UTF-8, each invalid sequence replaced by one U+FFFD; a
// leading byte-order mark is kept as it stands (output of a program, say).
std::string decode_utf8_replacing(std::string_view bytes);

}  // namespace nilvo
