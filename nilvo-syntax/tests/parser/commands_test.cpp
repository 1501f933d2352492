// Command names, operand lists with their option segments and checks, the
// count-or-range argument, call operands and bare command words, read
// through their own rules and through the expression entry.

#include "nilvo-syntax/src/parser/grammar.hpp"
#include "nilvo-syntax/tests/parser/expression_cases.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

using test::expression;
using test::parse_failure;
using test::RuleCase;
using test::run_rule;

// A call shown as the "cmd" stage it would make, unchecked.
std::expected<Push, QueryError> as_stage(std::expected<Call, QueryError> call) {
  // The parser's error is handed on unchanged, so the expected strings below can hold its exact
  // wording.
  if (!call) return std::unexpected(std::move(call.error()));
  // Index 0 is the command alternative of the stage variant. The call is wrapped just as it was
  // parsed, so a refusal seen in these tests comes from the parsing rule and not from this step.
  return Push{PushNode(std::in_place_index<0>, CmdStage{std::move(*call)})};
}

// Runs the command rule alone on the text. When the rule ends before the last token, the shown
// result says where: "# x" gives the "#" command and a stop at token 1.
std::string command(std::string_view text) {
  return run_rule(text, [](QueryParser& p) { return as_stage(parse_command(p)); });
}

// One argument, read as inside an operand list (a bare word is a value there).
std::string argument(std::string_view text) {
  return run_rule(text, [](QueryParser& p) -> std::expected<Push, QueryError> {
    ++p.operand_depth;
    auto arg = parse_count_or_range_argument(p);
    // The depth is lowered before the error is looked at, so it is balanced whether the argument
    // parsed or not.
    --p.operand_depth;
    if (!arg) return std::unexpected(std::move(arg.error()));
    // The dump works on whole stages, so the single argument is put into a call with the
    // placeholder name "arg", which then appears in each expected string.
    Call call;
    call.name = "arg";
    call.args.push_back(std::move(*arg));
    return as_stage(std::move(call));
  });
}

// Reads the text as an expression, with the signature that check takes for its rule.
std::string value(std::string_view text) { return expression(text); }

// Runs one rule over a table of query and expected output, where the output is either a dump or a
// failure text. The expectation is not fatal, so one wrong row does not hide the rows after it,
// and the query is printed to identify the row.
void check(std::string (*rule)(std::string_view), std::initializer_list<RuleCase> cases) {
  for (const RuleCase& c : cases) EXPECT_EQ(rule(c.query), c.shown) << c.query;
}

TEST(CommandNames, SigilsQualifiedNamesAndRefusals) {
  // A sigil is a command by itself, but "@" directly followed by parentheses is a list value and
  // is refused here. "#" does take parentheses, with a count or a header list. A second argument
  // or an operator after them would make it a table literal in use as a value, which gets its own
  // message. A qualified name must be written without spaces: "env : path" ends after "env". Empty
  // input fails with the same message as a wrong token.
  check(command, {
                     {"upper", "cmd(\"upper\")"},
                     {"#", "cmd(\"#\")"},
                     {"@", "cmd(\"@\")"},
                     {"%", "cmd(\"%\")"},
                     {"# x", "cmd(\"#\") <stops at token 1>"},
                     {"#(3)", "cmd(\"#\", literal(int 3))"},
                     {"#(@(a; b))", "cmd(\"#\", literal(list a, b))"},
                     {"env:path", "cmd(\"env:path\")"},
                     {"env:tool(--anything; x)",
                      parse_failure("the options of 'env:tool' stand last: write the operands before the option "
                                    "segment, 'env:tool(operand; …; -opt --opt=value)'")},
                     {"env:tool(x; --anything)", "cmd(\"env:tool\", literal(text \"x\"), option(\"--anything\"))"},
                     {"env : path", "cmd(\"env\") <stops at token 1>"},
                     {"@(1)", parse_failure("expected a command name after '|'")},
                     {"@%", parse_failure("expected a command name after '|'")},
                     {"%.", parse_failure("expected a command name after '|'")},
                     {"\"upper\"", parse_failure("expected a command name after '|'")},
                     {"[1]", parse_failure("expected a command name after '|'")},
                     {"", parse_failure("expected a command name after '|'")},
                     {"#(@(a); %(1))",
                      parse_failure("after '@|' the table sigil takes a column count or a header list: '@| #(3)', "
                                    "'@| #(@(a; b))'; a table literal is a value, written after '|'")},
                     {"#(@(a)) * 2",
                      parse_failure("after '@|' the table sigil takes a column count or a header list: '@| #(3)', "
                                    "'@| #(@(a; b))'; a table literal is a value, written after '|'")},
                 });
}

