#pragma once

// The requests of the Firestore source, all through the thread's shared HTTP
// client: each carries "Authorization: Bearer {token}" and
// "x-goog-request-params", a body goes as compact JSON, and the answer is
// read whole as one JSON document. Every id and path goes into the URL one
// percent-encoded segment at a time ("/" between segments kept), a page token
// as an encoded query value, so nothing in them can change what is asked.
// Invariant: the token is in the header only, never in a message.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/source/http/http.hpp"
#include "nilvo-firestore/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

inline constexpr std::string_view firestore_default_api_base = "https://firestore.googleapis.com";

// The pages of one listing together stay within this many bytes of bodies,
// each value in them charged `firestore_element_slot` beside them (what it costs
// decoded and then as a node), so a page of empty ones counts too; a page is
// charged before it is decoded. Tests lower it.
inline std::uint64_t firestore_listing_limit = std::uint64_t{1} << 32;
inline constexpr std::uint64_t firestore_element_slot = 128;

// One listing's charge: its pages so far.
struct FirestoreListingCharge {
  std::uint64_t total = 0;
  bool refused = false;
};

// Documents asked for per page of a collection.
inline constexpr int firestore_page_size = 300;

// The base address requests go to: scheme and host, no trailing "/".
std::string firestore_api_base();
// Sets the base address and answers the previous one. For tests, which point
// it at a loopback server: process-wide and not guarded.
std::string replace_firestore_api_base(std::string base);

struct FirestoreConnection {
  std::string project;
  std::string database;
  std::string token;
  std::string api_base;  // empty: firestore_api_base(); an emulator's otherwise
};

// A path of the data ("users/alice/orders") as URL segments; none when a
// segment is empty, "." or "..", which names no document or collection.
std::optional<std::string> firestore_path_segments(std::string_view path);

// "{api base}/v1/projects/{project}/databases/{database}/documents".
std::string firestore_documents_url(const FirestoreConnection& connection);

// One request; the answer's JSON or `Api` with "{url}: status code {n}", the
// transport's text after the URL, or "decoding response: Failed to read
// JSON: …". `charge`, when given, takes the answer's bytes and a slot for each of
// its values before it is decoded; past `firestore_listing_limit` the answer fails
// with "the listing exceeds {n} bytes" and `refused` is set.
std::expected<Document, FirestoreError> firestore_request(const FirestoreConnection& connection, WebMethod method,
                                                          const std::string& url,
                                                          std::optional<std::string_view> body,
                                                          FirestoreListingCharge* charge = nullptr);

// The ids of the collections under a document (the database's top level for
// the empty path), the string entries of "collectionIds" in order; every page
// unless `first_page_only` (the open's probe).
std::expected<std::vector<std::string>, FirestoreError> list_collection_ids(const FirestoreConnection& connection,
                                                                            std::string_view parent,
                                                                            bool first_page_only = false);

// The URL of one page of a collection: "?pageSize=300", then
// "&pageToken={token}" after the first.
std::optional<std::string> firestore_page_url(const FirestoreConnection& connection, std::string_view collection,
                                              const std::string* page_token);

// The string member of that name of an object; none otherwise.
const Document* firestore_member(const Document& object, std::string_view name);

}  // namespace nilvo
