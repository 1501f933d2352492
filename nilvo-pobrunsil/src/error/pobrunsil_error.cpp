/*
 * Wraps a vault's error in the source's own error type, keeping it as the cause.
 */
#include "nilvo-pobrunsil/src/error/pobrunsil_error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {.name = "Vault", .message = "pobrunsil: {}", .inner = InnerRole::Cause},
};

}  // namespace

PobrunsilError PobrunsilError::vault(pobrunsil::VaultError error) {
  return {variants, Variant::Vault, error_field(std::move(error))};
}

}  // namespace nilvo
