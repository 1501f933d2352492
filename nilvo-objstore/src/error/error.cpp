#include "nilvo-objstore/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow objstore_variants[] = {
    {"Http", "objstore: {}"},
    {"Target",
     "objstore target: {} (expected gs://BUCKET[/PREFIX], s3://BUCKET[/PREFIX], or az://ACCOUNT/CONTAINER[/PREFIX])"},
    {"Endpoint", "objstore target: {}"},
};

}  // namespace

ObjstoreError ObjstoreError::http(std::string message) {
  return {objstore_variants, Variant::Http, text_field(std::move(message))};
}
ObjstoreError ObjstoreError::target(std::string target) {
  return {objstore_variants, Variant::Target, text_field(redact_target(std::string_view(target).substr(0, target.find('?'))))};
}

ObjstoreError ObjstoreError::endpoint(std::string message) {
  return {objstore_variants, Variant::Endpoint, text_field(std::move(message))};
}

}  // namespace nilvo
