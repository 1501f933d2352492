// The context as a whole: capsa readings, partitions by a key, and the
// context stages (shift, window, zscore, the measures, number and outline,
// timeline) dispatched from parsed stages over small contexts.

#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

using PartitionPositions = std::vector<std::size_t>;
using PartitionPlacements = std::vector<std::pair<std::size_t, std::size_t>>;

// Capsae holding_values the values, standing at nodes 100, 101, ... outside the tree.
Context holding_values(std::vector<Value> values) {
  Context context;
  for (std::size_t i = 0; i < values.size(); ++i) context.push_back(new_capsa(100 + i, std::move(values[i])));
  return context;
}

Value int_of(std::int64_t n) { return Value::integer(n); }
Value float_of(double x) { return Value::real(x); }
Value text_value(std::string s) { return Value::text(std::move(s)); }

// Each topic's display text ("" for Null, "@(1; 2)" for a list), "node N" for a node capsa.
Strings topic_texts(const Context& context) {
  Strings out;
  for (const Capsa& capsa : context) {
    if (!capsa.topic) out.push_back("node " + std::to_string(capsa.anchor));
    else if (capsa.topic->is(ValueTag::List) || capsa.topic->is(ValueTag::Record)) out.push_back(record_or_list_to_text(*capsa.topic));
    else out.push_back(display_text(*capsa.topic));
  }
  return out;
}

// A float topic rounded_scores to 1e-12, "null" for Null.
std::vector<std::string> rounded_scores(const Context& context) {
  std::vector<std::string> out;
  for (const Capsa& capsa : context) {
    if (!capsa.topic || capsa.topic->is_null()) {
      out.push_back("null");
      continue;
    }
    // as_float needs a float topic, which is why Null is taken out above. std::to_string prints
    // six decimals, so scores are in effect compared to that precision.
    const double x = capsa.topic->as_float();
    out.push_back(std::to_string(std::round(x * 1e12) / 1e12));
  }
  return out;
}

// Each test gets its own run frame and value source. The frame is declared first, so it is opened
// before the source and closed after it. env() hands stages a pointer to the source, so properties
// a test sets there are seen by the next stage it runs.
class ContextStages : public ::testing::Test {
 protected:
  ContextStages() {
    add_kinds_tree(source);
    source.add(n4, node_a, "n4");
  }

  StageEnv env() const { return StageEnv{&source, nullptr, nullptr, nullptr}; }

  // "/a @| STAGE" run over the context through the stage table.
  Context run(const std::string& stage, Context context) {
    // The stage is parsed as the first one after "/a @|". A text that does not parse gives an
    // empty context, which looks just like a refused stage; tests of refusals therefore also
    // compare take_frame_error().
    Stages stages = stages_of("/a @| " + stage);
    if (!stages.query) return {};
    return dispatch_command(stages.at(0), std::move(context), env());
  }

  // Takes at most four values, one for each node in the array. The values go into the source as
  // properties and the capsae get no topic, so "::k" finds the value while the capsa itself reads
  // as its node's name.
  Context nodes_with(const char* property, std::vector<Value> values) {
    const NodeId nodes[] = {n1, n2, n3, n4};
    Context context;
    for (std::size_t k = 0; k < values.size(); ++k) {
      source.set_property(nodes[k], property, values[k]);
      context.push_back(new_capsa(nodes[k], std::nullopt));
    }
    return context;
  }

  RunFrameScope frame;
  ValueSource source;
};

// ---------------------------------------------------------------- readings and partitions

