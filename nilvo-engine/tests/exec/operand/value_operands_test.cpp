// The operand kinds computed from other operands or read off the scope:
// arithmetic with literal coercion, negation, fields, ":::shape", peer
// registers, captures, parameters, the edge under evaluation, indexes,
// conditionals, "??", "?=" and interpolated texts.

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/head_operand.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;
using Texts = std::vector<std::string>;

constexpr NodeId day_a = 10;
constexpr NodeId day_b = 11;

// Evaluates operands, parsed from text or built by hand, at node 0 and compares their display
// texts. The two day nodes hold date texts as data, to set against the same dates written as
// literals.
class ValueOperands : public ::testing::Test {
 protected:
  ValueOperands() {
    add_kinds_tree(source);
    source.add(day_a, 0, "da").add(day_b, 0, "db");
    source.set_text(day_a, Value::text("2024-01-31")).set_text(day_b, Value::text("2024-01-01"));
  }

  std::vector<Value> values_of(const Expr& operand, EvalEnv env = {}) { return eval_operand(source, 0, operand, env); }
  // The parsed head owns the operand, so it is kept in a local until the evaluation has finished.
  std::vector<Value> values_of(std::string_view text, EvalEnv env = {}) {
    HeadOperand parsed = parse_head(text);
    return values_of(parsed.operand(), env);
  }
  Texts evaluate(std::string_view text, EvalEnv env = {}) { return display_texts(values_of(text, env)); }
  Texts evaluate(const Expr& operand, EvalEnv env = {}) { return display_texts(values_of(operand, env)); }

  // The frame is open for the whole test, so errors stay on it between evaluations until
  // take_frame_error is called.
  RunFrameScope frame;
  ValueSource source;
};

Expr operand_literal(Value value) { return Expr(ExprLiteral{std::move(value)}); }

// A text literal can be read as a time when the other side allows it; a text that comes from a
// node cannot. The two dates are 30 days apart: 30 * 86400 = 2592000 seconds.
TEST_F(ValueOperands, ArithmeticReadsOnlyWrittenTextsAsTimes) {
  std::vector<Value> days = values_of("\"2024-01-31\" - \"2024-01-01\"");
  ASSERT_EQ(days.size(), 1u);
  ASSERT_TRUE(days[0].is(ValueTag::Duration));
  EXPECT_EQ(days[0].as_duration().seconds, 2592000);

  std::vector<Value> span = values_of("\"1.5h\" + \"PT30M\"");
  ASSERT_TRUE(span[0].is(ValueTag::Duration));
  // 1.5 hours are 5400 seconds and PT30M is 1800, together 7200. The two notations can be mixed.
  EXPECT_EQ(span[0].as_duration().seconds, 7200);

  // The same texts read from nodes are data: Text minus Text has no rule.
  EXPECT_EQ(evaluate("/da:: - /db::"), Texts{"<null>"});
  // A side without values computes with Null; further values are dropped.
  EXPECT_EQ(evaluate("/none::v + 1"), Texts{"<null>"});
  // The three nodes give 5, 6 and 7, and only the first enters the sum: 5 + 1 = 6.
  EXPECT_EQ(evaluate("/a/*::w + 1"), Texts{"6"});
  EXPECT_EQ(evaluate("\"3\" + 4"), Texts{"7"});
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // A number beside a list is added to each element, so the shapes have to agree only when both
  // sides are lists.
  EXPECT_EQ(evaluate("@(1; 2) + 1"), Texts{"@(2; 3)"});
  EXPECT_EQ(take_frame_error(), std::nullopt);
  // A shape message becomes the operand's error, one Null in its place.
  EXPECT_EQ(evaluate("@(1; 2) + @(1; 2; 3)"), Texts{"<null>"});
  // Taking the error also clears it, so the next failing operand is checked against its own
  // message.
  EXPECT_EQ(take_frame_error(), "+: lists of 2 and 3 elements differ in shape");
  EXPECT_EQ(evaluate("2 x 3"), Texts{"<null>"});
  EXPECT_EQ(take_frame_error(),
            "x is the matrix product: it takes a matrix (an array of one numeric type) or a vector (a list of "
            "numbers) on each side, not a number and a number");
}

// Numbers and texts that read as numbers are negated; everything else gives Null without an error.
// The smallest 64-bit integer has no positive counterpart in its type, since 2^63 is one above the
// maximum, so the result becomes a float.
TEST_F(ValueOperands, NegationGivesANumberOrNull) {
  const std::vector<std::pair<Value, std::string>> cases = {
      {Value::integer(5), "-5"},
      {Value::integer(std::numeric_limits<std::int64_t>::min()), "9.223372036854776e+18"},
      {Value::real(1.5), "-1.5"},
      {Value::text("2.5"), "-2.5"},
      {Value::text("abc"), "<null>"},
      {Value::boolean(true), "<null>"},
      {Value(), "<null>"},
  };
  for (const auto& [value, shown_text] : cases) {
    const Expr neg(ExprNeg{make_expr(operand_literal(value))});
    EXPECT_EQ(evaluate(neg), Texts{shown_text}) << shown_text;
  }
  const Expr min_neg(ExprNeg{make_expr(operand_literal(Value::integer(std::numeric_limits<std::int64_t>::min())))});
  // The tag is checked as well because the display text alone does not prove that the value left
  // the integer type.
  EXPECT_TRUE(values_of(min_neg).front().is(ValueTag::Float));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// The field is applied to each subject value, and a miss gives Null in its place. n1 gives 1, n2
// gives the first of its two "k" fields, 2 and not 9, and n3 has no "r", so three nodes give three
// values.
TEST_F(ValueOperands, FieldsTakeOneValuePerSubjectValue) {
  source.set_property(n1, "r", Value::record({Field{"k", Value::integer(1)}}))
      .set_property(n2, "r", Value::record({Field{"k", Value::integer(2)}, Field{"k", Value::integer(9)}}));
  List records = {Value::record({Field{"k", Value::integer(3)}}), Value::record({Field{"j", Value::integer(4)}})};
  source.set_property(n3, "rs", list_value(std::move(records)));
  EXPECT_EQ(evaluate("/a/*::r:k"), (Texts{"1", "2", "<null>"}));
  // One list of records is one subject value and gives one list. The second record has only "j",
  // so its element is null and the list keeps its length.
  EXPECT_EQ(evaluate("/a/n3::rs:k"), Texts{"@(3; null)"});

  // Over a recalled register: a record's first field of the name, a table's column.
  std::vector<Register> registers(2);
  registers[0].name = "t";
  registers[0].value =
      table_value(TableData{{{Value::integer(1), Value::integer(2)}, {Value::integer(3), Value::integer(4)}},
                            std::vector<std::string>{"a", "b"}});
  registers[1].name = "r";
  registers[1].value = Value::record({Field{"k", Value::integer(7)}, Field{"k", Value::integer(8)}});
  OperandScope scope;
  scope.registers = registers;
  const EvalEnv env{nullptr, {}, &scope};
  EXPECT_EQ(evaluate("$.r:k", env), Texts{"7"});
  // Column "b" is the second of each row: rows (1, 2) and (3, 4) give 2 and 4.
  EXPECT_EQ(evaluate("$.t:b", env), Texts{"@(2; 4)"});
  EXPECT_EQ(evaluate("$.t:zz", env), Texts{"<null>"});
  // An unknown register gives Null just as an unknown column does, and neither leaves an error.
  EXPECT_EQ(evaluate("$.none:k", env), Texts{"<null>"});
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(ValueOperands, TheShapeKeyReadsOneTableAndOtherKeysAskProvenance) {
  const Value table = table_value(TableData{{{Value::integer(1), Value::integer(2)},
                                             {Value::integer(3), Value::integer(4)},
                                             {Value::integer(5), Value::integer(6)}},
                                            std::vector<std::string>{"a", "b"}});
  OperandScope scope;
  // The scope keeps a pointer to the topic, so the table has to stay alive while the scope is in
  // use.
  scope.topic = &table;
  const EvalEnv env{nullptr, {}, &scope};
  // The shape is rows, then columns: three rows of two cells.
  EXPECT_EQ(evaluate("$_:::shape", env), Texts{"@(3; 2)"});

  // Two tables are no single table, and "shape" is no provenance key.
  source.set_property(n1, "t", table).set_property(n2, "t", table);
  const Expr two(ExprValueMeta{"shape", make_expr(relative_path("/a/*::t"))});
  // The collector is opened for this operand alone, to show that its nodes are noted even when the
  // key gives Null.
  begin_node_sample();
  EXPECT_EQ(evaluate(two), Texts{"<null>"});
  const std::optional<NodeSample> sample = end_node_sample();
  EXPECT_EQ(take_frame_error(), std::nullopt);
  // The subject's nodes still count for the enclosing operand.
  ASSERT_TRUE(sample.has_value());
  // n3 has no "t" but was visited by the subject path, so it is in the sample too.
  EXPECT_EQ(sampled_nodes(*sample), (Nodes{n1, n2, n3}));

  // A value that no node gave has no path.
  EXPECT_EQ(evaluate("$_:::path", env), Texts{"<null>"});
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(ValueOperands, PeerRegistersReadEveryCapsaAtTheSubjectNode) {
  auto capsa_at = [](NodeId node, std::int64_t value) {
    Capsa capsa = new_capsa(node, std::nullopt);
    Register reg;
    reg.name = "r";
    reg.value = Value::integer(value);
    reg.nodes = node_set_of_node(node, 1);
    capsa.registers.push_back(std::move(reg));
    return capsa;
  };
  Context context;
  context.push_back(capsa_at(n1, 1));
  context.push_back(capsa_at(n2, 2));
  context.push_back(capsa_at(n1, 3));
  const ContextSnapshot peers(std::move(context));
  OperandScope scope;
  scope.peers = &peers;
  const EvalEnv env{nullptr, {}, &scope};
  auto peer_reg = [](std::string_view path) {
    return Expr(ExprPeerReg{RecallRef{RecallKind::Name, 0, "r"}, make_expr(relative_path(path))});
  };
  EXPECT_EQ(evaluate(peer_reg("/a/n1"), env), (Texts{"1", "3"}));
  EXPECT_EQ(evaluate(peer_reg("/a/*"), env), (Texts{"1", "3", "2"}));
  // No capsa stands on n3, so the result has no values at all. That differs from the next check,
  // where there are no peers to search and the answer is one Null.
  EXPECT_EQ(evaluate(peer_reg("/a/n3"), env), Texts{});
  EXPECT_EQ(evaluate(peer_reg("/a/n1")), Texts{"<null>"});
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// Captures count from 1, so "$1" is the first group, "x", and "$2" is past the end.
TEST_F(ValueOperands, ScopeReadersGiveNullWhenTheScopeHasNothing) {
  const std::vector<std::string> groups = {"x"};
  const PathEdge edge{"child", 0, n1};
  OperandScope scope;
  scope.numbered_captures = groups;
  scope.edge_label = &edge;
  const EvalEnv env{nullptr, {}, &scope};
  EXPECT_EQ(evaluate("$1", env), Texts{"x"});
  EXPECT_EQ(evaluate("$2", env), Texts{"<null>"});
  // Index 0 and the largest unsigned value are the edges of the one-based conversion: 0 must not
  // wrap below zero to a huge index, and the maximum must not wrap round to a valid one.
  EXPECT_EQ(evaluate(Expr(ExprCapture{0}), env), Texts{"<null>"});
  EXPECT_EQ(evaluate(Expr(ExprCapture{std::numeric_limits<std::uint64_t>::max()}), env), Texts{"<null>"});
  EXPECT_EQ(evaluate("$1"), Texts{"<null>"});
  EXPECT_EQ(evaluate(Expr(ExprParam{"p"}), env), Texts{"<null>"});

  // The edge without a projection gives its label. A property or core key that the edge cannot
  // answer gives Null, as does having no edge in scope.
  EXPECT_EQ(evaluate(Expr(ExprEdge{}), env), Texts{"child"});
  EXPECT_EQ(evaluate(Expr(ExprEdge{Projection{ProjectionKind::Property, "rel"}}), env), Texts{"<null>"});
  EXPECT_EQ(evaluate(Expr(ExprEdge{Projection{ProjectionKind::Core, "x"}}), env), Texts{"<null>"});
  EXPECT_EQ(evaluate(Expr(ExprEdge{})), Texts{"<null>"});
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(ValueOperands, IndexesSelectAndRefuseByTheValuesShape) {
  const std::vector<std::pair<std::string, std::string>> found = {
      {"@(10; 20; 30)[-1]", "30"},    {"@(10; 20; 30)[1]", "10"},           {"@(10; 20; 30)[0]", "<null>"},
      {"@(10; 20; 30)[4]", "<null>"}, {"@(10; 20; 30)[2..3]", "@(20; 30)"}, {"@(10; 20; 30)[3..2]", "@()"},
  };
  for (const auto& [text, shown_text] : found) EXPECT_EQ(evaluate(text), Texts{shown_text}) << text;
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // These are errors and not misses: the kind of index does not fit the value. Each one still
  // gives a single Null, so the surrounding evaluation has a value to go on with.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"@(10; 20)[\"a\"]", "a list is indexed by position, not by name ('a'); a record's field is ':a'"},
      {"@(10; 20)[1; 2]", "a list has one dimension: '[i]' or '[a..b]', not '[i; j]'"},
      {"(\"abc\")[1]", "a string is not indexed: 'substr' and 'cc' read its characters"},
  };
  for (const auto& [text, message] : refused) {
    EXPECT_EQ(evaluate(text), Texts{"<null>"}) << text;
    // The error is taken in every round. Otherwise a message left by one case could be mistaken
    // for that of the next.
    EXPECT_EQ(take_frame_error(), message) << text;
  }
}

// The source counts how often "w" is asked for, and a count of zero proves that the side not taken
// was never evaluated.
TEST_F(ValueOperands, ConditionalsAndCoalescingEvaluateOnlyTheSideTheyTake) {
  EXPECT_EQ(evaluate("(@(1; 2) ?? /a/n1::w)"), Texts{"@(1; 2)"});
  EXPECT_EQ(source.property_asks("w"), 0);
  EXPECT_EQ(evaluate("(/none::v ?? 5)"), Texts{"5"});
  // The right side is passed on with all its values, unlike in arithmetic, which keeps only the
  // first.
  EXPECT_EQ(evaluate("(/none::v ?? /a/*::w)"), (Texts{"5", "6", "7"}));

  // The previous check has read "w", so the record is cleared before the conditional is tested for
  // not reading it.
  source.property_calls.clear();
  EXPECT_EQ(evaluate("(/a/n1::v = 1 ? \"yes\" : /a/n1::w)"), Texts{"yes"});
  EXPECT_EQ(source.property_asks("w"), 0);
  EXPECT_EQ(evaluate("(/a/n1::v = 2 ? \"yes\" : /a/*::w)"), (Texts{"5", "6", "7"}));
  // The condition's nodes are not the result's.
  begin_node_sample();
  evaluate("(/a/n1::v = 1 ? \"yes\" : \"no\")");
  const std::optional<NodeSample> sample = end_node_sample();
  ASSERT_TRUE(sample.has_value());
  EXPECT_TRUE(sample->empty());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// The first arm whose key equals the subject gives the result, and the last expression is the
// fallback. The text "2" matches the number 2, so the comparison converts between the two.
TEST_F(ValueOperands, AValueMatchTriesItsArmsInOrder) {
  EXPECT_EQ(evaluate("(2 ?= 1 ? \"one\" : 2 ? \"two\" : \"many\")"), Texts{"two"});
  EXPECT_EQ(evaluate("(\"2\" ?= 1 ? \"one\" : 2 ? \"two\" : \"many\")"), Texts{"two"});
  EXPECT_EQ(evaluate("(7 ?= 1 ? \"one\" : \"many\")"), Texts{"many"});
  // A later arm's key is never evaluated once an arm matched.
  source.property_calls.clear();
  EXPECT_EQ(evaluate("(2 ?= 1 ? \"one\" : 2 ? \"two\" : /a/n1::w ? \"w\" : \"many\")"), Texts{"two"});
  EXPECT_EQ(source.property_asks("w"), 0);

  // Builds a match with a single regex arm, marked by the true flag, so that the key is used as a
  // pattern and not compared as a text.
  auto regex_match = [](Value subject, std::string key) {
    ExprMatch match;
    match.subject = make_expr(operand_literal(std::move(subject)));
    match.arms.push_back(
        MatchArm{operand_literal(Value::text(std::move(key))), true, operand_literal(Value::text("yes"))});
    match.fallback = make_expr(operand_literal(Value::text("no")));
    return Expr(std::move(match));
  };
  EXPECT_EQ(evaluate(regex_match(Value::text("abc"), "^a")), Texts{"yes"});
  EXPECT_EQ(evaluate(regex_match(Value::text("abc"), "^b")), Texts{"no"});
  // A Null subject does not match even ".*", which accepts the empty text, so Null is not treated
  // as "".
  EXPECT_EQ(evaluate(regex_match(Value(), ".*")), Texts{"no"});
  // A key the regex engine refuses does not match, and the run goes on.
  EXPECT_EQ(evaluate(regex_match(Value::text("abc"), "(")), Texts{"no"});
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// An expansion without values adds nothing, a default fills in for it, and one with several values
// uses the first, here 5 of 5, 6 and 7.
TEST_F(ValueOperands, InterpolatedTextsGoOnAfterAStrictFailure) {
  EXPECT_EQ(evaluate("\"a${/none::v}b\""), Texts{"ab"});
  EXPECT_EQ(evaluate("\"${/none::v:-7}\""), Texts{"7"});
  EXPECT_EQ(evaluate("\"n=${/a/*::w}\""), Texts{"n=5"});
  EXPECT_EQ(take_frame_error(), std::nullopt);

  EXPECT_EQ(evaluate("\"x${::id:?}y\""), Texts{"xy"});
  // Without a message of its own, a strict expansion is named in the error by its source text.
  EXPECT_EQ(take_frame_error(), "the strict expansion '${::id:?}' produced nothing");
  // The part after the failed expansion is still evaluated: n1's "v" adds the 1, giving "xy1". The
  // text is kept and the failure is reported only through the frame.
  EXPECT_EQ(evaluate("\"x${::id:?missing id}y${/a/n1::v:?}\""), Texts{"xy1"});
  EXPECT_EQ(take_frame_error(), "missing id");
}

}  // namespace
}  // namespace nilvo
