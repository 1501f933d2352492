#include "nilvo-neo4j/src/error/neo4j_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Api", "neo4j: {}"},
    {"Target", "neo4j target: {} (expected neo4j://[USER:PASS@]HOST[:7474][/DBNAME][?key=PROP])"},
};

using V = Neo4jError::Variant;

}  // namespace

Neo4jError Neo4jError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
Neo4jError Neo4jError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo
