// The ordering commands over the whole context: the window of "first" and
// "last", "reverse", "unique" and "sort", by hand-built calls and through the
// stage table.

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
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

// Drives the ordering commands with small contexts and compares the order and content of the
// capsae that come back. The helpers build literal and span arguments and wrap them in a Call. The
// fixture's run() hands that Call and a context to sort_commands, and ordered_topics() flattens
// the result into strings to compare. A few tests go around run(): they call index_range_bounds or
// ordering_key_stage directly, or dispatch a parsed stage. The locale tests also read the frame's
// recorded error after a run, because a refused locale shows up there while the sort still returns
// its result.
CommandArg order_int_arg(std::int64_t n) { return CommandArg{LiteralArg{Value::integer(n)}}; }
CommandArg order_text_arg(std::string s) { return CommandArg{LiteralArg{Value::text(std::move(s))}}; }
CommandArg order_span_arg(std::optional<std::int64_t> from, std::optional<std::int64_t> to) {
  return CommandArg{SpanArg{from, to}};
}

Call order_call(std::string name, std::vector<CommandArg> args = {}) {
  Call call;
  call.name = std::move(name);
  call.args = std::move(args);
  return call;
}

// Each topic's display text, "node N" for a node capsa.
Strings ordered_topics(const Context& context) {
  // A Null topic and an empty text both show as "", so tests that care about the difference check
  // is_null() as well. The "node N" form appears only for a capsa that has no topic at all, which
  // makes a node that skipped the labelling pass visible in a failed comparison.
  Strings out;
  for (const Capsa& capsa : context) out.push_back(capsa.topic ? display_text(*capsa.topic) : "node " + std::to_string(capsa.anchor));
  return out;
}

class SortCommands : public ::testing::Test {
 protected:
  SortCommands() { add_kinds_tree(source); }

  StageEnv env() const { return StageEnv{&source, nullptr, nullptr, nullptr}; }

  // The context is taken by value and moved on, so a caller either passes a temporary or gives up
  // its own context. To run two commands over the same input, build the input twice.
  Context run(const Call& call, Context context) { return sort_commands(call, std::move(context), env()); }

  // Declared before the source, so the frame is open first and closed last. Every test gets its
  // own fixture object and with it a fresh frame, so an error recorded in one test cannot show up
  // in another.
  RunFrameScope frame;
  ValueSource source;
};

TEST_F(SortCommands, FirstAndLastKeepTheirWindowInContextOrder) {
  // The lowest 64-bit integer has no positive counterpart: negating it overflows. A count of that
  // size therefore needs clamping before any sign change, which the extreme cases below exercise.
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* name;
    std::vector<CommandArg> args;
    Strings first;
    Strings last;
  };
  std::vector<Case> cases;
  cases.push_back({"no argument", {}, {"1"}, {"5"}});
  // Arguments are appended to the case after it is pushed. A braced vector would have to copy its
  // elements out of an initializer list, while this way the temporary is moved in.
  cases.push_back({"2", {}, {"1", "2"}, {"4", "5"}});
  cases.back().args.push_back(order_int_arg(2));
  // A negative count takes the other end: "first" with -2 gives 4 and 5, "last" with -2 gives 1
  // and 2.
  cases.push_back({"-2", {}, {"4", "5"}, {"1", "2"}});
  cases.back().args.push_back(order_int_arg(-2));
  cases.push_back({"0", {}, {}, {}});
  cases.back().args.push_back(order_int_arg(0));
  cases.push_back({"10", {}, {"1", "2", "3", "4", "5"}, {"1", "2", "3", "4", "5"}});
  cases.back().args.push_back(order_int_arg(10));
  // Negative bounds count back from the far end. For "first", -3 is the third from the end and -2
  // the second, so 3 and 4. "last" numbers the capsae 5, 4, 3, 2, 1, where the same bounds meet 3
  // and 2; they still leave in context order, as 2 and 3.
  cases.push_back({"-3..-2", {}, {"3", "4"}, {"2", "3"}});
  cases.back().args.push_back(order_span_arg(-3, -2));
  // An upper bound past the end is cut to the size. "first" keeps positions 4 and 5; "last" keeps
  // its fourth and fifth from the end, which are 2 and 1.
  cases.push_back({"4..9", {}, {"4", "5"}, {"1", "2"}});
  cases.back().args.push_back(order_span_arg(4, 9));
  // A span whose start lies after its end selects nothing; the bounds are not swapped.
  cases.push_back({"3..1", {}, {}, {}});
  cases.back().args.push_back(order_span_arg(3, 1));
  cases.push_back({"2..3", {}, {"2", "3"}, {"3", "4"}});
  cases.back().args.push_back(order_span_arg(2, 3));
  cases.push_back({"..2", {}, {"1", "2"}, {"4", "5"}});
  cases.back().args.push_back(order_span_arg(std::nullopt, 2));
  // An argument that is no integer or span counts as no argument, so the default of one capsa
  // applies.
  cases.push_back({"a text is no count", {}, {"1"}, {"5"}});
  cases.back().args.push_back(order_text_arg("x"));
  cases.push_back({"the lowest count keeps all", {}, {"1", "2", "3", "4", "5"}, {"1", "2", "3", "4", "5"}});
  cases.back().args.push_back(order_int_arg(lowest));
  cases.push_back({"the highest count keeps all", {}, {"1", "2", "3", "4", "5"}, {"1", "2", "3", "4", "5"}});
  cases.back().args.push_back(order_int_arg(std::numeric_limits<std::int64_t>::max()));
  cases.push_back({"the whole range of counts", {}, {"1", "2", "3", "4", "5"}, {"1", "2", "3", "4", "5"}});
  cases.back().args.push_back(order_span_arg(lowest, std::numeric_limits<std::int64_t>::max()));
  cases.push_back({"a range from the lowest", {}, {"1", "2"}, {"4", "5"}});
  cases.back().args.push_back(order_span_arg(lowest, 2));
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call first = order_call("first");
    Call last = order_call("last");
    // Both calls need the same arguments, so they are cloned into each rather than moved out of
    // the case.
    for (const CommandArg& arg : c.args) {
      first.args.push_back(arg.clone());
      last.args.push_back(arg.clone());
    }
    EXPECT_EQ(ordered_topics(run(first, value_capsae({1, 2, 3, 4, 5}))), c.first);
    EXPECT_EQ(ordered_topics(run(last, value_capsae({1, 2, 3, 4, 5}))), c.last);
    EXPECT_TRUE(run(first, {}).empty()) << "an empty context";
    EXPECT_TRUE(run(last, {}).empty()) << "an empty context";
  }
}

TEST_F(SortCommands, IndexRangeBoundsClampsWithoutOverflow) {
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  // The widest possible span: computing its length as highest minus lowest would overflow, so the
  // bounds have to be clamped to the size of 3 before any arithmetic on them.
  const CommandArg whole = order_span_arg(lowest, highest);
  EXPECT_EQ(index_range_bounds(&whole, 3, false), (IndexStretch{0, 3}));
  EXPECT_EQ(index_range_bounds(&whole, 3, true), (IndexStretch{0, 3}));
  const CommandArg top = order_int_arg(highest);
  EXPECT_EQ(index_range_bounds(&top, 3, true), (IndexStretch{0, 3}));
  const CommandArg inverted = order_span_arg(highest, lowest);
  // An empty stretch and nullopt mean different things. The empty stretch is a valid window that
  // selects nothing; nullopt, expected below for a missing or non-literal argument, says that
  // there is no window to read.
  EXPECT_EQ(index_range_bounds(&inverted, 3, false), (IndexStretch{}));
  EXPECT_EQ(index_range_bounds(nullptr, 3, false), std::nullopt);
  const CommandArg expression = CommandArg{ExpressionArg{relative_path("::x")}};
  EXPECT_EQ(index_range_bounds(&expression, 3, false), std::nullopt) << "only literals count";
  // With a size of 0 even the highest count gives the empty stretch, not nullopt, since the
  // argument itself was a proper literal.
  EXPECT_EQ(index_range_bounds(&top, 0, false), (IndexStretch{})) << "an empty context";
}

