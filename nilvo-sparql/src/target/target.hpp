#pragma once

// The SPARQL source's target, "sparql:URL[#limit=N&key=PRED&lang=L]": the
// endpoint URL as written (every request is posted to it unchanged), the
// limit of every listing (1000 unless a plain unsigned decimal is given), the
// predicate that labels resources (a prefixed name of the eight known
// prefixes expanded) and the preferred language ("en" unless given).
// Invariant: a key that an IRI reference may not hold is refused here, so
// every IRI written into a query has passed `iri_writable`.

#include "nilvo-sparql/src/error/error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nilvo {

struct SparqlTarget {
  std::string endpoint;
  std::uint64_t limit = 1000;
  std::optional<std::string> key;
  std::string lang = "en";
};

// The prefixes a key may use, with their namespace IRIs, in this order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 8> sparql_prefixes{{
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
    {"rdfs", "http://www.w3.org/2000/01/rdf-schema#"},
    {"xsd", "http://www.w3.org/2001/XMLSchema#"},
    {"skos", "http://www.w3.org/2004/02/skos/core#"},
    {"foaf", "http://xmlns.com/foaf/0.1/"},
    {"dc", "http://purl.org/dc/terms/"},
    {"schema", "http://schema.org/"},
    {"owl", "http://www.w3.org/2002/07/owl#"},
}};

// Whether the text may stand between "<" and ">" in a query: none of a space,
// U+0000 to U+001F, '"', '\', '`', '<', '>', '{', '}', '|', '^'.
bool iri_writable(std::string_view iri) noexcept;

// The key option expanded: an "http://" or "https://" IRI kept, "PREFIX:rest"
// of a known prefix (case-sensitive) to its namespace and rest, else as written.
std::string expand_sparql_key(std::string_view key);

std::expected<SparqlTarget, SparqlError> parse_sparql_target(std::string_view target);

}  // namespace nilvo
