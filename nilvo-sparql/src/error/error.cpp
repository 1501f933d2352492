/*
 * Builds the two SparqlError values from a message table whose rows stand in the enum's order; a
 * target passes through redact_target before it is stored as text.
 */
#include "nilvo-sparql/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow sparql_variants[] = {
    {"Api", "sparql: {}"},
    {"Target", "sparql target: {} (expected sparql:URL[#limit=N&key=PRED&lang=L])"},
};

}  // namespace

SparqlError SparqlError::api(std::string message) {
  return {sparql_variants, Variant::Api, text_field(std::move(message))};
}
SparqlError SparqlError::target(std::string target) {
  return {sparql_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
