// Operands, their postfix selectors and ranges, read through the expression
// entry and compared as tree dumps or exact messages.

#include "nilvo-syntax/tests/parser/expression_cases.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

using test::check_expressions;
using test::expression;
using test::parse_failure;
using test::RuleCase;

// What follows "$" selects the operand: "." a register, "_" the topic, "ord" the ordinal, digits a
// capture, a second "$" a join position, "*" the context and "-" the edge. Anything else ends in
// the general "expected ..." message, unless the text is a retired or misused form with advice of
// its own.
TEST(ExpressionOperands, DollarSigils) {
  // Captures count from 1, so "$0" is refused, while "$$0" is a valid join position and reads as
  // `outer`, the same tree as "_". Numbers too large for their field are errors and do not wrap.
  // "$ordinal" must be caught before the general message, or its hint would be lost. The edge
  // takes "::" properties alone, so ":::" after "$-" is refused. A quoted word after "$" and a "$"
  // at the end of input both get the general message.
  check_expressions({
      {"$.b", "recall($.b)"},
      {"$.2", "recall($.2)"},
      {"$.", "recall($.)"},
      {"$_", "topic"},
      {"$ord", "ordinal"},
      {"$1", "capture(1)"},
      {"$$1::id", "context(level 1, property \"id\")"},
      {"$$0/a::b", "outer(path(step(/, name \"a\"), property \"b\"))"},
      {"$*", "context()"},
      {"$*/a::x", "context(step(/, name \"a\"), property \"x\")"},
      {"$-::w", "edge(property \"w\")"},
      {"$0", parse_failure("capture references are 1-based ('$1')")},
      {"$99999999999999999999", parse_failure("bad capture reference '$99999999999999999999'")},
      // The level is a signed field: one past 2^63-1 is no join position.
      {"$$9223372036854775808", parse_failure("bad join position '$$9223372036854775808'")},
      {"$$x", parse_failure("the capsa is shared: '$.name', '$_' and '$ord' read the same register inside a body "
                            "or a join condition; '_' is the served node, '$$N' a bound node, '$$.name' a mark")},
      {"$*2", parse_failure("'$*2' is retired: the join's N-th node is '$$2'")},
      {"$ordinal", parse_failure("'$ordinal' is retired: write '$ord'")},
      {"$-:::x", parse_failure("an edge carries plain properties only ($-::prop)")},
      {"$foo", parse_failure("expected '*N', '.name', '_', '-', or 'ord' after '$' in an operand")},
      {"$\"x\"", parse_failure("expected '*N', '.name', '_', '-', or 'ord' after '$' in an operand")},
      {"$", parse_failure("expected '*N', '.name', '_', '-', or 'ord' after '$' in an operand")},
  });
}

// Parameters are known by name before parsing starts. "$foo" reads as one here because "foo" is
// declared, while in the sigil table above the same text is an error.
TEST(ExpressionOperands, ParameterInsideADefinitionBody) {
  // The second argument of `check_expressions` is the list of declared names, and it applies to
  // every row. "$bar" is not in it and falls through to the general "$" message.
  check_expressions({{"$foo", "param(\"foo\")"}, {"$bar", parse_failure("expected '*N', '.name', '_', '-', or "
                                                                        "'ord' after '$' in an operand")}},
                    {"foo"});
}

// These operands are told apart by their first tokens, so the rows check mainly that similar
// openings do not capture each other: "((item))" is a mark anchor, "((!" a node id, and "(/x/)" a
// text literal.
TEST(ExpressionOperands, AtSigilsPathsAndWords) {
  // Shared by an unknown word after "@" and by "@" at the end of input.
  const char* at_message = "expected '-' (arrived edges), '.' (register), or '*' (the context) after '@' in an operand";
  check_expressions({
      {"@.", "recall(@.)"},
      {"@*", "capsae"},
      {"@-::weight", "edges(property \"weight\")"},
      {"@-:::size", parse_failure("an edge carries plain properties only (@-::prop)")},
      {"@x", parse_failure(at_message)},
      {"@", parse_failure(at_message)},
      {"%+", "captures"},
      {"^/a", "path(anchored, step(/, name \"a\"))"},
      {"^::x", "path(anchored, property \"x\")"},
      {"^", parse_failure("'^' in operand position starts a root-anchored path;                          follow "
                          "it with steps or a projection")},
      {"*//a/b::c", "path(anchored, step(*//, name \"a\"), step(/, name \"b\"), property \"c\")"},
      {"_/a::b", "outer(path(step(/, name \"a\"), property \"b\"))"},
      {"::", "path(property)"},
      {":::c", "path(core \"c\")"},
      {"::::d", "path(adapter \"d\")"},
      {"::a-->", "path(step(-->, any, property \"a\"))"},
      {">x", "path(step(>, name \"x\"))"},
      {"((item))/x", "path(mark \"item\", step(/, name \"x\"))"},
      {"((!\"n1\"))/a", "path(node-id(literal(text \"n1\")), step(/, name \"a\"))"},
      {"\"abc\"", "literal(text \"abc\")"},
      {"true", "literal(bool true)"},
      {"1.5", "literal(float 1.5)"},
      {"(/x/)", "literal(text \"x\")"},
      {"now()", "now"},
      {"now(1)", parse_failure("now() takes no arguments (it is the invocation instant)")},
      {"x", parse_failure("'x' is the matrix product and stands between two operands; the string is written "
                          "quoted (\"x\")")},
      {"]", parse_failure("expected a value or path in a predicate, found Some(RBracket)")},
      {"< 3", parse_failure("expected a value or path in a predicate, found Some(Lt { spaced: true, before: "
                            "true })")},
      {"", parse_failure("expected a value or path in a predicate, found None")},
  });
}

// Bare words in a body are commands; calls, tables, records and holes read
// through their own rules. Fragment references come later and refuse by name.
TEST(ExpressionOperands, CommandWordsCallsAndLaterConstructs) {
  // Starts at the quote that closes the offending word, so a row writes the word before it and
  // again after it. One side of each "+" must already be a `std::string`, since two character
  // pointers cannot be added.
  const char* not_a_command = "' is not a command; a bare word in a body names one: quote a string \"";
  // A call puts its argument in front of the command: "upper(::name)" gives the same tree as
  // "(::name | upper)". With a ")" after it, "x" is no longer reported as the operator but as a
  // command word. An error inside a string's hole is wrapped with the hole's text, and the inner
  // error keeps its own prefix.
  check_expressions({
      {"abc", std::string("error: parse error: 'abc") + not_a_command + "abc\""},
      {"x)", std::string("error: parse error: 'x") + not_a_command + "x\""},
      {"upper(::name)", "piped(path(property \"name\"), cmd(\"upper\"))"},
      {"#", "error: parse error: expected '(' after '#'"},
      {"&f", "error: parse error: unknown fragment '&f'"},
      {" %(a)", std::string("error: parse error: 'a") + not_a_command + "a\""},
      {"\"a${b}c\"", std::string("error: parse error: in '${b}': parse error: 'b") + not_a_command + "b\""},
  });
}

// Selectors apply from left to right and each wraps what came before, so the first one written is
// the innermost node. In "$.row[2]:name:::src" the index is applied first, then the field, then
// the provenance key.
TEST(ExpressionOperands, PostfixSelectors) {
  // Used after text such as "'[age…]", which quotes the start of the refused entry. Like the
  // command message, it begins with the closing quote.
  const char* not_an_index =
      "' on a value is not an index: a position, a range or a quoted column name indexes a value; a condition on "
      "a value is not read (write the filter on the pipe, '| [cond]')";
  // A selector with no base applies to the topic, so ":a:b" reads field b of field a of `topic`.
  // Indexing binds tighter than the minus in "-$.v[1]". "," and ";" both separate indexes, and a
  // sign is allowed, with "+3" stored as 3. Either bound of a range may be left out. Numbers that
  // do not fit are refused, alone and as range bounds. ":.x" needs a path that ends at a node, so
  // it fails after a property or the topic. ":name" is the reverse: it fails on a path that ends
  // at a node.
  check_expressions({
      {"$.row[2]:name:::src", "value-meta(\"src\", field(\"name\", index(2, recall($.row))))"},
      {":a:b", "field(\"b\", field(\"a\", topic))"},
      {"$_:::src", "value-meta(\"src\", topic)"},
      {"$.v[-1]", "index(-1, recall($.v))"},
      {"$.v[+3]", "index(3, recall($.v))"},
      {"$.v[2..4]", "index(2..4, recall($.v))"},
      {"$.v[..3]", "index(..3, recall($.v))"},
      {"$.v[2..]", "index(2.., recall($.v))"},
      {"$.v[..]", "index(.., recall($.v))"},
      {"$.v[\"age\"]", "index(\"age\", recall($.v))"},
      {"$.v[1, 2]", "index(1, 2, recall($.v))"},
      {"$.v[1; \"a\"]", "index(1, \"a\", recall($.v))"},
      {"-$.v[1]", "neg(index(1, recall($.v)))"},
      // A path keeps its brackets for itself; so does a pattern or a context.
      {"$$1[2]", "context(level 1) <stops at token 3>"},
      {"/a::b:c", "field(\"c\", path(step(/, name \"a\"), property \"b\"))"},
      {"/a:.x", "peer-reg($.x, path(step(/, name \"a\")))"},
      {"_:.x", "peer-reg($.x, outer(path()))"},
      {"$$1:.n", "peer-reg($.n, context(level 1))"},
      {"$.v[age]", parse_failure(std::string("'[age…]") + not_an_index)},
      {"$.v[+]", parse_failure(std::string("'[+…]") + not_an_index)},
      {"$.v[99999999999999999999]", parse_failure(std::string("'[99999999999999999999…]") + not_an_index)},
      {"$.v[a..b]", parse_failure("'a..b' is not a range of positions")},
      {"$.v[1..99999999999999999999]", parse_failure("'1..99999999999999999999' is not a range of positions")},
      {"$.v[]", parse_failure("brackets on a value hold an index: a position ([2]), a range ([2..4], [..3]), or a "
                              "column name ([\"age\"]); a condition on a value is not read")},
      {"$.v[1, 2", parse_failure("'[2…]" + std::string(not_an_index))},
      {"$.v[\"a\" 2]", parse_failure("expected ']' to close the index")},
      {"$_:.x", parse_failure("':.x' reads the register of the capsa standing at a node: write it after a node path "
                              "(<-link:.x, \\/*:.x)")},
      {"/a::p:.x", parse_failure("':.x' reads the register of the capsa standing at a node: write it after a node "
                                 "path (<-link:.x, \\/*:.x)")},
      {"/a:name", parse_failure("':name' reads a record's field; a node's property is '::name'")},
      {"1:::x", parse_failure("':::key' after a value reads its provenance: write it after a register value "
                              "($.name), the topic ($_), or a record field")},
      {"$_:::", parse_failure("value provenance `:::` needs a key")},
  });
}

