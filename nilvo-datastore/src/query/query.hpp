#pragma once

// The one call of the Datastore source, POST "/v1/projects/{project}:runQuery"
// through the thread's shared HTTP client with the bearer token and
// "x-goog-request-params", and its two queries: the kinds ("__kind__") and one
// kind's entities, page after page by "startCursor". Every listing reads all
// its pages, each converted by the caller before the next is asked for; it
// ends on "moreResults" other than "NOT_FINISHED", and fails on an error
// answer, a page without its cursor, a repeated cursor, or more than
// `datastore_listing_limit` bytes of bodies.
// Invariant: the token is in the header only, never in a message.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-datastore/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

inline constexpr std::string_view datastore_default_api_base = "https://datastore.googleapis.com";

// The pages of one listing together stay within this many bytes of bodies,
// each result charged `datastore_result_slot` beside them (what it costs as a
// node), so a batch of empty ones counts too. Tests lower it.
inline std::uint64_t datastore_listing_limit = std::uint64_t{1} << 32;
inline constexpr std::uint64_t datastore_result_slot = 128;

// The base address requests go to: scheme and host, no trailing "/".
std::string datastore_api_base();
// Sets the base address and answers the previous one. For tests, which point
// it at a loopback server: process-wide and not guarded.
std::string replace_datastore_api_base(std::string base);

struct DatastoreConnection {
  std::string project;
  std::string database;  // empty: the default database
  std::string token;
  std::string api_base;  // empty: datastore_api_base(); an emulator's otherwise
};

// The request body: {"query":…} and, for a named database, "databaseId".
std::string datastore_request_body(const DatastoreConnection& connection, std::string_view kind,
                                   const std::string* start_cursor);

// One call with that body; the answer's JSON. `body_bytes`, when given, gets
// the answer's size.
std::expected<Document, DatastoreError> run_query(const DatastoreConnection& connection, const std::string& body,
                                                  std::uint64_t* body_bytes = nullptr);

// Every page of the kind's entities: each element of "/batch/entityResults"
// handed on in order.
std::expected<void, DatastoreError> scan_kind(const DatastoreConnection& connection, std::string_view kind,
                                              const std::function<void(const Document& result)>& consumer);

// The database's kinds in the service's order, all pages; names of two or
// more bytes beginning "__" dropped.
std::expected<std::vector<std::string>, DatastoreError> list_kinds(const DatastoreConnection& connection);

}  // namespace nilvo