TEST(CommandNames, CountOrRangeArguments) {
  // Either end of a range may be absent or negative. A list of constants is folded into one
  // literal, while "@(1; ::a)" stays a list expression because its path has no value until it is
  // evaluated. The last row has twenty digits, more than a signed 64-bit integer can hold (its
  // maximum is 9223372036854775807), so the word falls back to text and is not cut down to a wrong
  // number.
  check(argument, {
                      {"2..5", "cmd(\"arg\", span(2..5))"},
                      {"..3", "cmd(\"arg\", span(..3))"},
                      {"2..", "cmd(\"arg\", span(2..))"},
                      {"..", "cmd(\"arg\", span(..))"},
                      {"-3..-1", "cmd(\"arg\", span(-3..-1))"},
                      {"3", "cmd(\"arg\", literal(int 3))"},
                      {"sample", "cmd(\"arg\", literal(text \"sample\"))"},
                      {"@(1; 2)", "cmd(\"arg\", literal(list 1, 2))"},
                      {"@(1; ::a)", "cmd(\"arg\", list(literal(int 1), path(property \"a\")))"},
                      {"::n + 1", "cmd(\"arg\", arith(+, path(property \"n\"), literal(int 1)))"},
                      // Pieces that are not integers make no span: the word is a value.
                      {"a..b", "cmd(\"arg\", literal(text \"a..b\"))"},
                      {"1..-", "cmd(\"arg\", literal(text \"1..-\"))"},
                      {"1..99999999999999999999", "cmd(\"arg\", literal(text \"1..99999999999999999999\"))"},
                  });
}

// Operands come first and options last. The first option opens a segment in which each further
// token must be an option too, and "-=" opens that segment when a numeric flag such as "-9" would
// otherwise read as a negative number.
TEST(CommandOperands, OptionSegments) {
  // The order of the checks shows in the messages. "head" takes no options, yet "head(-i x)" is
  // refused for the stray operand, so the shape of the segment is judged before the command's own
  // option list. Then the names are checked: "melt" knows two options and reports "-9" against
  // them, while the unknown "nope" is treated as taking none. An option value may be an expression
  // in parentheses. Input that ends inside the segment gives the same message as a stray operand.
  check(command, {
                     {"melt(--name=k --value=v)",
                      "cmd(\"melt\", option(\"--name\", literal(text \"k\")), option(\"--value\", literal(text "
                      "\"v\")))"},
                     {"melt(x; --name)", "cmd(\"melt\", literal(text \"x\"), option(\"--name\"))"},
                     {"head(-= -9)", parse_failure("'head' takes no options; its parentheses hold operands ('-9' "
                                                   "given)")},
                     {"melt(-= -9)", parse_failure("'melt' has no option '-9' (its options: --name --value)")},
                     {"melt(--name=(1 + 2))",
                      "cmd(\"melt\", option(\"--name\", arith(+, literal(int 1), literal(int 2))))"},
                     {"upper(--x)", parse_failure("'upper' takes no options; its parentheses hold operands ('--x' "
                                                  "given)")},
                     {"nope(-i)", parse_failure("'nope' takes no options; its parentheses hold operands ('-i' "
                                                "given)")},
                     {"g(-i; x)", parse_failure("the options of 'g' stand last: write the operands before the option "
                                                "segment, 'g(operand; …; -opt --opt=value)'")},
                     {"head(-=x)", parse_failure("the void option '-=' of 'head' takes no value; it opens the segment "
                                                 "for a numeric flag ('-= -9')")},
                     {"head(- )", parse_failure("a lone '-' in the option segment of 'head' is the void option and "
                                                "is written '-='; a numeric flag follows it ('-= -9')")},
                     {"head(-i - )", parse_failure("a lone '-' in the option segment of 'head' is the void option "
                                                   "and is written '-='; a numeric flag follows it ('-= -9')")},
                     {"head(-i x)", parse_failure("in the option segment of 'head' every token is an option spelled "
                                                  "as in the shell ('-i', '--name=value'); an operand stands before "
                                                  "the segment")},
                     {"head(-i", parse_failure("in the option segment of 'head' every token is an option spelled as "
                                               "in the shell ('-i', '--name=value'); an operand stands before the "
                                               "segment")},
                     {"head(1; 2", parse_failure("expected ')' to close the command's operands")},
                     {"head(1 2)", parse_failure("expected ')' to close the command's operands")},
                 });
}

// Covers the rules tied to a command's name: which commands read their first operand as a
// delimiter, accept a range, limit their words, need two keys or take one label. Names without
// such a rule, like "f", take operands freely, separated by ";" or ",".
TEST(CommandOperands, DelimitersRangesAndNameRules) {
  // For csv, a quoted first operand becomes a "delimiter" option, with "tab" and "pipe" turned
  // into the characters they name. In "csv(x; \";\")" the bare x comes first, so both stay plain
  // operands. "é" is one character but two bytes in UTF-8, and it is refused just as "ab" is. The
  // word "sample" may stand alone or after a key, as in "std(:a; sample)", but not before one. In
  // kappa the constant 1 does not count as a key. A retired name fails with its replacement in the
  // message.
  check(command, {
                     {"f()", "cmd(\"f\")"},
                     {"f(a; b)", "cmd(\"f\", literal(text \"a\"), literal(text \"b\"))"},
                     {"f(a, b)", "cmd(\"f\", literal(text \"a\"), literal(text \"b\"))"},
                     {"csv(\";\")", "cmd(\"csv\", option(\"delimiter\", literal(text \";\")))"},
                     {"csv(\"tab\")", "cmd(\"csv\", option(\"delimiter\", literal(text \"\t\")))"},
                     {"csv(\"pipe\"; a)", "cmd(\"csv\", option(\"delimiter\", literal(text \"|\")), literal(text "
                                          "\"a\"))"},
                     {"csv(x; \";\")", "cmd(\"csv\", literal(text \"x\"), literal(text \";\"))"},
                     {"csv(\"ab\")", parse_failure("csv takes one delimiter first: csv(\";\"), csv(\"tab\") — not "
                                                   "\"ab\"")},
                     {"csv(\"é\")", parse_failure("csv takes one delimiter first: csv(\";\"), csv(\"tab\") — not "
                                                  "\"é\"")},
                     {"window(1..3)", "cmd(\"window\", span(1..3))"},
                     {"top(2..4; ::k)", "cmd(\"top\", span(2..4), path(property \"k\"))"},
                     {"upper(1..3)", parse_failure("'upper' takes no range argument ('window(a..b)' does)")},
                     {"std", "cmd(\"std\")"},
                     {"std(sample)", "cmd(\"std\", literal(text \"sample\"))"},
                     {"std(:a; sample)", "cmd(\"std\", field(\"a\", topic), literal(text \"sample\"))"},
                     {"var(::a)", "cmd(\"var\", path(property \"a\"))"},
                     {"std(population)", parse_failure("std takes only the word sample: std, std(sample)")},
                     {"stddev(sample; ::a)", parse_failure("stddev takes only the word sample: stddev, "
                                                           "stddev(sample)")},
                     {"corr(::a; ::b)", "cmd(\"corr\", path(property \"a\"), path(property \"b\"))"},
                     {"corr(:a)", parse_failure("corr needs two value-expression keys: corr(:a; :b), corr(::x; "
                                                "::y)")},
                     {"kappa(::a; 1)", parse_failure("kappa needs two value-expression keys: kappa(:a; :b), "
                                                     "kappa(::x; ::y)")},
                     {"encoding(\"koi8-r\")", "cmd(\"encoding\", literal(text \"koi8-r\"))"},
                     {"encoding(windows-1251)", "cmd(\"encoding\", literal(text \"windows-1251\"))"},
                     {"encoding(\"klingon\")",
                      parse_failure("encoding: unknown label \"klingon\" (labels are the Encoding Standard's: utf-8, "
                                    "windows-1251, koi8-r, iso-8859-2, …)")},
                     {"encoding(a; b)", parse_failure("encoding takes one label: encoding(windows-1251)")},
                     {"encoding(1)", parse_failure("encoding takes one label: encoding(windows-1251)")},
                     {"chars(1)", parse_failure("'chars' is retired: write 'cc'")},
                     {"rec(a = 1)", parse_failure("'rec(…)' is retired: the record is '%(…)'")},
                 });
}

// The keys of "group" are record fields outside record mode, and bodies: a
// bare word there is a command.
TEST(CommandOperands, GroupKeys) {
  // "k = ::a" is flattened into two arguments, the field name as a text and then its expression,
  // so the operand count is not the number of fields written. The bare "upper" becomes a command
  // run on the seed, and "colour" is refused because it names no command, where an ordinary
  // operand list would take it as text.
  check(command, {
                     {"group(\"x\"; k = ::a)",
                      "cmd(\"group\", literal(text \"x\"), literal(text \"k\"), path(property \"a\"))"},
                     {"group(upper)", "cmd(\"group\", piped(seed, cmd(\"upper\")))"},
                     {"group(colour)", parse_failure("'colour' is not a command; a bare word in a body names one: "
                                                     "quote a string \"colour\"")},
                     {"group(1..2)", parse_failure("'group' takes no range argument ('window(a..b)' does)")},
                 });
}

// A call inside an expression is rewritten as a pipe: its first argument becomes the input and the
// rest stay as operands. "substr(::a; 2)" thus turns into the path piped into substr with the
// single operand 2.
TEST(CallOperands, PipeTheirFirstArgument) {
  // Held in a variable because the expected text is long. It applies to a call with empty
  // parentheses other than now().
  const char* nullary =
      "a call operand needs a first argument to ride as the topic ('upper(x)' is '(x | upper)'); only now() is "
      "nullary";
  // The first argument must be a value, so the range in "substr(2..3; 1)" is refused, as it cannot
  // serve as the input. now() becomes a node of its own and can take part in arithmetic, but it
  // rejects arguments. The format in "decode(::a; klingon)" is checked although it is the second
  // argument as written, since the first one has moved in front of the pipe.
  check(value, {
                        {"upper(::name)", "piped(path(property \"name\"), cmd(\"upper\"))"},
                        {"upper(\"x\")", "piped(literal(text \"x\"), cmd(\"upper\"))"},
                        {"substr(::a; 2)", "piped(path(property \"a\"), cmd(\"substr\", literal(int 2)))"},
                        {"now()", "now"},
                        {"now() + 1", "arith(+, now, literal(int 1))"},
                        {"now(1)", parse_failure("now() takes no arguments (it is the invocation instant)")},
                        {"upper()", parse_failure(nullary)},
                        {"substr(2..3; 1)",
                         parse_failure("'substr(...)' as an operand cannot ride a range or an option as its topic")},
                        {"chars(1)", parse_failure("'chars' is retired: write 'cc'")},
                        {"record(a = 1)", parse_failure("'record(…)' is retired: the record is '%(…)'")},
                        {"decode(::a; klingon)",
                         parse_failure("decode: 'klingon' is not a decodable format (base64, base64url, base32, "
                                       "crockford32, hex, json, yaml, toml, xml)")},
                    });
}

TEST(BareCommandWords, RunOnTheSeed) {
  // A word with no input of its own gets the seed piped into it. "true" is read as a constant
  // before command names come into question, and quoting makes any word a text, which is the way
  // out that the message for "colour" suggests. A retired name is refused here as well, with the
  // same message as in a call.
  check(value, {
                        {"upper", "piped(seed, cmd(\"upper\"))"},
                        {"env:tool", "piped(seed, cmd(\"env:tool\"))"},
                        {"env:tool(x; 2)", "piped(seed, cmd(\"env:tool\", literal(text \"x\"), literal(int 2)))"},
                        // Only a qualified word reads parentheses after it.
                        {"true", "literal(bool true)"},
                        {"\"colour\"", "literal(text \"colour\")"},
                        {"colour", parse_failure("'colour' is not a command; a bare word in a body names one: quote "
                                                 "a string \"colour\"")},
                        {"chars", parse_failure("'chars' is retired: write 'cc'")},
                    });
  // Inside an operand list the same word is a value.
  EXPECT_EQ(run_rule("colour",
                     [](QueryParser& p) {
                       // The raised depth is all that differs from the "colour" row above, which
                       // fails. Here the same word parses as a text.
                       ++p.operand_depth;
                       auto e = parse_expression(p);
                       // Lowered before the result is returned, so a failed parse leaves the depth
                       // balanced as well.
                       --p.operand_depth;
                       return e;
                     }),
            "literal(text \"colour\")");
}

}  // namespace
}  // namespace nilvo
