// Pipeline stages and whole queries written back as text: hand-built stages
// for the writer's own rules, and parsed queries that must read back as the
// same tree.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"
#include "nilvo-syntax/tests/unparse/tree.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace tree;

// An argument whose value is already known; expr_arg below holds a tree instead. The writer can
// treat the two differently, so the tests pick one on purpose.
CommandArg lit_arg(Value v) { return CommandArg{LiteralArg{std::move(v)}}; }
CommandArg text_arg(std::string s) { return lit_arg(Value::text(std::move(s))); }
CommandArg expr_arg(Expr e) { return CommandArg{ExpressionArg{std::move(e)}}; }
// With no value the option is written as its name alone.
CommandArg option(std::string name, std::optional<Expr> value = std::nullopt) {
  return CommandArg{SegmentOptionArg{std::move(name), std::move(value)}};
}

Call call(std::string name, std::vector<CommandArg> args = {}) { return Call{std::move(name), std::move(args)}; }
// The same call wrapped as a pipeline stage, for the tests that need a Push.
Push cmd(std::string name, std::vector<CommandArg> args = {}) { return Push{CmdStage{call(std::move(name), std::move(args))}}; }
// Stages that wrap another stage hold it through a unique_ptr, which this makes from a stage given
// by value.
std::unique_ptr<Push> owned(Push p) { return std::make_unique<Push>(std::move(p)); }

// Builds the list by pushing the arguments in order, each forwarded, so temporaries are moved in.
// A braced list would copy its elements.
template <class... A>
std::vector<CommandArg> args(A&&... a) {
  std::vector<CommandArg> out;
  (out.push_back(std::forward<A>(a)), ...);
  return out;
}

TEST(UnparseStages, ExprStageKeepsParenthesesOnlyWhereNeeded) {
  // A variable, a field, a list and a text stand bare as a stage, but a path and a negative number
  // get parentheses.
  EXPECT_EQ(unparse_stage(Push{ExprStage{var("x")}}), "| $x");
  EXPECT_EQ(unparse_stage(Push{ExprStage{field(topic(), "name")}}), "| :name");
  EXPECT_EQ(unparse_stage(Push{ExprStage{path_expr(branch_at(Anchor(), seq(child("a"), child("b"))))}}), "| (/a/b)");
  EXPECT_EQ(unparse_stage(Push{ExprStage{ex(ExprList{})}}), "| @()");
  EXPECT_EQ(unparse_stage(Push{ExprStage{str("t")}}), "| \"t\"");
  EXPECT_EQ(unparse_stage(Push{ExprStage{num(-2)}}), "| (-2)");
  // "(1)" would lex as the register "$1".
  EXPECT_EQ(unparse_stage(Push{ExprStage{num(1)}}), "| ( 1)");
}

TEST(UnparseStages, AppendTargets) {
  // Wraps the expression as a stage of its own first, since an append holds a stage and not an
  // expression.
  auto append_expr = [](Expr e, bool overwrite = false) {
    return unparse_stage(Push{AppendStage{owned(Push{ExprStage{std::move(e)}}), overwrite}});
  };
  EXPECT_EQ(append_expr(num(1)), "+| 1");
  // The negative number that needed parentheses as a plain stage goes without them after "+|". A
  // path still keeps its pair, while the lone projection below has none.
  EXPECT_EQ(append_expr(num(-2)), "+| -2");
  EXPECT_EQ(append_expr(ex(ExprLiteral{Value::null()})), "+| null");
  EXPECT_EQ(append_expr(path_expr(branch_at(Anchor(), seq(child("a"))))), "+| (/a)");
  EXPECT_EQ(append_expr(prop("k"), true), "+|! ::k");
  // An appended command loses its own "| ", because "+| " takes its place.
  EXPECT_EQ(unparse_stage(Push{AppendStage{owned(cmd("upper")), false}}), "+| upper");
  std::vector<NamedExpr> fields;
  fields.push_back(NamedExpr{std::string("k"), num(1)});
  // A field without a name is written as its expression only, next to named ones in the form "k =
  // 1".
  fields.push_back(NamedExpr{std::nullopt, prop("v")});
  EXPECT_EQ(unparse_stage(Push{AppendFieldsStage{std::move(fields), true}}), "+|! %(k = 1; ::v)");
}

