/*
 * Reads one XML member of a zip archive and returns its text decoded. The raw bytes come out under
 * a size bound and go through the shared text decoder, with an optional label and an XML sniffer;
 * failures carry the member's name.
 */
#include "nilvo-archive/src/zip/zip.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"

#include <utility>

namespace nilvo {

std::string ZipMemberError::display() const { return "member " + member + ": " + message; }

std::expected<std::optional<std::string>, ZipMemberError> read_xml_member(const ZipArchive& zip,
                                                                          std::string_view member,
                                                                          std::optional<std::string_view> label) {
  const auto index = zip.find(member);
  // A missing member is an empty success, so callers can tell an optional member's absence from a
  // failed read.
  if (!index) return std::nullopt;
  auto bytes = zip.read_member(*index, zip_member_bound);
  if (!bytes) return std::unexpected(ZipMemberError{std::string(member), std::move(bytes.error())});
  return decode_xml_member(member, *bytes, label);
}

std::expected<std::string, ZipMemberError> decode_xml_member(std::string_view member, std::string_view bytes,
                                                             std::optional<std::string_view> label) {
  DecodeOptions options;
  if (label) options.label = std::string(*label);
  // The sniffer ignores its first argument and judges by the content alone.
  options.sniffer = [](std::string_view, std::string_view content) { return sniff_xml_encoding(content); };
  auto decoded = decode_text_bytes(options, member, bytes);
  if (!decoded) return std::unexpected(ZipMemberError{std::string(member), decoded.error().message()});
  // The text is moved out of the local result, which saves copying a large member.
  return std::move(decoded->text);
}

}  // namespace nilvo
