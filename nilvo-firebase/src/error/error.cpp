#include "nilvo-firebase/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow firebase_variants[] = {
    // The inner text is shown in the message: a chain text must not repeat it.
    {.name = "Http", .message = "firebase: {}"},
    {"Api", "firebase: {}"},
    {"Target", "firebase target: {} (expected firebase://HOST/BASE/PATH[?QUERY])"},
};

}  // namespace

FirebaseError FirebaseError::http(ClientError http_error) {
  return {firebase_variants, Variant::Http, error_field(std::move(http_error))};
}
FirebaseError FirebaseError::api(std::string message) {
  return {firebase_variants, Variant::Api, text_field(std::move(message))};
}
FirebaseError FirebaseError::target(std::string target) {
  return {firebase_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
