// The topic stages over hand-built contexts: the filter with its captures, the
// expression push, the subcontext and the append of a written item list.

#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// The one stage of "/x" followed by the stage text, kept with its query.
struct ParsedStage {
  std::optional<Query> query;
  template <typename Stage>
  const Stage& as() const {
    // Asking for another stage type than the parsed one makes std::get throw, which fails the
    // test. The reference points into the query held here, so the ParsedStage has to stay alive as
    // long as the stage is used.
    return std::get<Stage>(query->pipeline.at(0).node);
  }
};

// A written item list of literal integers, built directly: the positional
// form "+| %(1)" does not parse yet.
AppendFieldsStage positional_items(std::vector<std::int64_t> values) {
  AppendFieldsStage stage;
  // The missing name is what makes an item positional; a named item would be a field.
  for (std::int64_t n : values) stage.fields.push_back(NamedExpr{std::nullopt, Expr(ExprLiteral{Value::integer(n)})});
  return stage;
}

// Calls the stage functions directly, without the dispatcher, so the stage number that registers
// and node refs record has to be set by hand. Stages read the tree through the shared source, and
// refusals collect in the frame until a test takes them.
class TopicStages : public ::testing::Test {
 protected:
  TopicStages() {
    add_kinds_tree(source);
    source.add(n4, node_a, "n4");
    set_stage_ordinal(0, 1);  // stage 2 runs
  }

  // Points at the fixture's own source and join state; the two remaining slots stay null for the
  // stages tested here.
  StageEnv env() { return StageEnv{&source, &state, nullptr, nullptr}; }

  static ParsedStage stage(std::string_view text) {
    // The "/x" is there for the parser only; the stage under test gets its context from the test.
    ParsedStage parsed{parse_text("/x " + std::string(text))};
    if (!parsed.query || parsed.query->pipeline.empty()) ADD_FAILURE() << "no stage in " << text;
    return parsed;
  }

  static Context topics(std::vector<Value> values) {
    Context context;
    for (Value& value : values) context.push_back(new_capsa(node_a, std::move(value)));
    return context;
  }

  RunFrameScope frame;
  ValueSource source;
  JoinState state;
};

TEST_F(TopicStages, AFilterCountsEveryCapsaThatEnteredIt) {
  const ParsedStage later = stage("| [$ord > 2]");
  // Positions count the capsae that come in, not those kept so far. Under the second reading the
  // count would never pass 1, and "$ord > 2" would keep nothing instead of the last three.
  Context kept = filter_stage(topics({Value::integer(1), Value::integer(2), Value::integer(3), Value::integer(4),
                                      Value::integer(5)}),
                              later.as<FilterStage>(), env());
  std::vector<std::string> seen;
  for (const Capsa& capsa : kept) seen.push_back(shown(*capsa.topic));
  EXPECT_EQ(seen, (Strings{"i:3", "i:4", "i:5"}));

  EXPECT_TRUE(filter_stage(Context{}, later.as<FilterStage>(), env()).empty());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(TopicStages, AFilterKeepsOrReplacesCapturesWhole) {
  Context context = topics({Value::text("ab"), Value::text("ab")});
  for (Capsa& capsa : context) {
    // Three old captures against the two groups matched later: a replacement by position would
    // leave "old3" behind, so the exact comparison below catches a partial overwrite.
    capsa.captures = {"old1", "old2", "old3"};
    capsa.named_captures = {{"old", "x"}};
    capsa.registers.push_back(Register{{}, std::string("r"), Value::integer(9), node_a, 1});
  }
  // Copied before the other context is moved into a stage, as both conditions have to start from
  // the same old captures.
  Context plain = context;

  // Holding without a grouped match: the earlier captures stay.
  const ParsedStage no_groups = stage("| [$_ == (/a/)]");
  // The pattern matches but has no group, so there is nothing to put in place of the old captures
  // and both lists stay.
  plain = filter_stage(std::move(plain), no_groups.as<FilterStage>(), env());
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].captures, (Strings{"old1", "old2", "old3"}));
  EXPECT_EQ(plain[0].named_captures, (std::vector<std::pair<std::string, std::string>>{{"old", "x"}}));

  // Two groups, one of them named: exactly those, nothing of the old ones.
  const ParsedStage groups = stage("| [$_ == (/(a)(?P<second>b)/)]");
  context = filter_stage(std::move(context), groups.as<FilterStage>(), env());
  ASSERT_EQ(context.size(), 2u);
  for (const Capsa& capsa : context) {
    // Groups are listed in order, without the whole match "ab". The named group counts twice: at
    // its position in this list and by name in the next.
    EXPECT_EQ(capsa.captures, (Strings{"a", "b"}));
    EXPECT_EQ(capsa.named_captures, (std::vector<std::pair<std::string, std::string>>{{"second", "b"}}));
    EXPECT_EQ(shown(*capsa.topic), "t:ab");  // nothing else changes
    ASSERT_EQ(capsa.registers.size(), 1u);
    EXPECT_EQ(shown(capsa.registers[0].value), "i:9");
  }

  // A condition that does not hold drops the capsa.
  const ParsedStage failing = stage("| [$_ == (/(z)/)]");
  // The pattern looks for a "z" that "ab" does not have, so the condition fails for both capsae.
  EXPECT_TRUE(filter_stage(std::move(context), failing.as<FilterStage>(), env()).empty());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(TopicStages, AFilterTestsACapsaWithItsBoundNodes) {
  // "$$1" reads the capsa's binding; a capsa without one reads nothing there.
  const FilterStage bound{Predicate(PredicateTruth{context_reader(1)})};
  // Three capsae for three states: a binding to n1, a binding entry whose flag is false, and no
  // entry at all. Only the first gives the condition something to hold on.
  Context context = topics({Value::integer(1), Value::integer(2), Value::integer(3)});
  context[0].bound = {BoundNode{true, n1}};
  context[1].bound = {BoundNode{false, 0}};
  context = filter_stage(std::move(context), bound, env());
  ASSERT_EQ(context.size(), 1u);
  EXPECT_EQ(shown(*context[0].topic), "i:1");
  // The binding is read, not used up: the kept capsa still has it for the stages after.
  EXPECT_EQ(context[0].bound, (std::vector<BoundNode>{BoundNode{true, n1}}));
}

