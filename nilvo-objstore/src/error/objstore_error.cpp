#include "nilvo-objstore/src/error/objstore_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Http", "objstore: {}"},
    {"Target",
     "objstore target: {} (expected gs://BUCKET[/PREFIX], s3://BUCKET[/PREFIX], or az://ACCOUNT/CONTAINER[/PREFIX])"},
};

using V = ObjstoreError::Variant;

}  // namespace

ObjstoreError ObjstoreError::http(std::string message) { return {variants, V::Http, text_field(std::move(message))}; }
ObjstoreError ObjstoreError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo
