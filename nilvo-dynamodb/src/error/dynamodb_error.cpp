/*
 * Builds the DynamoDB errors from a constant table of variant names and message templates. A
 * factory hands over the table, its variant and the fields for the "{}" places; the rows stand in
 * the order of the enumerators.
 */
#include "nilvo-dynamodb/src/error/dynamodb_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Api", "dynamodb: {}"},
    {"Target", "dynamodb target: {} (expected dynamodb://[REGION][?endpoint=URL])"},
    {"NoCredentials",
     "dynamodb: no credentials in the chain (set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY or ~/.aws/credentials)"},
};

using V = DynamodbError::Variant;

}  // namespace

DynamodbError DynamodbError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
// Redaction comes before the text is stored, so the message carries just the redacted form.
DynamodbError DynamodbError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }
DynamodbError DynamodbError::no_credentials() { return {variants, V::NoCredentials, no_fields()}; }

}  // namespace nilvo
