/*
 * Makes the errors that the DynamoDB source reports, pairing a row of one constant table with the
 * fields its template shows. The rows follow the order of DynamodbError::Variant, so a new variant
 * needs its row at the same position.
 */
#include "nilvo-dynamodb/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow dynamodb_variants[] = {
    {"Api", "dynamodb: {}"},
    {"Target", "dynamodb target: {} (expected dynamodb://[REGION][?endpoint=URL])"},
    {"NoCredentials",
     "dynamodb: no credentials in the chain (set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY or ~/.aws/credentials)"},
};

}  // namespace

DynamodbError DynamodbError::api(std::string message) {
  return {dynamodb_variants, Variant::Api, text_field(std::move(message))};
}
DynamodbError DynamodbError::target(std::string target) {
  // The target is redacted here, before the error holds it, and not when the message is shown.
  return {dynamodb_variants, Variant::Target, text_field(redact_target(target))};
}
DynamodbError DynamodbError::no_credentials() { return {dynamodb_variants, Variant::NoCredentials, no_fields()}; }

}  // namespace nilvo
