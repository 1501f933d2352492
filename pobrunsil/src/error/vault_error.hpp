#pragma once

// Failures of the pobrunsil fact vault, and the mapping of index-database failures into
// them. No variant keeps a cause.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::pobrunsil {

class VaultError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { NotFound, Ambiguous, Conflict, Malformed, Integrity, Substrate, Index, Io };

  static VaultError not_found(std::string what);
  // `matches`: the names the prefix matches, in the order they are shown.
  static VaultError ambiguous(std::string prefix, std::vector<std::string> matches);
  static VaultError conflict();
  static VaultError malformed(std::string text);
  static VaultError integrity(std::string text);
  static VaultError substrate(std::string text);
  static VaultError index(std::string text);
  static VaultError io(IoError error);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

// An index-database failure, given as the SQLite layer's message of the failing call.
VaultError index_error(std::string_view sqlite_message);

}  // namespace nilvo::pobrunsil
