// "| #" per capsa: node capsae read the table at their node, a failure is
// recorded once with its prefix and leaves Null, topics go to the built-in,
// and every capsa leaves with its node alone as provenance.

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-engine/tests/exec/commands/builtin_double.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/tabula/table_source.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo::testing {
namespace {

// Moves the error out of the current frame and leaves nullopt behind, so a second call without a
// new failure returns nothing. A run frame has to be open when it is called.
std::optional<std::string> take_error() { return std::exchange(current_frame().source_error, std::nullopt); }

// Begins with the quote that closes the node's name: a test puts "#: '" and the name in front,
// which pins the prefix, the quoting and the wording in one comparison.
const std::string not_a_table_tail =
    "' is not a table: '//*<tabula>' finds the tables of a document, '@| #' reads a stream of rows as one";

// The built-in double: what it was called with, and a Text of the topic back;
// a topic of -1 gets no answer.
struct EchoedCall {
  std::string name;
  std::size_t args = 0;
  // The topic in its written form, so the Integer 5 is kept as "5", while a Text would carry its
  // quotes.
  std::string topic;
};
// One list for the whole process, shared by the tests that use the double; calls of an earlier
// test stay in it until EchoDouble clears them.
std::vector<EchoedCall>& seen() {
  static std::vector<EchoedCall> calls;
  return calls;
}
// Answers with two values on purpose: a stage that kept more than the first, or the wrong one,
// would let "dropped" show up in a result. The call is noted before the -1 case, so an unanswered
// call is still counted.
std::vector<Value> echo_builtin(const Call& call, const Value& topic, const Adapter&) {
  seen().push_back(EchoedCall{call.name, call.args.size(), written(topic)});
  if (topic.is(ValueTag::Integer) && topic.as_int() == -1) return {};
  return {Value::text("read " + written(topic)), Value::text("dropped")};
}

// Puts echo_builtin in place of the built-in caller for as long as the object lives, and empties
// the record of calls. Declare it before the stage runs.
class EchoDouble {
 public:
  EchoDouble() : scoped_(&echo_builtin) { seen().clear(); }

 private:
  ScopedBuiltinCaller scoped_;
};

class TableReadingStage : public ::testing::Test {
 protected:
  // Ids count up from 1 in the order of creation: table is 1 with its row 2 and cells 3 and 4,
  // other_table is 5 with 6 and 7 below it, div is 8 and nameless is 9. Only the two tables carry
  // the "tabula" trait.
  TableReadingStage() {
    table = source.table();
    source.row_of(table, {"1", "x"});
    other_table = source.table();
    source.row_of(other_table, {"2"});
    div = source.node(0, "h:div");
    nameless = source.node(0, std::nullopt);
  }
  // The environment points at the fixture's own source, so it must not outlive the test object.
  // The other three members stay null.
  StageEnv env() const { return StageEnv{&source, nullptr, nullptr, nullptr}; }

  TableSource source;
  NodeId table = 0;
  NodeId other_table = 0;
  NodeId div = 0;
  NodeId nameless = 0;
};

TEST_F(TableReadingStage, FailuresAreRecordedOnceAndLeaveNullBetweenTables) {
  RunFrameScope frame;
  // The ordinal counted from one is the sum of both numbers plus one, here 0 + 2 + 1 = 3, which is
  // the number the provenance checks below expect.
  set_stage_ordinal(0, 2);
  const ParsedCall hash = parsed_call("#");
  Context context = node_capsae({table, div, other_table, nameless});
  // A capsa with members and registers keeps them.
  context[0].piped.push_back(new_capsa(9, Value::integer(1)));
  Register reg;
  reg.name = "r";
  reg.value = Value::integer(7);
  context[0].registers.push_back(reg);

  // Through the stage table, as a pipeline reaches it.
  const Context out = dispatch_command(hash.push(), std::move(context), env());

  // Both div and nameless fail, but one message is left: that of div, the first of them in the
  // input. The failure of nameless neither replaces it nor adds to it.
  EXPECT_EQ(take_error(), "#: 'h:div" + not_a_table_tail);
  ASSERT_EQ(out.size(), 4u);
  ASSERT_TRUE(out[0].topic && out[0].topic->is(ValueTag::Table));
  EXPECT_EQ(written(out[0].topic->as_table()), "none | [1, \"x\"]");
  // A failed capsa has a topic that is present and Null. An absent topic would mean something
  // else, since a capsa without one is read through its node.
  ASSERT_TRUE(out[1].topic.has_value());
  EXPECT_TRUE(out[1].topic->is_null());
  ASSERT_TRUE(out[2].topic && out[2].topic->is(ValueTag::Table));
  EXPECT_EQ(written(out[2].topic->as_table()), "none | [2]");
  ASSERT_TRUE(out[3].topic.has_value());
  EXPECT_TRUE(out[3].topic->is_null());

  // The anchors in input order: a failure takes no capsa out and moves none, so result i still
  // belongs to input i.
  const std::vector<NodeId> anchors = {table, div, other_table, nameless};
  for (std::size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out[i].anchor, anchors[i]);
    ASSERT_EQ(out[i].nodes.sample.refs().size(), 1u);
    EXPECT_EQ(out[i].nodes.sample.refs()[0], (NodeRef{anchors[i], 3}));
    // No parts may show as a null pointer or as an empty list; both are accepted.
    EXPECT_TRUE(!out[i].nodes.parts || out[i].nodes.parts->empty());
  }
  EXPECT_EQ(out[0].piped.size(), 1u);
  ASSERT_EQ(out[0].registers.size(), 1u);
  EXPECT_EQ(out[0].registers[0].name, "r");
}

TEST_F(TableReadingStage, TheNamelessNodeIsNamedInTheMessage) {
  RunFrameScope frame;
  const ParsedCall hash = parsed_call("#");
  // The nameless node stands first here, so its message is the one recorded, with "the node" in
  // the place of a name. The returned context is not looked at.
  table_reading_stage(hash.call(), node_capsae({nameless, div}), env());
  EXPECT_EQ(take_error(), "#: 'the node" + not_a_table_tail);
}

TEST_F(TableReadingStage, TopicsGoToTheBuiltinAndKeepItsFirstAnswer) {
  RunFrameScope frame;
  EchoDouble builtin;
  // Ordinal 0 + 0 + 1 = 1, the number in the NodeRef expected below.
  set_stage_ordinal(0, 0);
  // The arguments written after "#" reach the built-in as they are.
  Call hash;
  hash.name = "#";
  hash.args.push_back(CommandArg{LiteralArg{Value::text("frame")}});
  Context context = node_capsae({table});
  context.push_back(new_capsa(div, Value::integer(5)));
  context.push_back(new_capsa(div, Value::integer(-1)));
  // A group capsa's parts and sample give way to its node alone.
  NodeSet group;
  // Neither noted node is the capsa's anchor div, so a reference that survived the stage would be
  // seen.
  group.sample.note(NodeRef{other_table, 1});
  group.sample.note(NodeRef{nameless, 1});
  group.parts = std::make_shared<const std::vector<NodePart>>(std::vector<NodePart>{NodePart("0", NodeSet{})});
  context[1].nodes = group;

  const Context out = table_reading_stage(hash, std::move(context), env());
  EXPECT_EQ(take_error(), std::nullopt);
  // Three capsae go in but two calls are seen: the capsa without a topic is read at its node and
  // does not reach the built-in.
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[0].name, "#");
  EXPECT_EQ(seen()[0].args, 1u);
  EXPECT_EQ(seen()[0].topic, "5");
  EXPECT_EQ(seen()[1].topic, "-1");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[0].topic->is(ValueTag::Table));
  EXPECT_EQ(written(*out[1].topic), "\"read 5\"");
  // The empty answer for -1 becomes Null and, as checked above, records no error, unlike a node
  // that is not a table.
  EXPECT_TRUE(out[2].topic->is_null());
  ASSERT_EQ(out[1].nodes.sample.refs().size(), 1u);
  EXPECT_EQ(out[1].nodes.sample.refs()[0], (NodeRef{div, 1}));
  EXPECT_EQ(out[1].nodes.sample.further(), 0u);
  EXPECT_TRUE(!out[1].nodes.parts || out[1].nodes.parts->empty());
}

