#pragma once

// The requests of the ArangoDB source: the collection list read at open and
// the AQL cursor runner every later read goes through. A query is POSTed to
// "{base}/_api/cursor" as {"query":…,"bindVars":{…},"batchSize":1000}; while a
// page's "hasMore" is exactly true, the next is asked by a PUT to
// "{base}/_api/cursor/{id}", the id written as one path segment. A failure
// at any page drops every row gathered. An error status of the POST is read
// as "{status}: {errorMessage}" (the whole body when it has none, the empty
// text when it cannot be read); any other failure is the client's text.
// Invariants: collection names and handles travel as bind variables only;
// every body is read under the client's cap, and one query's pages together
// under `aql_result_limit` bytes (each row charged its slot as well), so a
// server cannot page forever.

#include "nilvo-arangodb/src/error/error.hpp"
#include "nilvo-arangodb/src/target/target.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// Bind variables, written in the order added ("@c", "@ec", "id").
using AqlBinds = std::vector<std::pair<std::string, std::string>>;

// Each row is charged `aql_row_slot` beside the bodies' bytes (what it costs
// as a node), so a page of empty rows counts too. Tests lower the limit.
inline std::uint64_t aql_result_limit = std::uint64_t{1} << 32;
inline constexpr std::uint64_t aql_row_slot = 128;

// A query's result pages, held whole; rows are read in place, each with the
// page that owns it, so a node can keep a shared handle instead of a copy.
class AqlRows {
 public:
  void add_page(Document page);
  // f(page, row) for every row of every page, in order.
  template <class F>
  void for_each(F&& f) const {
    for (const auto& page : pages_) {
      const Document* rows = document_at_pointer(*page, "/result");
      if (rows == nullptr || !rows->is(DocumentKind::Array)) continue;
      for (const Document& row : rows->as_array()) f(page, row);
    }
  }
  std::size_t size() const;
  // The first row, or null when there is none.
  const Document* first() const;

 private:
  std::vector<std::shared_ptr<const Document>> pages_;
};

// The POST body of a query.
std::string aql_request_body(std::string_view query, const AqlBinds& binds);

std::expected<AqlRows, ArangodbError> run_aql(const ArangoTarget& target, std::string_view query,
                                              const AqlBinds& binds);

// The answer of "GET {base}/_api/collection?excludeSystem=true", parsed.
std::expected<Document, ArangodbError> read_collection_list(const ArangoTarget& target);

}  // namespace nilvo