TEST_F(SortCommands, ReverseAndTheInputPass) {
  EXPECT_EQ(ordered_topics(run(order_call("reverse"), value_capsae({1, 2, 3}))), (Strings{"3", "2", "1"}));
  set_stage_ordinal(2, 0);  // the stage ordinal 3
  // Only one capsa is kept, so the result shows both the window and the labelling of the survivor.
  // The node reference below carries 3, the ordinal set just above.
  const Context out = run(order_call("first"), node_capsae({n2, 999}));
  // ASSERT rather than EXPECT, because the lines below index out[0] and dereference its topic;
  // going on with an empty result would be undefined behaviour.
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(out[0].topic.has_value()) << "a node capsa leaves as a value capsa";
  EXPECT_EQ(display_text(*out[0].topic), "n2");
  EXPECT_EQ(out[0].anchor, n2) << "still standing at its node";
  ASSERT_EQ(out[0].nodes.sample.refs().size(), 1u);
  EXPECT_EQ(out[0].nodes.sample.refs()[0], (NodeRef{n2, 3}));
  const Context nameless = run(order_call("reverse"), node_capsae({999}));
  ASSERT_EQ(nameless.size(), 1u);
  EXPECT_TRUE(nameless[0].topic && nameless[0].topic->is_null()) << "a node without a name holds Null";
}

// <r><item/><x/></r> beside a JSON array's first item: node capsae take their
// labels and their node alone; capsae with a topic pass untouched.
TEST_F(SortCommands, TheInputPassGivesNodeCapsaeTheirLabels) {
  // A tree of its own, apart from the fixture's source, with the label "0" on node 13. It is
  // passed straight to ordering_key_stage, so neither run() nor env() takes part here.
  ValueSource tree;
  tree.add(10, 0, "r").add(11, 10, "item").add(12, 10, "x").add(13, 10, "0");
  set_stage_ordinal(4, 0);  // the stage ordinal 5
  Context context = node_capsae({11, tree.root(), 13});
  // Node 11 starts with a part and a reference of ordinal 1. The stage has to replace both:
  // afterwards the sample holds only node 11 with ordinal 5 and the parts are gone, while the
  // register added next must survive.
  context[0].nodes = node_set_from_parts({NodePart("0", node_set_of_node(12, 1))});
  context[0].registers.push_back(Register{{}, std::string("r"), Value::integer(1), 11, 1});
  // A Null topic is still a topic. This capsa and the next stand at node 12 but must not take its
  // label "x"; they stay Null and 3.
  context.push_back(new_capsa(12, Value()));
  context.push_back(new_capsa(12, Value::integer(3)));
  for (std::size_t i = 3; i < 5; ++i) context[i].nodes = node_set_from_parts({NodePart("0", node_set_of_node(11, 2))});
  // Copies of the two part lists are held across the call. Comparing the pointers afterwards shows
  // that the stage left the very same lists in place instead of building equal ones.
  const PartList null_parts = context[3].nodes.parts;
  const PartList value_parts = context[4].nodes.parts;
  ordering_key_stage(context, tree);
  ASSERT_EQ(context.size(), 5u);
  EXPECT_EQ(ordered_topics(context), (Strings{"item", "", "0", "", "3"}));
  EXPECT_TRUE(context[1].topic->is_null()) << "the root has no label";
  EXPECT_EQ(context[0].anchor, 11u);
  EXPECT_EQ(context[0].registers.size(), 1u);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(context[i].nodes.sample.refs().size(), 1u) << i;
    // For the three labelled capsae the one reference names the capsa's own anchor and the current
    // ordinal, whatever the node set held before.
    EXPECT_EQ(context[i].nodes.sample.refs()[0], (NodeRef{context[i].anchor, 5})) << i;
    EXPECT_TRUE(!context[i].nodes.parts || context[i].nodes.parts->empty()) << i;
  }
  EXPECT_TRUE(context[3].topic->is_null());
  EXPECT_EQ(context[3].nodes.parts.get(), null_parts.get());
  EXPECT_EQ(context[4].nodes.parts.get(), value_parts.get());
  EXPECT_EQ(context[4].nodes.sample.refs()[0], (NodeRef{11, 2}));
}

TEST_F(SortCommands, UniqueKeepsTheFirstOfEachValueAndMergesTheOthersNodes) {
  Context context;
  // The positions give nodes 100 to 106. The values equal to 1 sit at 0, 1, 2 and 6, so the first
  // survivor gathers 100, 101, 102 and 106; 2 stays alone at 103, and the two zeros at 104 and 105
  // fold together.
  const Value topics[] = {Value::integer(1), Value::text("1"), Value::real(1.0), Value::integer(2), Value::real(-0.0),
                          Value::integer(0), Value::integer(1)};
  for (std::size_t i = 0; i < std::size(topics); ++i) {
    Capsa capsa = new_capsa(0, topics[i]);
    capsa.nodes = node_set_of_node(100 + i, 1);
    context.push_back(std::move(capsa));
  }
  const Context out = run(order_call("unique"), std::move(context));
  ASSERT_EQ(out.size(), 3u) << "1, \"1\" and 1.0 are one value, -0.0 and 0 another";
  EXPECT_EQ(display_text(*out[0].topic), "1");
  // The display text "1" would be the same for the text topic, so the tag is what proves that the
  // integer at the front was kept.
  EXPECT_TRUE(out[0].topic->is(ValueTag::Integer)) << "the first survives";
  EXPECT_EQ(display_text(*out[1].topic), "2");
  std::vector<NodeId> refs;
  for (const NodeRef& ref : out[0].nodes.sample.refs()) refs.push_back(ref.node);
  EXPECT_EQ(refs, (std::vector<NodeId>{100, 101, 102, 106})) << "the four pairs of 1";

  // Nodes by identity: n1 twice folds, two nodes of one name both stay.
  source.add(n4, node_a, "n1");
  EXPECT_EQ(ordered_topics(run(order_call("unique"), node_capsae({n1, n1, n4}))), (Strings{"n1", "n1"}));
  // The value's text equals the node's label. If unique compared labels after the labelling pass,
  // these two would fold into one.
  Context mixed = node_capsae({n1});
  mixed.push_back(new_capsa(0, Value::text("n1")));
  EXPECT_EQ(run(order_call("unique"), std::move(mixed)).size(), 2u) << "a node never matches a value";

  // Nine distinct nodes folded into one survivor: eight refs, one further.
  Context many;
  // The anchors are all 0 and the topics equal, so the nine capsae differ only in their node sets.
  // The survivor's sample stops at eight references and counts the ninth in further().
  for (NodeId i = 0; i < 9; ++i) {
    Capsa capsa = new_capsa(0, Value::integer(7));
    capsa.nodes = node_set_of_node(200 + i, 1);
    many.push_back(std::move(capsa));
  }
  const Context folded = run(order_call("unique"), std::move(many));
  ASSERT_EQ(folded.size(), 1u);
  EXPECT_EQ(folded[0].nodes.sample.refs().size(), 8u);
  EXPECT_EQ(folded[0].nodes.sample.further(), 1u);
}

