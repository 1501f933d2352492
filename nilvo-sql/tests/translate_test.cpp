// Statements into query text: names, values and predicates, the statement's assembly and
// its aggregate forms, each with its notes; every translation read back by the query parser.

#include "nilvo-sql/src/lib/sql.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Expected where the select list is a bare star, and absent for COUNT(*) or SUM(*), which give one
// value. It closes the list of notes wherever it appears, as kRecords does, and no row expects
// both.
constexpr std::string_view kStar = "SELECT *: the result is the row nodes (their locators print)";
// Expected where the query ends in a %( ) step that builds a record per row. SELECT DISTINCT city
// ends in a plain ::city and does without it, as does an aggregate without GROUP BY.
constexpr std::string_view kRecords = "the result streams as records (JSONL), not a table";
// The type is tested before the pattern, so the number 5 fails even LIKE '%', whose whole
// translation is the test for a string. Other patterns become a regex with each letter in both
// cases and an anchor on each side that has no %: 'abc%' gives ^[aA][bB][cC], '%abc' gives
// [aA][bB][cC]$, and '' gives ^$. Two LIKEs in one statement still give one note.
constexpr std::string_view kLike = "LIKE: a number never matches here; SQLite matches a number by its text";
// An author with three books gives one row here, where SQL gives three. The FROM table stands left
// of <=>, and the join condition and the WHERE go into the brackets of the joined table. Inside
// them a joined column is ::author_id and a FROM column is _::id; after them a FROM column is
// ::name and a joined one $$1::title. Mixing up the two scopes may give text that still parses but
// reads the wrong table.
constexpr std::string_view kJoin =
    "JOIN: existential semantics — one result row per FROM-table row, the joined table bound to its first witness";
// Expected where a column is compared with a text or number literal, in WHERE or in a HAVING on
// the group key. A comparison with NULL alone does not bring it, nor does a HAVING on the
// aggregate, such as n > 10.
constexpr std::string_view kLiteral =
    "a literal keeps its kind ('30' is a text, 30 a number), as over a column without a declared type; SQLite "
    "converts it to a typed column's affinity";
// Kinds are ranked null 0, number 1, text 2 and the rest 3, which puts booleans last. So a > '9'
// also accepts booleans, and a <= '9' also accepts numbers. Comparisons, sorts and DISTINCT bring
// this note; IS NULL, LIKE or a JOIN condition alone does not.
constexpr std::string_view kBoolean =
    "true and false: compared and ordered here as a kind of their own, after texts; SQLite holds them as the "
    "integers 1 and 0";

// A query and a refusal share the result field, so both kinds of row stand in one table and check
// chooses the comparison from what translate_sql returned. A row without notes expects an empty
// list when its statement translates; on a refusal the notes are not looked at.
struct Case {
  std::string_view sql;
  std::string_view result;  // the query text, or the error's display
  // Compared in order and with repeats, so a note given twice or out of place fails. In a JOIN
  // with a WHERE the predicate's notes come before kJoin, while in the grouped and sorted JOIN
  // without one kBoolean comes after it.
  std::vector<std::string_view> notes = {};
};

// The query parser's refusal of a text, or "" when it reads it.
std::string parse_failure(std::string_view query) {
  // A text can fail in the lexer or later in the parser, and the display of whichever refused it
  // comes back. The tokens and spans passed on come from the same lexing.
  auto lexed = nilvo::lex_query(query);
  if (!lexed) return lexed.error().display();
  auto parsed = nilvo::parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  return parsed ? std::string() : parsed.error().display();
}

// The checks are EXPECTs, so one wrong row leaves the rest of its table running. Each message
// carries the SQL, because all rows fail at the same place in the code and could not be told apart
// otherwise.
void check(const Case& c) {
  auto t = nilvo::translate_sql(c.sql);
  // A refused statement has no query or notes, so this branch must leave before the dereferences
  // below. If the row expected a query, the comparison here fails and shows the refusal; if it
  // expected a refusal but the statement translated, the query comparison below fails instead.
  if (!t) {
    EXPECT_EQ(t.error().display(), c.result) << c.sql;
    return;
  }
  EXPECT_EQ(t->query, c.result) << c.sql;
  // Builds views so that both sides have the same type. They point into the notes held by t, which
  // lives until the end of this function.
  EXPECT_EQ(std::vector<std::string_view>(t->notes.begin(), t->notes.end()), c.notes) << c.sql;
  // A match with the expected text alone would also pass if that text were no valid query. Reading
  // it back rules this out, though it does not show which rows the query selects.
  EXPECT_EQ(parse_failure(t->query), "") << c.sql << "\n" << t->query;
}

