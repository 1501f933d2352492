/*
 * Builds the AGE source's errors from a table of message templates and one text field.
 */
#include "nilvo-age/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

// Rows stand in the order of AgeError::Variant, whose value is the row's index.
constexpr VariantRow age_variants[] = {
    {"Api", "age: {}"},
    {"Target", "age target: {} (expected age://[USER[:PASS]@]HOST[:PORT]/DB/GRAPH[?key=PROP])"},
};

}  // namespace

AgeError AgeError::api(std::string message) { return {age_variants, Variant::Api, text_field(std::move(message))}; }
AgeError AgeError::target(std::string target) {
  return {age_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
