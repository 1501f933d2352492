/*
 * Checks what becomes of the capsae an evaluation yields: folding duplicates together, taking
 * samples and captures from them, and turning them into rows. Each merge case builds a context by
 * hand, merges it with the ordinary or a replaced key text, and compares anchors, topics, samples
 * and registers with the expected survivors in order. The flag tests build queries from small
 * stage helpers, or parse them, and ask whether the result holds values or nodes. The last test
 * passes that flag on to the row builder, where it meets capsae with and without a topic. Only the
 * derived-item test sets a running stage number, and it opens a run frame first.
 */
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/eval/evaluator.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-engine/tests/exec/node_samples.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::refs_of;
using nilvo::testing::reg;
using nilvo::testing::sample_of;

// The highest left-out count there is. Adding to it must stop here: plain unsigned arithmetic
// would turn this value plus 5 into 4.
constexpr std::uint32_t saturated = std::numeric_limits<std::uint32_t>::max();

// Without a topic this is a node capsa, with one a value capsa. Registers, marks and edges are not
// parameters: the tests add them through back() right after pushing the capsa.
Capsa capsa_at(NodeId node, NodeSample sample, std::optional<Value> topic = std::nullopt) {
  Capsa capsa = new_capsa(node, std::move(topic));
  capsa.nodes.sample = sample;
  return capsa;
}

// Consecutive integers from first: int_list(0, 16) holds 0 to 15 and int_list(100, 16) holds 100
// to 115. Equal counts with different starts give lists of one length that share no item.
Value int_list(std::int64_t first, std::size_t count) {
  List items;
  for (std::size_t i = 0; i < count; ++i) items.push_back(Value::integer(first + static_cast<std::int64_t>(i)));
  return list_value(std::move(items));
}

// Every list long enough to be hashed gets one key text, as if all their
// hashes collided.
std::string colliding_key_text(const Value& value) {
  // A list of 16 items is the shortest that lands here. The length stays in the text, so only
  // lists of equal length collide: every 16-item list becomes "@list:16:" and sixteen zeros.
  if (value.is(ValueTag::List) && value.as_list().size() > 15) {
    return "@list:" + std::to_string(value.as_list().size()) + ":0000000000000000";
  }
  // Shorter lists and other values keep their ordinary key text, so a case that passes this
  // function changes nothing but the long lists.
  return display_key_text(value);
}

// What one surviving capsa must look like. The outer size of register_refs is also the expected
// number of registers, so a case must give an entry for each; an empty inner list means that
// register's sample is not compared.
struct Kept {
  NodeId anchor = 0;
  std::optional<std::int64_t> topic;
  std::vector<NodeRef> refs;
  std::uint32_t further = 0;
  std::vector<std::vector<NodeRef>> register_refs;  // per register, in order
};

// The input is a function, so a case's context is built only when the case runs and can be handed
// to the merge as a temporary.
struct MergeCase {
  const char* name;
  std::function<Context()> input;
  std::vector<Kept> expected;
  RegisterKeyText key_text = nullptr;  // null: the ordinary merge
};

