#include "nilvo-memgraph/src/error/memgraph_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Api", "memgraph: {}"},
    {"Target", "memgraph target: {} (expected memgraph://[USER:PASS@]HOST[:7687][?key=PROP])"},
};

using V = MemgraphError::Variant;

}  // namespace

MemgraphError MemgraphError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
MemgraphError MemgraphError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo
