/*
 * Turns zip members into decoded text and keeps a running total of what a document's members cost.
 * read_xml_member finds and decompresses a member, then passes its bytes to decode_xml_member;
 * failures carry the member's name. The charges of PackageTextTotal all end in charge_bytes, which
 * holds the one total and compares it with the bound.
 */
#include "nilvo-zip/src/zip/zip.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace nilvo {

std::string ZipMemberError::display() const { return "member " + member + ": " + message; }

std::expected<std::optional<std::string>, ZipMemberError> read_xml_member(const ZipArchive& zip,
                                                                          std::string_view member,
                                                                          std::optional<std::string_view> label) {
  const auto index = zip.find(member);
  // A missing member is no error. find also reports encrypted entries and unsupported methods as
  // missing.
  if (!index) return std::nullopt;
  auto bytes = zip.read_member(*index, zip_member_bound);
  if (!bytes) return std::unexpected(ZipMemberError{std::string(member), std::move(bytes.error())});
  return decode_xml_member(member, *bytes, label);
}

std::expected<std::string, ZipMemberError> decode_xml_member(std::string_view member, std::string_view bytes,
                                                             std::optional<std::string_view> label) {
  DecodeOptions options;
  if (label) options.label = std::string(*label);
  options.sniffer = [](std::string_view, std::string_view content) { return sniff_xml_encoding(content); };
  auto decoded = decode_text_bytes(options, member, bytes);
  if (!decoded) return std::unexpected(ZipMemberError{std::string(member), decoded.error().message()});
  return std::move(decoded->text);
}

namespace {

std::uint64_t& test_package_text_bound() {
  // 0 means that no test bound is set.
  static std::uint64_t bound = 0;
  return bound;
}

}  // namespace

void set_package_text_bound_for_tests(std::uint64_t bound) { test_package_text_bound() = bound; }

std::optional<ZipMemberError> PackageTextTotal::charge_bytes(std::string_view member, std::uint64_t bytes) {
  // A test bound can only lower the limit: with bound_ at 1000, 50 gives 50 and 5000 still gives
  // 1000.
  const std::uint64_t bound = test_package_text_bound() != 0 ? std::min(bound_, test_package_text_bound()) : bound_;
  // The sum stops at UINT64_MAX instead of wrapping to a small total. It is raised before the
  // check, so a refused charge still counts.
  charged_ = bytes > UINT64_MAX - charged_ ? UINT64_MAX : charged_ + bytes;
  if (charged_ <= bound) return std::nullopt;
  return ZipMemberError{std::string(member),
                        "the document passes " + std::to_string(bound) + " bytes of text and events"};
}

std::optional<ZipMemberError> PackageTextTotal::charge_member(const ZipArchive& zip, std::string_view member) {
  const auto index = zip.find(member);
  // Charges the size the directory declares, so nothing need be decompressed first; a missing
  // member adds 0.
  return charge_bytes(member, index ? zip.entries()[*index].uncompressed : 0);
}

std::optional<ZipMemberError> PackageTextTotal::charge_events(std::string_view member, std::uint64_t count) {
  // Dividing first finds the counts whose product would overflow; those are charged as UINT64_MAX.
  const std::uint64_t most = UINT64_MAX / package_event_slot;
  return charge_bytes(member, count > most ? UINT64_MAX : count * package_event_slot);
}

std::optional<ZipMemberError> PackageTextTotal::charge_reading(std::string_view member, std::uint64_t held) {
  return charge_bytes(member, held > UINT64_MAX / 3 ? UINT64_MAX : 3 * held);
}

}  // namespace nilvo
