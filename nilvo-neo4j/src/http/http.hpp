#pragma once

// One Cypher statement per request to Neo4j's HTTP transactional API: POST
// {"statements":[{"statement":…,"parameters":{…}}]} to the commit endpoint,
// each request a transaction of its own. A failed request is the client's
// text (its URL without the query, no password); a body that is no JSON
// "decoding response: Failed to read JSON: {why}"; a first element of
// "errors" "{code}: {message}" ("unknown error" without a message). The rows
// are the "row" arrays of "results/0/data", read in place.
// Invariants: bodies are capped by the client; values enter a statement only
// as parameters; nothing of a request is kept.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-neo4j/src/error/error.hpp"
#include "nilvo-neo4j/src/target/target.hpp"

#include <expected>
#include <initializer_list>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class Neo4jRows {
 public:
  explicit Neo4jRows(Document response);
  // Each row's cells, in the server's order.
  const std::vector<DocumentItems>& rows() const noexcept { return rows_; }

 private:
  Document response_;
  std::vector<DocumentItems> rows_;
};

// The node columns every statement that returns nodes asks for.
inline constexpr std::string_view neo4j_node_columns = "elementId(m), labels(m), properties(m)";

// The text after the last ":" (the whole text without one): a node's name
// from its element id when it has no key property.
std::string after_last_colon(std::string_view text);

// The request body of one statement; `parameters` is a JSON object's text.
std::string neo4j_request_body(std::string_view statement, std::string_view parameters);

// A parameter object of text values: {"eid":"…"}, in the order given.
std::string text_parameters(std::initializer_list<std::pair<std::string_view, std::string_view>> members);

std::expected<Neo4jRows, Neo4jError> neo4j_send_statements(const Neo4jTarget& target, std::string_view statement,
                                                           std::string_view parameters = "{}");

}  // namespace nilvo