// An opening parenthesis may start a navigation group, a value group, a pipe or a mark, and the
// reading depends on what is inside and what follows.
TEST(ExpressionOperands, Groups) {
  // Parentheses survive in the tree around a comparison but vanish around a plain path. In a
  // navigation group, each alternative is a list of its own: "(/a|/b)" has two lists of one step,
  // "(/a/b)" one list of two steps. The group can continue as a path, as with "/c::x". A name in
  // single parentheses followed by a step is refused, since that spelling belongs to values.
  check_expressions({
      {"(::a = 1)", "parens(compare(=, path(property \"a\"), literal(int 1)))"},
      {"(::name)", "path(property \"name\")"},
      {"(/a|/b)/c::x",
       "path(group({1;1}, [step(/, name \"a\")], [step(/, name \"b\")]), step(/, name \"c\"), property \"x\")"},
      {"(/a/b)", "path(group({1;1}, [step(/, name \"a\"), step(/, name \"b\")]))"},
      // Read as navigation it fails at "*"; read again as a value group.
      {"(/a * 2)", "arith(*, path(step(/, name \"a\")), literal(int 2))"},
      {"(/a", parse_failure("expected ')' to close a group")},
      {"(item)/x", parse_failure("a mark anchor is a node: write '$$.item' (single parentheses are the value side)")},
      {"(7)", "capture(7)"},  // the lexer's "(N)" is "$N"
      {"(::a | upper)", "piped(path(property \"a\"), cmd(\"upper\"))"},
  });
}

// A range written with integers alone and one with parenthesized bounds take different routes, so
// mistakes differ too: a malformed integer form falls back to text, while a malformed
// parenthesized form is an error.
TEST(ExpressionOperands, Ranges) {
  // Four integers in "1..2..3..4" are text, but "(::n)..1..2..3" has already become a range and is
  // refused for its fourth part. A number too large for an integer also makes the word text. Signs
  // are allowed on bounds, and "+1" is stored as 1. The space in "( 3)..5" matters, because "(3)"
  // without it would be capture 3. In the row that stops at token 10, the step "(::m)" is complete
  // and "..2" is left for the caller.
  check_expressions({
      {"1..5", "range(literal(int 1), literal(int 5))"},
      {"1..10..2", "range(literal(int 1), literal(int 10), literal(int 2))"},
      {"-3..3", "range(literal(int -3), literal(int 3))"},
      {"+1..5", "range(literal(int 1), literal(int 5))"},
      {"1..(::n + 1)", "range(literal(int 1), arith(+, path(property \"n\"), literal(int 1)))"},
      {"1..(::n)..2", "range(literal(int 1), path(property \"n\"), literal(int 2))"},
      {"1..(::n)..(::m)", "range(literal(int 1), path(property \"n\"), path(property \"m\"))"},
      {"( 3)..5", "range(literal(int 3), literal(int 5))"},
      {"(::n)..(::m)", "range(path(property \"n\"), path(property \"m\"))"},
      {"(::n)..(::m)..(::k)", "range(path(property \"n\"), path(property \"m\"), path(property \"k\"))"},
      // After a parenthesized step nothing continues the range.
      {"1..(::n)..(::m)..2", "range(literal(int 1), path(property \"n\"), path(property \"m\")) <stops at token 10>"},
      // Not range words: the operand rule reads them as text.
      {"1..2..3..4", "literal(text \"1..2..3..4\")"},
      {"1..x", "literal(text \"1..x\")"},
      {"99999999999999999999..5", "literal(text \"99999999999999999999..5\")"},
      {"(::n)..1..2..3", parse_failure("a range has at most three parts: start..end..step")},
      {"1.. ::x", parse_failure("a range's bound is an integer or a parenthesized expression: 1..5, 1..(n + 1)")},
      {"(::n)..", parse_failure("a range's bound is an integer or a parenthesized expression: 1..5, 1..(n + 1)")},
      {"1..(::n", parse_failure("expected ')' to close the range's bound")},
  });
}

}  // namespace
}  // namespace nilvo
