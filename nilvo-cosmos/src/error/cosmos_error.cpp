/*
 * Builds each CosmosError from a row of the message table and the text that fills its placeholder,
 * if it has one.
 */
#include "nilvo-cosmos/src/error/cosmos_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

// Rows keep the order of the Variant enumerators, which serve as their index.
constexpr VariantRow variants[] = {
    {"Api", "cosmos: {}"},
    {"Target", "cosmos target: {} (expected cosmos://ACCOUNT/DATABASE[?endpoint=URL])"},
    {"NoKey", "cosmos: AZURE_COSMOS_KEY is not set (the account's base64 key)"},
};

using V = CosmosError::Variant;

}  // namespace

CosmosError CosmosError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
CosmosError CosmosError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }
CosmosError CosmosError::no_key() { return {variants, V::NoKey, no_fields()}; }

}  // namespace nilvo
