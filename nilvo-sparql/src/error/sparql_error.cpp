/*
 * Joins a variant's message row with the one text that fills its "{}"; a target is redacted on the
 * way in, while an Api message is kept as given.
 */
#include "nilvo-sparql/src/error/sparql_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Api", "sparql: {}"},
    {"Target", "sparql target: {} (expected sparql:URL[#limit=N&key=PRED&lang=L])"},
};

using V = SparqlError::Variant;

}  // namespace

SparqlError SparqlError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
SparqlError SparqlError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo
