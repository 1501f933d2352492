#pragma once

// Failures of the fact-vault source: the vault's own error, kept as cause.

#include "nilvo-base/src/error/error.hpp"
#include "pobrunsil/src/error/vault_error.hpp"

#include <cstdint>

namespace nilvo {

class PobrunsilError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Vault };

  static PobrunsilError vault(pobrunsil::VaultError error);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