TEST_F(ContextStages, ReadingsOfACapsa) {
  Capsa named = new_capsa(n1, std::nullopt);
  EXPECT_EQ(display_text(capsa_value(named, source)), "n1");
  EXPECT_TRUE(capsa_value(new_capsa(999, std::nullopt), source).is_null()) << "a node without a name";
  const int names_before = source.name_calls;
  EXPECT_TRUE(capsa_value(new_capsa(n1, Value()), source).is_null()) << "a present Null stays Null";
  EXPECT_EQ(source.name_calls, names_before) << "a value capsa never asks its node's name";

  const Capsa record = new_capsa(n1, Value::record(Fields{{"depth", int_of(1)}, {"depth", int_of(2)}, {"title", text_value("x")}}));
  EXPECT_EQ(display_text(capsa_record_field(record, source, "depth")), "1") << "the first of two";
  // Field names are matched by exact case. A list topic and a node capsa have no fields, so they
  // give Null as well.
  EXPECT_TRUE(capsa_record_field(record, source, "Depth").is_null());
  EXPECT_TRUE(capsa_record_field(new_capsa(n1, list_value(List{int_of(1)})), source, "depth").is_null());
  EXPECT_TRUE(capsa_record_field(named, source, "depth").is_null());

  set_stage_ordinal(1, 0);  // the stage ordinal 2
  // The capsa was made without nodes, so the set returned refers to its anchor, stamped with the
  // ordinal of the running stage.
  const auto [value, nodes] = capsa_value_and_nodes(named, source);
  EXPECT_EQ(display_text(value), "n1");
  ASSERT_EQ(nodes.sample.refs().size(), 1u);
  EXPECT_EQ(nodes.sample.refs()[0], (NodeRef{n1, 2}));

  Capsa model = new_capsa(n2, int_of(5));
  model.marks.push_back(Mark{std::string("m"), n3});
  model.piped.push_back(new_capsa(n3, std::nullopt));
  // The model stands at n2 and the result at n1: anchor, value and nodes come from the arguments,
  // while the marks come from the model.
  const Capsa derived = derive_capsa(model, n1, text_value("new"), node_set_of_node(n2, 1));
  EXPECT_EQ(derived.anchor, n1);
  EXPECT_EQ(derived.marks, model.marks);
  EXPECT_TRUE(derived.piped.empty()) << "members are not bindings";
  EXPECT_EQ(derived.nodes.sample.refs()[0].node, n2);
}

TEST_F(ContextStages, PartitionsByKey) {
  // partitions lists the context positions of each partition, with partitions in the order their
  // keys first appear. placements has one pair per capsa: its partition and its place within it.
  // For b, a, b, partition 0 holds positions 0 and 2, so the third capsa is placed at {0, 1}.
  struct Case {
    const char* name;
    std::vector<Value> keys;
    std::vector<PartitionPositions> partitions;
    PartitionPlacements placements;
  };
  const std::vector<Case> cases = {
      {"b, a, b", {text_value("b"), text_value("a"), text_value("b")}, {{0, 2}, {1}}, {{0, 0}, {1, 0}, {0, 1}}},
      {"1, 1.0 and \"1\" are one key", {int_of(1), float_of(1.0), text_value("1")}, {{0, 1, 2}}, {{0, 0}, {0, 1}, {0, 2}}},
      {"-0.0 and 0 are one key", {float_of(-0.0), int_of(0)}, {{0, 1}}, {{0, 0}, {0, 1}}},
      {"Null keys never match", {Value(), Value(), int_of(1)}, {{0}, {1}, {2}}, {{0, 0}, {1, 0}, {2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Context context = holding_values(c.keys);
    Stages key = stages_of("/a @| shift(0; $_)");
    // The key expression is the second argument of the parsed shift. The reference points into
    // key, which has to stay alive until partition_context has returned.
    const Expr& expr = std::get<ExpressionArg>(key.at(0).call()->args.at(1).node).expr;
    const ContextPartitions parts = partition_context(context, &expr, env());
    EXPECT_EQ(parts.partitions, c.partitions);
    EXPECT_EQ(parts.placements, c.placements);
  }

  // Without a key the whole context is one partition. An empty context still has that one
  // partition, with no positions in it, so code may rely on partitions not being empty here.
  const ContextPartitions whole = partition_context(holding_values({int_of(5), int_of(6), int_of(7)}), nullptr, env());
  EXPECT_EQ(whole.partitions, (std::vector<PartitionPositions>{{0, 1, 2}}));
  EXPECT_EQ(whole.placements, (PartitionPlacements{{0, 0}, {0, 1}, {0, 2}}));
  const ContextPartitions empty = partition_context({}, nullptr, env());
  EXPECT_EQ(empty.partitions, (std::vector<PartitionPositions>{{}}));
  EXPECT_TRUE(empty.placements.empty());
}

TEST_F(ContextStages, AKeyIsEvaluatedOncePerCapsaWithItsOrdinal) {
  // "$ord" tells the capsae apart; "::k" is read once per capsa.
  EXPECT_EQ(topic_texts(run("shift(1; $ord)", holding_values({int_of(1), int_of(2)}))), (Strings{"", ""}));
  Context context = nodes_with("k", {text_value("a"), text_value("b"), text_value("a"), text_value("b")});
  // The topics become 1 to 4 so that a shifted value shows which capsa it came from. The keys are
  // unaffected, because "::k" is read at the anchor. With keys a, b, a, b the third capsa receives
  // 1 and the fourth 2, not the value of its direct neighbour.
  for (std::size_t k = 0; k < context.size(); ++k) context[k].topic = int_of(static_cast<std::int64_t>(k) + 1);
  EXPECT_EQ(topic_texts(run("shift(1; ::k)", std::move(context))), (Strings{"", "", "1", "2"}));
  EXPECT_EQ(source.property_asks("k"), 4);
}

// ---------------------------------------------------------------- shift

TEST_F(ContextStages, ShiftTakesTheValueFromNCapsaeBack) {
  struct Case {
    const char* stage;
    Strings want;
  };
  // Output k takes the value of input k - n. A negative distance therefore looks ahead: shift(-1)
  // gives the first capsa 20 and leaves the last with Null. A distance of at least the partition's
  // length gives Null throughout.
  const std::vector<Case> cases = {
      {"shift(1)", {"", "10", "20"}},
      {"shift(2)", {"", "", "10"}},
      {"shift(-1)", {"20", "30", ""}},
      {"shift(3)", {"", "", ""}},
      {"shift(0)", {"10", "20", "30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    const Context out = run(c.stage, holding_values({int_of(10), int_of(20), int_of(30)}));
    EXPECT_EQ(topic_texts(out), c.want);
    for (const Capsa& capsa : out) EXPECT_TRUE(capsa.topic.has_value()) << "every capsa now holds a value";
  }
  // Distances at the ends of the range saturate instead of wrapping.
  for (const std::int64_t distance : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    // The call is assembled by hand and passed straight to shift_command, so the distance arrives
    // exactly. For the smallest int64, position 0 minus the distance is 2^63, one more than an
    // int64 can hold; both extremes must still land outside the partition and give Null.
    Call call{"shift", {}};
    call.args.push_back(CommandArg{LiteralArg{int_of(distance)}});
    EXPECT_EQ(topic_texts(shift_command(call, holding_values({int_of(1), int_of(2)}), env())), (Strings{"", ""})) << distance;
  }
}

TEST_F(ContextStages, ShiftCarriesTheSourceCapsaNodes) {
  set_stage_ordinal(2, 0);  // the stage ordinal 3
  Context context = node_capsae({n1, n2});
  context[0].piped.push_back(new_capsa(n3, std::nullopt));
  context[1].registers.push_back(Register{{}, std::string("r"), int_of(1), n2, 1});
  // Even at distance 0 the stage rebuilds each capsa. The node capsa turns into a value capsa
  // holding its name, with a reference to its node under ordinal 3. Its piped members go, while
  // registers and anchor stay with the capsa that receives the value.
  const Context zero = run("shift(0)", context);
  EXPECT_EQ(topic_texts(zero), (Strings{"n1", "n2"})) << "a node capsa reads as its name";
  ASSERT_EQ(zero[0].nodes.sample.refs().size(), 1u);
  EXPECT_EQ(zero[0].nodes.sample.refs()[0], (NodeRef{n1, 3}));
  EXPECT_TRUE(zero[0].piped.empty());
  EXPECT_EQ(zero[1].registers.size(), 1u) << "the other bindings stay";
  EXPECT_EQ(zero[1].anchor, n2);

  Context values = holding_values({int_of(1), int_of(2)});
  // node_set_of_positions names the parts it wraps by position, here "0". Value and nodes move
  // together, so the second capsa must show n3 and that part, while the first, which has no
  // source, must not keep the nodes it had before.
  values[0].nodes = node_set_of_positions({node_set_of_node(n3, 1)});
  const Context shifted = run("shift(1)", std::move(values));
  EXPECT_TRUE(shifted[0].nodes.sample.empty()) << "shifted from nothing";
  EXPECT_TRUE(shifted[0].nodes.parts == nullptr || shifted[0].nodes.parts->empty());
  EXPECT_EQ(shifted[1].nodes.sample.refs()[0].node, n3);
  ASSERT_TRUE(shifted[1].nodes.parts);
  EXPECT_EQ(shifted[1].nodes.parts->front().name, "0") << "the source's parts are shared";
}

// ---------------------------------------------------------------- window

TEST_F(ContextStages, WindowsOverOneTwoThreeFour) {
  struct Case {
    const char* stage;
    Strings want;
  };
  // window(n) spans the capsa itself and the n - 1 before it; a..b gives inclusive offsets from
  // the capsa, and an open end runs to the partition's edge. Windows are cut at the edges, not
  // padded: for 1..2 the third capsa gets just 4 and the last an empty list.
  const std::vector<Case> cases = {
      {"window(3)", {"@(1)", "@(1; 2)", "@(1; 2; 3)", "@(2; 3; 4)"}},
      {"window(1)", {"@(1)", "@(2)", "@(3)", "@(4)"}},
      {"window(-1..1)", {"@(1; 2)", "@(1; 2; 3)", "@(2; 3; 4)", "@(3; 4)"}},
      {"window(1..2)", {"@(2; 3)", "@(3; 4)", "@(4)", "@()"}},
      {"window(..0)", {"@(1)", "@(1; 2)", "@(1; 2; 3)", "@(1; 2; 3; 4)"}},
      {"window(..)", {"@(1; 2; 3; 4)", "@(1; 2; 3; 4)", "@(1; 2; 3; 4)", "@(1; 2; 3; 4)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    EXPECT_EQ(topic_texts(run(c.stage, holding_values({int_of(1), int_of(2), int_of(3), int_of(4)}))), c.want);
  }
  // Offsets at the ends of the range saturate.
  const ContextPartitions parts = partition_context(holding_values({int_of(1), int_of(2)}), nullptr, env());
  const auto max = std::numeric_limits<std::int64_t>::max();
  const auto min = std::numeric_limits<std::int64_t>::min();
  // A span with both ends past the same edge has to come out empty. Clamping each end to the
  // nearest position would wrongly give {1} for {max, max} and {0} for {min, min}.
  EXPECT_EQ(window_bounds(parts, WindowSpan{min, max}), (std::vector<PartitionPositions>{{0, 1}, {0, 1}}));
  EXPECT_EQ(window_bounds(parts, WindowSpan{max, max}), (std::vector<PartitionPositions>{{}, {}}));
  EXPECT_EQ(window_bounds(parts, WindowSpan{min, min}), (std::vector<PartitionPositions>{{}, {}}));
}

TEST_F(ContextStages, AWindowKeepsToItsPartitionAndCarriesItsMembers) {
  Context context = nodes_with("k", {text_value("a"), text_value("b"), text_value("a"), text_value("b")});
  const Context out = run("window(2; ::k)", std::move(context));
  EXPECT_EQ(topic_texts(out), (Strings{"@(\"n1\")", "@(\"n2\")", "@(\"n1\"; \"n3\")", "@(\"n2\"; \"n4\")"}));
  // The window counts back within the partition, so the third capsa pairs n3 with n1 and skips n2
  // between them. Its members appear as piped capsae, as parts named by position in the window,
  // and pooled in the node sample; the three have to agree in order.
  const Capsa& third = out[2];
  ASSERT_EQ(third.piped.size(), 2u);
  EXPECT_EQ(third.piped.capsae()[0].anchor, n1);
  EXPECT_EQ(third.piped.capsae()[1].anchor, n3);
  ASSERT_TRUE(third.nodes.parts);
  ASSERT_EQ(third.nodes.parts->size(), 2u);
  EXPECT_EQ((*third.nodes.parts)[0].name, "0");
  EXPECT_EQ((*third.nodes.parts)[1].name, "1");
  EXPECT_EQ((*third.nodes.parts)[1].nodes.sample.refs()[0].node, n3);
  EXPECT_EQ(sampled_nodes(third.nodes.sample), (Nodes{n1, n3}));
  EXPECT_EQ(third.anchor, n3) << "the node stays";
}

TEST_F(ContextStages, WindowsPastTheMemberBoundAreRefusedBeforeCopying) {
  std::vector<Value> many;
  for (std::int64_t k = 0; k < 1100; ++k) many.push_back(int_of(k));
  // Each of the 1100 windows covers all 1100 capsae, which makes 1,210,000 members against a bound
  // of 2^20. The refusal gives an empty context and puts the count in the frame error.
  EXPECT_TRUE(run("window(..)", holding_values(many)).empty());
  EXPECT_EQ(take_frame_error(),
            "window: the windows would hold 1210000 member capsae; at most 1048576 can be built");
  // Members carried by the members count too: whole-partition windows over
  // 800 capsae copy 640,000 of them, within the bound, but each brings one
  // member of its own.
  Context nested = holding_values(std::vector<Value>(many.begin(), many.begin() + 800));
  // One member on each capsa doubles the 640,000 copies to 1,280,000. A count of direct members
  // alone would let this context through.
  for (Capsa& capsa : nested) capsa.piped.push_back(new_capsa(1, std::nullopt));
  EXPECT_TRUE(run("window(..)", std::move(nested)).empty());
  EXPECT_EQ(take_frame_error(),
            "window: the windows would hold 1280000 member capsae; at most 1048576 can be built");
}

// ---------------------------------------------------------------- zscore

TEST_F(ContextStages, ZscoresWithinEachPartition) {
  struct Case {
    const char* stage;
    std::vector<Value> values;
    std::vector<std::string> want;
  };
  // Formats an expected score exactly as rounded_scores does; the two must stay in step, or equal
  // numbers would compare as different strings.
  const auto s = [](double x) { return std::to_string(std::round(x * 1e12) / 1e12); };
  // The default divides by the population deviation: for 1, 2, 3 the mean is 2 and the deviation
  // sqrt(2/3), so 1 scores -1.2247. With sample, 1 and 2 have deviation sqrt(1/2) and score
  // -0.7071 and 0.7071. No spread, as with a single value, gives Null. Values that are not numbers
  // get Null and stay out of the mean: 1, "x", 3 still has mean 2. Numeric text counts, a boolean
  // does not, and a quantity counts by its amount.
  const std::vector<Case> cases = {
      {"zscore", {int_of(1), int_of(2), int_of(3)}, {s(-1.224744871391589), s(0), s(1.224744871391589)}},
      {"zscore(sample)", {int_of(1), int_of(2)}, {s(-0.7071067811865476), s(0.7071067811865476)}},
      {"zscore", {int_of(5), int_of(5), int_of(5)}, {"null", "null", "null"}},
      {"zscore", {int_of(4)}, {"null"}},
      {"zscore", {int_of(1), text_value("x"), int_of(3)}, {s(-1), "null", s(1)}},
      {"zscore", {text_value("2.5"), Value::boolean(true), float_of(3.5)}, {s(-1), "null", s(1)}},
      {"zscore", {Value::quantity(Quantity{1, "m", std::nullopt}), int_of(3)}, {s(-1), s(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    EXPECT_EQ(rounded_scores(run(c.stage, holding_values(c.values))), c.want);
  }
  Context keyed = nodes_with("k", {text_value("a"), text_value("a"), text_value("b"), text_value("b")});
  const std::int64_t values[] = {1, 3, 10, 30};
  for (std::size_t k = 0; k < keyed.size(); ++k) keyed[k].topic = int_of(values[k]);
  // The b values are ten times the a values, so both partitions give the same pair of scores. A
  // mean taken over all four would not.
  EXPECT_EQ(rounded_scores(run("zscore(sample; ::k)", std::move(keyed))), (std::vector<std::string>{s(-0.7071067811865476), s(0.7071067811865476), s(-0.7071067811865476), s(0.7071067811865476)}));
}

TEST_F(ContextStages, AZscoredNodeCapsaCarriesItsNode) {
  source.add(20, node_a, "1").add(21, node_a, "3");  // numbered names count as numbers
  set_stage_ordinal(0, 0);
  const Context out = run("zscore", node_capsae({20, 21}));
  // The names read as 1 and 3, with mean 2 and deviation 1. Each score refers to the node whose
  // name was read, under stage ordinal 1.
  EXPECT_EQ(rounded_scores(out), (std::vector<std::string>{std::to_string(-1.0), std::to_string(1.0)}));
  EXPECT_EQ(out[1].nodes.sample.refs()[0], (NodeRef{21, 1}));
}

// ---------------------------------------------------------------- measures

TEST_F(ContextStages, PairMeasureNeedsExactlyTwoExpressionsAndCountsSkippedCapsae) {
  Stages stages = stages_of("/a @| corr(::v; ::w)");
  // The calls with one and three arguments are built from clones of a parsed argument and
  // evaluated directly. Either count gives Null rather than a result from the first two arguments.
  Call one{"corr", {}};
  one.args.push_back(stages.at(0).call()->args.at(0).clone());
  EXPECT_TRUE(evaluate_pair_measure(one, node_capsae({n1, n3, n4}), env()).is_null());
  Call three = one.clone();
  three.args.push_back(one.args[0].clone());
  three.args.push_back(one.args[0].clone());
  EXPECT_TRUE(evaluate_pair_measure(three, node_capsae({n1, n3}), env()).is_null());

  // delta($_; $ord) over Null, 2, 3, 4: the pairs are (2, 2), (3, 3), (4, 4)
  // only if the skipped first capsa still counts toward the ordinals.
  const Context out = run("delta($_; $ord)", holding_values({Value(), int_of(2), int_of(3), int_of(4)}));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(display_text(*out[0].topic), "0");
}

TEST_F(ContextStages, AMeasureReducesTheContextToOneCapsa) {
  struct Case {
    const char* stage;
    std::vector<Value> x, y;
    std::string want;  // display text; "" for Null
  };
  // corr skips a capsa unless both sides are numbers: the third case keeps (1, 2) and (2, 4),
  // which lie on a line, hence 1. A constant side has no variance and gives Null. kappa takes the
  // integer 1 and the text "1" as the same label. For precision, x is true on two capsae and y is
  // true on one of those, hence 0.5.
  const std::vector<Case> cases = {
      {"corr(::x; ::y)", {int_of(1), int_of(2), int_of(3)}, {int_of(2), int_of(4), int_of(6)}, "1"},
      {"corr(::x; ::y)", {int_of(1), int_of(2), int_of(3)}, {int_of(5), int_of(5), int_of(5)}, ""},
      {"corr(::x; ::y)", {int_of(1), Value(), text_value("x"), int_of(2)}, {int_of(2), int_of(9), int_of(9), int_of(4)}, "1"},
      {"kappa(::x; ::y)", {int_of(1), text_value("a")}, {text_value("1"), text_value("a")}, "1"},
      {"precision(::x; ::y)", {Value::boolean(true), Value::boolean(false), Value::boolean(true)},
       {Value::boolean(true), Value::boolean(true), Value::boolean(false)}, "0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    Context context = nodes_with("x", c.x);
    // y goes onto the nodes that already carry x, so a case must not list more y values than x
    // values.
    for (std::size_t k = 0; k < c.y.size(); ++k) source.set_property(context[k].anchor, "y", c.y[k]);
    const Context out = run(c.stage, std::move(context));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(display_text(*out[0].topic), c.want);
  }
}

TEST_F(ContextStages, TheMeasureCapsaKeepsWhereItCameFrom) {
  set_stage_ordinal(0, 0);
  // A measure gives one capsa even for no input. With no first capsa to take a node from, it
  // stands at the root and holds Null.
  const Context empty = run("corr(::x; ::y)", {});
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].anchor, source.root());
  EXPECT_TRUE(empty[0].topic->is_null());
  EXPECT_TRUE(empty[0].nodes.sample.empty());

  std::vector<NodeId> ten;
  for (NodeId node = 30; node < 40; ++node) ten.push_back(node);
  // The sample keeps the first eight distinct nodes and counts the rest: of ten, 30 to 37 are kept
  // and further() is 2.
  const Context reduced = run("corr(::x; ::y)", node_capsae(ten));
  ASSERT_EQ(reduced.size(), 1u);
  EXPECT_EQ(sampled_nodes(reduced[0].nodes.sample), (Nodes{30, 31, 32, 33, 34, 35, 36, 37}));
  EXPECT_EQ(reduced[0].nodes.sample.further(), 2u);

  Context mixed = holding_values({int_of(1)});
  mixed[0].nodes = node_set_of_node(n3, 1);
  mixed.push_back(new_capsa(n2, std::nullopt));
  mixed.push_back(new_capsa(n2, std::nullopt));
  mixed[0].registers.push_back(Register{{}, std::string("r"), int_of(1), n2, 1});
  // The value capsa adds the node it carries, n3, and not its anchor 100. Both node capsae stand
  // at n2, which is counted once, so nothing is left over for further(). The result is a new
  // capsa, so the first one's registers do not pass to it.
  const Context out = run("corr(::x; ::y)", std::move(mixed));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].anchor, 100u) << "the first capsa's node, though it held a value";
  EXPECT_EQ(sampled_nodes(out[0].nodes.sample), (Nodes{n3, n2}));
  EXPECT_EQ(out[0].nodes.sample.further(), 0u);
  EXPECT_TRUE(out[0].registers.empty());
}

// ---------------------------------------------------------------- number and outline

TEST_F(ContextStages, NumbersFromLevels) {
  struct Case {
    const char* stage;
    std::vector<Value> values;
    Strings want;
  };
  const auto max = std::numeric_limits<std::int64_t>::max();
  // Levels count from the shallowest in the context, so for 2, 3, 3, 2, 4 level 2 is the top.
  // Moving deeper fills skipped levels with 1, which turns the final 4 into 2.1.1. The same
  // filling explains 3, 1: the first capsa becomes 1.1.1 and uses up top number 1, so the next is
  // 2. Floats are cut toward zero, and NaN counts as level 0.
  const std::vector<Case> cases = {
      {"number($_)", {int_of(2), int_of(3), int_of(3), int_of(2), int_of(4)}, {"1", "1.1", "1.2", "2", "2.1.1"}},
      {"number", {int_of(1), int_of(2), int_of(3)}, {"1", "1.1", "1.1.1"}},
      {"number", {int_of(3), int_of(1)}, {"1.1.1", "2"}},
      {"number", {text_value("a"), text_value("b"), Value()}, {"1", "2", "3"}},
      {"number", {float_of(2.7), float_of(-1.5), float_of(std::nan(""))}, {"1.1.1.1", "2", "2.1"}},  // levels 2, -1, 0
      {"number", {int_of(1), text_value("x"), int_of(2)}, {"1", "2", "2.1"}},  // no level: the top, counted on
      {"number", {float_of(1e300), int_of(max)}, {"1", "2"}},  // 1e300 saturates to the largest level
      {"outline", {int_of(1), int_of(2)}, {"", ""}},  // no depth fields: every line empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    EXPECT_EQ(topic_texts(run(c.stage, holding_values(c.values))), c.want);
  }
  // Levels 0 and 64 are exactly 64 apart, the most allowed, and the number has 65 parts.
  std::string deepest = "1";
  for (int k = 0; k < 64; ++k) deepest += ".1";
  EXPECT_EQ(topic_texts(run("number", holding_values({int_of(0), int_of(64)}))), (Strings{"1", deepest}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(ContextStages, LevelsTooFarApartRefuseTheStage) {
  struct Case {
    const char* stage;
    std::vector<Value> values;
    std::string message;
  };
  const auto max = std::numeric_limits<std::int64_t>::max();
  const auto min = std::numeric_limits<std::int64_t>::min();
  // 65 is the first distance refused. The two ends of the int64 range lie 2^64 - 1 apart, which a
  // signed subtraction cannot hold; if it wrapped, the distance would come out as -1 and pass the
  // check.
  const std::vector<Case> cases = {
      {"outline($_; $_)", {int_of(0), int_of(65)}, "outline: level 65 is more than 64 levels below the shallowest (0)"},
      {"number", {int_of(min), int_of(max)},
       "number: level 9223372036854775807 is more than 64 levels below the shallowest (-9223372036854775808)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    EXPECT_TRUE(run(c.stage, holding_values(c.values)).empty());
    EXPECT_EQ(take_frame_error(), c.message);
  }
  // An empty context also gives an empty result, but without an error, which tells it from a
  // refusal.
  EXPECT_TRUE(run("number", {}).empty());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(ContextStages, OutlineLines) {
  Context context = nodes_with("d", {int_of(2), int_of(3), int_of(4)});
  const char* texts[] = {"a", "b", "x"};
  for (std::size_t k = 0; k < context.size(); ++k) source.set_property(context[k].anchor, "t", text_value(texts[k]));
  // Each level below the shallowest indents by two spaces: depths 2, 3 and 4 give 0, 2 and 4. The
  // third argument in the next call puts the capsa's number between the indent and the text. The
  // context is passed by copy, so both calls start from the same capsae.
  EXPECT_EQ(topic_texts(run("outline(::d; ::t)", context)), (Strings{"a", "  b", "    x"}));
  EXPECT_EQ(topic_texts(run("outline(::d; ::t; \"1.\")", context)), (Strings{"1 a", "  1.1 b", "    1.1.1 x"}));

  // Bare, over records: their "depth" and "title" fields.
  Context records = holding_values({Value::record(Fields{{"title", text_value("top")}, {"depth", int_of(1)}}),
                             Value::record(Fields{{"depth", int_of(2)}, {"title", text_value("sub")}}), text_value("no record")});
  // The fields are found by name, so the second record's other order makes no difference. A topic
  // that is no record keeps its capsa and gets an empty line.
  EXPECT_EQ(topic_texts(run("outline", std::move(records))), (Strings{"top", "  sub", ""}));

  // A node capsa gets its own node; a value capsa keeps its nodes; members go.
  set_stage_ordinal(0, 0);
  Context mixed = node_capsae({n1});
  mixed.push_back(new_capsa(n2, int_of(1)));
  mixed[0].registers.push_back(Register{{}, std::string("r"), int_of(1), n1, 1});
  mixed[1].nodes = node_set_of_node(n3, 7);
  mixed[1].piped.push_back(new_capsa(n3, std::nullopt));
  const Context out = run("number", std::move(mixed));
  EXPECT_EQ(out[0].anchor, n1);
  EXPECT_EQ(out[0].nodes.sample.refs()[0], (NodeRef{n1, 1}));
  EXPECT_EQ(out[0].registers.size(), 1u);
  // Nodes a value capsa already carries keep their ordinal, 7 here, though the stage runs as 1;
  // the new reference made for the node capsa above gets 1.
  EXPECT_EQ(out[1].nodes.sample.refs()[0], (NodeRef{n3, 7}));
  EXPECT_TRUE(out[1].piped.empty());
}

// ---------------------------------------------------------------- timeline

TEST_F(ContextStages, TimelinePlacesEachCapsa) {
  // In the expected records, when is the resolved date and from names the capsa whose date served
  // as reference, counting from 1. There, 0 stands for the anchor given as second argument, and
  // null means that no reference was used or none was found.
  struct Case {
    const char* stage;
    std::vector<Value> values;
    Strings want;
  };
  // Each date found becomes the reference for the next capsa: after 2024-05-12, "+P1D" gives 05-13
  // from 1, and "XXXX-06-01" takes its year from capsa 2. With forward, an earlier date does not
  // move the reference back: after 05-12 and 05-01, "+P1D" gives 05-13 from 1, where the default
  // gives 05-02 from 2.
  const std::vector<Case> cases = {
      {"timeline",
       {text_value("2024-05-12"), text_value("+P1D"), text_value("XXXX-06-01")},
       {"%(value = \"2024-05-12\"; when = 2024-05-12; from = null)",
        "%(value = \"+P1D\"; when = 2024-05-13; from = 1)", "%(value = \"XXXX-06-01\"; when = 2024-06-01; from = 2)"}},
      {"timeline($_; \"2024-05-12\")",
       {text_value("+P1D"), text_value("+P1D")},
       {"%(value = \"+P1D\"; when = 2024-05-13; from = 0)", "%(value = \"+P1D\"; when = 2024-05-14; from = 1)"}},
      {"timeline(forward)",
       {text_value("2024-05-12"), text_value("2024-05-01"), text_value("+P1D")},
       {"%(value = \"2024-05-12\"; when = 2024-05-12; from = null)",
        "%(value = \"2024-05-01\"; when = 2024-05-01; from = null)", "%(value = \"+P1D\"; when = 2024-05-13; from = 1)"}},
      {"timeline",
       {text_value("2024-05-12"), text_value("2024-05-01"), text_value("+P1D")},
       {"%(value = \"2024-05-12\"; when = 2024-05-12; from = null)",
        "%(value = \"2024-05-01\"; when = 2024-05-01; from = null)", "%(value = \"+P1D\"; when = 2024-05-02; from = 2)"}},
      {"timeline",
       {text_value("+P1D"), text_value("tomorrow"), int_of(2024)},
       {"%(value = \"+P1D\"; when = null; from = null)", "%(value = \"tomorrow\"; when = null; from = null)",
        "%(value = 2024; when = 2024; from = null)"}},
      {"timeline",
       {Value::record(Fields{{"from", int_of(9)}, {"value", text_value("2024-05")}, {"when", int_of(1)}, {"k", int_of(2)}})},
       {"%(value = \"2024-05\"; k = 2; when = 2024-05; from = null)"}},
  };
  // In the last case the topic is already a record with these fields. Its value is read again, k
  // stays, and the old when and from are dropped and written anew at the end, so running the stage
  // twice does not pile up fields.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    EXPECT_EQ(topic_texts(run(c.stage, holding_values(c.values))), c.want);
  }
  EXPECT_TRUE(run("timeline", {}).empty());
}

TEST_F(ContextStages, AChangedAnchorResetsTheReference) {
  Context context = nodes_with("d", {text_value("2024-01-01"), text_value("2024-01-01"), text_value("2024-06-01"), text_value("soon")});
  // All topics are the same step of one day, so the dates differ by reference alone. The second
  // capsa has the same anchor as the first and goes on from its result, giving 01-03 from 1. The
  // third has another anchor and starts from it, giving 06-02 from 0. An unreadable anchor clears
  // the reference as well: the last capsa gets Null instead of continuing from June.
  for (Capsa& capsa : context) capsa.topic = text_value("+P1D");
  EXPECT_EQ(topic_texts(run("timeline($_; ::d)", std::move(context))),
            (Strings{"%(value = \"+P1D\"; when = 2024-01-02; from = 0)", "%(value = \"+P1D\"; when = 2024-01-03; from = 1)",
                     "%(value = \"+P1D\"; when = 2024-06-02; from = 0)",
                     "%(value = \"+P1D\"; when = null; from = null)"}));  // an anchor that reads as no period
}

}  // namespace
}  // namespace nilvo
