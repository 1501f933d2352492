#include "nilvo-pobrunsil/src/error/error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow pobrunsil_variants[] = {
    // The inner text is shown in the message: a chain text must not repeat it.
    {.name = "Vault", .message = "pobrunsil: {}"},
};

}  // namespace

PobrunsilError PobrunsilError::vault(pobrunsil::VaultError error) {
  return {pobrunsil_variants, Variant::Vault, error_field(std::move(error))};
}

}  // namespace nilvo
