/*
 * Builds the AGE source's two errors, each from a message template and one text field; a target
 * goes through redact_target() before it becomes that field.
 */
#include "nilvo-age/src/error/age_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Api", "age: {}"},
    {"Target", "age target: {} (expected age://[USER[:PASS]@]HOST[:PORT]/DB/GRAPH[?key=PROP])"},
};

using V = AgeError::Variant;

}  // namespace

AgeError AgeError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
AgeError AgeError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo
