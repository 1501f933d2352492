#pragma once

// Cypher text for the graph sources: the only writers of names and values
// into a statement. A label, relationship type or property name goes between
// backticks with each inner backtick doubled, so it is always one
// identifier; a value goes as a literal (numbers and booleans bare, anything
// else its display text quoted with "\" and "'" escaped). None of these can
// fail.

#include "nilvo-base/src/value/value.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// The text with every `byte` written as the two bytes of `pair`, in one pass.
std::string replace_byte_with_pair(std::string_view text, char byte, std::string_view pair);

// "`" + the name with "`" doubled + "`"; "" gives "``".
std::string quote_cypher_identifier(std::string_view name);

// Boolean true/false; Integer its digits; Float the shortest text that reads
// back the same, never in exponent form, whole numbers without a fraction
// (NaN, inf, -inf as such); every other value its display text between
// single quotes, "\" doubled and "'" written "\'" (Null gives '').
std::string cypher_literal(const Value& value);

// "MATCH (n)-[r]->(m) WHERE {condition} RETURN r, m ORDER BY type(r), id(m)",
// the arrow "<-[r]-" when incoming.
std::string edge_query_text(std::string_view condition, bool incoming);

// A label listing's ORDER BY: "m.`KEY`" per key name, joined by ", ", or
// "id(m)" without keys.
std::string key_order_text(const std::vector<std::string>& keys);

// "MATCH (m:`LABEL`) WHERE m.`FIRST KEY` = LITERAL RETURN m LIMIT 1", the
// condition "id(m) = LITERAL" without keys: a value followed into a label.
std::string resolve_statement_text(std::string_view label, const std::vector<std::string>& keys, const Value& value);

// A "key=" option's value: the key property names split at ",", empty ones
// kept ("" gives one empty name).
std::vector<std::string> split_key_names(std::string_view text);

}  // namespace nilvo
