/*
 * Makes each failure from a message row, its enumerator and one text; a target passes through
 * redact_target first.
 */
#include "nilvo-firestore/src/error/firestore_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

// Same order as the enumerators of Variant, Api then Target.
constexpr VariantRow variants[] = {
    {"Api", "firestore: {}"},
    {"Target", "firestore target: {} (expected firestore://PROJECT/DATABASE[?account=EMAIL])"},
};

using V = FirestoreError::Variant;

}  // namespace

FirestoreError FirestoreError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
FirestoreError FirestoreError::target(std::string target) {
  return {variants, V::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
