/*
 * Builds the two ArangoDB errors from a table of message templates, redacting a target before it
 * is stored.
 */
#include "nilvo-arangodb/src/error/arangodb_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

// The rows stand in the same order as the enumerators of `Variant`.
constexpr VariantRow variants[] = {
    {"Api", "arangodb: {}"},
    {"Target", "arangodb target: {} (expected arango://[USER:PASS@]HOST[:8529]/DB)"},
};

using V = ArangodbError::Variant;

}  // namespace

ArangodbError ArangodbError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
ArangodbError ArangodbError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo
