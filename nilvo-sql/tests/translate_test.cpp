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

constexpr std::string_view kStar = "SELECT *: the result is the row nodes (their locators print)";
constexpr std::string_view kRecords = "the result streams as records (JSONL), not a table";
constexpr std::string_view kLike = "LIKE: translated to a case-insensitive regex (SQL's default ASCII case folding)";
constexpr std::string_view kJoin =
    "JOIN: existential semantics — one result row per FROM-table row, the joined table bound to its first witness";
constexpr std::string_view kNull =
    "NULL: compared as a value (a null or missing column passes '!=', '= null' and '!(…)' where SQL's answer is unknown)";
constexpr std::string_view kGroup = "GROUP BY: SQL keeps a NULL-key group; Nilvo's group drops null keys";
constexpr std::string_view kOrder =
    "ORDER BY: nulls sort last here (first with DESC); SQLite sorts NULLs first (last with DESC)";

struct Case {
  std::string_view sql;
  std::string_view result;  // the query text, or the error's display
  std::vector<std::string_view> notes = {};
};

// The query parser's refusal of a text, or "" when it reads it.
std::string parse_failure(std::string_view query) {
  auto lexed = nilvo::lex_query(query);
  if (!lexed) return lexed.error().display();
  auto parsed = nilvo::parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  return parsed ? std::string() : parsed.error().display();
}

void check(const Case& c) {
  auto t = nilvo::translate_sql(c.sql);
  if (!t) {
    EXPECT_EQ(t.error().display(), c.result) << c.sql;
    return;
  }
  EXPECT_EQ(t->query, c.result) << c.sql;
  EXPECT_EQ(std::vector<std::string_view>(t->notes.begin(), t->notes.end()), c.notes) << c.sql;
  EXPECT_EQ(parse_failure(t->query), "") << c.sql << "\n" << t->query;
}

