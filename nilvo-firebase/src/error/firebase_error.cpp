/*
 * Builds the Firebase errors by pairing one table of message templates with a variant and its
 * field.
 */
#include "nilvo-firebase/src/error/firebase_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

// Rows stand in the order Http, Api, Target; keep them in step with the variants.
constexpr VariantRow variants[] = {
    {.name = "Http", .message = "firebase: {}", .inner = InnerRole::Cause},
    {"Api", "firebase: {}"},
    {"Target", "firebase target: {} (expected firebase://HOST/BASE/PATH[?QUERY])"},
};

using V = FirebaseError::Variant;

}  // namespace

FirebaseError FirebaseError::http(ClientError http_error) {
  return {variants, V::Http, error_field(std::move(http_error))};
}
FirebaseError FirebaseError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
// Redacts before storing, so the error never holds the text as passed in.
FirebaseError FirebaseError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo
