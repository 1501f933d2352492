/*
 * Writes the SPARQL query texts and sends a query as a form POST, giving back the parsed answer or
 * a failure text. A builder that takes an IRI answers none when the IRI may not be written, so
 * there is then no text to send. sparql_select moves the parsed answer into the SparqlRows it
 * returns; nothing is kept here between calls.
 */
#include "nilvo-sparql/src/request/request.hpp"

#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-engine/src/source/http/http.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-sparql/src/target/target.hpp"

namespace nilvo {

DocumentItems SparqlRows::rows() const noexcept {
  // The pointer leads into response_, so the rows hold only while this object lives; an answer
  // without bindings, such as a boolean one, gives no rows.
  const Document* bindings = document_at_pointer(response_, "/results/bindings");
  if (bindings == nullptr || !bindings->is(DocumentKind::Array)) return {};
  return bindings->as_array();
}

std::string sparql_request_body(std::string_view query) { return "query=" + form_encode(query); }

std::expected<SparqlRows, std::string> sparql_select(std::string_view endpoint, std::string_view query) {
  const WebHeaders headers{{"content-type", "application/x-www-form-urlencoded"},
                           {"accept", "application/sparql-results+json"},
                           {"user-agent", std::string(sparql_user_agent)}};
  auto response = shared_web_client().request(WebMethod::post, endpoint, headers, sparql_request_body(query),
                                              response_text_limit);
  if (!response) return std::unexpected(web_failure_text(response.error()));
  auto document = read_json_document_reporting(response->body);
  if (!document) return std::unexpected("Failed to read JSON: " + document.error());
  return SparqlRows(std::move(*document));
}

std::string class_list_query(std::uint64_t limit) {
  // The sort decides which classes a limit cuts off, and first_class_query sorts the same way so
  // that both agree on which class comes first.
  return "SELECT DISTINCT ?t WHERE { ?s a ?t } ORDER BY ?t LIMIT " + std::to_string(limit);
}

std::optional<std::string> members_query(std::string_view class_iri, std::uint64_t limit) {
  if (!iri_writable(class_iri)) return std::nullopt;
  return "SELECT ?s WHERE { ?s a <" + std::string(class_iri) + "> } ORDER BY ?s LIMIT " + std::to_string(limit);
}

std::optional<std::string> first_class_query(std::string_view resource) {
  if (!iri_writable(resource)) return std::nullopt;
  return "SELECT ?t WHERE { <" + std::string(resource) + "> a ?t } ORDER BY ?t LIMIT 1";
}

std::optional<std::string> class_size_query(std::string_view class_iri) {
  if (!iri_writable(class_iri)) return std::nullopt;
  return "SELECT (COUNT(?s) AS ?c) WHERE { ?s a <" + std::string(class_iri) + "> }";
}

std::optional<std::string> triples_query(std::string_view resource, std::uint64_t limit) {
  if (!iri_writable(resource)) return std::nullopt;
  return "SELECT ?p ?o WHERE { <" + std::string(resource) + "> ?p ?o } ORDER BY ?p LIMIT " + std::to_string(limit);
}

std::optional<std::string> referrers_query(std::string_view resource, std::uint64_t limit) {
  if (!iri_writable(resource)) return std::nullopt;
  return "SELECT ?p ?s WHERE { ?s ?p <" + std::string(resource) + "> } ORDER BY ?p ?s LIMIT " +
         std::to_string(limit);
}

std::optional<std::string> label_query(std::string_view resource, std::string_view key, std::string_view lang) {
  if (!iri_writable(resource) || !iri_writable(key)) return std::nullopt;
  // An untagged literal has the lang '' and passes; langMatches lets 'en' also take a literal
  // tagged en-GB. An IRI has no lang, so the filter drops it.
  return "SELECT ?n WHERE { <" + std::string(resource) + "> <" + std::string(key) +
         "> ?n . FILTER (lang(?n) = '' || langMatches(lang(?n), '" + sparql_string_escape(lang) + "')) } LIMIT 1";
}

std::string sparql_string_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so a backslash added here is not escaped again: e'n becomes e\'n. A
  // double quote stays as it is, since label_query quotes with '.
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace nilvo
