/*
 * Builds the Datastore failures from a table of message templates whose {} takes one text. A bad
 * target goes through redact_target before it becomes that text.
 */
#include "nilvo-datastore/src/error/datastore_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

// Rows stand in the order of Variant.
constexpr VariantRow variants[] = {
    {"Api", "datastore: {}"},
    {"Target", "datastore target: {} (expected datastore://PROJECT[/DATABASE][?account=EMAIL])"},
};

using V = DatastoreError::Variant;

}  // namespace

DatastoreError DatastoreError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
DatastoreError DatastoreError::target(std::string target) {
  return {variants, V::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
