#include "nilvo-memgraph/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow memgraph_variants[] = {
    {"Api", "memgraph: {}"},
    {"Target", "memgraph target: {} (expected memgraph://[USER:PASS@]HOST[:7687][?key=PROP])"},
};

}  // namespace

MemgraphError MemgraphError::api(std::string message) {
  return {memgraph_variants, Variant::Api, text_field(std::move(message))};
}
MemgraphError MemgraphError::target(std::string target) {
  return {memgraph_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
