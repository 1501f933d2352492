#pragma once

// The SQL texts the AGE source sends. Every literal is an escape string,
// E'…' with "'" and "\" doubled, so it means the same text whatever the
// connection's standard_conforming_strings says; the label pattern is E'\\_%'
// (labels beginning with "_" are AGE's own). A Cypher statement travels
// inside a dollar-quoted string whose tag ($nilvo$, else $nilvo1$, $nilvo2$ …)
// does not occur in it, so it arrives unchanged; every column is agtype.

#include <cstddef>
#include <string>
#include <string_view>

namespace nilvo {

// Loads the extension for this connection and puts ag_catalog first.
inline constexpr std::string_view age_setup_statement = "LOAD 'age'; SET search_path = ag_catalog, \"$user\", public;";

// E'…' with "'" and "\" doubled.
std::string age_string_literal(std::string_view text);

// The graph's labels other than AGE's own, as (name, kind) rows by name.
std::string age_label_query(std::string_view graph);
// One row when the graph exists.
std::string age_graph_check(std::string_view graph);

// The first of $nilvo$, $nilvo1$, $nilvo2$ … that the statement does not hold.
std::string age_dollar_tag(std::string_view statement);
// The statement run by ag_catalog.cypher() on the graph, with `columns` agtype columns c0, c1, ….
std::string age_cypher_sql(std::string_view graph, std::string_view statement, std::size_t columns);

}  // namespace nilvo
