#pragma once

// The one request every query of the SPARQL source goes through, and the six
// query texts. A query is POSTed to the endpoint as the form body
// "query=..." with the content-type, accept and user-agent headers, through
// the thread's shared HTTP client (no redirect followed); the answer is the
// SPARQL results JSON, its rows the elements of "/results/bindings" (none
// when that is no array). Failures are texts; nothing is recorded here.
// Invariant: a builder writes an IRI only when `iri_writable` allows it, and
// the lang only escaped as a SPARQL string.

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nilvo {

// A response held whole; its rows are read in place.
class SparqlRows {
 public:
  explicit SparqlRows(Document response) : response_(std::move(response)) {}
  // The elements of "/results/bindings", or none when that is no array.
  DocumentItems rows() const noexcept;

 private:
  Document response_;
};

inline constexpr std::string_view sparql_user_agent = "nilvo-sparql (https://nilvo.invalid/)";

// The form body of a query: "query=" and its UTF-8 bytes form-encoded.
std::string sparql_request_body(std::string_view query);

// The rows of the query, or the failure: the client's ("{URL}: status code
// {n}", the transport's text, "the response body exceeds 268435456 bytes"),
// or "Failed to read JSON: {}" with the JSON reader's reason.
std::expected<SparqlRows, std::string> sparql_select(std::string_view endpoint, std::string_view query);

// The query texts; none when an IRI may not be written into a query.
std::string class_list_query(std::uint64_t limit);
std::optional<std::string> members_query(std::string_view class_iri, std::uint64_t limit);
// The resource's first rdf:type object in the class list's order.
std::optional<std::string> first_class_query(std::string_view resource);
std::optional<std::string> class_size_query(std::string_view class_iri);
std::optional<std::string> triples_query(std::string_view resource, std::uint64_t limit);
std::optional<std::string> referrers_query(std::string_view resource, std::uint64_t limit);
std::optional<std::string> label_query(std::string_view resource, std::string_view key, std::string_view lang);

// The text as a SPARQL string's content: "\" "\\", "'" "\'", LF "\n", CR "\r".
std::string sparql_string_escape(std::string_view text);

}  // namespace nilvo
