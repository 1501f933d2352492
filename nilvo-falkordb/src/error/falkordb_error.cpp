/*
 * Makes each error from its row of a message table and one text field. The rows follow `Variant`'s
 * order, and a target is redacted before it is stored.
 */
#include "nilvo-falkordb/src/error/falkordb_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Api", "falkordb: {}"},
    {"Target", "falkordb target: {} (expected falkor://[USER:PASS@]HOST[:PORT]/GRAPH[?key=PROP])"},
};

using V = FalkordbError::Variant;

}  // namespace

FalkordbError FalkordbError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
FalkordbError FalkordbError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo
