#include "nilvo-pobrunsil/src/error/error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow pobrunsil_variants[] = {
    {.name = "Vault", .message = "pobrunsil: {}", .inner = InnerRole::Cause},
};

}  // namespace

PobrunsilError PobrunsilError::vault(pobrunsil::VaultError error) {
  return {pobrunsil_variants, Variant::Vault, error_field(std::move(error))};
}

}  // namespace nilvo
