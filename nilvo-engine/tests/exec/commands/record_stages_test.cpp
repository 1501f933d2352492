// The record stages over hand-built contexts, dispatched from parsed stages:
// the record push in its plain, named and enriched forms, the record command,
// the pairwise field and its failures, and the record assembly.

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

std::string topic_or_none(const std::optional<Value>& topic) {
  if (!topic) return "<none>";
  return topic->tag() == ValueTag::Null ? "null" : value_to_text(*topic);
}

// One node plays two parts here, as the register's whole node sample and as its anchor. The
// command number is fixed at 1, below the 3 that stages dispatched by the fixture file under, so a
// prepared register can be told from a filed one.
Register register_on(std::optional<std::string> name, std::int64_t value, NodeId node) {
  return Register{node_set_of_node(node, 1), std::move(name), Value::integer(value), node, 1};
}

// Shared ground of the stage tests: a run frame, a source holding the kinds tree, and a join
// state. A test builds a context by hand, passes it through run(), checks topics, registers and
// nodes, and then takes the frame's error, which is where a failing stage leaves its message.
class RecordStages : public ::testing::Test {
 protected:
  RecordStages() {
    add_kinds_tree(source);
    // run() does not advance this ordinal, so when a test dispatches several stages one after
    // another, each of them is set up as stage 3.
    set_stage_ordinal(0, 2);  // stage 3 runs
  }

  // Hands out pointers to the fixture's own members, so an environment must not be kept beyond the
  // test. Calls share the same source and join state.
  StageEnv env() { return StageEnv{&source, &state, nullptr, nullptr}; }

  // Runs the one stage of "/x <stage>" over the context.
  Context run(std::string_view stage_text, Context context) {
    // The "/x" head is there to make a complete query for the parser. It is never run: the stage's
    // input is the context passed in, and the stage text brings its own leading "|".
    std::optional<Query> query = parse_text("/x " + std::string(stage_text));
    // A function that returns a value cannot use the fatal ASSERT macros, so a bad stage text is
    // reported here and an empty context goes back. Callers should assert the size before they
    // index the result.
    if (!query || query->pipeline.size() != 1) {
      ADD_FAILURE() << "no single stage in " << stage_text;
      return {};
    }
    // The context is moved in, so a test that needs the same input twice has to build it again.
    // The parsed query ends with this call, while the returned context lives on.
    return dispatch_command(query->pipeline.front(), std::move(context), env());
  }

  // Every capsa stands at node_a and differs from the others in its topic alone. Registers and
  // other nodes are added by the test where it needs them.
  static Context topics(std::vector<Value> values) {
    Context context;
    for (Value& value : values) context.push_back(new_capsa(node_a, std::move(value)));
    return context;
  }

  // Declared first, so the frame is set up before the source and the state and is taken down after
  // them. The constructor body also runs with it in place.
  RunFrameScope frame;
  ValueSource source;
  JoinState state;
};

