// Records, lists, tables, record arrays and the table sigil, read through
// their own rules and through the expression entry, compared as tree dumps
// or exact messages.

#include "nilvo-syntax/src/parser/grammar.hpp"
#include "nilvo-syntax/tests/parser/expression_cases.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

using test::check_expressions;
using test::expression;
using test::parse_failure;
using test::RuleCase;
using test::run_rule;

// The fields of one record field as the "group" operand list reads them.
std::string group_fields(std::string_view text) {
  return run_rule(text, [](QueryParser& p) -> std::expected<Push, QueryError> {
    Call call;
    call.name = "fields";
    if (auto read = parse_record_field(p, call.args, false); !read) return std::unexpected(read.error());
    return Push{PushNode(std::in_place_index<0>, CmdStage{std::move(call)})};
  });
}

std::string list_items(std::string_view text, bool bare_words) {
  return run_rule(text, [bare_words](QueryParser& p) -> std::expected<Expr, QueryError> {
    auto list = parse_list_items(p, bare_words);
    if (!list) return std::unexpected(list.error());
    // The flag rides as a last literal so one dump shows both.
    list->items.push_back(Expr(ExprLiteral{Value::boolean(list->all_bare_words)}));
    return Expr(ExprList{std::move(list->items)});
  });
}

// "command …" or "value …" and the dump, or the error as the rule runner shows it.
std::string table_sigil(std::string_view text) {
  auto tokens = lex_query_tokens(text);
  if (!tokens) return "lex: " + tokens.error().display();
  QueryParser parser = make_query_parser(*tokens, {}, nullptr);
  auto sigil = parse_table_sigil(parser);
  if (!sigil) return "error: " + sigil.error().display();
  std::string out;
  if (const Push* command = std::get_if<Push>(&*sigil)) {
    out = "command " + dump_tree(*command);
  } else {
    out = "value " + dump_tree(std::get<Expr>(*sigil));
  }
  if (!parser.at_end()) out += " <stops at token " + std::to_string(parser.position) + ">";
  return out;
}

TEST(RecordLiterals, FieldsNamesAndPairs) {
  const char* retired_string =
      "a record field needs a name: a leading string no longer names the field after it (retired); write the key, "
      "e.g. %(name = \"x\"; age = 22)";
  check_expressions({
      {"%(name = \"x\"; age = 22)",
       "piped(topic, cmd(\"rec\", literal(text \"name\"), literal(text \"x\"), literal(text \"age\"), literal(int "
       "22)))"},
      {"%(\"name\" = 1)", "piped(topic, cmd(\"rec\", literal(text \"name\"), literal(int 1)))"},
      {"%(a = 1, b = ::c)", "piped(topic, cmd(\"rec\", literal(text \"a\"), literal(int 1), literal(text \"b\"), "
                            "path(property \"c\")))"},
      // The value of a named field is read as a count-or-range argument.
      {"%(r = 2..4)", "piped(topic, cmd(\"rec\", literal(text \"r\"), span(2..4)))"},
      {"%(@(a; b) = @(1; 2))",
       "piped(topic, cmd(\"rec\", pairs(list(literal(text \"a\"), literal(text \"b\")), list(literal(int 1), "
       "literal(int 2)))))"},
      {"%(::cols = ::vals)", "piped(topic, cmd(\"rec\", pairs(path(property \"cols\"), path(property \"vals\"))))"},
      {"%(@(a; b) = \"x\")", "piped(topic, cmd(\"rec\", pairs(list(literal(text \"a\"), literal(text \"b\")), "
                             "literal(text \"x\"))))"},
      // A list that no "=" follows is an ordinary value: a field named by its expression.
      {"%(@(a; b))", parse_failure("a record field needs a name: give a computed value a key, e.g. %(total = "
                                   "::price * ::qty)")},
      {"%(::a)", "piped(topic, cmd(\"rec\", path(property \"a\")))"},
      {"%(\"x\"; 22)", parse_failure(retired_string)},
      {"%(@(a; b) = 1..2)",
       parse_failure("the pairwise field takes a list of values on the right of '=': %(@(a; b) = @(1; 2))")},
      {"%(a = 1; a = 2)", parse_failure("record names the field 'a' twice \u2014 name one explicitly: other-a = \u2026")},
      {"%(@(a; b) = @(1; 2); b = 3)",
       parse_failure("record names the field 'b' twice \u2014 name one explicitly: other-b = \u2026")},
      {"%(a = 1", parse_failure("expected ')' to close the record")},
      {"%(a = 1 b = 2)", parse_failure("expected ')' to close the record")},
      {"%(a = 1;)", parse_failure("expected a value or path in a predicate, found Some(RParen)")},
      // The lexer delivers "%(3)" as "%" "$" "3": a record of that one value.
      {"%(3)", parse_failure("a record field needs a name: give a computed value a key, e.g. %(total = ::price * "
                             "::qty)")},
  });
}

TEST(RecordLiterals, GroupKeysTakeStringsAndNoPairs) {
  EXPECT_EQ(group_fields("\"x\""), "cmd(\"fields\", literal(text \"x\"))");
  EXPECT_EQ(group_fields("k = ::a"), "cmd(\"fields\", literal(text \"k\"), path(property \"a\"))");
  // Outside record mode "@(…) =" is no pairwise field but a comparison.
  EXPECT_EQ(group_fields("@(a; b) = @(1; 2)"),
            "cmd(\"fields\", parens(compare(=, list(literal(text \"a\"), literal(text \"b\")), list(literal(int 1), "
            "literal(int 2)))))");
}

TEST(ListLiterals, ItemsSeparatorsAndBareWords) {
  check_expressions({
      {"@()", "list()"},
      {"@(a, b)", "list(literal(text \"a\"), literal(text \"b\"))"},
      {"@(a; b)", "list(literal(text \"a\"), literal(text \"b\"))"},
      {"@(1; ::x + 1; \"q\")",
       "list(literal(int 1), arith(+, path(property \"x\"), literal(int 1)), literal(text \"q\"))"},
      {"@(@(1; 2); @())", "list(list(literal(int 1), literal(int 2)), list())"},
      // "@(3)" arrives as "@" "$" "3".
      {"@(3)", "list(literal(int 3))"},
      // One item in parentheses is that item, as it is beside others; "((1))" alone would be a bound node.
      {"@((1))", "list(literal(int 1))"},
      {"@((1..3))", "list(range(literal(int 1), literal(int 3)))"},
      {"@((1..3); 5)", "list(range(literal(int 1), literal(int 3)), literal(int 5))"},
      {"@(1 2)", parse_failure("a list literal separates its items with ';': @(a; b)")},
      // Unquoted true, false and null are values, as the value writer writes them; quoted they stay texts.
      {"@(1; null; true; false; \"true\"; nulls)",
       "list(literal(int 1), literal(null), literal(bool true), literal(bool false), literal(text \"true\"), "
       "literal(text \"nulls\"))"},
      // A bare word is an item only when a separator or ")" follows it.
      {"@(a b)", parse_failure("'a' is not a command; a bare word in a body names one: quote a string \"a\"")},
      {"@(1; 2", parse_failure("a list literal separates its items with ';': @(a; b)")},
  });
  EXPECT_EQ(list_items("a; b)", true), "list(literal(text \"a\"), literal(text \"b\"), literal(bool true))");
  EXPECT_EQ(list_items("1; x; 2.5e3)", true),
            "list(literal(int 1), literal(text \"x\"), literal(float 2500), literal(bool false))");
  EXPECT_EQ(list_items(")", true), "list(literal(bool false))");
  // Without bare words a word is an operand: here a command word, refused.
  EXPECT_EQ(list_items("zz)", false),
            parse_failure("'zz' is not a command; a bare word in a body names one: quote a string \"zz\""));
}

