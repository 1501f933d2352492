/*
 * Lists a kind by sending runQuery requests in a loop, each page's endCursor going into the next
 * body as startCursor. scan_kind drives the loop: it builds the body, sends it through run_query,
 * checks the page and hands its results to the consumer one by one. list_kinds is the same scan
 * over __kind__ with a consumer that keeps the names. The base address is a process-wide setting,
 * read for each request whose connection brings none of its own.
 */
#include "nilvo-datastore/src/query/query.hpp"

#include "nilvo-datastore/src/key/key.hpp"
#include "nilvo-engine/src/source/google/google.hpp"
#include "nilvo-engine/src/source/http/http.hpp"
#include "nilvo-engine/src/source/paging/paging.hpp"

#include <utility>

namespace nilvo {

namespace {

std::string& api_base_setting() {
  static std::string base(datastore_default_api_base);
  return base;
}

const Document* text_at(const Document& document, std::string_view pointer) {
  const Document* found = document_at_pointer(document, pointer);
  return found != nullptr && found->is(DocumentKind::String) ? found : nullptr;
}

}  // namespace

std::string datastore_api_base() { return api_base_setting(); }

std::string replace_datastore_api_base(std::string base) { return std::exchange(api_base_setting(), std::move(base)); }

// The query object is closed before databaseId is added, so the database stands beside the query
// and the cursor inside it. Kind, cursor and database pass through append_json_quote, so a quote
// mark in one of them cannot end its string early.
std::string datastore_request_body(const DatastoreConnection& connection, std::string_view kind,
                                   const std::string* start_cursor) {
  std::string body = "{\"query\":{\"kind\":[{\"name\":";
  append_json_quote(kind, body);
  body += "}]";
  if (start_cursor != nullptr) {
    body += ",\"startCursor\":";
    append_json_quote(*start_cursor, body);
  }
  body += '}';
  if (!connection.database.empty()) {
    body += ",\"databaseId\":";
    append_json_quote(connection.database, body);
  }
  return body += '}';
}

std::expected<Document, DatastoreError> run_query(const DatastoreConnection& connection, const std::string& body,
                                                  std::uint64_t* body_bytes) {
  const std::string base = connection.api_base.empty() ? datastore_api_base() : connection.api_base;
  const std::string url = base + "/v1/projects/" + google_path_segments(connection.project) + ":runQuery";
  auto answer = google_json_request(WebMethod::post, url, connection.token,
                                    google_request_params(connection.project, connection.database), body, body_bytes);
  if (!answer) return std::unexpected(DatastoreError::api(std::move(answer.error())));
  return std::move(*answer);
}

std::expected<void, DatastoreError> scan_kind(const DatastoreConnection& connection, std::string_view kind,
                                              const std::function<void(const Document& result)>& consumer) {
  std::optional<std::string> cursor;
  ListingMarkers markers;
  std::uint64_t total = 0;
  while (true) {
    std::uint64_t bytes = 0;
    auto page = run_query(connection, datastore_request_body(connection, kind, cursor ? &*cursor : nullptr), &bytes);
    if (!page) return std::unexpected(std::move(page.error()));
    total += bytes;
    // Ten results in a page of 500 bytes add 500 + 10 * 128 = 1780 to the total. The bound is
    // tested before this page is handed on, but results of earlier pages have reached the consumer
    // by then.
    const Document* results = document_at_pointer(*page, "/batch/entityResults");
    if (results != nullptr && results->is(DocumentKind::Array)) total += results->as_array().size() * datastore_result_slot;
    if (total > datastore_listing_limit)
      return std::unexpected(
          DatastoreError::api("the listing exceeds " + std::to_string(datastore_listing_limit) + " bytes"));
    // An error can also arrive in the body of an answer that run_query took as a success.
    if (const Document* message = text_at(*page, "/error/message"))
      return std::unexpected(DatastoreError::api(std::string(message->as_string())));
    const Document* batch = document_at_pointer(*page, "/batch");
    // An answer without a batch ends the listing as a success.
    if (batch == nullptr) return {};
    if (results != nullptr && results->is(DocumentKind::Array))
      for (const Document& result : results->as_array()) consumer(result);
    const Document* more = text_at(*batch, "/moreResults");
    if (more == nullptr || more->as_string() != "NOT_FINISHED") return {};
    const Document* end = text_at(*batch, "/endCursor");
    if (end == nullptr) return std::unexpected(DatastoreError::api("the service gave no endCursor"));
    // Following a cursor met before would ask for the same pages again without end.
    if (auto refused = markers.refusal(end->as_string(), "", "cursor"))
      return std::unexpected(DatastoreError::api(std::move(*refused)));
    cursor = std::string(end->as_string());
  }
}

std::expected<std::vector<std::string>, DatastoreError> list_kinds(const DatastoreConnection& connection) {
  std::vector<std::string> kinds;
  auto scanned = scan_kind(connection, "__kind__", [&](const Document& result) {
    const Document* key = document_at_pointer(result, "/entity/key");
    if (key == nullptr) return;
    std::optional<DatastoreKey> parsed = key_path_label(*key);
    if (!parsed) return;
    // The label is the kind's bare name here, since a key of one element is labelled by its name
    // or id alone. The name "__" itself is dropped too.
    if (parsed->label.size() >= 2 && parsed->label.starts_with("__")) return;
    kinds.push_back(std::move(parsed->label));
  });
  // Names gathered before a failure are dropped with it.
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  return kinds;
}

}  // namespace nilvo
