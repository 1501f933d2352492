/*
 * Writes the SQL texts for the catalogue questions and for wrapped Cypher statements. Graph names
 * enter as escaped literals. A Cypher statement is instead copied between two dollar tags, which
 * age_dollar_tag() picks after scanning it.
 */
#include "nilvo-age/src/sql/sql.hpp"

#include "nilvo-cypher/src/text/text.hpp"

#include <vector>

namespace nilvo {

std::string age_string_literal(std::string_view text) {
  return "E'" + replace_byte_with_pair(replace_byte_with_pair(text, '\\', "\\\\"), '\'', "''") + "'";
}

std::string age_label_query(std::string_view graph) {
  // The pattern reaches LIKE as \_%, where the backslash makes the underscore literal; a bare _
  // would match any character and drop every non-empty name. An unknown graph makes the inner
  // SELECT NULL, which gives no rows and no error.
  return "SELECT name, kind FROM ag_catalog.ag_label WHERE graph = (SELECT graphid FROM ag_catalog.ag_graph WHERE "
         "name = " +
         age_string_literal(graph) + ") AND name NOT LIKE E'\\\\_%' ORDER BY name";
}

std::string age_graph_check(std::string_view graph) {
  return "SELECT 1 FROM ag_catalog.ag_graph WHERE name = " + age_string_literal(graph);
}

std::string age_dollar_tag(std::string_view statement) {
  // One pass marks the tags the statement holds (0 for $nilvo$); the first
  // unmarked one is the answer, so a statement full of tags costs no rescans.
  std::vector<bool> held(statement.size() / 7 + 2, false);
  constexpr std::string_view head = "$nilvo";
  for (std::size_t at = statement.find(head); at != std::string_view::npos; at = statement.find(head, at + 1)) {
    std::size_t i = at + head.size();
    std::size_t k = 0;
    bool digits = false;
    while (i < statement.size() && statement[i] >= '0' && statement[i] <= '9' && k < held.size()) {
      k = k * 10 + static_cast<std::size_t>(statement[i] - '0');
      digits = true;
      ++i;
    }
    if (i >= statement.size() || statement[i] != '$' || k >= held.size()) continue;
    if (digits && (statement[at + head.size()] == '0' || k == 0)) continue;  // $nilvo0$, $nilvo01$ are never tried
    held[k] = true;
  }
  // Different tags take at least seven bytes each, even when neighbours share a "$", so held keeps
  // an unmarked entry and the search ends. "$nilvo$nilvo1$" marks 0 and 1, giving $nilvo2$.
  std::size_t k = 0;
  while (held[k]) ++k;
  return k == 0 ? std::string("$nilvo$") : "$nilvo" + std::to_string(k) + "$";
}

std::string age_cypher_sql(std::string_view graph, std::string_view statement, std::size_t columns) {
  const std::string tag = age_dollar_tag(statement);
  std::string out = "SELECT * FROM ag_catalog.cypher(" + age_string_literal(graph) + ", ";
  out += tag;
  out += statement;
  out += tag;
  out += ") AS (";
  // The count must match the statement's RETURN items; 2 gives "c0 agtype, c1 agtype".
  for (std::size_t c = 0; c < columns; ++c) {
    if (c > 0) out += ", ";
    out += "c" + std::to_string(c) + " agtype";
  }
  out += ")";
  return out;
}

}  // namespace nilvo