TEST_F(SortCommands, SortByValueOrFromTheEnd) {
  Context mixed;
  for (Value v : {Value::integer(10), Value::text("a"), Value::text("9"), Value()}) mixed.push_back(new_capsa(0, v));
  EXPECT_EQ(ordered_topics(run(order_call("sort"), std::move(mixed))), (Strings{"", "9", "10", "a"}))
      << "Null first, the text 9 as the number 9";

  Context words;
  // Read backwards the words are "bab", "ba", "b" and "ab", whose order is "ab", "b", "ba", "bab".
  // That gives "ba", "b", "ab", "bab".
  for (const char* w : {"bab", "ab", "b", "ba"}) words.push_back(new_capsa(0, Value::text(w)));
  std::vector<CommandArg> atergo;
  atergo.push_back(order_text_arg("atergo"));
  EXPECT_EQ(ordered_topics(run(order_call("sort", std::move(atergo)), std::move(words))), (Strings{"ba", "b", "ab", "bab"}));

  Context numbers;
  // By value 9 would come first. Read from the end the texts are "01" and "9", so 10 leads.
  for (Value v : {Value::integer(10), Value::integer(9)}) numbers.push_back(new_capsa(0, v));
  std::vector<CommandArg> by_text;
  by_text.push_back(order_text_arg("atergo"));
  EXPECT_EQ(ordered_topics(run(order_call("sort", std::move(by_text)), std::move(numbers))), (Strings{"10", "9"}))
      << "a tergo compares display texts, never values";

  // Nodes sort by name and keep their anchors; a nameless one first.
  const Context nodes = run(order_call("sort"), node_capsae({n3, 999, n1}));
  EXPECT_EQ(ordered_topics(nodes), (Strings{"", "n1", "n3"}));
  EXPECT_EQ(nodes[1].anchor, n1);
  std::vector<CommandArg> nodes_atergo;
  nodes_atergo.push_back(order_text_arg("atergo"));
  const Context from_end = run(order_call("sort", std::move(nodes_atergo)), node_capsae({n3, 999, n1}));
  EXPECT_EQ(ordered_topics(from_end), (Strings{"", "n1", "n3"})) << "the nameless node as the empty text";
  EXPECT_EQ(from_end[0].anchor, 999u);

  // Equal values keep their input order.
  Context ties;
  // The anchors 10, 11 and 12 hold 1, 0 and 1. The 0 moves to the front and the two ones must
  // follow as 10, then 12, which only a stable sort guarantees.
  for (NodeId i = 0; i < 3; ++i) ties.push_back(new_capsa(10 + i, Value::integer(i == 1 ? 0 : 1)));
  const Context stable = run(order_call("sort"), std::move(ties));
  EXPECT_EQ(stable[1].anchor, 10u);
  EXPECT_EQ(stable[2].anchor, 12u);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(SortCommands, ALocaleWithoutCollationIsRecordedAndTheSortGoesOn) {
  struct Case {
    std::vector<const char*> args;
    Strings sorted;
    const char* error;
  };
  // With the locale refused, the words fall back to the order used without one. "atergo" still
  // takes effect beside a refused locale: "a", "ba", "b", "ab" is the order of "a", "ab", "b",
  // "ba" read backwards. The last row checks that a quote and a newline in the locale are escaped
  // in the message.
  const std::vector<Case> cases = {
      // Unknown or unsupported: no collation, by the registry's answer.
      {{"xx"}, {"a", "ab", "b", "ba"}, R"(sort: no collation for locale "xx")"},
      {{"th"}, {"a", "ab", "b", "ba"}, R"(sort: no collation for locale "th")"},
      {{"zh-CN"}, {"a", "ab", "b", "ba"}, R"(sort: no collation for locale "zh-CN")"},
      {{"xx", "atergo"}, {"a", "ba", "b", "ab"}, R"(sort: no collation for locale "xx")"},
      {{"a\"\n"}, {"a", "ab", "b", "ba"}, R"(sort: no collation for locale "a\"\n")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<CommandArg> args;
    for (const char* a : c.args) args.push_back(order_text_arg(a));
    Context words;
    for (const char* w : {"b", "ab", "ba", "a"}) words.push_back(new_capsa(0, Value::text(w)));
    EXPECT_EQ(ordered_topics(run(order_call("sort", std::move(args)), std::move(words))), c.sorted);
    // The error is read in every round, which ties each message to the case that caused it.
    EXPECT_EQ(take_frame_error(), std::optional<std::string>(c.error));
  }
  // The comparator is chosen, and the locale refused, also with nothing to sort.
  std::vector<CommandArg> args;
  args.push_back(order_text_arg("xx"));
  EXPECT_TRUE(run(order_call("sort", std::move(args)), {}).empty());
  EXPECT_EQ(take_frame_error(), std::optional<std::string>(R"(sort: no collation for locale "xx")"));
}

TEST_F(SortCommands, ALocaleSortsByItsCollation) {
  struct Case {
    std::vector<const char*> args;
    Strings words;
    Strings sorted;
  };
  // "de-CH" shows that a tag with a region can find a collation. In the Czech row a plain
  // character order would put "chata" before "hrad"; the collation puts it after.
  const std::vector<Case> cases = {
      {{"de"}, {"b", "ab", "ba", "a"}, {"a", "ab", "b", "ba"}},
      {{"de-CH"}, {"ba", "ab"}, {"ab", "ba"}},
      {{"de", "atergo"}, {"b", "ab", "ba", "a"}, {"a", "ba", "b", "ab"}},
      // Czech: ch is a letter of its own after h; a tergo reads it as one still.
      {{"cs"}, {"chata", "hrad", "cena", "ilo"}, {"cena", "hrad", "chata", "ilo"}},
      {{"cs", "atergo"}, {"ach", "ah", "ai"}, {"ah", "ach", "ai"}},
      // Accents weigh less than letters, case not at all (E and e keep their order).
      {{"en"}, {"f", "\xC3\xA9", "E", "e", "a"}, {"a", "E", "e", "\xC3\xA9", "f"}},
      {{"sv"}, {"\xC3\xB6", "z", "o"}, {"o", "z", "\xC3\xB6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<CommandArg> args;
    for (const char* a : c.args) args.push_back(order_text_arg(a));
    Context words;
    for (const std::string& w : c.words) words.push_back(new_capsa(0, Value::text(w)));
    EXPECT_EQ(ordered_topics(run(order_call("sort", std::move(args)), std::move(words))), c.sorted);
    EXPECT_EQ(take_frame_error(), std::nullopt);
  }
  // Numbers sort by their display texts under a locale.
  std::vector<CommandArg> args;
  // Once a locale is given as an argument even integers compare as texts, so 10 stands before 9. A
  // locale from the run settings does not do this, as the next test shows.
  args.push_back(order_text_arg("de"));
  EXPECT_EQ(ordered_topics(run(order_call("sort", std::move(args)), value_capsae({10, 9}))), (Strings{"10", "9"}));
}

TEST_F(SortCommands, ARunLocaleOrdersTextsAndFallsBackToTheRootOrder) {
  for (const char* locale : {"cs", "xx-YY"}) {
    RunSettings settings;
    settings.locale = locale;
    // A second frame inside the fixture's, holding the settings under test. It lives for one round
    // of the loop, so the next locale starts from a new frame.
    RunFrameScope inner(std::move(settings));
    Context words;
    for (const char* w : {"chata", "hrad", "b", "a"}) words.push_back(new_capsa(0, Value::text(w)));
    // Compared as a string_view, since == on two char pointers would compare addresses and not the
    // text.
    const Strings expected = std::string_view(locale) == "cs" ? Strings{"a", "b", "hrad", "chata"}
                                                                : Strings{"a", "b", "chata", "hrad"};
    EXPECT_EQ(ordered_topics(run(order_call("sort"), std::move(words))), expected) << locale;
    EXPECT_EQ(take_frame_error(), std::nullopt) << "no message: the root order stands in";
    // Numbers keep their natural order beside a run locale.
    EXPECT_EQ(ordered_topics(run(order_call("sort"), value_capsae({10, 9}))), (Strings{"9", "10"}));
  }
  RunSettings unset;
  // An empty string is not looked up as a locale: no error is recorded and the numbers sort as
  // usual.
  unset.locale = "";
  RunFrameScope inner(std::move(unset));
  EXPECT_EQ(ordered_topics(run(order_call("sort"), value_capsae({2, 1}))), (Strings{"1", "2"}));
  EXPECT_EQ(take_frame_error(), std::nullopt) << "an empty run locale is none";
}

TEST_F(SortCommands, TheStageTableRoutesTheFive) {
  // The stage comes out of the parser and goes through dispatch_command, so this covers the route
  // from a written command to sort_commands that the hand-built calls skip.
  Stages stages = stages_of("/a @| last(2)");
  EXPECT_EQ(ordered_topics(dispatch_command(stages.at(0), value_capsae({1, 2, 3}), env())), (Strings{"2", "3"}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo
