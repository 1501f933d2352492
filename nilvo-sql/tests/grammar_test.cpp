// The accepted SELECT grammar: its refusals with their exact texts, the statement tree and
// the predicates' precedence.

#include "nilvo-sql/src/lib/sql.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using nilvo::SqlPredicate;

// A statement that translates comes back as "translated: " plus its query text. That equals none
// of the refusals in the table below, so a construct accepted by mistake fails and shows the query
// it turned into.
std::string failure_of(std::string_view sql) {
  auto t = nilvo::translate_sql(sql);
  return t ? "translated: " + t->query : t.error().display();
}

// Case is kept as parsed: {"A", "u"} gives u.A, and a column without a qualifier gives its bare
// name.
std::string column_of(const nilvo::SqlColumnRef& c) { return c.qualifier ? *c.qualifier + "." + c.name : c.name; }

// The tree in the binary form: a OR b OR c is Or(Or(a, b), c).
std::string tree_of(const SqlPredicate& p) {
  switch (p.kind) {
    case SqlPredicate::Kind::And:
    case SqlPredicate::Kind::Or: {
      // Folds the flat operand list from the left: for a, b and c the text grows from a to Or(a,
      // b) to Or(Or(a, b), c). It starts from operands[0], so it relies on the parser never
      // building an And or Or without operands. A group on the right keeps its own node and stays
      // visible: a OR (b OR c) prints as Or(a, Or(b, c)).
      std::string out = tree_of(p.operands[0]);
      for (std::size_t i = 1; i < p.operands.size(); ++i) {
        out = std::string(p.kind == SqlPredicate::Kind::And ? "And(" : "Or(") + out + ", " + tree_of(p.operands[i]) + ")";
      }
      return out;
    }
    case SqlPredicate::Kind::Not: return "Not(" + tree_of(p.operands[0]) + ")";
    case SqlPredicate::Kind::Compare: {
      const auto& v = p.value;
      // Texts are quoted and numbers are not, so a = '1' and a = 1 print differently. NULL on the
      // right of an operator is a value here, which keeps a = NULL apart from a IS NULL.
      const std::string value = v.kind == nilvo::SqlValue::Kind::Null     ? "NULL"
                                : v.kind == nilvo::SqlValue::Kind::Column ? column_of(v.column)
                                : v.kind == nilvo::SqlValue::Kind::Str    ? "'" + v.text + "'"
                                                                          : v.text;
      return column_of(p.column) + " " + p.op + " " + value;
    }
    case SqlPredicate::Kind::Like: return column_of(p.column) + " LIKE '" + p.pattern + "'";
    case SqlPredicate::Kind::IsNull: return column_of(p.column) + (p.is_null ? " IS NULL" : " IS NOT NULL");
    // Prints only how many values the list holds, so a IN (1, 2) gives "a IN 2"; a test that cares
    // about the values has to read them from the tree.
    case SqlPredicate::Kind::In: return column_of(p.column) + " IN " + std::to_string(p.values.size());
    // Leaves out the aggregate and the value compared with: COUNT(*) > 1 prints as "aggregate >".
    case SqlPredicate::Kind::AggregateCompare: return "aggregate " + p.op;
  }
  // Each kind of predicate returns inside the switch; this line serves a value outside the enum
  // and gives the function a result on every path.
  return "?";
}

// Puts the condition at the end of a fixed SELECT, so a successful parse has a where_clause to
// read. A refusal comes back as its display, which lets one comparison cover both trees and
// errors.
std::string where_of(std::string_view condition) {
  auto s = nilvo::parse_sql_statement("SELECT * FROM t WHERE " + std::string(condition));
  if (!s) return s.error().display();
  return tree_of(*s->where_clause);
}

TEST(SqlGrammar, Refusals) {
  struct Case {
    std::string_view sql;
    std::string_view display;
  };
  // Many messages come from a keyword taken as a name. In "SELECT a, FROM t" the word FROM is read
  // as the second column, so the parser then meets t and reports that it expected FROM; "SELECT a
  // AS FROM t" fails the same way, with FROM as the alias. Clauses have a fixed order and take one
  // column each, so the second column of a GROUP BY or a WHERE after ORDER BY is reported as
  // trailing SQL, with the first token left over.
  const Case cases[] = {
      {"UPDATE t SET a = 1", "unsupported SQL construct: only SELECT statements translate"},
      {"", "unsupported SQL construct: only SELECT statements translate"},
      {" ;; ", "unsupported SQL construct: only SELECT statements translate"},
      {"SELECT", "SQL syntax error: expected a select item"},
      {"SELECT DISTINCT", "SQL syntax error: expected a select item"},
      {"SELECT a FROM t; ;", "unsupported SQL construct: trailing SQL after the query (Sym(';'))"},
      {"SELECT a b FROM t", "SQL syntax error: expected FROM"},
      {"SELECT a", "SQL syntax error: expected FROM"},
      {"SELECT a AS FROM t", "SQL syntax error: expected FROM"},
      {"SELECT a AS 'x' FROM t", "SQL syntax error: expected an identifier, found Some(Str(\"x\"))"},
      {"SELECT 1 FROM t", "SQL syntax error: expected a select item"},
      {"SELECT 'x' FROM t", "SQL syntax error: expected a select item"},
      {"SELECT a, FROM t", "SQL syntax error: expected FROM"},
      {"SELECT a, , b FROM t", "SQL syntax error: expected a select item"},
      {"SELECT UPPER(a) FROM t", "SQL syntax error: expected FROM"},
      {"SELECT t.* FROM t", "SQL syntax error: expected an identifier, found Some(Sym('*'))"},
      {"SELECT COUNT() FROM t", "SQL syntax error: expected an identifier, found Some(Sym(')'))"},
      {"SELECT COUNT(a FROM t", "SQL syntax error: expected ')' after aggregate"},
      {"SELECT COUNT(*", "SQL syntax error: expected ')' after aggregate"},
      {"SELECT a FROM", "SQL syntax error: expected an identifier, found None"},
      {"SELECT * FROM a, b", "unsupported SQL construct: trailing SQL after the query (Sym(','))"},
      {"SELECT a FROM t GROUP BY a, b", "unsupported SQL construct: trailing SQL after the query (Sym(','))"},
      {"SELECT a FROM t ORDER BY a, b", "unsupported SQL construct: trailing SQL after the query (Sym(','))"},
      {"SELECT a FROM t LIMIT 10 OFFSET 5",
       "unsupported SQL construct: trailing SQL after the query (Word(\"OFFSET\"))"},
      {"SELECT a FROM t ORDER BY a WHERE a = 1",
       "unsupported SQL construct: trailing SQL after the query (Word(\"WHERE\"))"},
      {"SELECT a FROM t GROUP a", "SQL syntax error: expected BY"},
      {"SELECT a FROM t ORDER a", "SQL syntax error: expected BY"},
      {"SELECT a FROM t LIMIT x", "SQL syntax error: LIMIT takes a number"},
      {"SELECT a FROM t LIMIT", "SQL syntax error: LIMIT takes a number"},
      {"SELECT * FROM a LEFT OUTER JOIN b ON a.x = b.y",
       "unsupported SQL construct: an outer JOIN (Nilvo's '<=>' correlation is inner/existential)"},
      {"SELECT * FROM a x FULL JOIN b ON a.x = b.y",
       "unsupported SQL construct: an outer JOIN (Nilvo's '<=>' correlation is inner/existential)"},
      {"SELECT * FROM a CROSS JOIN b", "unsupported SQL construct: CROSS JOIN"},
      {"SELECT * FROM a INNER b ON a.x = b.y", "SQL syntax error: expected JOIN"},
      {"SELECT * FROM a JOIN b USING (x)", "SQL syntax error: expected ON"},
      {"SELECT * FROM a JOIN b ON a.x < b.y", "unsupported SQL construct: non-equi JOIN"},
      {"SELECT * FROM a JOIN b ON a.x = b.y AND a.z = b.w",
       "unsupported SQL construct: trailing SQL after the query (Word(\"AND\"))"},
      {"SELECT * FROM a JOIN b ON a.x = b.y JOIN c ON b.y = c.z",
       "unsupported SQL construct: more than one JOIN (chain resolutions with '-->' instead)"},
      {"SELECT * FROM t WHERE a BETWEEN 1", "SQL syntax error: expected AND"},
      {"SELECT * FROM t WHERE a NOT = 1", "SQL syntax error: expected an operator, found Some(Word(\"NOT\"))"},
      {"SELECT * FROM t WHERE a =", "SQL syntax error: expected a value, found None"},
      {"SELECT * FROM t WHERE 1 = a", "SQL syntax error: expected an identifier, found Some(Num(\"1\"))"},
      {"SELECT * FROM t WHERE a = -b", "SQL syntax error: expected a number after '-'"},
      {"SELECT * FROM t WHERE a IN ()", "SQL syntax error: expected a value, found Some(Sym(')'))"},
      {"SELECT * FROM t WHERE a IN (1 2)", "SQL syntax error: expected ')' after IN list"},
      {"SELECT * FROM t WHERE a IN (1,", "SQL syntax error: expected a value, found None"},
      {"SELECT * FROM t WHERE a IN 1", "SQL syntax error: IN takes a parenthesized list"},
      {"SELECT * FROM t WHERE a LIKE b", "SQL syntax error: LIKE takes a string pattern"},
      {"SELECT * FROM t WHERE a IS 1", "SQL syntax error: expected NULL"},
      {"SELECT * FROM t WHERE a IS NOT", "SQL syntax error: expected NULL"},
      {"SELECT * FROM t WHERE (a = 1", "SQL syntax error: expected ')'"},
      {"SELECT a FROM t HAVING a > 1", "unsupported SQL construct: HAVING without GROUP BY (a whole-table group)"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.sql), c.display) << c.sql;
}

TEST(SqlGrammar, StatementTree) {
  // Uses every clause at once, with keywords in mixed case and names that differ only in case (u.A
  // and u.a), to show that keywords match in any case while names stay as written.
  auto s = nilvo::parse_sql_statement(
      "select distinct u.A as x, count(*), Sum(b) AS total from users AS u inner join orders o on u.id = o.uid "
      "where x is not null group by u.a having count(*) > 1 order by A desc limit 25");
  ASSERT_TRUE(s.has_value()) << s.error().display();
  EXPECT_TRUE(s->distinct);
  // Has to hold before the items are indexed below, so it is an ASSERT that ends the test.
  ASSERT_EQ(s->items.size(), 3u);
  EXPECT_EQ(s->items[0].column, (nilvo::SqlColumnRef{"A", "u"}));
  EXPECT_EQ(s->items[0].alias, "x");
  EXPECT_EQ(s->items[1].aggregate.kind, nilvo::SqlAggregateKind::Count);
  EXPECT_FALSE(s->items[1].aggregate.column.has_value());
  EXPECT_EQ(s->items[2].aggregate.kind, nilvo::SqlAggregateKind::Sum);
  EXPECT_EQ(s->items[2].alias, "total");
  EXPECT_EQ(s->from.name, "users");
  EXPECT_EQ(s->from.alias, "u");
  ASSERT_TRUE(s->join.has_value());
  EXPECT_EQ(s->join->table.alias, "o");
  EXPECT_EQ(s->join->on_right, (nilvo::SqlColumnRef{"uid", "o"}));
  EXPECT_EQ(tree_of(*s->where_clause), "x IS NOT NULL");
  EXPECT_EQ(s->group_by, (nilvo::SqlColumnRef{"a", "u"}));
  EXPECT_EQ(s->having->kind, SqlPredicate::Kind::AggregateCompare);
  EXPECT_TRUE(s->order_by->descending);
  EXPECT_EQ(s->limit, "25");

  // COUNT takes its column kind only with a column; the others keep theirs on "*".
  auto counts = nilvo::parse_sql_statement("SELECT COUNT(a), SUM(*), count FROM t b");
  ASSERT_TRUE(counts.has_value());
  // The kind and the optional column are set separately: COUNT(a) is CountColumn, while SUM(*)
  // stays Sum with no column. The bare word count, with no parenthesis after it, is an ordinary
  // column.
  EXPECT_EQ(counts->items[0].aggregate.kind, nilvo::SqlAggregateKind::CountColumn);
  EXPECT_EQ(counts->items[1].aggregate.kind, nilvo::SqlAggregateKind::Sum);
  EXPECT_FALSE(counts->items[1].aggregate.column.has_value());
  EXPECT_EQ(counts->items[2].kind, nilvo::SqlSelectItem::Kind::Column);
  EXPECT_EQ(counts->from.alias, "b");
  // A quoted identifier spelled like a keyword acts as the keyword.
  EXPECT_TRUE(nilvo::parse_sql_statement("SELECT a \"from\" t").has_value());
}