// Capsae are duplicates when their anchors are equal and their registers agree in name, value and
// order. The first of them keeps its place in the context, and the later ones only add to its
// samples.
TEST(MergeDuplicateCapsae, FoldsEqualKeysIntoTheFirst) {
  std::vector<MergeCase> cases;

  // The third capsa folds into the first across the one at 8. Its pair {7, 1} is already held, so
  // only {7, 2} and {9, 2} are appended, in the order it carried them.
  cases.push_back({"two branches reaching one node, no registers",
                   [] {
                     Context c;
                     c.push_back(capsa_at(7, sample_of({{7, 1}})));
                     c.push_back(capsa_at(8, sample_of({{8, 1}})));
                     c.push_back(capsa_at(7, sample_of({{7, 2}, {7, 1}, {9, 2}})));
                     return c;
                   },
                   {{7, std::nullopt, {{7, 1}, {7, 2}, {9, 2}}, 0, {}}, {8, std::nullopt, {{8, 1}}, 0, {}}}});

  // A sample has room for eight pairs. Ordinals 1 to 8 fill it, and the pairs with ordinals 9 and
  // 10 are only counted, which gives a left-out count of 2.
  cases.push_back({"ten capsae of one node keep the first eight pairs",
                   [] {
                     Context c;
                     for (std::uint32_t ordinal = 1; ordinal <= 10; ++ordinal) c.push_back(capsa_at(3, sample_of({{3, ordinal}})));
                     return c;
                   },
                   {{3, std::nullopt, {{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}}, 2, {}}}});

  // The second capsa's pair is already held and adds nothing to the count, so the result is just 4
  // + 6 = 10.
  cases.push_back({"left-out counts the duplicates carried are added",
                   [] {
                     Context c;
                     c.push_back(capsa_at(3, sample_of({{3, 1}}, 4)));
                     c.push_back(capsa_at(3, sample_of({{3, 1}}, 6)));
                     return c;
                   },
                   {{3, std::nullopt, {{3, 1}}, 10, {}}}});

  // The first sample is full and its count is at the limit. The second capsa brings a pair that
  // finds no room plus a count of 5, and the third brings another count at the limit; neither may
  // wrap the sum round to a small number.
  cases.push_back({"a saturated left-out count stays saturated",
                   [] {
                     Context c;
                     c.push_back(capsa_at(3, sample_of({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}},
                                                       saturated)));
                     c.push_back(capsa_at(3, sample_of({{2, 1}}, 5)));
                     c.push_back(capsa_at(3, sample_of({}, saturated)));
                     return c;
                   },
                   {{3, std::nullopt, {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}}, saturated, {}}}});

  // A missing name is part of the key like a given one, so equal values alone do not make two
  // registers equal.
  cases.push_back({"a named and an unnamed register of equal value stay apart",
                   [] {
                     Context c;
                     c.push_back(capsa_at(5, sample_of({{5, 1}})));
                     c.back().registers.push_back(reg("k", Value::integer(1)));
                     c.push_back(capsa_at(5, sample_of({{5, 2}})));
                     c.back().registers.push_back(reg(std::nullopt, Value::integer(1)));
                     return c;
                   },
                   {{5, std::nullopt, {{5, 1}}, 0, {{}}}, {5, std::nullopt, {{5, 2}}, 0, {{}}}}});

  // The topic is not part of the key. Topic 20 is lost with the second capsa, yet that capsa's
  // pair {5, 2} still reaches the survivor.
  cases.push_back({"equal registers with different topics merge, the first topic kept",
                   [] {
                     Context c;
                     c.push_back(capsa_at(5, sample_of({{5, 1}}), Value::integer(10)));
                     c.back().registers.push_back(reg("k", Value::text("x")));
                     c.push_back(capsa_at(5, sample_of({{5, 2}}), Value::integer(20)));
                     c.back().registers.push_back(reg("k", Value::text("x")));
                     return c;
                   },
                   {{5, 10, {{5, 1}, {5, 2}}, 0, {{}}}}});

  // Register a gains {12, 2} but not {11, 1}, which it holds already, and register b gains {22,
  // 2}. Nothing crosses from one register to the other or into the capsa's own sample, which stays
  // empty. The comparison loop does not look at the registers' left-out counts; the next test
  // does.
  cases.push_back({"register samples fold position by position",
                   [] {
                     Context c;
                     c.push_back(capsa_at(5, {}));
                     c.back().registers.push_back(reg("a", Value::integer(1), sample_of({{11, 1}})));
                     c.back().registers.push_back(reg("b", Value::integer(2), sample_of({{21, 1}}, 1)));
                     c.push_back(capsa_at(5, {}));
                     c.back().registers.push_back(reg("a", Value::integer(1), sample_of({{12, 2}, {11, 1}})));
                     c.back().registers.push_back(reg("b", Value::integer(2), sample_of({{22, 2}}, 2)));
                     return c;
                   },
                   {{5, std::nullopt, {}, 0, {{{11, 1}, {12, 2}}, {{21, 1}, {22, 2}}}}}});

  // Both capsae hold the same two registers, but the key reads them by position, so a then b
  // differs from b then a.
  cases.push_back({"registers differing in order stay apart",
                   [] {
                     Context c;
                     c.push_back(capsa_at(5, {}));
                     c.back().registers = {reg("a", Value::integer(1)), reg("b", Value::integer(2))};
                     c.push_back(capsa_at(5, {}));
                     c.back().registers = {reg("b", Value::integer(2)), reg("a", Value::integer(1))};
                     return c;
                   },
                   {{5, std::nullopt, {}, 0, {{}, {}}}, {5, std::nullopt, {}, 0, {{}, {}}}}});

  // Both lists have the key text of a 16-item list, though one holds 0 to 15 and the other 100 to
  // 115. A match of key texts is therefore no proof of equality: the values must be compared
  // before folding.
  cases.push_back({"different 16-item lists whose key texts collide stay apart",
                   [] {
                     Context c;
                     c.push_back(capsa_at(5, sample_of({{5, 1}})));
                     c.back().registers.push_back(reg("l", int_list(0, 16)));
                     c.push_back(capsa_at(5, sample_of({{5, 2}})));
                     c.back().registers.push_back(reg("l", int_list(100, 16)));
                     return c;
                   },
                   {{5, std::nullopt, {{5, 1}}, 0, {{}}}, {5, std::nullopt, {{5, 2}}, 0, {{}}}},
                   &colliding_key_text});

  // The counterpart of the case above: after a collision the values are compared and found equal,
  // so the capsae must still fold rather than be kept apart out of caution.
  cases.push_back({"equal 16-item lists under colliding key texts still merge",
                   [] {
                     Context c;
                     c.push_back(capsa_at(5, sample_of({{5, 1}})));
                     c.back().registers.push_back(reg("l", int_list(0, 16)));
                     c.push_back(capsa_at(5, sample_of({{5, 2}})));
                     c.back().registers.push_back(reg("l", int_list(0, 16)));
                     return c;
                   },
                   {{5, std::nullopt, {{5, 1}, {5, 2}}, 0, {{}}}},
                   &colliding_key_text});

  // The second register's text is the very string the first register's list gets as its key, so
  // the kind of the value has to count as well as the spelling.
  cases.push_back({"a text spelling a list key does not merge with the list",
                   [] {
                     Context c;
                     c.push_back(capsa_at(5, {}));
                     c.back().registers.push_back(reg("l", int_list(0, 16)));
                     c.push_back(capsa_at(5, {}));
                     c.back().registers.push_back(reg("l", Value::text(colliding_key_text(int_list(0, 16)))));
                     return c;
                   },
                   {{5, std::nullopt, {}, 0, {{}}}, {5, std::nullopt, {}, 0, {{}}}},
                   &colliding_key_text});

  // No replaced key text here, so the ordinary merge runs. The third list holds 1 to 40 against 0
  // to 39: it has the same length and shares 39 values, yet must stay apart.
  cases.push_back({"equal long lists merge under the real key text",
                   [] {
                     Context c;
                     c.push_back(capsa_at(5, sample_of({{5, 1}})));
                     c.back().registers.push_back(reg("l", int_list(0, 40)));
                     c.push_back(capsa_at(5, sample_of({{5, 2}})));
                     c.back().registers.push_back(reg("l", int_list(0, 40)));
                     c.push_back(capsa_at(5, sample_of({{5, 3}})));
                     c.back().registers.push_back(reg("l", int_list(1, 40)));
                     return c;
                   },
                   {{5, std::nullopt, {{5, 1}, {5, 2}}, 0, {{}}}, {5, std::nullopt, {{5, 3}}, 0, {{}}}}});

  // A failed ASSERT leaves the whole test, so the cases after it do not run; a failed EXPECT lets
  // the loop go on. The trace names the case in either message.
  for (MergeCase& test : cases) {
    SCOPED_TRACE(test.name);
    Context merged = test.key_text ? merge_duplicate_capsae_keyed(test.input(), test.key_text)
                                   : merge_duplicate_capsae(test.input());
    // The sizes must agree before the loop indexes the expected list by the merged position.
    ASSERT_EQ(merged.size(), test.expected.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
      const Capsa& got = merged[i];
      const Kept& want = test.expected[i];
      EXPECT_EQ(got.anchor, want.anchor) << "capsa " << i;
      // Presence is compared first, since the next check reads both topics.
      ASSERT_EQ(got.topic.has_value(), want.topic.has_value()) << "capsa " << i;
      if (want.topic) {
        EXPECT_EQ(got.topic->as_int(), *want.topic) << "capsa " << i;
      }
      EXPECT_EQ(refs_of(got.nodes.sample), want.refs) << "capsa " << i;
      EXPECT_EQ(got.nodes.sample.further(), want.further) << "capsa " << i;
      // Guards the indexing below: the loop runs over the expected registers and reads the merged
      // capsa's at the same positions.
      ASSERT_EQ(got.registers.size(), want.register_refs.size()) << "capsa " << i;
      for (std::size_t r = 0; r < want.register_refs.size(); ++r) {
        if (want.register_refs[r].empty()) continue;  // the case is not about this register's sample
        EXPECT_EQ(refs_of(got.registers[r].nodes.sample), want.register_refs[r]) << "capsa " << i << " register " << r;
      }
    }
  }
}

// Samples add up on folding, but marks and edges do not. The register's left-out counts give 1 + 2
// = 3, while the survivor keeps its own mark at 40 and the duplicate's mark at 41 is dropped.
// Differing marks and edges do not keep the capsae apart either.
TEST(MergeDuplicateCapsae, RegisterLeftOutCountsAddUpAndTheFirstKeepsItsLists) {
  Context input;
  input.push_back(capsa_at(5, {}));
  input.back().registers.push_back(reg("a", Value::integer(1), sample_of({{11, 1}}, 1)));
  input.back().marks.push_back(Mark{std::string("m"), 40});
  input.push_back(capsa_at(5, {}));
  input.back().registers.push_back(reg("a", Value::integer(1), sample_of({}, 2)));
  input.back().marks.push_back(Mark{std::string("m"), 41});
  // The first capsa has no edges. Its empty list must stay empty instead of being filled from the
  // duplicate.
  input.back().edges.push_back(PathEdge{"e", 1, 5});

  const Context merged = merge_duplicate_capsae(std::move(input));
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].registers[0].nodes.sample.further(), 3u);
  EXPECT_EQ(merged[0].marks, (std::vector<Mark>{Mark{std::string("m"), 40}}));
  EXPECT_TRUE(merged[0].edges.empty());
}