// Type tests carry SQL's unknown. a = 1 tests for a number and then for the value. NOT (a = 1 OR b
// = 2) is pushed down to the comparisons: the OR becomes &&, and each side becomes "not null, and
// not equal". With a null, both a = 1 and its negation are then false, so the row passes neither.
// A comparison with NULL becomes 1 = 0, as does NOT IN over a list that holds a NULL, while IN
// simply drops the NULL.
TEST(SqlTranslate, NamesValuesAndPredicates) {
  // Names such as first-name, a.b and x+y stand bare, while order id, .hidden, a--b, _ and the
  // word or go into single quotes; OR in capitals stays bare. A name that holds a single quote is
  // refused. In a text literal, characters special to the query lexer get a backslash: 'cost $5'
  // becomes ~cost \$5, and C:\dir becomes ~C:\\dir. Without a JOIN the qualifier is not checked,
  // so t.a and q.a give the same text.
  const Case cases[] = {
      {R"~(SELECT user_id, "first-name", "a.b", "x+y", имя, 名前 FROM t)~",
       "/t/* | %(::user_id; ::first-name; ::a.b; ::x+y; ::имя; ::名前)", {kRecords}},
      {R"~(SELECT "order id", ".hidden", "or", "OR", "a--b", "_" FROM t)~",
       "/t/* | %(::'order id'; ::'.hidden'; ::'or'; ::OR; ::'a--b'; ::'_')", {kRecords}},
      {R"~(SELECT "o'brien" FROM t)~",
       R"~(unsupported SQL construct: the identifier "o'brien" (a quote inside a quoted identifier))~"},
      {R"~(SELECT * FROM "o'brien")~",
       R"~(unsupported SQL construct: the identifier "o'brien" (a quote inside a quoted identifier))~"},
      {R"~(SELECT * FROM t WHERE a = 'say "hi"')~",
       R"~(/t/*[( ( /a::::type = "string" && "~${::a}" = "~say \"hi\""))])~", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE a = 'cost $5'",
       R"~(/t/*[( ( /a::::type = "string" && "~${::a}" = "~cost \$5"))])~", {kBoolean, kLiteral, kStar}},
      {R"~(SELECT * FROM t WHERE a = 'C:\dir')~",
       R"~(/t/*[( ( /a::::type = "string" && "~${::a}" = "~C:\\dir"))])~", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE a = 'f(,x)'",
       R"~(/t/*[( ( /a::::type = "string" && "~${::a}" = "~f\(,x)"))])~", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE a = 'it''s'",
       R"~(/t/*[( ( /a::::type = "string" && "~${::a}" = "~it's"))])~", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE t.a = 1",
       R"~(/t/*[( ( /a::::type = "number" && ::a = 1))])~", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE q.a = 1",
       R"~(/t/*[( ( /a::::type = "number" && ::a = 1))])~", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE a IN (1, 'x', NULL)",
       R"~(/t/*[( ( ( /a::::type = "number" && ::a = 1)) || ( ( /a::::type = "string" && "~${::a}" = "~x")))])~", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE a IN (-2)",
       R"~(/t/*[( ( ( /a::::type = "number" && ::a = -2)))])~", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE NOT (a = 1 OR b = 2)",
       R"~(/t/*[( /a::::type != "null" && !( ( /a::::type = "number" && ::a = 1))) && ( /b::::type != "null" && !( ( /b::::type = "number" && ::b = 2)))])~", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE a = 1 AND b = 2 OR c = 3",
       R"~(/t/*[( ( ( /a::::type = "number" && ::a = 1)) && ( ( /b::::type = "number" && ::b = 2)) || ( ( /c::::type = "number" && ::c = 3)))])~", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE a = 1 OR b = 2 OR c = 3",
       R"~(/t/*[( ( ( /a::::type = "number" && ::a = 1)) || ( ( /b::::type = "number" && ::b = 2)) || ( ( /c::::type = "number" && ::c = 3)))])~", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE a = 1 AND (b = 2 OR c = 3) AND d > 4",
       R"~(/t/*[( ( /a::::type = "number" && ::a = 1)) && ( ( ( /b::::type = "number" && ::b = 2)) || ( ( /c::::type = "number" && ::c = 3))) && ( ( /d::::type = "number" && ::d > 4) || ( /d::::type != "null" && !( /d::::type = "number")))])~", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE a IS NULL",
       R"~(/t/*[!( /a::::type != "null")])~", {kStar}},
      {"SELECT * FROM t WHERE a = NULL",
       "/t/*[(1 = 0)]", {kBoolean, kStar}},
      {"SELECT * FROM t WHERE NOT a IS NULL",
       R"~(/t/*[/a::::type != "null"])~", {kStar}},
      {"SELECT * FROM t WHERE a IS NOT NULL",
       R"~(/t/*[/a::::type != "null"])~", {kStar}},
      {"SELECT * FROM t WHERE a <> 'x' AND b != 2 AND c <= 3 AND d >= -4.5 AND e < f",
       R"~(/t/*[( ( /a::::type = "string" && "~${::a}" != "~x") || /a::::type = "number" || /a::::type = "boolean") && ( ( /b::::type = "number" && ::b != 2) || ( /b::::type != "null" && !( /b::::type = "number"))) && ( ( /c::::type = "number" && ::c <= 3)) && ( ( /d::::type = "number" && ::d >= -4.5) || ( /d::::type != "null" && !( /d::::type = "number"))) && ( /e::::type != "null" && /f::::type != "null" && ( (( ( /e::::type != "null") ? (( /e::::type = "number") ? 1 : ( /e::::type = "string") ? 2 : 3) : 0) != ( ( /f::::type != "null") ? (( /f::::type = "number") ? 1 : ( /f::::type = "string") ? 2 : 3) : 0) && ( ( /e::::type != "null") ? (( /e::::type = "number") ? 1 : ( /e::::type = "string") ? 2 : 3) : 0) < ( ( /f::::type != "null") ? (( /f::::type = "number") ? 1 : ( /f::::type = "string") ? 2 : 3) : 0)) || ( /e::::type = "number" && /f::::type = "number" && ::e < ::f) || ( /e::::type = "string" && /f::::type = "string" && "~${::e}" < "~${::f}") || ( /e::::type = "boolean" && /f::::type = "boolean" && (( ::e = true) ? 1 : 0) < (( ::f = true) ? 1 : 0))))])~", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE name LIKE 'abc%'",
       R"~(/t/*[( /name::::type = "string" && ::name == (/^[aA][bB][cC]/))])~", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE '%abc'",
       R"~(/t/*[( /name::::type = "string" && ::name == (/[aA][bB][cC]$/))])~", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE '%abc%'",
       R"~(/t/*[( /name::::type = "string" && ::name == (/[aA][bB][cC]/))])~", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE '%'",
       R"~(/t/*[( /name::::type = "string")])~", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE ''",
       R"~(/t/*[( /name::::type = "string" && ::name == (/^$/))])~", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE 'abc'",
       R"~(/t/*[( /name::::type = "string" && ::name == (/^[aA][bB][cC]$/))])~", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE 'a.b%'",
       R"~(/t/*[( /name::::type = "string" && ::name == (/^[aA]\.[bB]/))])~", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE '%%x'",
       R"~(/t/*[( /name::::type = "string" && ::name == (/[xX]$/))])~", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE 'a/b)c'",
       R"~(/t/*[( /name::::type = "string" && ::name == (/^[aA]\/[bB]\)[cC]$/))])~", {kLike, kStar}},
      {R"~(SELECT * FROM t WHERE name LIKE '\+*?|[]{}^$')~",
       R"~(/t/*[( /name::::type = "string" && ::name == (/^\\\+\*\?\|\[\]\{\}\^\$$/))])~", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE 'a\nb%'",
       R"~(/t/*[( /name::::type = "string" && ::name == (/^[aA]\n[bB]/))])~", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE 'a_c'",
       "unsupported SQL construct: LIKE pattern 'a_c' (only simple %x%, x%, %x forms translate)"},
      {"SELECT * FROM t WHERE name LIKE '%a%b%'",
       "unsupported SQL construct: LIKE pattern '%a%b%' (only simple %x%, x%, %x forms translate)"},
      {"SELECT * FROM t WHERE a LIKE 'x%' OR NOT b LIKE '%y'",
       R"~(/t/*[( ( /a::::type = "string" && ::a == (/^[xX]/)) || ( /b::::type != "null" && !( /b::::type = "string" && ::b == (/[yY]$/))))])~", {kLike, kStar}},
      {"SELECT * FROM t WHERE COUNT(*) > 1",
       "unsupported SQL construct: an aggregate in WHERE (SQL puts it in HAVING)"},
      // SQLite's order: a number is below every text, texts compare by bytes ("~" keeps a
      // numeric text from reading as a number), NULL passes no comparison.
      {"SELECT * FROM t WHERE a > '9'",
       R"~(/t/*[( ( /a::::type = "string" && "~${::a}" > "~9") || /a::::type = "boolean")])~", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE a <= '9'",
       R"~(/t/*[( ( /a::::type = "string" && "~${::a}" <= "~9") || /a::::type = "number")])~",
       {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE a != 10",
       R"~(/t/*[( ( /a::::type = "number" && ::a != 10) || ( /a::::type != "null" && !( /a::::type = "number")))])~", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE a BETWEEN 1 AND 'x'",
       R"~(/t/*[( ( /a::::type = "number" && ::a >= 1) || ( /a::::type != "null" && !( /a::::type = "number"))) && ( ( /a::::type = "string" && "~${::a}" <= "~x") || /a::::type = "number")])~",
       {kBoolean, kLiteral, kStar}},
      // FALSE of x BETWEEN a AND b is FALSE of either bound; an unknown row passes neither.
      {"SELECT * FROM t WHERE a NOT BETWEEN 1 AND 2",
       R"~(/t/*[( ( /a::::type != "null" && !( ( /a::::type = "number" && ::a >= 1) || ( /a::::type != "null" && !( /a::::type = "number")))) || ( /a::::type != "null" && !( ( /a::::type = "number" && ::a <= 2))))])~",
       {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE a NOT IN (1, NULL)", "/t/*[(1 = 0)]", {kBoolean, kLiteral, kStar}},
      {"SELECT * FROM t WHERE a NOT LIKE '%'", R"~(/t/*[( /a::::type != "null" && !( /a::::type = "string"))])~",
       {kLike, kStar}},
      // An OR's "(" never glues to an IS NULL's "!(" (that reads as a node-id anchor).
      {"SELECT * FROM t WHERE (a IS NULL OR b IS NULL) OR c IS NULL",
       R"~(/t/*[( ( !( /a::::type != "null") || !( /b::::type != "null")) || !( /c::::type != "null"))])~", {kStar}},
  };
  // The row with e < f shows the form for two columns. Both must be non-null. If their ranks
  // differ, the ranks decide: the number 7 against the text 'a' is 1 < 2 and passes. If they
  // agree, one of three branches compares two numbers, two texts, or two booleans taken as 1 and
  // 0. For =, as in the JOIN rows, the first branch asks for ranks that are both different and
  // equal, so only values of one kind can match.
  for (const auto& c : cases) check(c);
}

// The order of steps is filter, sort, reverse for DESC, limit, then the record. The sort reads
// source columns, so it stands before the step that renames them. With DISTINCT the limit moves to
// the end, after unique_by and ::city, so that LIMIT 5 counts five different cities and not five
// rows.
TEST(SqlTranslate, Assembly) {
  // sort_by takes three keys: the rank of the kind, a number and a text. A null gives 0, 0 and an
  // empty text; 30 gives 1, 30 and an empty text; 'x' gives 2, 0 and ~x; true gives 3, 1 and an
  // empty text. Values of different kinds are thus settled by the first key and never compared
  // with each other. unique_by uses the same keys, which keeps the text '30' apart from the number
  // 30.
  const Case cases[] = {
      {"SELECT name FROM users",
       "/users/* | %(::name)", {kRecords}},
      {"SELECT * FROM users",
       "/users/*", {kStar}},
      {"SELECT name, age FROM users WHERE age >= 18 ORDER BY age DESC LIMIT 10",
       R"~(/users/*[( ( /age::::type = "number" && ::age >= 18) || ( /age::::type != "null" && !( /age::::type = "number")))] @| sort_by(( ( /age::::type != "null") ? (( /age::::type = "number") ? 1 : ( /age::::type = "string") ? 2 : 3) : 0); (( /age::::type = "number") ? ::age : ( /age::::type = "boolean") ? (( ::age = true) ? 1 : 0) : 0); (( /age::::type = "string") ? "~${::age}" : "")) @| reverse @| [..10] | %(::name; ::age))~", {kBoolean, kLiteral, kRecords}},
      {"SELECT name, age AS years FROM users ORDER BY age ASC",
       R"~(/users/* @| sort_by(( ( /age::::type != "null") ? (( /age::::type = "number") ? 1 : ( /age::::type = "string") ? 2 : 3) : 0); (( /age::::type = "number") ? ::age : ( /age::::type = "boolean") ? (( ::age = true) ? 1 : 0) : 0); (( /age::::type = "string") ? "~${::age}" : "")) | %(::name; "years" = ::age))~", {kBoolean, kRecords}},
      {"SELECT DISTINCT city FROM users ORDER BY city LIMIT 5",
       R"~(/users/* @| sort_by(( ( /city::::type != "null") ? (( /city::::type = "number") ? 1 : ( /city::::type = "string") ? 2 : 3) : 0); (( /city::::type = "number") ? ::city : ( /city::::type = "boolean") ? (( ::city = true) ? 1 : 0) : 0); (( /city::::type = "string") ? "~${::city}" : "")) @| unique_by(( ( /city::::type != "null") ? (( /city::::type = "number") ? 1 : ( /city::::type = "string") ? 2 : 3) : 0); (( /city::::type = "number") ? ::city : ( /city::::type = "boolean") ? (( ::city = true) ? 1 : 0) : 0); (( /city::::type = "string") ? "~${::city}" : "")) | ::city @| [..5])~", {kBoolean}},
      {"SELECT DISTINCT city AS c FROM users",
       R"~(/users/* @| unique_by(( ( /city::::type != "null") ? (( /city::::type = "number") ? 1 : ( /city::::type = "string") ? 2 : 3) : 0); (( /city::::type = "number") ? ::city : ( /city::::type = "boolean") ? (( ::city = true) ? 1 : 0) : 0); (( /city::::type = "string") ? "~${::city}" : "")) | ::city)~", {kBoolean}},
      {"SELECT DISTINCT city, name FROM users",
       "unsupported SQL construct: SELECT DISTINCT translates for a single column"},
      {"SELECT DISTINCT * FROM users",
       "unsupported SQL construct: SELECT DISTINCT *"},
      {"SELECT *, name FROM users",
       "unsupported SQL construct: mixing * with named columns"},
      {"SELECT name, * FROM users",
       "unsupported SQL construct: mixing * with named columns"},
      {"SELECT * FROM users LIMIT 3",
       "/users/* @| [..3]", {kStar}},
      {"SELECT * FROM users LIMIT 2.5",
       "unsupported SQL construct: LIMIT 2.5 (only a whole number of rows translates)"},
      {"SELECT * FROM users LIMIT 5.",
       "unsupported SQL construct: LIMIT 5. (only a whole number of rows translates)"},
      {R"~(SELECT * FROM "my table")~",
       "/'my table'/*", {kStar}},
      {"SELECT * FROM authors a JOIN books b ON a.id = b.author_id WHERE b.year > 2000",
       R"~(/authors/* <=> /books/*[( /author_id::::type != "null" && _/id::::type != "null" && ( (( ( /author_id::::type != "null") ? (( /author_id::::type = "number") ? 1 : ( /author_id::::type = "string") ? 2 : 3) : 0) != ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0) && ( ( /author_id::::type != "null") ? (( /author_id::::type = "number") ? 1 : ( /author_id::::type = "string") ? 2 : 3) : 0) = ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0)) || ( /author_id::::type = "number" && _/id::::type = "number" && ::author_id = _::id) || ( /author_id::::type = "string" && _/id::::type = "string" && "~${::author_id}" = "~${_::id}") || ( /author_id::::type = "boolean" && _/id::::type = "boolean" && (( ::author_id = true) ? 1 : 0) = (( _::id = true) ? 1 : 0)))) && ( ( /year::::type = "number" && ::year > 2000) || ( /year::::type != "null" && !( /year::::type = "number")))])~", {kBoolean, kLiteral, kJoin, kStar}},
      {"SELECT * FROM authors a INNER JOIN books b ON b.author_id = a.id WHERE b.year > 2000",
       R"~(/authors/* <=> /books/*[( /author_id::::type != "null" && _/id::::type != "null" && ( (( ( /author_id::::type != "null") ? (( /author_id::::type = "number") ? 1 : ( /author_id::::type = "string") ? 2 : 3) : 0) != ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0) && ( ( /author_id::::type != "null") ? (( /author_id::::type = "number") ? 1 : ( /author_id::::type = "string") ? 2 : 3) : 0) = ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0)) || ( /author_id::::type = "number" && _/id::::type = "number" && ::author_id = _::id) || ( /author_id::::type = "string" && _/id::::type = "string" && "~${::author_id}" = "~${_::id}") || ( /author_id::::type = "boolean" && _/id::::type = "boolean" && (( ::author_id = true) ? 1 : 0) = (( _::id = true) ? 1 : 0)))) && ( ( /year::::type = "number" && ::year > 2000) || ( /year::::type != "null" && !( /year::::type = "number")))])~", {kBoolean, kLiteral, kJoin, kStar}},
      {"SELECT a.name, b.title FROM authors a JOIN books b ON a.id = b.author_id",
       R"~(/authors/* <=> /books/*[( /author_id::::type != "null" && _/id::::type != "null" && ( (( ( /author_id::::type != "null") ? (( /author_id::::type = "number") ? 1 : ( /author_id::::type = "string") ? 2 : 3) : 0) != ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0) && ( ( /author_id::::type != "null") ? (( /author_id::::type = "number") ? 1 : ( /author_id::::type = "string") ? 2 : 3) : 0) = ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0)) || ( /author_id::::type = "number" && _/id::::type = "number" && ::author_id = _::id) || ( /author_id::::type = "string" && _/id::::type = "string" && "~${::author_id}" = "~${_::id}") || ( /author_id::::type = "boolean" && _/id::::type = "boolean" && (( ::author_id = true) ? 1 : 0) = (( _::id = true) ? 1 : 0))))] | %(::name; "b.title" = $$1::title))~", {kJoin, kRecords}},
      {"SELECT authors.name, b.title AS t FROM authors JOIN books AS b ON authors.id = b.author_id WHERE authors.born < 1900 OR b.year IS NULL ORDER BY b.title DESC",
       R"~(/authors/* <=> /books/*[( /author_id::::type != "null" && _/id::::type != "null" && ( (( ( /author_id::::type != "null") ? (( /author_id::::type = "number") ? 1 : ( /author_id::::type = "string") ? 2 : 3) : 0) != ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0) && ( ( /author_id::::type != "null") ? (( /author_id::::type = "number") ? 1 : ( /author_id::::type = "string") ? 2 : 3) : 0) = ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0)) || ( /author_id::::type = "number" && _/id::::type = "number" && ::author_id = _::id) || ( /author_id::::type = "string" && _/id::::type = "string" && "~${::author_id}" = "~${_::id}") || ( /author_id::::type = "boolean" && _/id::::type = "boolean" && (( ::author_id = true) ? 1 : 0) = (( _::id = true) ? 1 : 0)))) && ( ( ( _/born::::type = "number" && _::born < 1900)) || !( /year::::type != "null"))] @| sort_by(( ( $$1/title::::type != "null") ? (( $$1/title::::type = "number") ? 1 : ( $$1/title::::type = "string") ? 2 : 3) : 0); (( $$1/title::::type = "number") ? $$1::title : ( $$1/title::::type = "boolean") ? (( $$1::title = true) ? 1 : 0) : 0); (( $$1/title::::type = "string") ? "~${$$1::title}" : "")) @| reverse | %(::name; "t" = $$1::title))~", {kBoolean, kLiteral, kJoin, kRecords}},
      {"SELECT name FROM a JOIN b ON a.id = b.aid",
       "unsupported SQL construct: unqualified column 'name' in a JOIN (qualify it)"},
      {"SELECT q.name FROM a JOIN b ON a.id = b.aid",
       "SQL syntax error: unknown table qualifier 'q'"},
      {"SELECT * FROM a JOIN b ON id = b.aid",
       "unsupported SQL construct: unqualified column 'id' in a JOIN (qualify it)"},
      {"SELECT * FROM a JOIN b ON a.id = q.aid",
       "SQL syntax error: unknown table qualifier 'q'"},
      {"SELECT * FROM a JOIN b ON a.id = a.x",
       "unsupported SQL construct: JOIN condition must compare a column of each table"},
      {"SELECT * FROM t JOIN t ON t.a = t.b",
       "unsupported SQL construct: JOIN condition must compare a column of each table"},
      {"SELECT x.a, y.b FROM t x JOIN t y ON x.id = y.parent",
       R"~(/t/* <=> /t/*[( /parent::::type != "null" && _/id::::type != "null" && ( (( ( /parent::::type != "null") ? (( /parent::::type = "number") ? 1 : ( /parent::::type = "string") ? 2 : 3) : 0) != ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0) && ( ( /parent::::type != "null") ? (( /parent::::type = "number") ? 1 : ( /parent::::type = "string") ? 2 : 3) : 0) = ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0)) || ( /parent::::type = "number" && _/id::::type = "number" && ::parent = _::id) || ( /parent::::type = "string" && _/id::::type = "string" && "~${::parent}" = "~${_::id}") || ( /parent::::type = "boolean" && _/id::::type = "boolean" && (( ::parent = true) ? 1 : 0) = (( _::id = true) ? 1 : 0))))] | %(::a; "y.b" = $$1::b))~", {kJoin, kRecords}},
      {"SELECT * FROM a JOIN b ON a.id = aid",
       R"~(/a/* <=> /b/*[( /aid::::type != "null" && _/id::::type != "null" && ( (( ( /aid::::type != "null") ? (( /aid::::type = "number") ? 1 : ( /aid::::type = "string") ? 2 : 3) : 0) != ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0) && ( ( /aid::::type != "null") ? (( /aid::::type = "number") ? 1 : ( /aid::::type = "string") ? 2 : 3) : 0) = ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0)) || ( /aid::::type = "number" && _/id::::type = "number" && ::aid = _::id) || ( /aid::::type = "string" && _/id::::type = "string" && "~${::aid}" = "~${_::id}") || ( /aid::::type = "boolean" && _/id::::type = "boolean" && (( ::aid = true) ? 1 : 0) = (( _::id = true) ? 1 : 0))))])~", {kJoin, kStar}},
      // A record holds a field name once; a repeated one is named as SQLite names it.
      {"SELECT name, name FROM users",
       R"~(/users/* | %(::name; "name:1" = ::name))~", {kRecords}},
      {R"~(SELECT name, age AS name, name, city AS "name:1" FROM users)~",
       R"~(/users/* | %(::name; "name:1" = ::age; "name:2" = ::name; "name:1:1" = ::city))~", {kRecords}},
      {"SELECT u.name, o.name, o.name AS x, u.x FROM users u JOIN orders o ON u.id = o.uid",
       R"~(/users/* <=> /orders/*[( /uid::::type != "null" && _/id::::type != "null" && ( (( ( /uid::::type != "null") ? (( /uid::::type = "number") ? 1 : ( /uid::::type = "string") ? 2 : 3) : 0) != ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0) && ( ( /uid::::type != "null") ? (( /uid::::type = "number") ? 1 : ( /uid::::type = "string") ? 2 : 3) : 0) = ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0)) || ( /uid::::type = "number" && _/id::::type = "number" && ::uid = _::id) || ( /uid::::type = "string" && _/id::::type = "string" && "~${::uid}" = "~${_::id}") || ( /uid::::type = "boolean" && _/id::::type = "boolean" && (( ::uid = true) ? 1 : 0) = (( _::id = true) ? 1 : 0))))] | %(::name; "o.name" = $$1::name; "x" = $$1::name; "x:1" = ::x))~", {kJoin, kRecords}},
      // ORDER BY a select item's alias orders by that item's column.
      {"SELECT id, age AS k FROM users ORDER BY k DESC",
       R"~(/users/* @| sort_by(( ( /age::::type != "null") ? (( /age::::type = "number") ? 1 : ( /age::::type = "string") ? 2 : 3) : 0); (( /age::::type = "number") ? ::age : ( /age::::type = "boolean") ? (( ::age = true) ? 1 : 0) : 0); (( /age::::type = "string") ? "~${::age}" : "")) @| reverse | %(::id; "k" = ::age))~",
       {kBoolean, kRecords}},
  };
  // A repeated field name gets a number that skips names already taken: name, age AS name, name
  // and "name:1" become name, name:1, name:2 and name:1:1. A joined column without an alias keeps
  // its qualifier, as in b.title. The two sides of ON may come in either order and give the same
  // text, but they must belong to different tables. A bare column is accepted on the right, in
  // a.id = aid, and refused on the left, in id = b.aid.
  for (const auto& c : cases) check(c);
}

TEST(SqlTranslate, Aggregates) {
  // A group key becomes a text that keeps kinds apart: a text gets ~ in front, a boolean gets ?, a
  // null becomes ! and a number stands as it is, so '1' and 1 form two groups, ~1 and 1. COUNT,
  // SUM and AVG leave their result in a register named by the alias, or by count, sum or mean
  // without one; an alias with spaces is therefore refused. HAVING and ORDER BY read it as $.n and
  // test it for null first.
  const Case cases[] = {
      {"SELECT COUNT(*) FROM users",
       "/users/* @| count"},
      {"SELECT COUNT(email) FROM users",
       R"~(/users/*[/email::::type != "null"] @| count)~", {R"~(COUNT(email): Nilvo count counts all; the [/email::::type != "null"] filter restores SQL's NULL-skipping)~"}},
      {"SELECT AVG(age) FROM users WHERE age > 18",
       R"~(/users/*[( ( /age::::type = "number" && ::age > 18) || ( /age::::type != "null" && !( /age::::type = "number")))] | ( ( /age::::type = "number") ? ::age : null) @| mean)~", {kBoolean, kLiteral, "AVG(age): only its numbers count here; SQLite reads a text as the number it begins with (0 when none)"}},
      {"SELECT MIN(age) FROM users ORDER BY u.age DESC LIMIT 1",
       R"~(= ( ( /users/*[/age::::type != "null"] @| sort_by(( ( /age::::type != "null") ? (( /age::::type = "number") ? 1 : ( /age::::type = "string") ? 2 : 3) : 0); (( /age::::type = "number") ? ::age : ( /age::::type = "boolean") ? (( ::age = true) ? 1 : 0) : 0); (( /age::::type = "string") ? "~${::age}" : "")) @| [1] | ::age) ?? null) @| [..1])~", {kBoolean}},
      {"SELECT SUM(*) FROM t",
       "/t/* @| sum"},
      {"SELECT COUNT(*) AS total FROM t",
       "/t/* @| count"},
      {R"~(SELECT COUNT(*) AS "n of rows" FROM t)~",
       "/t/* @| count"},
      {"SELECT COUNT(*), COUNT(x) FROM t",
       "unsupported SQL construct: mixing aggregates and columns without GROUP BY"},
      {"SELECT a, COUNT(*) FROM t",
       "unsupported SQL construct: mixing aggregates and columns without GROUP BY"},
      {"SELECT DISTINCT COUNT(*) FROM t",
       "unsupported SQL construct: SELECT DISTINCT with an aggregate"},
      {"SELECT a FROM t GROUP BY a",
       "unsupported SQL construct: GROUP BY translates with exactly one aggregate in the select list"},
      {"SELECT a, COUNT(*), SUM(b) FROM t GROUP BY a",
       "unsupported SQL construct: GROUP BY translates with exactly one aggregate in the select list"},
      {"SELECT DISTINCT a, COUNT(*) FROM t GROUP BY a",
       "unsupported SQL construct: SELECT DISTINCT with GROUP BY"},
      {"SELECT *, COUNT(*) FROM t GROUP BY a",
       "unsupported SQL construct: SELECT * with GROUP BY"},
      {"SELECT b, COUNT(*) FROM t GROUP BY a",
       "unsupported SQL construct: the non-aggregate column 'b' is not the GROUP BY key"},
      {"SELECT city, COUNT(*) AS n FROM users GROUP BY city HAVING n > 10 ORDER BY n DESC LIMIT 5",
       R"~(/users/* @| group("city", ( ( /city::::type != "null") ? (( /city::::type = "string") ? "~${::city}" : ( /city::::type = "boolean") ? "?${::city}" : ::city) : "!")) | count | .n | [( $.n != null && $.n > 10)] @| sort_by(( ( $.n != null) ? 1 : 0); ( $.n ?? 0)) @| reverse @| [..5] | %("city" = ::city; "n" = $.n))~", {kBoolean, kRecords}},
      {"SELECT city, SUM(amount) FROM orders GROUP BY city HAVING SUM(amount) >= 100",
       R"~(/orders/* @| group("city", ( ( /city::::type != "null") ? (( /city::::type = "string") ? "~${::city}" : ( /city::::type = "boolean") ? "?${::city}" : ::city) : "!")) | ( /amount[::::type = "number"]::) | sum | .sum | [( $.sum != null && $.sum >= 100)] | %("city" = ::city; "sum" = $.sum))~", {kBoolean, "SUM(amount): only its numbers count here; SQLite reads a text as the number it begins with (0 when none)", kRecords}},
      {"SELECT city AS c, MAX(amount) FROM orders GROUP BY city HAVING city = 'Oslo'",
       R"~(/orders/* @| sort_by(( ( /amount::::type != "null") ? (( /amount::::type = "number") ? 1 : ( /amount::::type = "string") ? 2 : 3) : 0); (( /amount::::type = "number") ? ::amount : ( /amount::::type = "boolean") ? (( ::amount = true) ? 1 : 0) : 0); (( /amount::::type = "string") ? "~${::amount}" : "")) @| reverse @| group("c", ( ( /city::::type != "null") ? (( /city::::type = "string") ? "~${::city}" : ( /city::::type = "boolean") ? "?${::city}" : ::city) : "!")) | [( ( /city::::type = "string" && "~${::city}" = "~Oslo"))] | %("c" = ::city; "max" = ::amount))~", {kBoolean, kLiteral, kRecords}},
      {"SELECT City AS c, MAX(amount), city FROM orders GROUP BY city",
       R"~(/orders/* @| sort_by(( ( /amount::::type != "null") ? (( /amount::::type = "number") ? 1 : ( /amount::::type = "string") ? 2 : 3) : 0); (( /amount::::type = "number") ? ::amount : ( /amount::::type = "boolean") ? (( ::amount = true) ? 1 : 0) : 0); (( /amount::::type = "string") ? "~${::amount}" : "")) @| reverse @| group("city", ( ( /city::::type != "null") ? (( /city::::type = "string") ? "~${::city}" : ( /city::::type = "boolean") ? "?${::city}" : ::city) : "!")) | %("c" = ::city; "max" = ::amount; "city" = ::city))~", {kBoolean, kRecords}},
      {"SELECT city AS c, MAX(amount) FROM orders GROUP BY city HAVING c = 'Oslo'",
       "unsupported SQL construct: the HAVING column 'c' (name the aggregate or the group key)"},
      {R"~(SELECT city AS "c d", COUNT(*) FROM t GROUP BY city HAVING city = 'x')~",
       R"~(/t/* @| group("c d", ( ( /city::::type != "null") ? (( /city::::type = "string") ? "~${::city}" : ( /city::::type = "boolean") ? "?${::city}" : ::city) : "!")) | count | .count | [( ( /city::::type = "string" && "~${::city}" = "~x"))] | %("c d" = ::city; "count" = $.count))~", {kBoolean, kLiteral, kRecords}},
      {R"~(SELECT dept, COUNT(*) AS "n of rows" FROM t GROUP BY dept)~",
       R"~(unsupported SQL construct: the aggregate alias "n of rows" (not a plain register name))~"},
      {"SELECT d, COUNT(*) FROM t GROUP BY d HAVING COUNT(*) > 1",
       R"~(/t/* @| group("d", ( ( /d::::type != "null") ? (( /d::::type = "string") ? "~${::d}" : ( /d::::type = "boolean") ? "?${::d}" : ::d) : "!")) | count | .count | [( $.count != null && $.count > 1)] | %("d" = ::d; "count" = $.count))~", {kBoolean, kRecords}},
      {"SELECT d, COUNT(x) FROM t GROUP BY d HAVING COUNT(*) > 1",
       "unsupported SQL construct: HAVING refers to an aggregate not in the select list"},
      {"SELECT d, COUNT(*) FROM t GROUP BY d HAVING COUNT(x) > 1",
       "unsupported SQL construct: HAVING refers to an aggregate not in the select list"},
      {"SELECT d, COUNT(t.x) FROM t GROUP BY d HAVING COUNT(x) > 1",
       R"~(/t/*[/x::::type != "null"] @| group("d", ( ( /d::::type != "null") ? (( /d::::type = "string") ? "~${::d}" : ( /d::::type = "boolean") ? "?${::d}" : ::d) : "!")) | count | .count | [( $.count != null && $.count > 1)] | %("d" = ::d; "count" = $.count))~", {kBoolean, "COUNT(x) with GROUP BY: a group whose x is null in every row is left out, where SQL counts 0", kRecords}},
      {"SELECT d, COUNT(*) FROM t GROUP BY d HAVING count > 1",
       R"~(/t/* @| group("d", ( ( /d::::type != "null") ? (( /d::::type = "string") ? "~${::d}" : ( /d::::type = "boolean") ? "?${::d}" : ::d) : "!")) | count | .count | [( $.count != null && $.count > 1)] | %("d" = ::d; "count" = $.count))~", {kBoolean, kRecords}},
      {"SELECT d, AVG(x) FROM t GROUP BY d HAVING mean > 1.5",
       R"~(/t/* @| group("d", ( ( /d::::type != "null") ? (( /d::::type = "string") ? "~${::d}" : ( /d::::type = "boolean") ? "?${::d}" : ::d) : "!")) | ( /x[::::type = "number"]::) | mean | .mean | [( $.mean != null && $.mean > 1.5)] | %("d" = ::d; "mean" = $.mean))~", {kBoolean, "AVG(x): only its numbers count here; SQLite reads a text as the number it begins with (0 when none)", kRecords}},
      {"SELECT d, COUNT(*) AS n FROM t GROUP BY d HAVING n > m",
       "unsupported SQL construct: HAVING compares against a literal"},
      {"SELECT d, COUNT(*) AS n FROM t GROUP BY d HAVING x > 1",
       "unsupported SQL construct: the HAVING column 'x' (name the aggregate or the group key)"},
      {"SELECT d, COUNT(*) AS n FROM t GROUP BY d HAVING n > 1 AND n < 5",
       "unsupported SQL construct: HAVING translates for a single comparison"},
      {"SELECT d, COUNT(*) AS n FROM t GROUP BY d HAVING d = 'x' ORDER BY t.d",
       R"~(/t/* @| group("d", ( ( /d::::type != "null") ? (( /d::::type = "string") ? "~${::d}" : ( /d::::type = "boolean") ? "?${::d}" : ::d) : "!")) | count | .n | [( ( /d::::type = "string" && "~${::d}" = "~x"))] @| sort_by(( ( /d::::type != "null") ? (( /d::::type = "number") ? 1 : ( /d::::type = "string") ? 2 : 3) : 0); (( /d::::type = "number") ? ::d : ( /d::::type = "boolean") ? (( ::d = true) ? 1 : 0) : 0); (( /d::::type = "string") ? "~${::d}" : "")) | %("d" = ::d; "n" = $.n))~", {kBoolean, kLiteral, kRecords}},
      {"SELECT city, COUNT(*) FROM t GROUP BY city ORDER BY t.city",
       R"~(/t/* @| group("city", ( ( /city::::type != "null") ? (( /city::::type = "string") ? "~${::city}" : ( /city::::type = "boolean") ? "?${::city}" : ::city) : "!")) | count | .count @| sort_by(( ( /city::::type != "null") ? (( /city::::type = "number") ? 1 : ( /city::::type = "string") ? 2 : 3) : 0); (( /city::::type = "number") ? ::city : ( /city::::type = "boolean") ? (( ::city = true) ? 1 : 0) : 0); (( /city::::type = "string") ? "~${::city}" : "")) | %("city" = ::city; "count" = $.count))~", {kBoolean, kRecords}},
      {"SELECT a.city, COUNT(*) FROM a JOIN b ON a.id = b.aid GROUP BY a.city ORDER BY b.city",
       R"~(/a/* <=> /b/*[( /aid::::type != "null" && _/id::::type != "null" && ( (( ( /aid::::type != "null") ? (( /aid::::type = "number") ? 1 : ( /aid::::type = "string") ? 2 : 3) : 0) != ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0) && ( ( /aid::::type != "null") ? (( /aid::::type = "number") ? 1 : ( /aid::::type = "string") ? 2 : 3) : 0) = ( ( _/id::::type != "null") ? (( _/id::::type = "number") ? 1 : ( _/id::::type = "string") ? 2 : 3) : 0)) || ( /aid::::type = "number" && _/id::::type = "number" && ::aid = _::id) || ( /aid::::type = "string" && _/id::::type = "string" && "~${::aid}" = "~${_::id}") || ( /aid::::type = "boolean" && _/id::::type = "boolean" && (( ::aid = true) ? 1 : 0) = (( _::id = true) ? 1 : 0))))] @| group("city", ( ( /city::::type != "null") ? (( /city::::type = "string") ? "~${::city}" : ( /city::::type = "boolean") ? "?${::city}" : ::city) : "!")) | count | .count @| sort_by(( ( /city::::type != "null") ? (( /city::::type = "number") ? 1 : ( /city::::type = "string") ? 2 : 3) : 0); (( /city::::type = "number") ? ::city : ( /city::::type = "boolean") ? (( ::city = true) ? 1 : 0) : 0); (( /city::::type = "string") ? "~${::city}" : "")) | %("city" = ::city; "count" = $.count))~", {kJoin, kBoolean, kRecords}},
      // MIN/MAX in an expression: the WHERE and the NULL-skipping filter are one predicate.
      {"SELECT MAX(a) FROM t WHERE b LIKE 'x%'",
       R"~(= ( ( /t/*[( /b::::type = "string" && ::b == (/^[xX]/)) && /a::::type != "null"] @| sort_by(( ( /a::::type != "null") ? (( /a::::type = "number") ? 1 : ( /a::::type = "string") ? 2 : 3) : 0); (( /a::::type = "number") ? ::a : ( /a::::type = "boolean") ? (( ::a = true) ? 1 : 0) : 0); (( /a::::type = "string") ? "~${::a}" : "")) @| reverse @| [1] | ::a) ?? null))~",
       {kLike, kBoolean}},
      {"SELECT COUNT(DISTINCT a) FROM t",
       "unsupported SQL construct: an aggregate with DISTINCT (its values as they come translate)"},
      {"SELECT SUM(ALL a) FROM t", "unsupported SQL construct: an aggregate with ALL (its values as they come translate)"},
  };
  // A grouped MAX uses no register: the rows are sorted and reversed before group, and the value
  // is read as ::amount afterwards, so the sort cannot move behind the grouping. HAVING takes one
  // comparison with a literal. Its left side is the selected aggregate, the register's name or the
  // group key's own column; the key's alias c is refused. COUNT(t.x) and COUNT(x) are taken as the
  // same aggregate.
  for (const auto& c : cases) check(c);
}

// Literals the query lexer reads specially inside double quotes come back as the same text
// (after the "~" that makes a text compare as one).
TEST(SqlTranslate, LiteralsRoundTrip) {
  // No text here may hold a single quote: the loop puts each one between quotes as it is, without
  // doubling, and a quote inside would end the SQL literal early.
  const std::string_view texts[] = {"(,x)", "${a}", "a\\$b", "a`b", "back\\slash", "say \"hi\"", "end\\", "f(,", "$"};
  for (std::string_view text : texts) {
    std::string sql = "SELECT * FROM t WHERE a = '";
    sql += text;
    sql += "'";
    auto t = nilvo::translate_sql(sql);
    // An ASSERT, because the lines below read through t; the first refused text ends the test and
    // the remaining ones are not tried.
    ASSERT_TRUE(t.has_value()) << sql;
    auto lexed = nilvo::lex_query(t->query);
    ASSERT_TRUE(lexed.has_value()) << t->query;
    std::vector<std::string> quoted;
    // Keeps the plain quoted texts of the query. The interpolated "~${::a}" on the left of the
    // comparison must not be among them, or the list below would have a third entry.
    for (const nilvo::Token& token : lexed->tokens)
      if (token.kind == nilvo::TokenKind::Name && token.quoted) quoted.push_back(token.text);
    // The first entry comes from the type test, the second is the literal. For ${a} the second
    // must be ~${a}: without its backslash the lexer would take it as an interpolation, and the
    // literal would be missing or changed.
    EXPECT_EQ(quoted, (std::vector<std::string>{"string", "~" + std::string(text)})) << t->query;
    EXPECT_EQ(parse_failure(t->query), "") << t->query;
  }
}

// A type test's "/" never follows a "(" (that opens a regex literal, which would read up to
// the next LIKE's pattern and still parse): the regexes are the LIKE patterns, no more.
TEST(SqlTranslate, RegexesAreTheLikePatterns) {
  // The statements put type tests beside parentheses in a column comparison, a join of OR terms, a
  // negated group, a MIN expression and a grouped SUM. A LIKE '%' must not be added: it is written
  // as a type test without a regex, and the counts below would no longer agree.
  const std::string_view statements[] = {
      "SELECT id FROM t WHERE (a > b AND c LIKE '')",
      "SELECT id FROM t WHERE a = b OR c LIKE 'x%' OR d NOT LIKE '%y'",
      "SELECT MIN(a) FROM t WHERE b LIKE 'a%' AND NOT (a < c AND c LIKE '%z%')",
      "SELECT b, SUM(a) AS v FROM t WHERE a LIKE 'q' GROUP BY b HAVING v > 1 ORDER BY v",
  };
  for (std::string_view sql : statements) {
    auto t = nilvo::translate_sql(sql);
    ASSERT_TRUE(t.has_value()) << sql;
    auto lexed = nilvo::lex_query(t->query);
    ASSERT_TRUE(lexed.has_value()) << t->query;
    std::size_t regexes = 0, likes = 0;
    for (const nilvo::Token& token : lexed->tokens) {
      // Only regex tokens matter here; a type test that was swallowed would be part of the text of
      // one of them.
      if (token.kind != nilvo::TokenKind::Regex) continue;
      ++regexes;
      // No pattern in these statements holds "::", so finding it in a regex means that a column
      // access or type test was read as part of it.
      EXPECT_EQ(token.text.find("::"), std::string::npos) << token.text;
    }
    // Counts the word in capitals wherever it stands, so the statements must write LIKE that way
    // and use it in no name or literal. NOT LIKE counts as well.
    for (std::size_t at = sql.find("LIKE"); at != std::string_view::npos; at = sql.find("LIKE", at + 1)) ++likes;
    // The four statements give 1, 2, 2 and 1. The empty pattern counts too, since '' is still
    // written as the regex ^$.
    EXPECT_EQ(regexes, likes) << t->query;
    EXPECT_EQ(parse_failure(t->query), "") << t->query;
  }
}

// Long lists and chains are written flat: the parser reads them back.
TEST(SqlTranslate, LongListsRoundTrip) {
  // Each text starts with its element 0, and the loop from 1 puts a separator before each further
  // one, so no list ends in a stray comma or operator.
  std::string in = "SELECT a FROM t WHERE a IN (0";
  std::string chain = "SELECT * FROM t WHERE a = 0";
  std::string wide = "SELECT c0";
  for (int i = 1; i < 2000; ++i) {
    in += ", " + std::to_string(i);
    // Odd numbers add an OR and even ones an AND, which gives a = 0 OR a = 1 AND b = 2 OR a = 3
    // AND b = 4 and so on. As AND binds tighter, the result is one long OR whose operands are
    // mostly pairs: two levels, however many terms there are.
    chain += (i % 2 ? " OR a = " : " AND b = ") + std::to_string(i);
    // The names c0 to c1999 all differ, so no field needs a suffix and the record is as wide as
    // the select list.
    wide += ", c" + std::to_string(i);
  }
  in += ")";
  wide += " FROM t";
  for (const std::string& sql : {in, chain, wide}) {
    auto t = nilvo::translate_sql(sql);
    // Messages show only the start of the text, because each statement holds 2000 elements.
    ASSERT_TRUE(t.has_value()) << sql.substr(0, 60);
    // Asks only that the parser reads the query. A writer that nested one level per element would
    // run into the parser's depth limit here.
    EXPECT_EQ(parse_failure(t->query), "") << t->query.substr(0, 200);
  }
}

}  // namespace