TEST(UnparseStages, WrappedStages) {
  // The wrapper's "$| " replaces the inner stage's "| ", so each stage shows one sign.
  EXPECT_EQ(unparse_stage(Push{MapStage{owned(cmd("upper"))}}), "$| upper");
  EXPECT_EQ(unparse_stage(Push{MapStage{owned(Push{SelectStage{StepFilter{StepFilterIndex{2}}}})}}), "$| [2]");
  // The count follows the stage directly, in the same braces as a group quantifier: an open upper
  // end gives {2;} and equal ends give {3}.
  EXPECT_EQ(unparse_stage(Push{RepeatStage{2, std::nullopt, owned(cmd("f"))}}), "| f{2;}");
  EXPECT_EQ(unparse_stage(Push{RepeatStage{3, 3, owned(cmd("f"))}}), "| f{3}");
  EXPECT_EQ(unparse_stage(Push{RepeatStage{1, 4, owned(Push{PushStage{std::string("x")}})}}), "| .x{1;4}");
}

TEST(UnparseStages, SpecialCommands) {
  // The three texts are pattern, replacement and flags. The slash in the pattern is escaped so
  // that it does not end the pattern.
  EXPECT_EQ(unparse_stage(cmd("s", args(text_arg("a/b"), text_arg("c"), text_arg("g")))), "| s/a\\/b/c/g");
  // Between backticks, a dollar, a backtick and a backslash from the text each get a backslash.
  EXPECT_EQ(unparse_stage(cmd("sh", args(text_arg("echo $HOME `x` \\")))), "| `echo \\$HOME \\`x\\` \\\\`");
  ExprInterp interp;
  // Only the literal part is escaped. Its last "$" becomes "\$", so it cannot join the "${" that
  // opens the next part. An expression with a default puts ":-" between the two.
  interp.parts.push_back(InterpSegment{InterpLiteral{"echo $"}});
  interp.parts.push_back(InterpSegment{InterpExpr{prop("x")}});
  interp.parts.push_back(InterpSegment{InterpDefault{prop("y"), str("d")}});
  EXPECT_EQ(unparse_stage(cmd("sh", args(expr_arg(ex(std::move(interp)))))), "| `echo \\$${::x}${::y:-\"d\"}`");
  EXPECT_EQ(unparse_stage(cmd("#", args(lit_arg(Value::integer(3))))), "| #(3)");
  // Inside the list a text that is a plain word, such as c, is written bare, while "a b" needs its
  // quotes.
  EXPECT_EQ(unparse_stage(cmd("#", args(lit_arg(list_value({Value::text("a b"), Value::text("c"), Value::integer(2)}))))),
            "| #(@(\"a b\"; c; 2))");
  EXPECT_EQ(unparse_stage(cmd("[]", args(lit_arg(Value::integer(-1))))), "| [-1]");
  EXPECT_EQ(unparse_stage(cmd("[]", args(CommandArg{SpanArg{2, std::nullopt}}))), "| [2..]");
  // The flat arguments a and 1 are written as one pair, a = 1.
  EXPECT_EQ(unparse_stage(cmd("rec", args(text_arg("a"), lit_arg(Value::integer(1))))), "| %(a = 1)");
  // Shapes the special forms do not fit take the general form.
  EXPECT_EQ(unparse_stage(cmd("s", args(text_arg("a")))), "| s(\"a\")");
  // The backtick form needs a text or an interpolation; an integer argument falls back to a normal
  // call.
  EXPECT_EQ(unparse_stage(cmd("sh", args(lit_arg(Value::integer(1))))), "| sh(1)");
}

TEST(UnparseStages, CommandCallsAndOptions) {
  EXPECT_EQ(unparse_command_call(call("upper")), "upper");
  EXPECT_EQ(unparse_command_call(call("f", args(option("-n", num(5))))), "f(-n=5)");
  EXPECT_EQ(unparse_command_call(call("sort", args(expr_arg(prop("x")), option("key", str("a"))))),
            "sort(::x; -= key=a)");
  // Options are separated by spaces, whereas operands are separated by ";".
  EXPECT_EQ(unparse_command_call(call("melt", args(option("--name", str("k")), option("--value", str("v"))))),
            "melt(--name=k --value=v)");
  // Options stand last whatever their place among the operands.
  EXPECT_EQ(unparse_command_call(call("g", args(option("-i"), expr_arg(prop("x"))))), "g(::x; -i)");
  // Values that would not read back as the same word are written as expressions.
  EXPECT_EQ(unparse_command_call(call("f", args(option("-n", str("2x")), option("-m", str("a b")),
                                                option("-t", str("true")), option("-k", num(5))))),
            "f(-n=\"2x\" -m=\"a b\" -t=\"true\" -k=5)");
  EXPECT_EQ(unparse_command_call(call("top", args(CommandArg{SpanArg{std::nullopt, 3}}, expr_arg(prop("k"))))),
            "top(..3; ::k)");
  // The delimiter's value is quoted, as a bare ";" would part two arguments.
  EXPECT_EQ(unparse_argument(CommandArg{OptionArg{"delimiter", Value::text(";")}}), "delimiter = \";\"");
  EXPECT_EQ(unparse_argument(CommandArg{PairsArg{prop("k"), num(2)}}), "::k = 2");
}

TEST(UnparseStages, KeyedLists) {
  // The list is flat: a text followed by another argument is read as the key of that argument, so
  // two entries make one pair.
  EXPECT_EQ(unparse_keyed_list(args(text_arg("first name"), lit_arg(Value::integer(1)))), "(\"first name\" = 1)");
  // Keys have a quoting rule of their own: .2 and name_1 stay bare here, though .2 would be quoted
  // as a query name. The a-b below is the reverse, bare as a query name and quoted as a key.
  EXPECT_EQ(unparse_keyed_list(args(text_arg(".2"), lit_arg(Value::integer(1)), text_arg("name_1"), expr_arg(prop("n")))),
            "(.2 = 1; name_1 = ::n)");
  // Once the pair is taken, pairing starts afresh, and the remaining expression stands alone
  // because it is no text.
  EXPECT_EQ(unparse_keyed_list(args(text_arg("a-b"), lit_arg(Value::integer(1)), expr_arg(prop("x")))),
            "(\"a-b\" = 1; ::x)");
  // A text with nothing after it stands alone.
  EXPECT_EQ(unparse_keyed_list(args(expr_arg(prop("x")), text_arg("t"))), "(::x; \"t\")");
  EXPECT_EQ(unparse_stage(Push{AggStage{call("group", args(expr_arg(prop("k"))))}}), "@| group(::k)");
  // The flag doubles the percent sign; the same flag on a record push below gives ".%%".
  EXPECT_EQ(unparse_stage(Push{AggRecordStage{"rec", args(text_arg("n"), lit_arg(Value::integer(1))), true}}),
            "@| %%(n = 1)");
}

TEST(UnparseStages, PushesAndRegisters) {
  EXPECT_EQ(unparse_stage(Push{PushStage{std::nullopt}}), "| .");
  EXPECT_EQ(unparse_stage(Push{PushStage{std::string("2nd")}}), "| .\"2nd\"");
  // A value that starts with a colon gets a space after the parenthesis, so that no "(:" arises.
  EXPECT_EQ(unparse_stage(Push{ExprPushStage{std::string("n"), field(topic(), "a")}}), "| .n( :a)");
  // Unlike the bare stage "| ( 1)", a push needs no space before the number, since the dot in
  // front already sets it apart from a register.
  EXPECT_EQ(unparse_stage(Push{AggPushStage{std::nullopt, num(1)}}), "@| .(1)");
  EXPECT_EQ(unparse_stage(Push{RecordPushStage{std::nullopt, "rec", args(text_arg("a"), lit_arg(Value::integer(1))), true}}),
            "| .%%(a = 1)");
  EXPECT_EQ(unparse_stage(Push{FieldsPushStage{}}), "| .%");
  EXPECT_EQ(unparse_stage(Push{SpreadStage{true}}), "| ...?");
  // The recall kind picks the sign, "@." or "$." with the name behind it. The stage type decides
  // between "|" and "@|" in front.
  RecallRef at;
  at.kind = RecallKind::At;
  EXPECT_EQ(unparse_stage(Push{RecallStage{at}}), "| @.");
  RecallRef named;
  named.kind = RecallKind::Name;
  named.name = "t";
  EXPECT_EQ(unparse_stage(Push{AggRecallStage{named}}), "@| $.t");
}

TEST(UnparseQueries, ExpressionHeadsBranchesAndCorrelations) {
  // A query whose only branch is a bare root, with an expression as its first stage, is written
  // from "=" on. The root does not appear and the first stage loses its "|".
  Query head;
  head.branches.push_back(branch_at(Anchor(AnchorKind::Anchored), {}));
  head.pipeline.push_back(Push{ExprStage{arith(num(1), ArithOp::Add, num(2))}});
  head.pipeline.push_back(cmd("f"));
  EXPECT_EQ(unparse_query(head), "= 1 + 2 | f");

  // A leaf step before "|" is grouped, so its "$" does not read as "$|".
  Query leaf;
  PlainStep a = plain(AxisKind::Children, name("a"));
  a.leaf = true;
  leaf.branches.push_back(branch_at(Anchor(), seq(Step{std::move(a)})));
  leaf.pipeline.push_back(cmd("count"));
  EXPECT_EQ(unparse_query(leaf), "(/a$) | count");
  // Before "@|" the leaf needs no grouping, because its "$" is not followed directly by a "|"
  // sign.
  leaf.pipeline.front() = Push{AggStage{call("count")}};
  EXPECT_EQ(unparse_query(leaf), "/a$ @| count");

  // Stages before the splice mark belong to the driver, the rest follow the chain.
  Query chain;
  chain.branches.push_back(branch_at(Anchor(), seq(child("a"))));
  chain.pipeline.push_back(cmd("upper"));
  chain.pipeline.push_back(cmd("count"));
  // With the mark at 1, upper goes before the first "<=>" and count after the last correlated
  // query.
  chain.splice_mark = 1;
  Query joined;
  joined.branches.push_back(branch_at(Anchor(), seq(child("b"))));
  joined.branches.push_back(branch_at(Anchor(), seq(child("c"))));
  chain.correlations.push_back(std::move(joined));
  Query outer;
  // This flag turns "<=>" into "<=>?". The mark at the end of this query brings its own trailing
  // space, yet only one space stands before "| count".
  outer.outer = true;
  outer.branches.push_back(branch_at(Anchor(), seq(child("d"), Step{MarkStep{std::string("m")}})));
  chain.correlations.push_back(std::move(outer));
  EXPECT_EQ(unparse_query(chain), "/a | upper <=> /b || /c <=>? /d .m | count");

  // The same branches give both texts, so the flag alone decides on the grouping. Replacing the
  // stage above left them untouched.
  EXPECT_EQ(unparse_branches(leaf.branches, true), "(/a$)");
  EXPECT_EQ(unparse_branches(leaf.branches, false), "/a$");
}

// Text → tree → text over whole queries: the text written is the expected
// one and it reads back as the same tree.
struct RoundTrip {
  const char* text;
  const char* written;
};

// The pair holds the dump first and the written text second, an order the test below relies on. On
// an error the result is empty and the message is left in problem.
std::optional<std::pair<std::string, std::string>> read_query(std::string_view text, std::string& problem) {
  auto lexed = lex_query(text);
  if (!lexed) {
    problem = lexed.error().display();
    return std::nullopt;
  }
  auto query = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  if (!query) {
    problem = query.error().display();
    return std::nullopt;
  }
  return std::make_pair(dump_tree(*query), unparse_query(*query));
}

TEST(UnparseQueries, RoundTrips) {
  // Where the texts differ, the source used another spelling of the same tree. "(1)" is the
  // register $1, "+ 1" gets its implied left side $_, and "((x))" is the mark $$.x. Neighbouring
  // filters merge into one with "&&". A pipeline with an expression head inside a push gains its
  // own parentheses, and csv("tab") comes back with a real tab character.
  for (const RoundTrip& c : {
           RoundTrip{"/a | .x {2;3}", "/a | .x{2;3}"},
           RoundTrip{"/a | .x {2;}", "/a | .x{2;}"},
           RoundTrip{"/a | .n(/a/b)", "/a | .n(/a/b)"},
           RoundTrip{"/a | .n(::a + 1)", "/a | .n(::a + 1)"},
           RoundTrip{"/a | .n(::a | upper)", "/a | .n(::a | upper)"},
           RoundTrip{"/a | .n(1 @| [1])", "/a | .n((1 @| [1]))"},
           RoundTrip{"/a | .\"a b\" | .", "/a | .\"a b\" | ."},
           RoundTrip{"/a | + 1", "/a | $_ + 1"},
           RoundTrip{"/a | /b + 1", "/a | (/b + 1)"},
           RoundTrip{"/a::x | (/b)", "/a::x | (/b)"},
           RoundTrip{"/a | ^/b::c", "/a | ^/b::c"},
           RoundTrip{"/a | ((x))/b", "/a | $$.x/b"},
           RoundTrip{"/a | /b . | count", "/a | /b . | count"},
           RoundTrip{"/a | [2] | [2..4] | [..3]", "/a | [2] | [2..4] | [..3]"},
           RoundTrip{"/a | [::a = 1][::b = 2]", "/a | [::a = 1 && ::b = 2]"},
           RoundTrip{"/a | @. | %. | %%. | ... | ...?", "/a | @. | %. | %%. | ... | ...?"},
           RoundTrip{"/a | %(a = 1) | %%(b = 2)", "/a | %(a = 1) | %%(b = 2)"},
           RoundTrip{"/a | .% | .n%(a = 1) | .%%(b = 2)", "/a | .% | .n%(a = 1) | .%%(b = 2)"},
           RoundTrip{"/a | # | @ | %", "/a | # | @ | %"},
           RoundTrip{"/a | #(3) | #(@(a; b))", "/a | #(3) | #(@(a; b))"},
           RoundTrip{"/a | s/a\\/b+/c/gi", "/a | s/a\\/b+/c/gi"},
           RoundTrip{"/a | `ls -l` | `echo ${::x} \\$y`", "/a | `ls -l` | `echo ${::x} \\$y`"},
           RoundTrip{"/a | (1)", "/a | $1"},
           RoundTrip{"/a | ( 1)", "/a | ( 1)"},
           RoundTrip{"/a +| 42 +| \"t\" +| -1 +| true", "/a +| 42 +| \"t\" +| -1 +| true"},
           RoundTrip{"/a +|! %(k = 1; ::v) +| upper", "/a +|! %(k = 1; ::v) +| upper"},
           RoundTrip{"/a $| upper $| [2] $| [::v > 3]", "/a $| upper $| [2] $| [::v > 3]"},
           RoundTrip{"/a @| [2] @| [1..3] @| count", "/a @| [2] @| [1..3] @| count"},
           RoundTrip{"/a @| $.t @| @. @| % @| %. @| %%.", "/a @| $.t @| @. @| % @| %. @| %%."},
           RoundTrip{"/a @| %(a = 1) @| %%(a = 1)", "/a @| %(a = 1) @| %%(a = 1)"},
           RoundTrip{"/a @| .n(1 | count) @| .(2)", "/a @| .n((1 | count)) @| .(2)"},
           RoundTrip{"/a @| melt(--name=k --value=v)", "/a @| melt(--name=k --value=v)"},
           RoundTrip{"/a @| csv(\";\") @| csv(\"tab\")", "/a @| csv(\";\") @| csv(\"\t\")"},
           RoundTrip{"/a @| group(::k) @| top(3; ::k) @| std(sample)", "/a @| group(::k) @| top(3; ::k) @| std(\"sample\")"},
           RoundTrip{"/a | %(@(a; b) = @(1; 2))", "/a | %(@(\"a\"; \"b\") = @(1; 2))"},
           RoundTrip{"/a | (::x $| upper | lower)", "/a | (::x $| upper | lower)"},
           RoundTrip{"(/a$) | count", "(/a$) | count"},
           RoundTrip{"/a$ @| count", "/a$ @| count"},
           RoundTrip{"/a | upper <=> /b | count", "/a | upper <=> /b | count"},
           RoundTrip{"/a <=>? /b <=> /c", "/a <=>? /b <=> /c"},
           RoundTrip{"/a || /b | count", "/a || /b | count"},
           RoundTrip{"= 1 + 2 | upper", "= 1 + 2 | upper"},
       }) {
    std::string problem;
    const auto first = read_query(c.text, problem);
    // This assertion sits in the test body, so a case that cannot be read ends the test and the
    // cases after it do not run.
    ASSERT_TRUE(first) << c.text << ": " << problem;
    EXPECT_EQ(first->second, c.written) << c.text;
    const auto second = read_query(first->second, problem);
    ASSERT_TRUE(second) << c.text << " written as " << first->second << ": " << problem;
    EXPECT_EQ(second->first, first->first) << c.text << " written as " << first->second;
  }
}

// Stages nested far deeper than any parse: the writer keeps its own stack.
// The tree is taken apart by hand afterwards, since dropping it would recurse.
TEST(UnparseQueries, DeepStageNestsWriteWithoutRecursion) {
  constexpr int depth = 50000;
  Push root = cmd("upper");
  for (int i = 0; i < depth; ++i) {
    // Even turns wrap the stage in a map, odd turns in a subcontext over /a. The depth is even, so
    // the last turn is odd and the outermost stage is a subcontext.
    if (i % 2 == 0) {
      root = Push{MapStage{owned(std::move(root))}};
    } else {
      Query inner;
      inner.branches.push_back(branch_at(Anchor(), seq(child("a"))));
      inner.pipeline.push_back(std::move(root));
      root = Push{SubcontextStage{std::make_unique<Query>(std::move(inner)), std::nullopt}};
    }
  }
  const std::string text = unparse_stage(root);
  // With a depth of 4 the text would be "| .(/a $| .(/a $| upper))": one opening from this line,
  // one from the loop, then the innermost part and two closing parentheses. In general there are
  // depth / 2 subcontexts, and the first is already written here, so the loop starts at 1.
  std::string expected = "| .(";
  for (int i = 1; i < depth / 2; ++i) expected += "/a $| .(";
  expected += "/a $| upper";
  expected.append(depth / 2, ')');
  // Comparing through EXPECT_TRUE keeps a failure readable: it prints the first 60 characters,
  // where EXPECT_EQ would print both long strings.
  EXPECT_TRUE(text == expected) << text.substr(0, 60);
  // Dismantle from the top without recursion.
  std::unique_ptr<Push> next = std::make_unique<Push>(std::move(root));
  // Each turn takes the inner stage out before its wrapper goes. The command at the core matches
  // neither branch, so inner stays null and the loop ends.
  while (next) {
    std::unique_ptr<Push> inner;
    if (auto* map = std::get_if<MapStage>(&next->node)) {
      inner = std::move(map->stage);
    } else if (auto* sub = std::get_if<SubcontextStage>(&next->node); sub && sub->query) {
      inner = std::make_unique<Push>(std::move(sub->query->pipeline.front()));
      // Only the moved-from stage is left in the pipeline, and clearing it drops nothing deep.
      sub->query->pipeline.clear();
    }
    // Frees the wrapper held so far. Its inner stage has been moved out by now, so the destructor
    // does not descend through the remaining levels.
    next = std::move(inner);
  }
}

}  // namespace
}  // namespace nilvo
