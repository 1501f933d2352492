// Literals, commands and holes inside whole queries: the trees the parse
// entry gives, compared through the tree dump.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/tests/parser/parse_helpers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

using test::parsed;

// Both members are compared as plain text, so a case has to give the dump letter for letter,
// spacing and quotes included.
struct QueryCase {
  std::string text;
  std::string tree;
};

// parsed() gives back the failure's display when lexing or parsing fails, so a query that stops
// parsing shows up here as a mismatch carrying its error message.
TEST(LiteralQueries, TreesOfWholeQueries) {
  // The same sigil reads differently by its place. After "@|", #(3) is the aggregate "#" holding
  // an int; after "=", #(@(1; 2.5)) is a table value whose header numbers become the column names
  // "1" and "2.5".
  const QueryCase cases[] = {
      {"/a[upper = \"X\"]",
       "query(branch(step(/, name \"a\", expr(compare(=, piped(seed, cmd(\"upper\")), literal(text \"X\"))))))"},
      {"/a @| melt(--name=k --value=v)",
       "query(branch(step(/, name \"a\")), pipeline, agg(\"melt\", option(\"--name\", literal(text \"k\")), "
       "option(\"--value\", literal(text \"v\"))))"},
      {"/a @| #(3)", "query(branch(step(/, name \"a\")), pipeline, agg(\"#\", literal(int 3)))"},
      {"/a @| #(@(a; b))", "query(branch(step(/, name \"a\")), pipeline, agg(\"#\", literal(list a, b)))"},
      {"= #(@(1; 2.5))", "query(branch(anchored), pipeline, expr(table(columns [\"1\", \"2.5\"])))"},
      {"= %(n = ::a; \"t\" = 2)",
       "query(branch(anchored), pipeline, expr(piped(topic, cmd(\"rec\", literal(text \"n\"), path(property \"a\"), "
       "literal(text \"t\"), literal(int 2)))))"},
      {"= \"${::a:-anon}\"",
       "query(branch(anchored), pipeline, expr(interp(default(path(property \"a\"), literal(text \"anon\")))))"},
      {"= \"${::id:? missing id }\"",
       "query(branch(anchored), pipeline, expr(interp(strict(path(property \"id\"), \"missing id\"))))"},
      {"/a | csv(\";\"; title)",
       "query(branch(step(/, name \"a\")), pipeline, cmd(\"csv\", option(\"delimiter\", literal(text \";\")), "
       "literal(text \"title\")))"},
      {"/a[::n = upper(::m)]",
       "query(branch(step(/, name \"a\", expr(compare(=, path(property \"n\"), piped(path(property \"m\"), "
       "cmd(\"upper\")))))))"},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the streamed text tells which query
  // it was.
  for (const QueryCase& c : cases) EXPECT_EQ(parsed(c.text), c.tree) << c.text;
}

}  // namespace
}  // namespace nilvo
