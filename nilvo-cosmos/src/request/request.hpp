#pragma once

// The one signed exchange of the Cosmos DB source through the thread's
// shared HTTP client: headers "authorization" (the master-key token),
// "x-ms-date", "x-ms-version: 2018-12-31", then the caller's. The answer is
// the body's JSON; a continuation header on an object body is set as its
// member "__continuation" (in place when present, else last). Failures read
// "{verb} {path}: {client text}", "{verb} {path}: {status}: {message}",
// "{verb} {path}: reading: …" and "{verb} {path}: parsing: …".
// Invariant: the key, the signature and the header value are in no message.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-cosmos/src/error/error.hpp"
#include "nilvo-engine/src/source/http/http.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// The pages of one listing together stay within this many bytes of bodies,
// each listed collection or document charged `cosmos_element_slot` beside
// them (what it costs as a node), so a page of empty ones counts too. Tests
// lower it.
inline std::uint64_t cosmos_listing_limit = std::uint64_t{1} << 32;
inline constexpr std::uint64_t cosmos_element_slot = 128;

struct CosmosConnection {
  std::string key;       // the decoded account key
  std::string endpoint;  // no trailing "/"
  std::string database;
};

struct CosmosCall {
  std::string_view verb;           // "GET" or "POST"
  std::string_view path;           // the URL path after the endpoint and "/", its ids encoded
  std::string_view resource_type;  // "colls" or "docs"
  std::string_view resource_link;  // "dbs/{db}[/colls/{coll}]", the ids as they stand
  std::optional<std::string_view> body;
  WebHeaders headers;
};

// One exchange signed for the second given; `body_bytes`, when given, gets
// the body's size.
std::expected<Document, CosmosError> cosmos_request_at(const CosmosConnection& connection, std::int64_t seconds,
                                                       const CosmosCall& call, std::uint64_t* body_bytes = nullptr);

// The same at the current second.
std::expected<Document, CosmosError> cosmos_request(const CosmosConnection& connection, const CosmosCall& call,
                                                    std::uint64_t* body_bytes = nullptr);

// The object with its member "__continuation" set to the text; any other
// document unchanged.
Document with_continuation(Document document, std::string_view continuation);

// The id query: {"query":"SELECT * FROM c WHERE c.id = @v","parameters":[{"name":"@v","value":…}]}.
std::string cosmos_id_query(std::string_view value);

}  // namespace nilvo