TEST_F(RecordStages, ThePlainPushFilesTheSameRecordOnEveryCapsa) {
  // The topics 7, 8 and 9 differ on purpose: the record reads nothing of its capsa, so all three
  // must end with an equal record.
  Context out = run("| .%(a = 1)", topics({Value::integer(7), Value::integer(8), Value::integer(9)}));
  ASSERT_EQ(out.size(), 3u);
  for (const Capsa& capsa : out) {
    EXPECT_EQ(topic_or_none(capsa.topic), "%(a = 1)");
    ASSERT_EQ(capsa.registers.size(), 1u);
    const Register& filed = capsa.registers.front();
    EXPECT_EQ(filed.name, std::nullopt);
    EXPECT_EQ(value_to_text(filed.value), "%(a = 1)");
    // The number comes from the ordinal set in the fixture's constructor, not from the position of
    // the stage in the parsed text.
    EXPECT_EQ(filed.command, 3u);
    EXPECT_EQ(filed.anchor, node_a);
    // The field is a literal, which reads no node, so both samples are empty although the capsa is
    // anchored at node_a.
    EXPECT_TRUE(filed.nodes.sample.refs().empty());
    EXPECT_TRUE(capsa.nodes.sample.refs().empty());
    // One part per field, shared by the register and the capsa.
    ASSERT_NE(capsa.nodes.parts, nullptr);
    // This compares pointers, so an equal copy would fail. Whoever changes the parts through one
    // holder changes them for the other.
    EXPECT_EQ(capsa.nodes.parts, filed.nodes.parts);
    ASSERT_EQ(capsa.nodes.parts->size(), 1u);
    EXPECT_EQ(capsa.nodes.parts->front().name, "a");
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(RecordStages, ANamedPushSeesTheTopicBeforeTheStage) {
  // The field is evaluated before the topic is replaced: $_ is still 5, which gives x = 5 and not
  // a record nested in itself.
  Context out = run("| .r%(x = $_)", topics({Value::integer(5)}));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(topic_or_none(out[0].topic), "%(x = 5)");
  ASSERT_EQ(out[0].registers.size(), 1u);
  EXPECT_EQ(out[0].registers[0].name, std::optional<std::string>("r"));
  EXPECT_EQ(value_to_text(out[0].registers[0].value), "%(x = 5)");

  // A capsa standing at its node gets a record and a register, no mark.
  Context at_node;
  // No topic at all, as opposed to a Null topic: the capsa stands for its node. The push must
  // still give it a topic.
  at_node.push_back(new_capsa(n1, std::nullopt));
  Context filed = run("| .r%(x = 1)", std::move(at_node));
  ASSERT_EQ(filed.size(), 1u);
  EXPECT_EQ(topic_or_none(filed[0].topic), "%(x = 1)");
  EXPECT_EQ(filed[0].registers.size(), 1u);
  EXPECT_TRUE(filed[0].marks.empty());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(RecordStages, TheEnrichedPushMergesTheNamedRegisters) {
  Context context = topics({Value::integer(0)});
  // The name a occurs twice, with 1 and later 3, around b, and one register has no name. Merging
  // gives a the first place with the last value, so a = 3, b = 2; then the field a = 5 replaces
  // the value in that place and c = 4 goes to the end.
  context[0].registers = {register_on("a", 1, n1), register_on(std::nullopt, 9, n2), register_on("b", 2, n2),
                          register_on("a", 3, n3)};
  Context out = run("| .v%%(c = 4; a = 5)", std::move(context));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(topic_or_none(out[0].topic), "%(a = 5; b = 2; c = 4)");
  // The four registers stay as they were, overridden ones included, and the new one is appended.
  ASSERT_EQ(out[0].registers.size(), 5u);
  EXPECT_EQ(out[0].registers.back().name, std::optional<std::string>("v"));
  // b keeps the nodes of its register; a takes the field's (a literal: none).
  const NodeSet& nodes = out[0].nodes;
  EXPECT_EQ(sampled_nodes(part_named(nodes, "b").sample), (Nodes{n2}));
  EXPECT_TRUE(part_named(nodes, "a").sample.refs().empty());
  // The nodes n1 and n3 belonged to the registers of a. Their value was replaced by the literal 5,
  // so they drop out of the sample, and n2 remains through b.
  EXPECT_EQ(sampled_nodes(nodes.sample), (Nodes{n2}));

  // A later view of the named registers includes v.
  Context later = run("| %.", std::move(out));
  ASSERT_EQ(later.size(), 1u);
  // Here a is 3 again: the field a = 5 went into the record that v holds and left the registers of
  // a alone. The value of v is nested whole and not merged into the view.
  EXPECT_EQ(topic_or_none(later[0].topic), "%(a = 3; b = 2; v = %(a = 5; b = 2; c = 4))");

  // Without named registers the enriched form is the plain one.
  Context unnamed = topics({Value::integer(0)});
  // A register without a name contributes nothing, so the result holds just the written field, and
  // the push, written without a name, files another unnamed register.
  unnamed[0].registers = {register_on(std::nullopt, 1, n1)};
  Context plain = run("| .%%(c = 4)", std::move(unnamed));
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(topic_or_none(plain[0].topic), "%(c = 4)");
  EXPECT_EQ(plain[0].registers.back().name, std::nullopt);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(RecordStages, RecordWithIsTheRegisterViewWithTheFieldsAndFilesNothing) {
  // Builds a fresh context at each call because run() consumes its input. The middle capsa differs
  // from its neighbours: its topic is a list of one value and it holds the node n2, which the
  // failure checks further down rely on.
  auto filed = [] {
    Context context = topics({Value::integer(0), list_value({Value::integer(1)}), Value::integer(0)});
    for (Capsa& capsa : context)
      capsa.registers = {register_on("a", 1, n1), register_on(std::nullopt, 9, n2), register_on("b", 2, n2),
                         register_on("a", 3, n3)};
    context[1].nodes = node_set_of_node(n2, 1);
    return context;
  };
  struct Case {
    std::string_view stage;
    std::string topic;
  };
  // A field takes the place of a register's name; a new name comes last;
  // the register without a name never shows.
  for (const Case& c : {Case{"| %%(c = 4; a = 5)", "%(a = 5; b = 2; c = 4)"},
                        Case{"| %%(d = 6)", "%(a = 3; b = 2; d = 6)"},
                        Case{"| %%(n = $ord)", "%(a = 3; b = 2; n = 1)"}}) {
    Context out = run(c.stage, filed());
    ASSERT_EQ(out.size(), 3u) << c.stage;
    // Only the first capsa is compared, which is why the case with $ord expects n = 1; its
    // neighbours would count 2 and 3.
    EXPECT_EQ(topic_or_none(out[0].topic), c.topic) << c.stage;
    // Four registers went in and four come out, unlike the push forms, which would leave five.
    EXPECT_EQ(out[0].registers.size(), 4u) << c.stage;
  }
  Context out = run("| %%(c = 4; a = 5)", filed());
  // One part per field, in the record's order: a takes the field's nodes
  // (a literal: none), b its register's.
  ASSERT_NE(out[0].nodes.parts, nullptr);
  Strings names;
  for (const NodePart& part : *out[0].nodes.parts) names.push_back(part.name);
  EXPECT_EQ(names, (Strings{"a", "b", "c"}));
  EXPECT_EQ(sampled_nodes(part_named(out[0].nodes, "b").sample), (Nodes{n2}));
  EXPECT_TRUE(part_named(out[0].nodes, "a").sample.refs().empty());

  // Nothing was filed: a later view shows the registers alone.
  Context later = run("| %.", std::move(out));
  EXPECT_EQ(topic_or_none(later[0].topic), "%(a = 3; b = 2)");

  // The second capsa's pairwise field fails: it alone gets Null and keeps its
  // nodes; the first message is the run's.
  Context mixed = run("| %%(x = $ord; @(p; q) = $_)", filed());
  // The first capsa's topic is 0, a number where a list is needed, so it fails as well. The second
  // fails for another reason, one value against two names. The frame keeps the earlier message, so
  // the one about the number is expected.
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(topic_or_none(mixed[0].topic), "null");
  EXPECT_EQ(sampled_nodes(mixed[1].nodes.sample), (Nodes{n2}));
  EXPECT_EQ(topic_or_none(mixed[1].topic), "null");
  EXPECT_EQ(take_frame_error(),
            std::optional<std::string>("the pairwise field takes a list of values on the right of '=', not a number"));
  Context pairs = filed();
  // Now the outer capsas get lists of two values and the middle one keeps its list of one, so it
  // is the sole failure. The third capsa is still processed after it.
  pairs[0].topic = list_value({Value::integer(7), Value::integer(8)});
  pairs[2].topic = list_value({Value::integer(5), Value::integer(6)});
  Context split = run("| %%(@(p; q) = $_)", std::move(pairs));
  EXPECT_EQ(topic_or_none(split[0].topic), "%(a = 3; b = 2; p = 7; q = 8)");
  EXPECT_EQ(topic_or_none(split[1].topic), "null");
  EXPECT_EQ(topic_or_none(split[2].topic), "%(a = 3; b = 2; p = 5; q = 6)");
  EXPECT_EQ(sampled_nodes(split[1].nodes.sample), (Nodes{n2}));
  // The error taken after the previous run was cleared by the taking. Otherwise its message would
  // still stand here in place of the one about the counts.
  EXPECT_EQ(take_frame_error(),
            std::optional<std::string>("the pairwise field's names and values differ in number, 2 and 1"));
}

TEST_F(RecordStages, TheRecordCommandChangesTheTopicAndFilesNothing) {
  Context context = topics({Value::integer(5), Value::integer(6)});
  // One capsa has a register and the other has none, so the sizes checked below, 0 and 1, show
  // that the command neither files a register nor drops one.
  context[1].registers = {register_on("k", 1, n1)};
  Context out = run("| %(a = 1; x = $_)", std::move(context));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(topic_or_none(out[0].topic), "%(a = 1; x = 5)");
  EXPECT_EQ(topic_or_none(out[1].topic), "%(a = 1; x = 6)");
  EXPECT_TRUE(out[0].registers.empty());
  EXPECT_EQ(out[1].registers.size(), 1u);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(RecordStages, TheOrdinalCountsTheStageInput) {
  // The topics are all equal, so the differing results can come only from the position, which
  // counts from 1.
  Context out = run("| .%(n = $ord)", topics({Value::integer(0), Value::integer(0), Value::integer(0)}));
  std::vector<std::string> seen;
  for (const Capsa& capsa : out) seen.push_back(topic_or_none(capsa.topic));
  EXPECT_EQ(seen, (Strings{"%(n = 1)", "%(n = 2)", "%(n = 3)"}));
}

TEST_F(RecordStages, ThePairwiseFieldExpandsWithTheValuesSample) {
  // The values side reads the nodes' w: its sample is the three nodes.
  Context out = run("| %(@(a; b; c) = /*::w)", topics({Value::integer(0)}));
  // Three names meet the three values 5, 6 and 7 that the single path yields; a path counts by its
  // values, not as one item.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(take_frame_error(), std::nullopt);
  EXPECT_EQ(topic_or_none(out[0].topic), "%(a = 5; b = 6; c = 7)");
  // Each field carries the sample of the whole values side, not the one node its own value came
  // from: a = 5 lists n1, n2 and n3.
  for (const char* name : {"a", "b", "c"})
    EXPECT_EQ(sampled_nodes(part_named(out[0].nodes, name).sample), (Nodes{n1, n2, n3})) << name;

  Context literal = run("| %(@(a; b) = @(1; 2))", topics({Value::integer(0)}));
  ASSERT_EQ(literal.size(), 1u);
  EXPECT_EQ(topic_or_none(literal[0].topic), "%(a = 1; b = 2)");
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(RecordStages, AFailingCapsaGetsNullAndNoRegisterWhileTheOthersAreFiled) {
  Context failing = topics({list_value({Value::integer(1), Value::integer(2)}), list_value({Value::integer(1)}),
                            list_value({Value::integer(3), Value::integer(4)})});
  // Gives the capsa that will fail a node of its own, so that keeping its nodes can be told from
  // having none.
  failing[1].nodes = node_set_of_node(n2, 1);
  Context result = run("| .%(@(a; b) = $_)", std::move(failing));
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(topic_or_none(result[0].topic), "%(a = 1; b = 2)");
  EXPECT_EQ(topic_or_none(result[1].topic), "null");
  EXPECT_EQ(topic_or_none(result[2].topic), "%(a = 3; b = 4)");
  EXPECT_EQ(result[0].registers.size(), 1u);
  // Evaluation fails before anything is filed, so there is no register holding Null for this
  // capsa.
  EXPECT_TRUE(result[1].registers.empty());
  EXPECT_EQ(result[2].registers.size(), 1u);
  // The failed capsa keeps its nodes.
  EXPECT_EQ(sampled_nodes(result[1].nodes.sample), (Nodes{n2}));
  EXPECT_EQ(take_frame_error(),
            std::optional<std::string>("the pairwise field's names and values differ in number, 2 and 1"));
}

TEST_F(RecordStages, PairwiseFailuresGiveTheirMessages) {
  // The topic is what $_ yields in the stage; rows that do not use $_ carry a plain 0.
  struct Case {
    std::string_view stage;
    Value topic;
    std::string message;
  };
  const Case cases[] = {
      {"| %(@(a; b) = @(1))", Value::integer(0), "the pairwise field's names and values differ in number, 2 and 1"},
      // The names come from the evaluation: written literally the parser refuses them.
      {"| %(($_) = @(1; 2))", list_value({Value::text("a"), Value::text("a")}), "'a' is already a field of the record"},
      {"| %(a = 1; ($_) = @(2))", list_value({Value::text("a")}), "'a' is already a field of the record"},
      {"| %(($_) = @(1))", Value::text("a"), "the pairwise field takes a list of names on the left of '=', not text"},
      {"| %(@(a) = 5)", Value::integer(0), "the pairwise field takes a list of values on the right of '=', not a number"},
      // Both wrong: the names are told first.
      {"| %(($_) = 5)", Value::integer(0), "the pairwise field takes a list of names on the left of '=', not a number"},
  };
  for (const Case& c : cases) {
    Context out = run(c.stage, topics({c.topic}));
    ASSERT_EQ(out.size(), 1u) << c.stage;
    EXPECT_EQ(topic_or_none(out[0].topic), "null") << c.stage;
    // Taking the error also empties it, which keeps the rows independent: a message left over from
    // one row would hide that of the next.
    EXPECT_EQ(take_frame_error(), std::optional<std::string>(c.message)) << c.stage;
  }
}

// A name written twice is refused while parsing, before there is any context. The same clash
// through computed names shows up only in evaluation, as the pairwise failures above have it.
TEST_F(RecordStages, ParserRefusalsComeOut) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/x | rec(a = 1)", "'rec(…)' is retired: the record is '%(…)'"},
      {"/x | %(a = 1; a = 2)", "record names the field 'a' twice — name one explicitly: other-a = …"},
  };
  for (const auto& [text, message] : cases) {
    // Lexing must succeed for both texts: the refusal belongs to the parser, and a lexer failure
    // would stop the test here.
    auto lexed = lex_query(text);
    ASSERT_TRUE(lexed) << text;
    auto parsed = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
    ASSERT_FALSE(parsed) << text;
    // Looks for the message inside the displayed text, so whatever the display puts around it does
    // not matter.
    EXPECT_NE(parsed.error().display().find(message), std::string::npos) << parsed.error().display();
  }
}

TEST_F(RecordStages, AListConcatenatesItsItemsValues) {
  // A path gives all its values, a nested list one List, nothing gives nothing.
  Context out = run("| %(l = @(/*::w; @(1; 2); /zzz))", topics({Value::integer(0)}));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(topic_or_none(out[0].topic), "%(l = @(5; 6; 7; @(1; 2)))");
  EXPECT_EQ(sampled_nodes(out[0].nodes.sample), (Nodes{n1, n2, n3}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// Entry lists the parser does not write: a text naming the next entry, spans
// and options, names that are not texts.
TEST_F(RecordStages, FieldEntriesOutsideTheWrittenForms) {
  auto literal = [](Value v) { return CommandArg{LiteralArg{std::move(v)}}; };
  auto expression = [](std::int64_t n) { return CommandArg{ExpressionArg{Expr(ExprLiteral{Value::integer(n)})}}; };
  // Both sides are literal lists, so names can be of kinds that are not text, and evaluation reads
  // no node.
  auto pairs = [](List names, List values) {
    return CommandArg{PairsArg{Expr(ExprLiteral{list_value(std::move(names))}),
                               Expr(ExprLiteral{list_value(std::move(values))})}};
  };
  struct Case {
    std::string what;
    std::vector<CommandArg> entries;
    // A vector of pairs and not a map, so the order of the fields and repeated names take part in
    // the comparison.
    std::vector<std::pair<std::string, std::string>> fields;
  };
  std::vector<Case> cases;
  {
    // A text literal is held back as the name of the entry after it, so two entries make one
    // field. The same 2 on its own would have no such name.
    Case c{"text names the next expression", {}, {{"k", "2"}}};
    c.entries.push_back(literal(Value::text("k")));
    c.entries.push_back(expression(2));
    cases.push_back(std::move(c));
  }
  {
    Case c{"text names the next literal", {}, {{"k", "3"}}};
    c.entries.push_back(literal(Value::text("k")));
    c.entries.push_back(literal(Value::integer(3)));
    cases.push_back(std::move(c));
  }
  {
    // With no entry left to name, the text still makes a field, and its value is Null.
    Case c{"text as the last entry", {}, {{"k", "null"}}};
    c.entries.push_back(literal(Value::text("k")));
    cases.push_back(std::move(c));
  }
  {
    // The text uses up the pairwise entry: the result is the single field k with Null, and no
    // field a = 1 appears.
    Case c{"text before a pairwise field swallows it", {}, {{"k", "null"}}};
    c.entries.push_back(literal(Value::text("k")));
    c.entries.push_back(pairs({Value::text("a")}, {Value::integer(1)}));
    cases.push_back(std::move(c));
  }
  {
    // The three leading entries make no fields and do not name what follows, so the literal 4 ends
    // up with the empty name.
    Case c{"spans and options name nothing", {}, {{"", "4"}}};
    c.entries.push_back(CommandArg{SpanArg{1, 2}});
    c.entries.push_back(CommandArg{OptionArg{"o", Value::integer(1)}});
    c.entries.push_back(CommandArg{SegmentOptionArg{"i", std::nullopt}});
    c.entries.push_back(literal(Value::integer(4)));
    cases.push_back(std::move(c));
  }
  {
    // A number becomes a name through its text, 1 giving "1", while Null gives the empty name.
    // Neither is a failure.
    Case c{"names that are not texts", {}, {{"1", "7"}, {"", "8"}}};
    c.entries.push_back(pairs({Value::integer(1), Value()}, {Value::integer(7), Value::integer(8)}));
    cases.push_back(std::move(c));
  }
  {
    // Default names may repeat. The check that refuses a field already in the record does not
    // apply between two plain expressions.
    Case c{"expressions of one default name stay two fields", {}, {{"ordinal", "1"}, {"ordinal", "1"}}};
    c.entries.push_back(CommandArg{ExpressionArg{Expr(ExprOrdinal{})}});
    c.entries.push_back(CommandArg{ExpressionArg{Expr(ExprOrdinal{})}});
    cases.push_back(std::move(c));
  }
  const Capsa capsa = new_capsa(node_a, Value::integer(0));
  // The 1 is the position of the capsa, and it is what the two ordinal expressions above evaluate
  // to.
  const OperandScope scope = capsa_scope(capsa, 1, env());
  const EvalEnv eval = capsa_eval_env(capsa, scope, env());
  for (const Case& c : cases) {
    // Calls the evaluation directly, without dispatch, so a failure would come back in the result
    // and no capsa is changed.
    auto made = eval_record_fields(c.entries, source, node_a, eval);
    ASSERT_TRUE(made) << c.what << ": " << made.error();
    std::vector<std::pair<std::string, std::string>> seen;
    for (const RecordField& field : *made) seen.emplace_back(field.name, topic_or_none(field.value.value));
    EXPECT_EQ(seen, c.fields) << c.what;
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// The field-list rows the written forms do not reach, over argument lists
// built directly. "w" is read once per node an operand walks, so its count
// tells what was evaluated; the collector stack is checked after every row.
TEST_F(RecordStages, FieldListEdgesEvaluateOnlyWhatMakesAField) {
  ParsedOperand all_w = parse_operand("/*::w");          // 5, 6, 7 from n1, n2, n3
  ParsedOperand no_w = parse_operand("/zzz::w");         // nothing
  ParsedOperand names = parse_operand(" @(1; /n2::v; \"a\")");  // n2 has no v: Null
  ParsedOperand values = parse_operand(" @(/n1::w; /n3::w; 9)");
  ParsedOperand empty = parse_operand(" @()");
  // Clones the operand, so one parsed path can serve several rows and the parsed original stays
  // usable.
  auto expression = [](ParsedOperand& parsed) { return CommandArg{ExpressionArg{parsed.operand().clone()}}; };
  auto pairs = [](ParsedOperand& left, ParsedOperand& right) {
    return CommandArg{PairsArg{left.operand().clone(), right.operand().clone()}};
  };
  // The field w_reads is the exact number of times w is asked for in the row. When failure is set,
  // fields is left empty and is not compared.
  struct Case {
    std::string what;
    std::vector<CommandArg> entries;
    std::vector<std::pair<std::string, std::string>> fields;
    int w_reads;
    std::optional<std::string> failure;
  };
  std::vector<Case> cases;
  cases.push_back(Case{"no arguments", {}, {}, 0, std::nullopt});
  {
    // The segment option carries a path that would read w three times. The expected 0 shows that
    // it is passed over without being evaluated.
    Case c{"ranges and options only", {}, {}, 0, std::nullopt};
    c.entries.push_back(CommandArg{SpanArg{1, 2}});
    c.entries.push_back(CommandArg{OptionArg{"o", Value::integer(1)}});
    c.entries.push_back(CommandArg{SegmentOptionArg{"i", all_w.operand().clone()}});
    cases.push_back(std::move(c));
  }
  {
    Case c{"a lone number", {}, {{"", "3"}}, 0, std::nullopt};
    c.entries.push_back(CommandArg{LiteralArg{Value::integer(3)}});
    cases.push_back(std::move(c));
  }
  {
    // The name takes the segment option as its entry and gets Null; the option's path is again not
    // evaluated.
    Case c{"a name before a range", {}, {{"n", "null"}}, 0, std::nullopt};
    c.entries.push_back(CommandArg{LiteralArg{Value::text("n")}});
    c.entries.push_back(CommandArg{SegmentOptionArg{"i", all_w.operand().clone()}});
    cases.push_back(std::move(c));
  }
  {
    // Both fields get the default name w. The path without a match asks for no w, so all three
    // reads come from the second expression.
    Case c{"nothing is Null, several a List", {}, {{"w", "null"}, {"w", "@(5; 6; 7)"}}, 3, std::nullopt};
    c.entries.push_back(expression(no_w));
    c.entries.push_back(expression(all_w));
    cases.push_back(std::move(c));
  }
  {
    // No names and no values are equal in number, so this gives no fields and is not a failure.
    Case c{"empty pairwise lists", {}, {}, 0, std::nullopt};
    c.entries.push_back(pairs(empty, empty));
    cases.push_back(std::move(c));
  }
  {
    // The missing v has to keep its place as Null: the names 1, Null and "a" then line up with 5,
    // 7 and 9. Were it dropped, two names would face three values and the row would fail.
    Case c{"names that are not texts", {}, {{"1", "5"}, {"", "7"}, {"a", "9"}}, 2, std::nullopt};
    c.entries.push_back(pairs(names, values));
    cases.push_back(std::move(c));
  }
  {
    // The failure comes after both sides ran (the values side reads two w),
    // the field before it is not returned and the one after is never read.
    Case c{"a failing pairwise field", {}, {}, 5, "the pairwise field takes a list of names on the left of '=', not a number"};
    // Three reads here and two in the values side below make the expected 5. Evaluating the last
    // entry too would make it 8.
    c.entries.push_back(expression(all_w));
    c.entries.push_back(CommandArg{PairsArg{Expr(ExprLiteral{Value::integer(1)}), values.operand().clone()}});
    c.entries.push_back(expression(all_w));  // never reached
    cases.push_back(std::move(c));
  }
  const Capsa capsa = new_capsa(node_a, Value::integer(0));
  const OperandScope scope = capsa_scope(capsa, 1, env());
  const EvalEnv eval = capsa_eval_env(capsa, scope, env());
  // Taken once before the rows, so that a collector left behind by one row also shows in those
  // after it.
  const std::size_t depth = current_frame().collectors.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The count starts from zero for each row; without this the reads of earlier rows would add
    // up.
    source.property_calls.clear();
    auto made = eval_record_fields(c.entries, source, node_a, eval);
    // Checked before the outcome is looked at, so it covers the failing row too, where evaluation
    // stops midway.
    EXPECT_EQ(current_frame().collectors.size(), depth);
    EXPECT_EQ(source.property_asks("w"), c.w_reads);
    if (c.failure) {
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error(), *c.failure);
      // There are no fields to compare after a failure, and reading them from a result that holds
      // an error would be invalid.
      continue;
    }
    ASSERT_TRUE(made) << made.error();
    std::vector<std::pair<std::string, std::string>> seen;
    for (const RecordField& field : *made) seen.emplace_back(field.name, topic_or_none(field.value.value));
    EXPECT_EQ(seen, c.fields);
  }
  // The failing row handed its message back in the result and left the frame untouched. Through
  // dispatch the same failure does reach the frame, as the tests above show.
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // Every pairwise entry carries what the values side read (n1 and n3), with
  // parts of its own, and nothing the names side read (n2).
  std::vector<CommandArg> entries;
  // The names side asks n2 for its v, so a collector shared by both sides would bring n2 into the
  // samples.
  entries.push_back(pairs(names, values));
  auto made = eval_record_fields(entries, source, node_a, eval);
  ASSERT_TRUE(made);
  ASSERT_EQ(made->size(), 3u);
  for (const RecordField& field : *made) {
    EXPECT_EQ(sampled_nodes(field.value.nodes.sample), (Nodes{n1, n3})) << field.name;
    EXPECT_EQ(field.value.nodes.sample.further(), 0u);
    // A null pointer and an empty list both count as having no parts.
    EXPECT_TRUE(field.value.nodes.parts == nullptr || field.value.nodes.parts->empty());
  }
}

// A plain test without the fixture: the assembly works on finished fields and needs no source or
// evaluation environment.
TEST(RecordAssembly, KeepsRepeatedNamesAndMergesTheSamplesInOrder) {
  std::vector<RecordField> items;
  items.push_back(RecordField{"a", SampledValue{Value::integer(1), node_set_of_node(n2, 1)}});
  items.push_back(RecordField{"a", SampledValue{Value::integer(2), node_set_of_node(n1, 1)}});
  items.push_back(RecordField{"b", SampledValue{Value::integer(3), node_set_of_node(n2, 1)}});
  // The fields go in with the nodes n2, n1, n2. The merged sample lists a node once, in the order
  // first met, so n2 comes before n1 and is not repeated.
  RecordAssembly made = command_value_stage(std::move(items));
  EXPECT_EQ(value_to_text(Value::record(made.fields)), "%(a = 1; a = 2; b = 3)");
  EXPECT_EQ(sampled_nodes(made.nodes.sample), (Nodes{n2, n1}));
  ASSERT_NE(made.nodes.parts, nullptr);
  // The parts follow the fields and not the distinct names or nodes: three fields give three
  // parts, even with a repeated name and a repeated node.
  EXPECT_EQ(made.nodes.parts->size(), 3u);
}

}  // namespace
}  // namespace nilvo
