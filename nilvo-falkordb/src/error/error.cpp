/*
 * Builds the source's two errors from one table of message rows, kept in the order of `Variant`. A
 * target is redacted before it becomes the field that fills "{}".
 */
#include "nilvo-falkordb/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow falkordb_variants[] = {
    {"Api", "falkordb: {}"},
    {"Target", "falkordb target: {} (expected falkor://[USER:PASS@]HOST[:PORT]/GRAPH[?key=PROP])"},
};

}  // namespace

FalkordbError FalkordbError::api(std::string message) {
  return {falkordb_variants, Variant::Api, text_field(std::move(message))};
}
FalkordbError FalkordbError::target(std::string target) {
  return {falkordb_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
