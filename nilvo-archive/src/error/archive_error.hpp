#pragma once

// Failures of the archive source.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace nilvo {

class ArchiveError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Io, Zip, Format, TooLarge, SevenZ, Chm, Rar, RarUnavailable, Undecoded, Name };

  static ArchiveError io(IoError error);
  static ArchiveError zip(ClientError zip_error);
  static ArchiveError format();
  // `holds`: what the reading keeps in memory ("a tar or 7z archive", "an MHTML page").
  static ArchiveError too_large(std::string name, std::uint64_t limit, std::string_view holds);
  static ArchiveError seven_z(std::string message);
  static ArchiveError chm(std::string message);
  static ArchiveError rar(std::string message);
  static ArchiveError rar_unavailable();
  static ArchiveError undecoded(std::string name);
  static ArchiveError name(TextDecodeError error);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