TEST(SqlTranslate, NamesValuesAndPredicates) {
  const Case cases[] = {
      {R"(SELECT user_id, "first-name", "a.b", "x+y", имя, 名前 FROM t)",
       "/t/* | %(::user_id; ::first-name; ::a.b; ::x+y; ::имя; ::名前)", {kRecords}},
      {R"(SELECT "order id", ".hidden", "or", "OR", "a--b", "_" FROM t)",
       "/t/* | %(::'order id'; ::'.hidden'; ::'or'; ::OR; ::'a--b'; ::'_')", {kRecords}},
      {R"(SELECT "o'brien" FROM t)",
       R"(unsupported SQL construct: the identifier "o'brien" (a quote inside a quoted identifier))"},
      {R"(SELECT * FROM "o'brien")",
       R"(unsupported SQL construct: the identifier "o'brien" (a quote inside a quoted identifier))"},
      {R"(SELECT * FROM t WHERE a = 'say "hi"')", R"(/t/*[::a = "say \"hi\""])", {kStar}},
      {"SELECT * FROM t WHERE a = 'cost $5'", R"(/t/*[::a = "cost \$5"])", {kStar}},
      {R"(SELECT * FROM t WHERE a = 'C:\dir')", R"(/t/*[::a = "C:\\dir"])", {kStar}},
      {"SELECT * FROM t WHERE a = 'f(,x)'", R"~(/t/*[::a = "f\(,x)"])~", {kStar}},
      {"SELECT * FROM t WHERE a = 'it''s'", R"(/t/*[::a = "it's"])", {kStar}},
      {"SELECT * FROM t WHERE t.a = 1", "/t/*[::a = 1]", {kStar}},
      {"SELECT * FROM t WHERE q.a = 1", "/t/*[::a = 1]", {kStar}},
      {"SELECT * FROM t WHERE a IN (1, 'x', NULL)", R"(/t/*[(::a = 1 || ::a = "x" || ::a = null)])", {kNull, kStar}},
      {"SELECT * FROM t WHERE a IN (-2)", "/t/*[(::a = -2)]", {kStar}},
      {"SELECT * FROM t WHERE NOT (a = 1 OR b = 2)", "/t/*[!((::a = 1 || ::b = 2))]", {kNull, kStar}},
      {"SELECT * FROM t WHERE a = 1 AND b = 2 OR c = 3", "/t/*[(::a = 1 && ::b = 2 || ::c = 3)]", {kStar}},
      {"SELECT * FROM t WHERE a = 1 OR b = 2 OR c = 3", "/t/*[(::a = 1 || ::b = 2 || ::c = 3)]", {kStar}},
      {"SELECT * FROM t WHERE a = 1 AND (b = 2 OR c = 3) AND d > 4",
       "/t/*[::a = 1 && (::b = 2 || ::c = 3) && ::d > 4]", {kStar}},
      {"SELECT * FROM t WHERE a IS NULL", "/t/*[::a = null]", {kStar}},
      {"SELECT * FROM t WHERE a = NULL", "/t/*[::a = null]", {kNull, kStar}},
      {"SELECT * FROM t WHERE NOT a IS NULL", "/t/*[!(::a = null)]", {kStar}},
      {"SELECT * FROM t WHERE a IS NOT NULL", "/t/*[::a != null]", {kStar}},
      {"SELECT * FROM t WHERE a <> 'x' AND b != 2 AND c <= 3 AND d >= -4.5 AND e < f",
       R"(/t/*[::a != "x" && ::b != 2 && ::c <= 3 && ::d >= -4.5 && ::e < ::f])", {kNull, kNull, kNull, kStar}},
      {"SELECT * FROM t WHERE name LIKE 'abc%'", "/t/*[::name == (/(?i)^abc/)]", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE '%abc'", "/t/*[::name == (/(?i)abc$/)]", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE '%abc%'", "/t/*[::name == (/(?i)abc/)]", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE '%'", "/t/*[::name == (/(?i)/)]", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE ''", "/t/*[::name == (/(?i)^$/)]", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE 'abc'", "/t/*[::name == (/(?i)^abc$/)]", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE 'a.b%'", R"(/t/*[::name == (/(?i)^a\.b/)])", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE '%%x'", "/t/*[::name == (/(?i)x$/)]", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE 'a/b)c'", R"(/t/*[::name == (/(?i)^a\/b\)c$/)])", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE '\\+*?|[]{}^$'", R"(/t/*[::name == (/(?i)^\\\+\*\?\|\[\]\{\}\^\$$/)])",
       {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE 'a\nb%'", R"(/t/*[::name == (/(?i)^a\nb/)])", {kLike, kStar}},
      {"SELECT * FROM t WHERE name LIKE 'a_c'",
       "unsupported SQL construct: LIKE pattern 'a_c' (only simple %x%, x%, %x forms translate)"},
      {"SELECT * FROM t WHERE name LIKE '%a%b%'",
       "unsupported SQL construct: LIKE pattern '%a%b%' (only simple %x%, x%, %x forms translate)"},
      {"SELECT * FROM t WHERE a LIKE 'x%' OR NOT b LIKE '%y'",
       "/t/*[(::a == (/(?i)^x/) || !(::b == (/(?i)y$/)))]", {kLike, kNull, kLike, kStar}},
      {"SELECT * FROM t WHERE COUNT(*) > 1", "unsupported SQL construct: an aggregate in WHERE (SQL puts it in HAVING)"},
  };
  for (const auto& c : cases) check(c);
}

TEST(SqlTranslate, Assembly) {
  const Case cases[] = {
      {"SELECT name FROM users", "/users/* | %(::name)", {kRecords}},
      {"SELECT * FROM users", "/users/*", {kStar}},
      {"SELECT name, age FROM users WHERE age >= 18 ORDER BY age DESC LIMIT 10",
       "/users/*[::age >= 18] @| sort_by(::age) @| reverse @| [..10] | %(::name; ::age)", {kOrder, kRecords}},
      {"SELECT name, age AS years FROM users ORDER BY age ASC",
       R"(/users/* @| sort_by(::age) | %(::name; "years" = ::age))", {kOrder, kRecords}},
      {"SELECT DISTINCT city FROM users ORDER BY city LIMIT 5",
       "/users/* @| sort_by(::city) | ::city @| unique @| [..5]", {kOrder}},
      {"SELECT DISTINCT city AS c FROM users", "/users/* | ::city @| unique"},
      {"SELECT DISTINCT city, name FROM users",
       "unsupported SQL construct: SELECT DISTINCT translates for a single column"},
      {"SELECT DISTINCT * FROM users", "unsupported SQL construct: SELECT DISTINCT *"},
      {"SELECT *, name FROM users", "unsupported SQL construct: mixing * with named columns"},
      {"SELECT name, * FROM users", "unsupported SQL construct: mixing * with named columns"},
      {"SELECT * FROM users LIMIT 3", "/users/* @| [..3]", {kStar}},
      {"SELECT * FROM users LIMIT 2.5", "unsupported SQL construct: LIMIT 2.5 (only a whole number of rows translates)"},
      {"SELECT * FROM users LIMIT 5.", "unsupported SQL construct: LIMIT 5. (only a whole number of rows translates)"},
      {R"(SELECT * FROM "my table")", "/'my table'/*", {kStar}},
      {"SELECT * FROM authors a JOIN books b ON a.id = b.author_id WHERE b.year > 2000",
       "/authors/* <=> /books/*[::author_id = _::id && ::year > 2000]", {kJoin, kStar}},
      {"SELECT * FROM authors a INNER JOIN books b ON b.author_id = a.id WHERE b.year > 2000",
       "/authors/* <=> /books/*[::author_id = _::id && ::year > 2000]", {kJoin, kStar}},
      {"SELECT a.name, b.title FROM authors a JOIN books b ON a.id = b.author_id",
       R"(/authors/* <=> /books/*[::author_id = _::id] | %(::name; "b.title" = $$1::title))", {kJoin, kRecords}},
      {"SELECT authors.name, b.title AS t FROM authors JOIN books AS b ON authors.id = b.author_id "
       "WHERE authors.born < 1900 OR b.year IS NULL ORDER BY b.title DESC",
       R"(/authors/* <=> /books/*[::author_id = _::id && (_::born < 1900 || ::year = null)] @| sort_by($$1::title) @| reverse | %(::name; "t" = $$1::title))",
       {kJoin, kOrder, kRecords}},
      {"SELECT name FROM a JOIN b ON a.id = b.aid",
       "unsupported SQL construct: unqualified column 'name' in a JOIN (qualify it)"},
      {"SELECT q.name FROM a JOIN b ON a.id = b.aid", "SQL syntax error: unknown table qualifier 'q'"},
      {"SELECT * FROM a JOIN b ON id = b.aid", "unsupported SQL construct: unqualified column 'id' in a JOIN (qualify it)"},
      {"SELECT * FROM a JOIN b ON a.id = q.aid", "SQL syntax error: unknown table qualifier 'q'"},
      {"SELECT * FROM a JOIN b ON a.id = a.x",
       "unsupported SQL construct: JOIN condition must compare a column of each table"},
      {"SELECT * FROM t JOIN t ON t.a = t.b",
       "unsupported SQL construct: JOIN condition must compare a column of each table"},
      {"SELECT x.a, y.b FROM t x JOIN t y ON x.id = y.parent",
       R"(/t/* <=> /t/*[::parent = _::id] | %(::a; "y.b" = $$1::b))", {kJoin, kRecords}},
      {"SELECT * FROM a JOIN b ON a.id = aid", "/a/* <=> /b/*[::aid = _::id]", {kJoin, kStar}},
      // A record holds a field name once; a repeated one is named as SQLite names it.
      {"SELECT name, name FROM users", R"(/users/* | %(::name; "name:1" = ::name))", {kRecords}},
      {"SELECT name, age AS name, name, city AS \"name:1\" FROM users",
       R"(/users/* | %(::name; "name:1" = ::age; "name:2" = ::name; "name:1:1" = ::city))", {kRecords}},
      {"SELECT u.name, o.name, o.name AS x, u.x FROM users u JOIN orders o ON u.id = o.uid",
       R"(/users/* <=> /orders/*[::uid = _::id] | %(::name; "o.name" = $$1::name; "x" = $$1::name; "x:1" = ::x))",
       {kJoin, kRecords}},
  };
  for (const auto& c : cases) check(c);
}

TEST(SqlTranslate, Aggregates) {
  const std::string count_email = "COUNT(email): Nilvo count counts all; the [::email != null] filter restores SQL's NULL-skipping";
  const std::string count_x = "COUNT(x): Nilvo count counts all; the [::x != null] filter restores SQL's NULL-skipping";
  const Case cases[] = {
      {"SELECT COUNT(*) FROM users", "/users/* @| count"},
      {"SELECT COUNT(email) FROM users", "/users/*[::email != null] @| count", {count_email}},
      {"SELECT AVG(age) FROM users WHERE age > 18", "/users/*[::age > 18] | ::age @| mean"},
      {"SELECT MIN(age) FROM users ORDER BY u.age DESC LIMIT 1", "/users/* | ::age @| min @| sort_by(::age) @| reverse @| [..1]",
       {kOrder}},
      {"SELECT SUM(*) FROM t", "/t/* @| sum"},
      {"SELECT COUNT(*) AS total FROM t", "/t/* @| count"},
      {R"(SELECT COUNT(*) AS "n of rows" FROM t)", "/t/* @| count"},
      {"SELECT COUNT(*), COUNT(x) FROM t", "unsupported SQL construct: mixing aggregates and columns without GROUP BY"},
      {"SELECT a, COUNT(*) FROM t", "unsupported SQL construct: mixing aggregates and columns without GROUP BY"},
      {"SELECT DISTINCT COUNT(*) FROM t", "unsupported SQL construct: SELECT DISTINCT with an aggregate"},
      {"SELECT a FROM t GROUP BY a",
       "unsupported SQL construct: GROUP BY translates with exactly one aggregate in the select list"},
      {"SELECT a, COUNT(*), SUM(b) FROM t GROUP BY a",
       "unsupported SQL construct: GROUP BY translates with exactly one aggregate in the select list"},
      {"SELECT DISTINCT a, COUNT(*) FROM t GROUP BY a", "unsupported SQL construct: SELECT DISTINCT with GROUP BY"},
      {"SELECT *, COUNT(*) FROM t GROUP BY a", "unsupported SQL construct: SELECT * with GROUP BY"},
      {"SELECT b, COUNT(*) FROM t GROUP BY a",
       "unsupported SQL construct: the non-aggregate column 'b' is not the GROUP BY key"},
      {"SELECT city, COUNT(*) AS n FROM users GROUP BY city HAVING n > 10 ORDER BY n DESC LIMIT 5",
       "/users/* @| group(::city) | count | .n | [$_ > 10] | %. @| sort_by(::n) @| reverse @| [..5]",
       {kGroup, kOrder}},
      {"SELECT city, SUM(amount) FROM orders GROUP BY city HAVING SUM(amount) >= 100",
       "/orders/* | ::amount @| group(::city) | sum | .sum | [$_ >= 100] | %.", {kGroup}},
      {"SELECT city AS c, MAX(amount) FROM orders GROUP BY city HAVING city = 'Oslo'",
       R"(/orders/* | ::amount @| group("c", ::city) | max | .max | [$.c = "Oslo"] | %.)", {kGroup}},
      {"SELECT City AS c, MAX(amount), city FROM orders GROUP BY city",
       "/orders/* | ::amount @| group(::city) | max | .max | %.", {kGroup}},
      {"SELECT city AS c, MAX(amount) FROM orders GROUP BY city HAVING c = 'Oslo'",
       "unsupported SQL construct: the HAVING column 'c' (name the aggregate or the group key)"},
      {R"(SELECT city AS "c d", COUNT(*) FROM t GROUP BY city HAVING city = 'x')",
       R"(unsupported SQL construct: the group key "c d" in HAVING (not a plain register name))"},
      {R"(SELECT dept, COUNT(*) AS "n of rows" FROM t GROUP BY dept)",
       R"(unsupported SQL construct: the aggregate alias "n of rows" (not a plain register name))"},
      {"SELECT d, COUNT(*) FROM t GROUP BY d HAVING COUNT(*) > 1",
       "/t/* @| group(::d) | count | .count | [$_ > 1] | %.", {kGroup}},
      {"SELECT d, COUNT(x) FROM t GROUP BY d HAVING COUNT(*) > 1",
       "unsupported SQL construct: HAVING refers to an aggregate not in the select list"},
      {"SELECT d, COUNT(*) FROM t GROUP BY d HAVING COUNT(x) > 1",
       "unsupported SQL construct: HAVING refers to an aggregate not in the select list"},
      {"SELECT d, COUNT(t.x) FROM t GROUP BY d HAVING COUNT(x) > 1",
       "/t/*[::x != null] @| group(::d) | count | .count | [$_ > 1] | %.",
       {kGroup, count_x, "COUNT(x) with GROUP BY: a group whose x is null in every row is left out, where SQL counts 0"}},
      {"SELECT d, COUNT(*) FROM t GROUP BY d HAVING count > 1",
       "/t/* @| group(::d) | count | .count | [$_ > 1] | %.", {kGroup}},
      {"SELECT d, AVG(x) FROM t GROUP BY d HAVING mean > 1.5",
       "/t/* | ::x @| group(::d) | mean | .mean | [$_ > 1.5] | %.", {kGroup}},
      {"SELECT d, COUNT(*) AS n FROM t GROUP BY d HAVING n > m",
       "unsupported SQL construct: HAVING compares against a literal"},
      {"SELECT d, COUNT(*) AS n FROM t GROUP BY d HAVING x > 1",
       "unsupported SQL construct: the HAVING column 'x' (name the aggregate or the group key)"},
      {"SELECT d, COUNT(*) AS n FROM t GROUP BY d HAVING n > 1 AND n < 5",
       "unsupported SQL construct: HAVING translates for a single comparison"},
      {"SELECT d, COUNT(*) AS n FROM t GROUP BY d HAVING d = 'x' ORDER BY t.d",
       R"(/t/* @| group(::d) | count | .n | [$.d = "x"] | %. @| sort_by(::d))", {kGroup, kOrder}},
      {"SELECT city, COUNT(*) FROM t GROUP BY city ORDER BY t.city", "/t/* @| group(::city) | count | .count | %. @| sort_by(::city)",
       {kGroup, kOrder}},
      {"SELECT a.city, COUNT(*) FROM a JOIN b ON a.id = b.aid GROUP BY a.city ORDER BY b.city",
       "/a/* <=> /b/*[::aid = _::id] @| group(::city) | count | .count | %. @| sort_by(::city)",
       {kJoin, kGroup, kOrder}},
  };
  for (const auto& c : cases) check(c);
}

// Literals the query lexer reads specially inside double quotes come back as the same text.
TEST(SqlTranslate, LiteralsRoundTrip) {
  const std::string_view texts[] = {"(,x)", "${a}", "a\\$b", "a`b", "back\\slash", "say \"hi\"", "end\\", "f(,", "$"};
  for (std::string_view text : texts) {
    std::string sql = "SELECT * FROM t WHERE a = '";
    sql += text;
    sql += "'";
    auto t = nilvo::translate_sql(sql);
    ASSERT_TRUE(t.has_value()) << sql;
    auto lexed = nilvo::lex_query(t->query);
    ASSERT_TRUE(lexed.has_value()) << t->query;
    std::vector<std::string> quoted;
    for (const nilvo::Token& token : lexed->tokens)
      if (token.kind == nilvo::TokenKind::Name && token.quoted) quoted.push_back(token.text);
    EXPECT_EQ(quoted, std::vector<std::string>{std::string(text)}) << t->query;
    EXPECT_EQ(parse_failure(t->query), "") << t->query;
  }
}

// Long lists and chains are written flat: the parser reads them back.
TEST(SqlTranslate, LongListsRoundTrip) {
  std::string in = "SELECT a FROM t WHERE a IN (0";
  std::string chain = "SELECT * FROM t WHERE a = 0";
  std::string wide = "SELECT c0";
  for (int i = 1; i < 2000; ++i) {
    in += ", " + std::to_string(i);
    chain += (i % 2 ? " OR a = " : " AND b = ") + std::to_string(i);
    wide += ", c" + std::to_string(i);
  }
  in += ")";
  wide += " FROM t";
  for (const std::string& sql : {in, chain, wide}) {
    auto t = nilvo::translate_sql(sql);
    ASSERT_TRUE(t.has_value()) << sql.substr(0, 60);
    EXPECT_EQ(parse_failure(t->query), "") << t->query.substr(0, 200);
  }
}

}  // namespace
