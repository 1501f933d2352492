#include "nilvo-neo4j/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow neo4j_variants[] = {
    {"Api", "neo4j: {}"},
    {"Target", "neo4j target: {} (expected neo4j://[USER:PASS@]HOST[:7474][/DBNAME][?key=PROP])"},
};

}  // namespace

Neo4jError Neo4jError::api(std::string message) {
  return {neo4j_variants, Variant::Api, text_field(std::move(message))};
}
Neo4jError Neo4jError::target(std::string target) {
  return {neo4j_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