TEST_F(TopicStages, AnExpressionPushFilesItsValueWithTheTouchedNodesOnly) {
  Context context = topics({Value::integer(1)});
  // A capsa without a topic goes through the same push, to show that the push needs no topic to
  // start from.
  context.push_back(new_capsa(node_a, std::nullopt));
  // Node 99 marks the old sample. The exact comparison below would show it if the push merged
  // samples instead of replacing them.
  for (Capsa& capsa : context) capsa.nodes.sample.note(NodeRef{99, 1});

  ParsedOperand three = parse_operand("/*::w");
  // The operand is moved into the stage, which owns it from here on; the parsed holder is not used
  // again.
  const ExprPushStage push{std::string("x"), std::move(three.operand())};
  context = expression_push_stage(std::move(context), push, env());
  ASSERT_EQ(context.size(), 2u);
  for (const Capsa& capsa : context) {
    EXPECT_EQ(shown(*capsa.topic), "[i:5 i:6 i:7 null]");
    // n4 is sampled although it has no w: a node counts as touched when it was read, even if the
    // value came out Null.
    EXPECT_EQ(sampled_nodes(capsa.nodes.sample), (Nodes{n1, n2, n3, n4}));
    EXPECT_TRUE(capsa.nodes.parts == nullptr || capsa.nodes.parts->empty());
    ASSERT_EQ(capsa.registers.size(), 1u);
    const Register& filed = capsa.registers[0];
    EXPECT_EQ(filed.name, "x");
    EXPECT_EQ(shown(filed.value), "[i:5 i:6 i:7 null]");
    EXPECT_EQ(filed.nodes.sample, capsa.nodes.sample);
    EXPECT_EQ(filed.anchor, capsa.anchor);
    // The fixture set index 1, so the register carries stage number 2.
    EXPECT_EQ(filed.command, 2u);
  }
  EXPECT_EQ(context[1].anchor, node_a);  // a node capsa now holds a topic and stays where it was

  // Nothing reached: Null, still filed, and no nodes.
  ParsedOperand none = parse_operand("/zzz::v");
  const ExprPushStage empty{std::nullopt, std::move(none.operand())};
  // Works on the same capsae as before, so the four sampled nodes have to go and the earlier
  // register has to stay with the new one behind it.
  context = expression_push_stage(std::move(context), empty, env());
  for (const Capsa& capsa : context) {
    EXPECT_TRUE(capsa.topic->is_null());
    EXPECT_TRUE(capsa.nodes.sample.empty());
    ASSERT_EQ(capsa.registers.size(), 2u);
    // A push without a name still files its value; the register just has no name to be found by.
    EXPECT_EQ(capsa.registers[1].name, std::nullopt);
    EXPECT_TRUE(capsa.registers[1].value.is_null());
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(TopicStages, AnExpressionPushSeesEachCapsasPosition) {
  ParsedOperand ord = parse_operand("$ord");
  const ExprPushStage push{std::nullopt, std::move(ord.operand())};
  // The topics are all Null, so the numbers 1, 2 and 3 can only come from the positions.
  Context context = expression_push_stage(topics({Value(), Value(), Value()}), push, env());
  std::vector<std::string> seen;
  for (const Capsa& capsa : context) seen.push_back(shown(*capsa.topic));
  EXPECT_EQ(seen, (Strings{"i:1", "i:2", "i:3"}));
}

// A nested query that ends in nodes gives their number as the topic, while one that ends in values
// gives the values. In both cases the result replaces the topic and is filed in a register.
TEST_F(TopicStages, ASubcontextFilesTheCountOfTheNodesItReaches) {
  Context context;
  context.push_back(new_capsa(node_a, std::nullopt));
  // One capsa without a topic and one with an old topic and an old node have to come out alike, as
  // the nested query starts from the anchor that both share.
  context.push_back(new_capsa(node_a, Value::text("old")));
  context[1].nodes.sample.note(NodeRef{99, 1});

  // The stage owns its query through the unique pointer, so it is complete without a ParsedStage
  // around it.
  const SubcontextStage nodes{std::make_unique<Query>(*parse_text("/*")), std::string("c")};
  context = subcontext_stage(std::move(context), nodes, env());
  ASSERT_EQ(context.size(), 2u);
  for (const Capsa& capsa : context) {
    // Four children give the integer 4 and not a list of nodes; which nodes they were is kept in
    // the sample.
    EXPECT_EQ(shown(*capsa.topic), "i:4");
    EXPECT_EQ(sampled_nodes(capsa.nodes.sample), (Nodes{n1, n2, n3, n4}));
    ASSERT_EQ(capsa.registers.size(), 1u);
    EXPECT_EQ(capsa.registers[0].name, "c");
    EXPECT_EQ(shown(capsa.registers[0].value), "i:4");
    EXPECT_EQ(capsa.registers[0].nodes.sample, capsa.nodes.sample);
    EXPECT_EQ(capsa.registers[0].command, 2u);
    // The refs carry the number of the stage that ran the nested query, here 2, and the planted
    // ref at ordinal 1 is gone.
    for (const NodeRef& ref : capsa.nodes.sample.refs()) EXPECT_EQ(ref.ordinal, 2u);
  }

  // Values: none is Null, one is the value itself.
  const SubcontextStage none{std::make_unique<Query>(*parse_text("/zzz::v")), std::nullopt};
  const SubcontextStage one{std::make_unique<Query>(*parse_text("/n1::v")), std::nullopt};
  // The two value queries run one after the other over the same capsae, each adding a register.
  // With the count filed above that makes three at the end.
  context = subcontext_stage(std::move(context), none, env());
  EXPECT_TRUE(context[0].topic->is_null());
  context = subcontext_stage(std::move(context), one, env());
  // v of n1 is 1, and as the only result it is the topic itself, not a list of one.
  EXPECT_EQ(shown(*context[1].topic), "i:1");
  EXPECT_EQ(context[1].registers.size(), 3u);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(TopicStages, AListAppendOnANodeCapsaRefusesWithNull) {
  const ParsedStage named = stage("+| %(x = 1)");
  struct Case {
    // Points at stages held by the locals around the table, which therefore have to outlive the
    // loop.
    const AppendFieldsStage* stage;
    const char* message;
  };
  const AppendFieldsStage one = positional_items({1});
  const std::vector<Case> cases = {
      {&named.as<AppendFieldsStage>(),
       "+|: null takes no append: the left side of '+|' is a list, a record or a table, which gives the shape"},
      {&one, "+|: a positional row appends to a table; null takes named fields (%(name = value))"},
  };
  for (const Case& c : cases) {
    Context context;
    // The capsa has no topic at all, and both messages speak of null: the append treats a missing
    // topic as Null. Afterwards the capsa does hold a topic, an explicit Null.
    context.push_back(new_capsa(n1, std::nullopt));
    context = list_append_stage(std::move(context), *c.stage, env());
    ASSERT_EQ(context.size(), 1u);
    ASSERT_TRUE(context[0].topic.has_value()) << c.message;
    EXPECT_TRUE(context[0].topic->is_null());
    // Taking the error also clears it. Without that the second case would still see the message of
    // the first, since the frame keeps the earliest one.
    EXPECT_EQ(take_frame_error(), c.message);
  }
}

// Covers a new field, a clash of names, the overwriting form and a cell with several values. The
// clash gives up the whole topic: it becomes Null, and the record with a = 1 does not stay.
TEST_F(TopicStages, AListAppendJoinsFieldsToARecordTopic) {
  struct Case {
    const char* stage;
    const char* topic;  // the field a's value and b's when present
    std::optional<std::string> message;
  };
  const std::vector<Case> cases = {
      {"+| %(b = 2)", "a=i:1 b=i:2", std::nullopt},
      {"+| %(a = 2)", "null", "+|: 'a' is already a field of the record; '+|' never overwrites ('+|!' does)"},
      {"+|! %(a = 2)", "a=i:2", std::nullopt},
      // A cell yielding several values is one List cell.
      {"+| %(b = /*::w)", "a=i:1 b=[i:5 i:6 i:7 null]", std::nullopt},
  };
  for (const Case& c : cases) {
    const ParsedStage append = stage(c.stage);
    // Built anew for each case, as the fields are moved into the topic.
    Fields fields;
    fields.push_back(Field{"a", Value::integer(1)});
    Context context = list_append_stage(topics({Value::record(std::move(fields))}), append.as<AppendFieldsStage>(),
                                        env());
    ASSERT_EQ(context.size(), 1u);
    std::string seen;
    const Value& topic = *context[0].topic;
    // A refused append leaves Null, which has no fields to walk, so that case is rendered as a
    // plain value and compares against "null".
    if (topic.is(ValueTag::Record)) {
      // Puts the fields in record order into one string, such as "a=i:1 b=i:2", so names, values
      // and order are checked at once.
      for (const Field& field : topic.as_record()) seen += (seen.empty() ? "" : " ") + field.name + "=" + shown(field.value);
    } else {
      seen = shown(topic);
    }
    EXPECT_EQ(seen, c.topic) << c.stage;
    EXPECT_EQ(take_frame_error(), c.message) << c.stage;
  }
}

TEST_F(TopicStages, AListAppendAddsATableRowAndCopiesASharedTable) {
  const Value array = table_value(TableData{{{Value::integer(1), Value::integer(2)}}, std::nullopt});
  // The topic is a second holder of the table, and the named value is used again below. The stage
  // therefore has to grow a copy.
  Context context = list_append_stage(topics({array}), positional_items({3, 4}), env());
  ASSERT_TRUE(context[0].topic->is(ValueTag::Table));
  // A reference into the topic, good only until the context is assigned again a few lines down.
  const TableData& grown = context[0].topic->as_table();
  ASSERT_EQ(grown.rows.size(), 2u);
  EXPECT_EQ(shown(List(grown.rows[1].begin(), grown.rows[1].end())), (Strings{"i:3", "i:4"}));
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // Starts again from the one-row table. The message names row 2: had the first append grown the
  // shared table in place, the table would have two rows by now and the refused one would be the
  // third.
  context = list_append_stage(topics({array}), positional_items({3, 4, 5}), env());
  EXPECT_TRUE(context[0].topic->is_null());
  EXPECT_EQ(take_frame_error(), "+|: row 2 has more values than the table has columns (2)");

  // A frame gains a column; the other holder of the same table still sees two.
  const Value frame_table = table_value(
      TableData{{{Value::text("Ann"), Value::integer(30)}}, std::vector<std::string>{"name", "age"}});
  const ParsedStage city = stage("+| %(city = \"Oslo\")");
  // The name "city" is not in the header, so the table gains a column along with the row. The new
  // row has Null for name and age, which were not given, and the old row gets Null under city, so
  // each row keeps the width of the header.
  context = list_append_stage(topics({frame_table}), city.as<AppendFieldsStage>(), env());
  const TableData& wider = context[0].topic->as_table();
  EXPECT_EQ(*wider.header, (Strings{"name", "age", "city"}));
  ASSERT_EQ(wider.rows.size(), 2u);
  EXPECT_EQ(shown(List(wider.rows[1].begin(), wider.rows[1].end())), (Strings{"null", "null", "t:Oslo"}));
  EXPECT_EQ(shown(List(wider.rows[0].begin(), wider.rows[0].end())), (Strings{"t:Ann", "i:30", "null"}));
  // The header and the row count of the first holder are checked separately, because the append
  // had to change both in its own copy.
  EXPECT_EQ(*frame_table.as_table().header, (Strings{"name", "age"}));
  EXPECT_EQ(frame_table.as_table().rows.size(), 1u);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// None of the three topics, a number, a text and a boolean, has a shape to append to. Each capsa
// stays with a Null topic, so the count and positions hold for later stages.
TEST_F(TopicStages, FailingAppendsKeepEveryCapsaAndTheFirstMessage) {
  const ParsedStage append = stage("+| %(x = $ord)");
  Context context = topics({Value::integer(1), Value::text("t"), Value::boolean(true)});
  context = list_append_stage(std::move(context), append.as<AppendFieldsStage>(), env());
  ASSERT_EQ(context.size(), 3u);
  EXPECT_TRUE(context[0].topic->is_null());
  EXPECT_TRUE(context[1].topic->is_null());
  EXPECT_TRUE(context[2].topic->is_null());
  // The message speaks of a number, the first topic refused; the refusals for the text and the
  // boolean do not replace it.
  EXPECT_EQ(take_frame_error(),
            "+|: a number takes no append: the left side of '+|' is a list, a record or a table, which gives the shape");
}

TEST_F(TopicStages, AnAppendRunsItsInnerStageOverEachCapsaAlone) {
  // A keyed command passes a capsa without members unchanged: inside, the
  // capsa has none, so each topic is appended to itself.
  const ParsedStage itself = stage("+| sort_by($_)");
  Context context = topics({list_value({Value::integer(1)}), Value::integer(5), list_value({Value::integer(2)})});
  // Gives the first capsa a member, the 9. If the inner stage saw it, the result would not be the
  // list appended to itself; the capsa still has the member afterwards.
  context[0].piped = topics({Value::integer(9)});
  context.push_back(new_capsa(n1, std::nullopt));
  // The inner stage gets one capsa at a time, and what it yields is appended to the topic of that
  // capsa. So [1] becomes [1, 1] and takes nothing from the neighbours.
  context = append_stage(std::move(context), itself.as<AppendStage>(), env());
  ASSERT_EQ(context.size(), 4u);
  EXPECT_EQ(shown(*context[0].topic), "[i:1 i:1]");
  EXPECT_EQ(context[0].piped.size(), 1u);
  EXPECT_TRUE(context[1].topic->is_null());
  // A refused capsa does not stop the later ones.
  EXPECT_EQ(shown(*context[2].topic), "[i:2 i:2]");
  EXPECT_TRUE(context[3].topic->is_null());
  // The number in second place is refused before the capsa without a topic in fourth, so its
  // message is the one kept.
  EXPECT_EQ(take_frame_error(),
            "+|: a number takes no append: the left side of '+|' is a list, a record or a table, which gives the shape");

  // An inner stage that gives nothing leaves the list as it was; over an
  // empty context it never runs (it would record its refusal).
  const ParsedStage refused = stage("+| lib:cmd");
  EXPECT_TRUE(append_stage(Context{}, refused.as<AppendStage>(), env()).empty());
  EXPECT_EQ(take_frame_error(), std::nullopt);
  context = append_stage(topics({list_value({Value::integer(1)})}), refused.as<AppendStage>(), env());
  // The inner stage failed and gave no values, and appending nothing to [1] is still [1]. The
  // topic stays, unlike a refused append, which leaves Null; the error is recorded all the same.
  EXPECT_EQ(shown(*context[0].topic), "[i:1]");
  EXPECT_EQ(take_frame_error(),
            "environment 'lib' is not mounted; mount it from the command line ('lib=exec:DIR', 'lib=shell:')");
}

TEST_F(TopicStages, TheCapturePassRunsOnKeptCapsaeOnly) {
  // A condition without "==" asks nothing of the pass: the old captures stay.
  Context context = topics({Value::text("ab")});
  context[0].captures = {"old"};
  context[0].named_captures = {{"k", "old"}};
  // The condition holds, so the capsa is kept, but it compares with "=" and "!=" only. With no
  // pattern to take groups from, the pass has nothing to replace.
  const ParsedStage equal = stage("| [$_ = \"ab\" && $_ != \"x\"]");
  context = filter_stage(std::move(context), equal.as<FilterStage>(), env());
  ASSERT_EQ(context.size(), 1u);
  EXPECT_EQ(context[0].captures, (Strings{"old"}));
  EXPECT_EQ(context[0].named_captures, (std::vector<std::pair<std::string, std::string>>{{"k", "old"}}));

  // Every w is read once by the condition; a kept capsa has them read again
  // by the pass, a dropped one does not.
  source.property_calls.clear();
  const ParsedStage dropping = stage("| [/*::w == (/(9)/)]");
  EXPECT_TRUE(filter_stage(topics({Value::integer(0)}), dropping.as<FilterStage>(), env()).empty());
  // One read per child and no more: no w holds a 9, so the capsa is dropped before the pass could
  // read them again.
  EXPECT_EQ(source.property_asks("w"), 4);  // n1 .. n4
  source.property_calls.clear();
  const ParsedStage keeping = stage("| [/*::w == (/(7)/)]");
  Context kept = filter_stage(topics({Value::integer(0)}), keeping.as<FilterStage>(), env());
  ASSERT_EQ(kept.size(), 1u);
  // The condition looks at the w values 5, 6, 7 and the missing one; the 7 matches, and the group
  // captures it as text.
  EXPECT_EQ(kept[0].captures, (Strings{"7"}));
  // Four reads by the condition and four by the pass. The counter was cleared just before, so the
  // reads of the dropped case are not in it.
  EXPECT_EQ(source.property_asks("w"), 8);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// Reading "loud" records an error and a notice, as a failing source would.
class LoudSource final : public ValueSource {
 public:
  std::optional<Value> property(NodeId node, std::string_view name) const override {
    // Records first and then hands on to the base class, so the read is still counted and answered
    // as usual. That lets a test see a read that left no trace in the frame.
    if (name == "loud") {
      note_notice("loud was read");
      record_source_error("loud was read");
    }
    return ValueSource::property(node, name);
  }
};

TEST(FilterCaptures, ASideTheConditionSkippedRecordsNothingThroughThePass) {
  // This test has no fixture, so it opens its own run frame; errors and notices are kept there.
  RunFrameScope frame;
  LoudSource source;
  add_kinds_tree(source);
  JoinState state;
  const StageEnv env{&source, &state, nullptr, nullptr};
  // The left side decides the "or"; the pass still evaluates the right one,
  // whose pattern has a group, so it reads "loud".
  const std::optional<Query> query = parse_text("/x | [$_ == (/(a)(b)/) || /*::loud == (/(z)/)]");
  ASSERT_TRUE(query);
  const FilterStage& stage = std::get<FilterStage>(query->pipeline.at(0).node);
  // Builds a fresh context on each call, as the stage consumes it, so the same condition can run
  // over a clean frame and over one that already holds an error.
  const auto run = [&] {
    Context context;
    context.push_back(new_capsa(node_a, Value::text("ab")));
    return filter_stage(std::move(context), stage, env);
  };
  Context out = run();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].captures, (Strings{"a", "b"}));
  // The condition stopped at its left side, so these three reads, one for each child, come from
  // the pass alone. They prove that the silence checked next is not just a side left unread.
  EXPECT_EQ(source.property_asks("loud"), 3);  // the pass did read it
  EXPECT_EQ(take_frame_error(), std::nullopt);
  EXPECT_TRUE(current_frame().notices.empty());

  // What the run held before the stage is there after it, unchanged.
  record_source_error("earlier");
  note_notice("earlier notice");
  out = run();
  ASSERT_EQ(out.size(), 1u);
  // Works in both directions: the pass may not add its own error, and it may not wipe the one
  // recorded before the stage.
  EXPECT_EQ(take_frame_error(), "earlier");
  EXPECT_EQ(current_frame().notices, (std::set<std::string, std::less<>>{"earlier notice"}));
  // Taking the error does not empty the notices, and the last check compares the whole set, so the
  // old notice has to go first.
  current_frame().notices.clear();

  // The condition's own evaluation still records: here it reaches "loud".
  const std::optional<Query> deciding = parse_text("/x | [/*::loud == (/z/) || $_ == (/(a)/)]");
  ASSERT_TRUE(deciding);
  Context context;
  context.push_back(new_capsa(node_a, Value::text("ab")));
  // Now "loud" stands on the left and is read to decide the condition. It does not match, so the
  // right side decides and gives the capture "a".
  out = filter_stage(std::move(context), std::get<FilterStage>(deciding->pipeline.at(0).node), env);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].captures, (Strings{"a"}));
  EXPECT_EQ(take_frame_error(), "loud was read");
  // The notices are a set, so reading "loud" on several children leaves the text once.
  EXPECT_EQ(current_frame().notices, (std::set<std::string, std::less<>>{"loud was read"}));
}

}  // namespace
}  // namespace nilvo