// ---------------------------------------------------------------- derived items

TEST(ContextEntryOfCapsa, NodeCapsaTakesTheRunningStageValueCapsaKeepsItsOwn) {
  nilvo::testing::RunFrameScope frame;
  set_stage_ordinal(0, 3);  // the fourth stage runs

  // The capsa has no topic, so its own pair {1, 1} is passed over. The entry is its anchor paired
  // with the number of the running stage: {9, 4}.
  const NodeSet of_node = context_entry_of_capsa(capsa_at(9, sample_of({{1, 1}})));
  EXPECT_EQ(refs_of(of_node.sample), (std::vector<NodeRef>{{9, 4}}));
  EXPECT_EQ(of_node.sample.further(), 0u);
  EXPECT_FALSE(of_node.parts);

  // The topic makes this a value capsa. Its pairs and its left-out count of 7 must come through
  // unchanged, with neither anchor 9 nor stage 4 added.
  Capsa valued = capsa_at(9, sample_of({{1, 1}, {2, 2}}, 7), Value::integer(1));
  valued.nodes.parts = std::make_shared<const std::vector<NodePart>>(std::vector<NodePart>{NodePart("p", {})});
  const NodeSet of_value = context_entry_of_capsa(valued);
  EXPECT_EQ(of_value.sample, valued.nodes.sample);
  // Comparing shared pointers compares addresses, so an equal copy of the parts would fail here.
  EXPECT_EQ(of_value.parts, valued.nodes.parts);  // shared, not copied
}

// The count limits capsae, not registers. The second capsa has no registers but still uses up one
// of the count.
TEST(CollectCaptures, FirstCountCapsaeInOrder) {
  Context context;
  context.push_back(capsa_at(1, {}));
  context.back().registers = {reg("a", Value::integer(1)), reg("b", Value::integer(2))};
  context.push_back(capsa_at(2, {}));
  context.push_back(capsa_at(3, {}));
  context.back().registers = {reg(std::nullopt, Value::integer(3))};
  context.push_back(capsa_at(4, {}));
  context.back().registers = {reg("d", Value::integer(4))};

  auto values_of = [](const std::vector<Register>& registers) {
    std::vector<std::int64_t> values;
    for (const Register& r : registers) values.push_back(r.value.as_int());
    return values;
  };
  EXPECT_TRUE(collect_captures(context, 0).empty());
  // Three capsae give 1 and 2, then nothing, then 3; the fourth capsa's 4 is left out. A count
  // beyond the context, such as 99, takes what there is.
  EXPECT_EQ(values_of(collect_captures(context, 3)), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(values_of(collect_captures(context, 99)), (std::vector<std::int64_t>{1, 2, 3, 4}));
  // One capsa yields both of its registers, in their own order and with their names.
  const std::vector<Register> firsts = collect_captures(context, 1);
  ASSERT_EQ(firsts.size(), 2u);
  EXPECT_EQ(firsts[0].name, std::optional<std::string>("a"));
  EXPECT_EQ(firsts[1].name, std::optional<std::string>("b"));
}

// ---------------------------------------------------------------- the result flag

Push agg(std::string name) {
  // Only the name is set, with no keys or arguments, so the flag cases rest on the stage's name
  // alone.
  AggStage stage;
  stage.name = std::move(name);
  return Push{std::move(stage)};
}

Push nav(bool projects) {
  NavStage stage;
  // This projection belongs to the stage's branch. It is separate from the one query_of may put on
  // the query's own branch, which decides the flag before the first stage.
  if (projects) stage.branch.projection = Projection{ProjectionKind::Property, std::string("x")};
  return Push{std::move(stage)};
}

// The query has one branch without steps. That is enough for these tests, which read the query and
// do not evaluate it.
Query query_of(bool projects, std::vector<Push> stages) {
  Query query;
  query.branches.emplace_back();
  if (projects) query.branches.back().projection = Projection{ProjectionKind::Property, std::string("x")};
  query.pipeline = std::move(stages);
  return query;
}

// Moves the stages in one by one, in argument order. A braced initialiser for the vector would
// copy its elements instead.
template <typename... Stages>
std::vector<Push> stages(Stages... pushes) {
  std::vector<Push> list;
  (list.push_back(std::move(pushes)), ...);
  return list;
}

// The flag starts from the branches' projections and is then carried through the stages in order.
// Some stages set it, some leave it, and group and ungroup save and restore it.
TEST(ResultIsValues, StageRules) {
  struct FlagCase {
    const char* name;
    Query query;
    bool values;
  };
  std::vector<FlagCase> cases;
  cases.push_back({"no stages, no projection", query_of(false, {}), false});
  cases.push_back({"a projection without stages", query_of(true, {}), true});
  // The first branch gives nodes and the second projects. One projecting branch is enough to make
  // the whole result values.
  cases.push_back({"a second branch projecting", [] {
                     Query q = query_of(false, {});
                     q.branches.emplace_back();
                     q.branches.back().projection = Projection{};
                     return q;
                   }(),
                   true});
  // group saves "nodes", count turns the flag to values, and ungroup brings back what was saved,
  // not what count left.
  cases.push_back({"group ... ungroup restores nodes", query_of(false, stages(agg("group"), agg("count"), agg("ungroup"))),
                   false});
  // Starting from values tells a real restore from the case of nothing saved, further down, where
  // ungroup gives nodes.
  cases.push_back({"group ... ungroup restores values", query_of(true, stages(agg("group"), agg("ungroup"))), true});
  cases.push_back({"window saves like group", query_of(false, stages(agg("window"), agg("ungroup"))), false});
  // The first group saves "nodes" and leaves values, and the second saves those values. The single
  // ungroup takes back only the inner save, so the result is still values.
  cases.push_back({"nested groups unwind one at a time",
                   query_of(false, stages(agg("group"), agg("group"), agg("ungroup"))), true});
  // The branch projects, so the flag is values when ungroup runs; with no save to restore it falls
  // to nodes instead of staying as it was.
  cases.push_back({"ungroup with nothing saved", query_of(true, stages(agg("ungroup"))), false});
  cases.push_back({"sort_by keeps nodes", query_of(false, stages(agg("sort_by"))), false});
  cases.push_back({"count gives values", query_of(false, stages(agg("count"))), true});
  cases.push_back({"an unknown aggregate gives values", query_of(false, stages(agg("no_such_thing"))), true});
  // sort_by leaves the flag as it finds it. Together with the case of sort_by on nodes, this shows
  // that it does not force nodes.
  cases.push_back({"a keyed aggregate after values stays values", query_of(true, stages(agg("sort_by"))), true});
  cases.push_back({"nav with a projection", query_of(false, stages(nav(true))), true});
  // A nav stage sets the flag from its own branch, whatever came before it.
  cases.push_back({"nav without one turns values into nodes", query_of(true, stages(nav(false))), false});
  cases.push_back({"filter, select and push keep nodes",
                   query_of(false, stages(Push{FilterStage{}}, Push{SelectStage{}}, Push{PushStage{}})), false});
  cases.push_back({"a command stage gives values", query_of(false, stages(Push{CmdStage{}})), true});
  cases.push_back({"names match byte for byte", query_of(false, stages(agg("Group"), agg("ungroup"))), false});

  for (const FlagCase& test : cases) EXPECT_EQ(result_is_values(test.query), test.values) << test.name;
}

TEST(ResultIsValues, ParsedQueries) {
  struct ParsedCase {
    const char* text;
    bool values;
  };
  const ParsedCase cases[] = {
      {"/a/*", false},
      {"/a/*::v", true},
      {"/a @| group(::k)", true},
      {"/a @| sort_by(::x)", false},
      {"/a | [::x = 1]", false},
  };
  for (const ParsedCase& test : cases) {
    std::optional<Query> query = nilvo::testing::parse_text(test.text);
    ASSERT_TRUE(query) << test.text;
    EXPECT_EQ(result_is_values(*query), test.values) << test.text;
  }
}

// The flag read from the query decides the rows of a context of node capsae.
TEST(RowsFromResults, FlagOfTheQueryShapesTheRows) {
  std::vector<Capsa> nodes;
  nodes.push_back(capsa_at(1, {}));
  nodes.push_back(capsa_at(2, {}));
  // The capsae have no topics, so asking for values yields one null per capsa instead of dropping
  // them or using their node ids. The vector is passed without a move because the next call needs
  // it again.
  const ResultRows counted = rows_from_results(nodes, result_is_values(query_of(false, stages(agg("count")))));
  ASSERT_TRUE(std::holds_alternative<ValueRows>(counted));
  ASSERT_EQ(std::get<ValueRows>(counted).values.size(), 2u);
  EXPECT_TRUE(std::get<ValueRows>(counted).values[0].is_null());
  EXPECT_TRUE(std::get<ValueRows>(counted).values[1].is_null());

  // The same capsae with the flag at nodes give their anchors, in context order.
  const ResultRows sorted = rows_from_results(std::move(nodes), result_is_values(query_of(false, stages(agg("sort_by")))));
  ASSERT_TRUE(std::holds_alternative<NodeRows>(sorted));
  EXPECT_EQ(std::get<NodeRows>(sorted).nodes, (std::vector<NodeId>{1, 2}));

  // The flag says nodes, but one capsa carries a topic. That alone turns all the rows into values,
  // and the capsa without a topic becomes null at its position.
  std::vector<Capsa> one_value;
  one_value.push_back(capsa_at(1, {}));
  one_value.push_back(capsa_at(2, {}, Value::text("v")));
  const ResultRows mixed = rows_from_results(std::move(one_value), false);
  ASSERT_TRUE(std::holds_alternative<ValueRows>(mixed));
  ASSERT_EQ(std::get<ValueRows>(mixed).values.size(), 2u);
  EXPECT_TRUE(std::get<ValueRows>(mixed).values[0].is_null());
  EXPECT_EQ(std::get<ValueRows>(mixed).values[1].as_text(), "v");
}

}  // namespace
}  // namespace nilvo