TEST(SqlGrammar, PredicatePrecedence) {
  struct Case {
    std::string_view condition;
    std::string_view tree;
  };
  // NOT binds tighter than AND, and AND tighter than OR. The operator <> is stored as !=, so the
  // tree has one spelling for both, and the minus sign joins its number as one value.
  const Case cases[] = {
      {"NOT a = 1 AND b = 2", "And(Not(a = 1), b = 2)"},
      {"a = 1 OR b = 2 AND c = 3", "Or(a = 1, And(b = 2, c = 3))"},
      {"a = 1 AND b = 2 OR c = 3", "Or(And(a = 1, b = 2), c = 3)"},
      {"a = 1 OR b = 2 OR c = 3", "Or(Or(a = 1, b = 2), c = 3)"},
      {"a = 1 OR (b = 2 OR c = 3)", "Or(a = 1, Or(b = 2, c = 3))"},
      {"NOT (a = 1 OR b = 2)", "Not(Or(a = 1, b = 2))"},
      {"NOT a LIKE 'x'", "Not(a LIKE 'x')"},
      {"a = NULL", "a = NULL"},
      {"a <> -1.5", "a != -1.5"},
      {"a >= t.b", "a >= t.b"},
      {"x iS nOt NuLl", "x IS NOT NULL"},
  };
  for (const auto& c : cases) EXPECT_EQ(where_of(c.condition), c.tree) << c.condition;
}

TEST(SqlGrammar, NestingIsBounded) {
  // Repeats the opening text, the comparison and the closing text: two levels of "(" and ")" give
  // ((a = 1)).
  const auto nested = [](int levels, std::string_view open, std::string_view close) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    text += "a = 1";
    for (int i = 0; i < levels; ++i) text += close;
    return text;
  };
  // The bound is the query parser's own, so no deeper predicate is written for it to refuse.
  ASSERT_EQ(nilvo::max_sql_predicate_depth, 64);
  // Exactly 64 levels pass and 65 do not. Parentheses add no node, so the tree is the bare
  // comparison.
  EXPECT_EQ(where_of(nested(64, "(", ")")), "a = 1");
  EXPECT_EQ(where_of(nested(65, "(", ")")), "SQL syntax error: predicate nested deeper than 64 levels");
  // NOT and its parenthesis count as one level each, so 32 pairs make 64 levels and pass, while 33
  // pairs make 66 and are refused.
  EXPECT_EQ(where_of(nested(32, "NOT (", ")")).substr(0, 8), "Not(Not(");
  EXPECT_EQ(where_of(nested(33, "NOT (", ")")), "SQL syntax error: predicate nested deeper than 64 levels");
  // Without the bound, this many NOTs could take the recursion 100000 levels deep; the refusal
  // must come before the stack runs out.
  EXPECT_EQ(where_of(nested(100000, "NOT ", "")), "SQL syntax error: predicate nested deeper than 64 levels");
  // A long flat chain is no nesting: it parses and writes without deep recursion.
  std::string chain = "a = 0";
  // Adds 49999 comparisons to the first, all operands of one OR, so the depth stays small while
  // the text grows.
  for (int i = 1; i < 50000; ++i) chain += " OR a = " + std::to_string(i);
  auto t = nilvo::translate_sql("SELECT * FROM t WHERE " + chain);
  ASSERT_TRUE(t.has_value());
  // Only the first 48 characters are compared, enough to show the opening of the flat OR and its
  // first operand.
  EXPECT_EQ(t->query.substr(0, 48), R"~(/t/*[( ( ( /a::::type = "number" && ::a = 0)) ||)~");
}

}  // namespace