TEST(TableLiterals, HeadersRowsAndShapes) {
  const char* shape =
      "a table holds record rows %(…) after an optional header list of names: #(@(name; age); %(\"Braund\"; 22)), "
      "or #(%(1; 2); %(3; 4)) for an array";
  check_expressions({
      {"#()", "table()"},
      {"#(@())", "table(columns [])"},
      {"#(@(1; 2.5))", "table(columns [\"1\", \"2.5\"])"},
      {"#(@(name; \"a b\"); %(\"a\"; 22), %(\"b\"; age = 35))",
       "table(row(literal(text \"a\"), literal(int 22)), row(literal(text \"b\"), \"age\": literal(int 35)), columns "
       "[\"name\", \"a b\"])"},
      {"#(%(1; 2); %(3))", "table(row(literal(int 1), literal(int 2)), row(literal(int 3)))"},
      {"#(%(1; 2) %(3; 4))", parse_failure("a table separates its rows with ';': #(%(1; 2); %(3; 4))")},
      {"#(%(1; 2);", parse_failure(shape)},
      {"#(%(1; 2)", parse_failure("a table separates its rows with ';': #(%(1; 2); %(3; 4))")},
      {"#(@(a)", parse_failure("a table separates its rows with ';': #(%(1; 2); %(3; 4))")},
      {"#(3; 4)", parse_failure(shape)},
      {"#", parse_failure("expected '(' after '#'")},
      {"#(@(name); @(x))",
       parse_failure("a table's rows are records: write %(3; 4), not @(3; 4); only the header, standing first, is a "
                     "list (#(@(name; age); %(\"Braund\"; 22)))")},
      {"#(@(::a))", parse_failure("a table's header is a list of names, bare or quoted (#(@(name; age); …)); a value "
                                  "computed there names nothing")},
      // Bare words in the header are names, "true" too.
      {"#(@(true; 7))", "table(columns [\"true\", \"7\"])"},
      {"#(%(1 2))", parse_failure("a table row separates its items with ';': %(\"Braund\"; 22)")},
  });
}

TEST(TableLiterals, RecordArrays) {
  // Glued, as the value writer writes it, or spaced.
  check_expressions({
      {"@ %(@(name; age); %(\"Austen\"; 41))",
       "list(names [\"name\", \"age\"], record(literal(text \"Austen\"), literal(int 41)))"},
      {"@%(@(name; age); %(\"Austen\"; 41))",
       "list(names [\"name\", \"age\"], record(literal(text \"Austen\"), literal(int 41)))"},
      {"@%(@(a; b); %(x = null))", "list(names [\"a\", \"b\"], record(\"x\": literal(null)))"},
      {"@ %(@(a))", "list(names [\"a\"])"},
      {"@ %(%(1; 2))",
       parse_failure("the record array opens with its header list: @%(@(name; age); %(\"Austen\"; 41))")},
      {"@ %()", parse_failure("the record array opens with its header list: @%(@(name; age); %(\"Austen\"; 41))")},
  });
}

TEST(TableLiterals, SigilCommandsAndValues) {
  EXPECT_EQ(table_sigil("#(3)"), "command cmd(\"#\", literal(int 3))");
  EXPECT_EQ(table_sigil("#(@(a; b))"), "command cmd(\"#\", literal(list a, b))");
  EXPECT_EQ(table_sigil("#(@())"), "command cmd(\"#\", literal(list ))");
  // A table with rows, or without a header, is a value.
  EXPECT_EQ(table_sigil("#(@(a); %(1))"), "value table(row(literal(int 1)), columns [\"a\"])");
  EXPECT_EQ(table_sigil("#()"), "value table()");
  // Followed by arithmetic, the command's result is an operand.
  EXPECT_EQ(table_sigil("#(3) * 2 + 1"),
            "value arith(+, arith(*, piped(topic, cmd(\"#\", literal(int 3))), literal(int 2)), literal(int 1))");
  EXPECT_EQ(table_sigil("#(3) x"), parse_failure("expected a value or path in a predicate, found None"));
  EXPECT_EQ(table_sigil("#(@(a) 1)"), parse_failure("a table separates its rows with ';': #(%(1; 2); %(3; 4))"));
}

// A field that is a record itself is read as "expr =" first and then again
// as a value; the miss is remembered, so nesting costs no more than twice.
TEST(RecordLiterals, NestedFieldsAreNotReadTwicePerLevel) {
  std::string text;
  const int levels = 18;
  for (int i = 0; i < levels; ++i) text += "%(";
  text += "k = 1";
  for (int i = 0; i < levels; ++i) text += ")";
  const std::string shown = expression(text);
  EXPECT_TRUE(shown.starts_with("error: parse error: a record field needs a name")) << shown;
}

}  // namespace
}  // namespace nilvo
