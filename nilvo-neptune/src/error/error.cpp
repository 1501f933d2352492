/*
 * Builds the source's errors by pairing the message table with a variant and its fields, so
 * api("400: bad statement") reads "neptune: 400: bad statement".
 */
#include "nilvo-neptune/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

// The rows keep the order of the `Variant` enumerators.
constexpr VariantRow neptune_variants[] = {
    {"Api", "neptune: {}"},
    {"Target", "neptune target: {} (expected neptune://HOST[:8182][?region=…&key=PROP])"},
    {"NoCredentials",
     "neptune: no credentials in the chain (set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY or ~/.aws/credentials)"},
};

}  // namespace

NeptuneError NeptuneError::api(std::string message) {
  return {neptune_variants, Variant::Api, text_field(std::move(message))};
}
NeptuneError NeptuneError::target(std::string target) {
  // Redacted before it is stored, so the message never holds the raw target.
  return {neptune_variants, Variant::Target, text_field(redact_target(target))};
}
NeptuneError NeptuneError::no_credentials() { return {neptune_variants, Variant::NoCredentials, no_fields()}; }

}  // namespace nilvo
