/*
 * Builds the source's error values by pairing a message row with its field text; a target is
 * redacted before it is stored.
 */
#include "nilvo-cosmos/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

// Keep the rows in the order of Variant, since variant() casts the index straight back.
constexpr VariantRow cosmos_variants[] = {
    {"Api", "cosmos: {}"},
    {"Target", "cosmos target: {} (expected cosmos://ACCOUNT/DATABASE[?endpoint=URL])"},
    {"NoKey", "cosmos: AZURE_COSMOS_KEY is not set (the account's base64 key)"},
};

}  // namespace

CosmosError CosmosError::api(std::string message) {
  return {cosmos_variants, Variant::Api, text_field(std::move(message))};
}
CosmosError CosmosError::target(std::string target) {
  return {cosmos_variants, Variant::Target, text_field(redact_target(target))};
}
CosmosError CosmosError::no_key() { return {cosmos_variants, Variant::NoKey, no_fields()}; }

}  // namespace nilvo
