/*
 * Builds the source's two kinds of error, each pairing a row of the message table with the text
 * for its placeholder.
 */
#include "nilvo-firestore/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

// The rows follow the order of the Variant enumerators.
constexpr VariantRow firestore_variants[] = {
    {"Api", "firestore: {}"},
    {"Target", "firestore target: {} (expected firestore://PROJECT/DATABASE[?account=EMAIL])"},
};

}  // namespace

FirestoreError FirestoreError::api(std::string message) {
  return {firestore_variants, Variant::Api, text_field(std::move(message))};
}
FirestoreError FirestoreError::target(std::string target) {
  return {firestore_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
