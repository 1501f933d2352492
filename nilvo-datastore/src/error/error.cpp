/*
 * Makes each Datastore error from a Variant, the template table and one text for the {}. A target
 * is redacted on the way in, an Api message is passed on as given.
 */
#include "nilvo-datastore/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

// Api is row 0 and Target row 1, as in the enum.
constexpr VariantRow datastore_variants[] = {
    {"Api", "datastore: {}"},
    {"Target", "datastore target: {} (expected datastore://PROJECT[/DATABASE][?account=EMAIL])"},
};

}  // namespace

DatastoreError DatastoreError::api(std::string message) {
  return {datastore_variants, Variant::Api, text_field(std::move(message))};
}
DatastoreError DatastoreError::target(std::string target) {
  return {datastore_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
