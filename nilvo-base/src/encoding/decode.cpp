#include "nilvo-base/src/encoding/decode.hpp"

#include "nilvo-base/src/debug_text.hpp"

namespace nilvo {

TextDecodeError TextDecodeError::unknown_label(std::string_view label) {
  return TextDecodeError{UnknownLabel{std::string(label)}};
}

TextDecodeError TextDecodeError::not_utf8(std::uint64_t offset) { return TextDecodeError{NotUtf8{offset}}; }

void TextDecodeError::display(std::string& out) const {
  if (const auto* unknown = std::get_if<UnknownLabel>(&variant)) {
    out += "unknown encoding label ";
    append_debug_quote(out, unknown->label);
    out += " (labels are the Encoding Standard's: utf-8, windows-1251, koi8-r, iso-8859-2, \u2026)";
    return;
  }
  const auto& bad = std::get<NotUtf8>(variant);
  out += "not valid UTF-8 at byte ";
  out += std::to_string(bad.offset);
  out += " (no byte-order mark, no declaration); say its encoding with ?encoding=LABEL";
}

std::string TextDecodeError::message() const {
  std::string out;
  display(out);
  return out;
}

namespace {

std::expected<Encoding, TextDecodeError> lookup(std::string_view label) {
  if (auto encoding = encoding_for_label(label)) return *encoding;
  return std::unexpected(TextDecodeError::unknown_label(label));
}

bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::expected<DecodedText, TextDecodeError> decode_text_bytes(const DecodeOptions& options, std::string_view name,
                                                              std::string_view bytes) {
  if (options.label) {
    auto encoding = lookup(*options.label);
    if (!encoding) return std::unexpected(std::move(encoding.error()));
    return decode_with_encoding(bytes, *encoding, DetectedBy::Declared);
  }
  if (starts_with(bytes, "\xEF\xBB\xBF")) return decode_with_encoding(bytes, Encoding::Utf8, DetectedBy::ByteOrderMark);
  if (starts_with(bytes, "\xFF\xFE")) return decode_with_encoding(bytes, Encoding::Utf16Le, DetectedBy::ByteOrderMark);
  if (starts_with(bytes, "\xFE\xFF")) return decode_with_encoding(bytes, Encoding::Utf16Be, DetectedBy::ByteOrderMark);
  if (options.sniffer) {
    if (auto sniffed = options.sniffer(name, bytes)) {
      auto encoding = lookup(*sniffed);
      if (!encoding) return std::unexpected(std::move(encoding.error()));
      return decode_with_encoding(bytes, *encoding, DetectedBy::Sniffed);
    }
  }
  const std::size_t valid = utf8_valid_up_to(bytes);
  if (valid != bytes.size()) return std::unexpected(TextDecodeError::not_utf8(valid));
  return DecodedText{std::string(bytes), std::string(canonical_name(Encoding::Utf8)), 0, DetectedBy::Utf8Default};
}

std::expected<DecodeOptions, TextDecodeError> with_declared_label(DecodeOptions options,
                                                                  std::optional<std::string_view> label) {
  if (!label) return options;
  if (!encoding_for_label(*label)) return std::unexpected(TextDecodeError::unknown_label(*label));
  options.label = std::string(*label);
  return options;
}

std::optional<std::string> decode_with_label(std::string_view bytes, std::string_view label) {
  const std::optional<Encoding> encoding = encoding_for_label(label);
  if (!encoding) return std::nullopt;
  return decode_with_encoding(bytes, *encoding, DetectedBy::Sniffed).text;
}

std::string decode_utf8_replacing(std::string_view bytes) {
  if (utf8_valid_up_to(bytes) == bytes.size()) return std::string(bytes);
  // The decoder drops a leading byte-order mark; these bytes keep theirs.
  constexpr std::string_view mark = "\xEF\xBB\xBF";
  DecodedText decoded = decode_with_encoding(bytes, Encoding::Utf8, DetectedBy::Declared);
  if (bytes.substr(0, mark.size()) == mark) decoded.text.insert(0, mark);
  return std::move(decoded.text);
}

}  // namespace nilvo
