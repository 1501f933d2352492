/*
 * Runs AQL queries and the collection listing over HTTP and turns the JSON answers into parsed
 * documents. `run_aql` posts the query, then asks for page after page, moving each into an
 * `AqlRows` that it returns only once the last page has arrived. Transport, status, parse and size
 * failures all leave as Api errors, with no partial rows beside them.
 */
#include "nilvo-arangodb/src/aql/aql.hpp"

#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-engine/src/source/http/http.hpp"
#include "nilvo-engine/src/source/paging/paging.hpp"

namespace nilvo {

namespace {

WebHeaders request_headers(const ArangoTarget& target, bool json_body) {
  WebHeaders headers{{"accept", "application/json"}};
  if (json_body) headers.emplace_back("content-type", "application/json");
  if (target.authorization) headers.emplace_back("authorization", *target.authorization);
  return headers;
}

ArangodbError failed(std::string message) { return ArangodbError::api(std::move(message)); }

std::expected<Document, ArangodbError> parsed(const std::string& body) {
  auto document = read_json_document_reporting(body);
  if (!document) return std::unexpected(failed("reading the response: " + document.error()));
  return std::move(*document);
}

// An error status of the cursor POST: the server's "errorMessage", else its whole body.
std::string refusal_text(const WebFailure& failure) {
  // A failure without a status has no server answer to quote, so the client's own text is used.
  // With one, a 404 whose body holds the errorMessage "unknown collection" gives "404: unknown
  // collection".
  if (failure.kind != WebFailure::Kind::status) return web_failure_text(failure);
  std::string detail = read_response_text(failure).value_or("");
  if (auto document = read_json_document(detail)) {
    const Document* message = document_at_pointer(*document, "/errorMessage");
    if (message != nullptr && message->is(DocumentKind::String)) detail = std::string(message->as_string());
  }
  return std::to_string(failure.status) + ": " + detail;
}

bool has_more(const Document& page) {
  const Document* more = document_at_pointer(page, "/hasMore");
  // A missing member, the string "true" or the number 1 all count as the last page, so an odd
  // answer ends the loop.
  return more != nullptr && more->is(DocumentKind::Boolean) && more->as_bool();
}

std::string cursor_id(const Document& page) {
  const Document* id = document_at_pointer(page, "/id");
  return id != nullptr && id->is(DocumentKind::String) ? std::string(id->as_string()) : std::string();
}

}  // namespace

void AqlRows::add_page(Document page) { pages_.push_back(std::make_shared<const Document>(std::move(page))); }

std::size_t AqlRows::size() const {
  std::size_t n = 0;
  // Counted by walking every row, so the cost grows with the result; pages without a "/result"
  // array add nothing.
  for_each([&](const auto&, const Document&) { ++n; });
  return n;
}

const Document* AqlRows::first() const {
  for (const auto& page : pages_) {
    const Document* rows = document_at_pointer(*page, "/result");
    // An empty page does not end the search: the first row may stand on a later page. The pointer
    // lives only as long as the page.
    if (rows != nullptr && rows->is(DocumentKind::Array) && !rows->as_array().empty()) return &rows->as_array()[0];
  }
  return nullptr;
}

// Names and values both go through the JSON quoting, so a quote inside a handle cannot end its
// string. Every value is sent as a JSON string; with id = "users/1" the binds read
// {"id":"users/1"}.
std::string aql_request_body(std::string_view query, const AqlBinds& binds) {
  std::string body = "{\"query\":";
  append_json_quote(query, body);
  body += ",\"bindVars\":{";
  for (std::size_t i = 0; i < binds.size(); ++i) {
    if (i > 0) body += ',';
    append_json_quote(binds[i].first, body);
    body += ':';
    append_json_quote(binds[i].second, body);
  }
  body += "},\"batchSize\":1000}";
  return body;
}

std::expected<AqlRows, ArangodbError> run_aql(const ArangoTarget& target, std::string_view query,
                                              const AqlBinds& binds) {
  WebClient& client = shared_web_client();
  const std::string cursor = target.base_url + "/_api/cursor";
  auto response = client.request(WebMethod::post, cursor, request_headers(target, true),
                                 aql_request_body(query, binds), response_text_limit);
  if (!response) return std::unexpected(failed(refusal_text(response.error())));
  std::uint64_t gathered = response->body.size();
  auto page = parsed(response->body);
  if (!page) return std::unexpected(std::move(page.error()));
  AqlRows rows;
  // The cursor keeps one id for all its pages: only their count can be bounded.
  ListingMarkers pages;
  while (true) {
    // Rows are charged once their page is parsed: 1000 rows add 1000 * 128 = 128000 to the body's
    // bytes.
    if (const Document* result = document_at_pointer(*page, "/result"); result != nullptr && result->is(DocumentKind::Array))
      gathered += result->as_array().size() * aql_row_slot;
    if (gathered > aql_result_limit)
      return std::unexpected(failed("the query's result passes " + std::to_string(aql_result_limit) + " bytes"));
    // Both answers must be taken before the page is moved into `rows`, since `*page` is not
    // readable again until the next parse refills it.
    const bool more = has_more(*page);
    const std::string id = more ? cursor_id(*page) : std::string();
    rows.add_page(std::move(*page));
    if (!more) return rows;
    if (!pages.count_page()) return std::unexpected(failed("the query's result: " + too_many_pages_text(pages.bound())));
    auto next = client.request(WebMethod::put, cursor + "/" + percent_encode_segment(id),
                               request_headers(target, false), "", response_text_limit);
    if (!next) return std::unexpected(failed(web_failure_text(next.error())));
    gathered += next->body.size();
    // Checked before parsing, so a body that already passes the limit is never turned into a
    // document.
    if (gathered > aql_result_limit)
      return std::unexpected(failed("the query's result passes " + std::to_string(aql_result_limit) + " bytes"));
    page = parsed(next->body);
    if (!page) return std::unexpected(std::move(page.error()));
  }
}

std::expected<Document, ArangodbError> read_collection_list(const ArangoTarget& target) {
  auto response = shared_web_client().request(WebMethod::get, target.base_url + "/_api/collection?excludeSystem=true",
                                              request_headers(target, false), "", response_text_limit);
  if (!response) return std::unexpected(failed(web_failure_text(response.error())));
  return parsed(response->body);
}

}  // namespace nilvo
