/*
 * Makes the source's errors by pairing a variant with its message template and one text field.
 */
#include "nilvo-arangodb/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow arangodb_variants[] = {
    {"Api", "arangodb: {}"},
    {"Target", "arangodb target: {} (expected arango://[USER:PASS@]HOST[:8529]/DB)"},
};

}  // namespace

ArangodbError ArangodbError::api(std::string message) {
  return {arangodb_variants, Variant::Api, text_field(std::move(message))};
}
// Redaction happens before the text enters the error, so its message cannot show the raw target.
ArangodbError ArangodbError::target(std::string target) {
  return {arangodb_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