TEST_F(TableReadingStage, ATableNodeAndAListOfRecordsBothBecomeTablesWithTheirOwnNodeAlone) {
  // The real built-in, not the double: a list of records reads as a frame.
  RunFrameScope frame;
  set_stage_ordinal(0, 4);
  const ParsedCall hash = parsed_call("#");
  Context context = node_capsae({table});
  List rows;
  rows.push_back(value_makers::record({{"a", Value::integer(1)}}));
  rows.push_back(value_makers::record({{"a", Value::integer(2)}}));
  context.push_back(new_capsa(div, value_makers::list(std::move(rows))));
  // Both capsae get a foreign reference, a part and a piped member. The first two must be gone
  // after the stage, while the piped member must come through.
  for (Capsa& capsa : context) {
    capsa.piped.push_back(new_capsa(nameless, Value::integer(9)));
    capsa.nodes.sample.note(NodeRef{other_table, 1});
    capsa.nodes.parts = std::make_shared<const std::vector<NodePart>>(std::vector<NodePart>{NodePart("p", NodeSet{})});
  }

  const Context out = dispatch_command(hash.push(), std::move(context), env());
  EXPECT_EQ(take_error(), std::nullopt);
  ASSERT_EQ(out.size(), 2u);
  // The ordinal 0 + 4 + 1 = 5 goes into each reference beside the capsa's own anchor, whether the
  // table came from a node or from a topic.
  const NodeId anchors[] = {table, div};
  for (std::size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(out[i].topic && out[i].topic->is(ValueTag::Table)) << (out[i].topic ? written(*out[i].topic) : "none");
    ASSERT_EQ(out[i].nodes.sample.refs().size(), 1u);
    EXPECT_EQ(out[i].nodes.sample.refs()[0], (NodeRef{anchors[i], 5}));
    EXPECT_EQ(out[i].nodes.sample.further(), 0u);
    EXPECT_TRUE(!out[i].nodes.parts || out[i].nodes.parts->empty());
    ASSERT_EQ(out[i].piped.size(), 1u);
    EXPECT_EQ(out[i].piped.capsae()[0].anchor, nameless);
  }
  EXPECT_EQ(written(out[0].topic->as_table()), "none | [1, \"x\"]");
  // The field name "a" shared by the records becomes the header and each record one row; the table
  // read from a node has no column names.
  EXPECT_EQ(written(out[1].topic->as_table()), "a | [1] [2]");
}

}  // namespace
}  // namespace nilvo::testing

namespace nilvo::testing {
namespace {

// The whole path from query text to result rows. The test opens no frame itself and takes the
// error with take_source_error once the run is over. The div between the tables keeps its place as
// a Null row, so three nodes give three values.
TEST(TableReadingRun, AQueryReadsTheTablesItReaches) {
  TableSource source;
  const NodeId table = source.table();
  source.row_of(table, {"1", "x"});
  source.node(0, "h:div");
  source.row_of(source.table(), {"2"});

  const std::optional<Query> query = parse_text("/* | #");
  ASSERT_TRUE(query.has_value());
  const ResultRows rows = run_query(*query, source, RunSettings{});
  EXPECT_EQ(take_source_error(), "#: 'h:div" + not_a_table_tail);
  // get_if gives a null pointer when the result holds another kind of rows, so it is asserted
  // before the values are read.
  const auto* values = std::get_if<ValueRows>(&rows);
  ASSERT_NE(values, nullptr);
  ASSERT_EQ(values->values.size(), 3u);
  EXPECT_EQ(written(values->values[0].as_table()), "none | [1, \"x\"]");
  EXPECT_TRUE(values->values[1].is_null());
  EXPECT_EQ(written(values->values[2].as_table()), "none | [2]");
}

}  // namespace
}  // namespace nilvo::testing
