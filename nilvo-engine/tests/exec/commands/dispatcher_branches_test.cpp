// Stages dispatched through the stage table: what the handler each reaches
// does with the context, the select and jaccard rows, "repeat" with its
// ceiling and fixed point, and the aggregate record and recall.

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// Sends hand-built contexts through dispatch_command one stage at a time and compares the context
// that comes back, flattened to strings, with the error left in the run frame. The frame has to be
// open before the dispatch, since settings such as the loop bound are read from it and the error
// is stored in it. The repeat tests count rounds by the registers that a repeated push leaves
// behind. The signature test covers the comparison of contexts that ignores such repeated
// bindings. The fixture owns the source that env() points to, and each test gets a new one.
class Branches : public ::testing::Test {
 protected:
  Branches() { add_kinds_tree(source); }
  StageEnv env() const { return StageEnv{&source, nullptr, nullptr, nullptr}; }
  ValueSource source;
};

// A context as "node N" for a node capsa, else its topic shown.
Strings outcome(const Context& context) {
  // A topic takes precedence over the node: a capsa that has one shows its value and its anchor
  // stays hidden.
  Strings out;
  for (const Capsa& capsa : context)
    out.push_back(capsa.topic ? shown(*capsa.topic) : "node " + std::to_string(capsa.anchor));
  return out;
}


TEST_F(Branches, EveryStageRunsTheHandlerOfItsRoute) {
  struct Case {
    const char* text;
    Context context;
    Strings out;
    std::optional<std::string> error;
    // Picks the stage of the text to dispatch. The stages before it are parsed but not run, so the
    // context given is what that stage receives directly.
    std::size_t stage = 0;
  };
  const std::string not_a_table =
      "#: 'n1' is not a table: '//*<tabula>' finds the tables of a document, '@| #' reads a stream of rows as one";
  std::vector<Case> cases;
  // Per capsa or over the context, an environment that is not mounted gives nothing.
  cases.push_back({"/a | env:sort", node_capsae({n1}), {},
                   "environment 'env' is not mounted; mount it from the command line ('env=exec:DIR', 'env=shell:')"});
  cases.push_back({"/a @| env:sort", node_capsae({n1}), {},
                   "environment 'env' is not mounted; mount it from the command line ('env=exec:DIR', 'env=shell:')"});
  // Over values, "#" is an aggregate per capsa: one value reads as a sample.
  cases.push_back({"/a | #", value_capsae({1}), {"?"}, std::nullopt});
  // Nothing in gives nothing out, without an error, while a single value above is enough for an
  // answer.
  cases.push_back({"/a | #", {}, {}, std::nullopt});
  // n1 has no k: a Null key joins no group.
  cases.push_back({"/a @| group(::k)", node_capsae({n1}), {}, std::nullopt});
  cases.push_back({"/a @| sort", node_capsae({n1}), {"t:n1"}, std::nullopt});
  // Without members the keyed stage passes the capsa unchanged.
  cases.push_back({"/a @| group(::k) | sort_by(::x)", node_capsae({n1}), {"node 2"}, std::nullopt, 1});
  cases.push_back({"/a | kappa(::x; ::y)", node_capsae({n1}), {"null"}, std::nullopt});
  // Routes with one run it. n1 has no children and no text: JSON null.
  cases.push_back({"/a | json", node_capsae({n1}), {"t:null"}, std::nullopt});
  cases.push_back({"/a | jsonl", node_capsae({n1}), {"t:null"}, std::nullopt});
  cases.push_back({"/a @| count", node_capsae({n1}), {"i:1"}, std::nullopt});
  cases.push_back({"/a @| sum", node_capsae({n1}), {"null"}, std::nullopt});  // the name "n1" is no number
  cases.push_back({"/a @| hapax", node_capsae({n1}), {"t:n1"}, std::nullopt});
  // The pipe selects the command as much as the name does: "@| number" answers the text 1 for n1,
  // and "| number" further down answers null for the same node.
  cases.push_back({"/a @| number", node_capsae({n1}), {"t:1"}, std::nullopt});
  cases.push_back({"/a @| outline", node_capsae({n1}), {"t:"}, std::nullopt});
  cases.push_back({"/a @| corr(::v; ::w)", node_capsae({n1, n3}), {"?"}, std::nullopt});  // a Float
  // Values move one place later: the first place becomes null, 1 takes the second, and 2 falls off
  // the end. The size of the context stays the same.
  cases.push_back({"/a @| shift(1)", value_capsae({1, 2}), {"null", "i:1"}, std::nullopt});
  cases.push_back({"/a | number", node_capsae({n1}), {"null"}, std::nullopt});
  // This error keeps its capsa, with a null topic, unlike the unmounted environment above, which
  // empties the context.
  cases.push_back({"/a | #", node_capsae({n1}), {"null"}, not_a_table});
  // The integer comes back as text, though upper has no letter to change in it.
  cases.push_back({"/a | upper", value_capsae({1}), {"t:1"}, std::nullopt});
  // A capsa with a topic keeps it; in the next row the node capsa, which has none, receives the 0.
  cases.push_back({"/a | default(0)", value_capsae({1}), {"i:1"}, std::nullopt});
  cases.push_back({"/a | default(0)", node_capsae({n1}), {"i:0"}, std::nullopt});
  cases.push_back({"/a | [::v = 1]", node_capsae({n1, n2, n3}), {"node 2"}, std::nullopt});
  for (Case& c : cases) {
    RunFrameScope frame;
    Stages stages = stages_of(c.text);
    // The context is moved out of the row, which is why the loop takes its cases by non-const
    // reference.
    const Context out = dispatch_command(stages.at(c.stage), std::move(c.context), env());
    EXPECT_EQ(outcome(out), c.out) << c.text;
    EXPECT_EQ(take_frame_error(), c.error) << c.text;
  }
}

TEST_F(Branches, JaccardRunsAsAnAggregateOnceItsOperandIsRead) {
  // The operand is read once, at the first capsa, before the aggregate's
  // built-in answers one Float.
  RunFrameScope frame;
  Stages stages = stages_of("/a @| jaccard(/a/n1::v)");
  EXPECT_EQ(outcome(dispatch_command(stages.at(0), value_capsae({7, 8}), env())), (Strings{"?"}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
  // Two capsae and one ask: evaluating the operand per capsa would count 2.
  EXPECT_EQ(source.property_asks("v"), 1);
}

TEST_F(Branches, AConditionSelectAnswersAsItsFilter) {
  // The parser keeps conditions off "@| […]"; the stage is built by hand.
  struct Case {
    const char* filter;
    Context context;
    Strings kept;
  };
  std::vector<Case> cases;
  cases.push_back({"/a | [$ord > 2]", value_capsae({1, 2, 3}), {"i:3"}});
  // n1, n2 and n3 are the nodes 2, 3 and 4, and their w is 5, 6 and 7, so "> 5" drops just the
  // first.
  cases.push_back({"/a | [::w > 5]", node_capsae({n1, n2, n3}), {"node 3", "node 4"}});
  for (Case& c : cases) {
    Stages filter = stages_of(c.filter);
    const Push select{
        SelectStage{StepFilter{StepFilterExpr{std::get<FilterStage>(filter.at(0).node).predicate.clone()}}}};
    RunFrameScope frame;
    // The first dispatch consumes the context, so the second needs a copy made beforehand. Both
    // have to start from equal input for the comparison to mean anything.
    const Context copy = c.context;
    EXPECT_EQ(outcome(dispatch_command(select, std::move(c.context), env())), c.kept) << c.filter;
    EXPECT_EQ(outcome(dispatch_command(filter.at(0), copy, env())), c.kept) << c.filter;
    EXPECT_EQ(take_frame_error(), std::nullopt) << c.filter;
  }
}

// A source whose loops may run longer than the default.
class LongLoopSource : public ValueSource {
 public:
  // 40 lies above the 32 that the refusal messages name, so a ceiling of 33 passes without any
  // setting in the frame.
  std::uint32_t quantifier_hint() const override { return 40; }
};

// "| .x" repeated under the bounds, built as the parser would build it.
Push repeated_push(std::uint64_t min, std::optional<std::uint64_t> max) {
  RepeatStage repeat;
  // The bounds are stored signed. A minimum of 2^63 does not fit and becomes negative, so the
  // handler has to read it back as unsigned before it compares or prints it.
  repeat.min = static_cast<std::int64_t>(min);
  // Without a maximum the field stays unset, which is the open form "{n;}".
  if (max) repeat.max = static_cast<std::int64_t>(*max);
  // Each round pushes one register named x with the current topic and leaves the topic alone, so
  // the number of registers equals the number of rounds.
  repeat.stage = std::make_unique<Push>(Push{PushStage{std::string("x")}});
  return Push{std::move(repeat)};
}

TEST_F(Branches, RepeatRunsToAFixedPointUnderItsCeiling) {
  const std::string ceiling33 = "the loop's explicit ceiling (33) exceeds the quantifier bound (32); raise --quantifier-bound";
  const std::string ceiling50 = "the loop's explicit ceiling (50) exceeds the quantifier bound (32); raise --quantifier-bound";
  const std::string minimum40 = "the loop's minimum (40) exceeds the quantifier bound (32); raise --quantifier-bound";
  constexpr std::uint64_t huge = std::uint64_t{1} << 63;
  struct Case {
    const char* what;
    std::uint64_t min;
    std::optional<std::uint64_t> max;
    std::optional<std::uint64_t> bound;
    std::optional<std::size_t> registers;  // none: refused
    std::optional<std::string> error;
  };
  // With {0;5}, round 1 adds x and changes the context, round 2 binds x to 7 again and changes
  // nothing that counts, so the loop stops with 2 registers. With a minimum of 3, the state after
  // round 3 is the first one compared against, and round 4 matches it. In {5;3} the maximum wins
  // over the larger minimum. {0;33} is refused up front, although it would settle in two rounds.
  const Case cases[] = {
      {"{2;2} runs both rounds", 2, 2, std::nullopt, 2, std::nullopt},
      {"{0;5} stops once nothing changes", 0, 5, std::nullopt, 2, std::nullopt},
      {"{3;} compares from round 3", 3, std::nullopt, std::nullopt, 4, std::nullopt},
      {"{5;3} runs exactly 3", 5, 3, std::nullopt, 3, std::nullopt},
      {"{0;33}", 0, 33, std::nullopt, std::nullopt, ceiling33},
      {"{40;}", 40, std::nullopt, std::nullopt, std::nullopt, minimum40},
      {"{40;50} names the ceiling first", 40, 50, std::nullopt, std::nullopt, ceiling50},
      {"{0;33} under a bound of 40", 0, 33, 40, 2, std::nullopt},
      {"2^63 stays unsigned", huge, std::nullopt, std::nullopt, std::nullopt,
       "the loop's minimum (9223372036854775808) exceeds the quantifier bound (32); raise --quantifier-bound"},
  };
  for (const Case& c : cases) {
    RunSettings settings;
    // An unset bound leaves the default of 32 in force; the row with 40 raises it and lets the
    // same ceiling of 33 through.
    settings.quantifier_bound = c.bound;
    RunFrameScope frame(settings);
    const Push repeat = repeated_push(c.min, c.max);
    Context out = dispatch_command(repeat, value_capsae({7}), env());
    EXPECT_EQ(take_frame_error(), c.error) << c.what;
    if (!c.registers) {
      // A refused loop leaves no capsa, so the row ends before out[0] is read.
      EXPECT_TRUE(out.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_EQ(out[0].registers.size(), *c.registers) << c.what;
  }
}

TEST_F(Branches, RepeatTakesTheSourcesHintAndNeverSettlesOnNaN) {
  {
    LongLoopSource longer;
    add_kinds_tree(longer);
    RunFrameScope frame;
    const Push repeat = repeated_push(0, 33);
    Context out = dispatch_command(repeat, value_capsae({7}), StageEnv{&longer, nullptr, nullptr, nullptr});
    EXPECT_EQ(take_frame_error(), std::nullopt);
    ASSERT_EQ(out.size(), 1u);
    // The higher ceiling is permission, not a target: the loop still settles after its second
    // round.
    EXPECT_EQ(out[0].registers.size(), 2u);
  }
  // NaN equals nothing, itself included: every round counts as a change.
  RunFrameScope frame;
  Context nan;
  nan.push_back(new_capsa(0, Value::real(std::numeric_limits<double>::quiet_NaN())));
  const Push repeat = repeated_push(0, std::nullopt);
  Context out = dispatch_command(repeat, std::move(nan), env());
  ASSERT_EQ(out.size(), 1u);
  // No maximum was given, so the bound itself ends the loop: 32 rounds, one register each.
  EXPECT_EQ(out[0].registers.size(), 32u);
}

TEST(ContextSignatures, CompareTopicsNodesAndTheLatestNamedRegisters) {
  auto with_registers = [](std::optional<Value> topic, std::vector<std::pair<std::optional<std::string>, int>> regs) {
    Capsa capsa = new_capsa(3, std::move(topic));
    for (auto& [name, value] : regs) capsa.registers.push_back(Register{{}, name, Value::integer(value), 3, 1});
    return capsa;
  };
  const Capsa base = with_registers(Value::integer(1), {{"a", 1}, {"b", 2}});
  struct Case {
    const char* what;
    Capsa other;
    bool equal;
  };
  std::vector<Case> cases;
  // A name keeps the place of its first binding and takes the value of its last. For a=9, b=2, a=1
  // that gives a=1, b=2, the same as the base. Had the later a moved behind b, the row would come
  // out like "another order" and be unequal. This is what lets a repeated push settle while its
  // registers still grow.
  cases.push_back({"same", base, true});
  cases.push_back({"a later binding wins", with_registers(Value::integer(1), {{"a", 9}, {"b", 2}, {"a", 1}}), true});
  cases.push_back({"unnamed registers do not count", with_registers(Value::integer(1), {{"a", 1}, {std::nullopt, 5}, {"b", 2}}), true});
  cases.push_back({"another value", with_registers(Value::integer(1), {{"a", 1}, {"b", 3}}), false});
  cases.push_back({"another order", with_registers(Value::integer(1), {{"b", 2}, {"a", 1}}), false});
  cases.push_back({"no topic", with_registers(std::nullopt, {{"a", 1}, {"b", 2}}), false});
  cases.push_back({"another topic", with_registers(Value::integer(2), {{"a", 1}, {"b", 2}}), false});
  // Integer 1 and real 1.0 differ in a signature, so a round that changes just the kind of a
  // number counts as a change.
  cases.push_back({"a number of the other kind", with_registers(Value::real(1.0), {{"a", 1}, {"b", 2}}), false});
  Capsa moved = base;
  moved.anchor = 4;
  cases.push_back({"another node", moved, false});
  for (const Case& c : cases) {
    EXPECT_EQ(signatures_equal(context_signature({base}), context_signature({c.other})), c.equal) << c.what;
  }
  // The number of capsae is part of the signature, even when the extra one is identical.
  EXPECT_FALSE(signatures_equal(context_signature({base}), context_signature({base, base})));
  EXPECT_TRUE(signatures_equal(context_signature({}), context_signature({})));
}

std::string shown_topic_or_record(const Capsa& capsa) {
  if (!capsa.topic) return "node";
  // Records are compared as JSON so that field names and values show up in the expected text.
  if (capsa.topic->tag() == ValueTag::Record) return value_to_json(*capsa.topic);
  return shown(*capsa.topic);
}

TEST_F(Branches, AggregateRecordAndRecallGiveOneCapsa) {
  auto registered = [](std::int64_t topic, std::vector<std::pair<std::string, int>> regs) {
    Capsa capsa = new_capsa(n1, Value::integer(topic));
    for (auto& [name, value] : regs) capsa.registers.push_back(Register{{}, name, Value::integer(value), n1, 1});
    return capsa;
  };
  // The two capsae agree on a and differ on c and on the topic. Each call builds a new context,
  // because the dispatch consumes the one it is given.
  auto pair = [&] {
    Context context;
    context.push_back(registered(1, {{"a", 1}, {"c", 3}}));
    context.push_back(registered(2, {{"a", 1}, {"c", 4}}));
    return context;
  };
  struct Case {
    const char* text;
    Context context;
    std::string topic;
    NodeId anchor;
    std::optional<std::string> error;
  };
  std::vector<Case> cases;
  // Over an empty context these two stages still answer with one capsa, placed at node 0, since
  // there is no capsa to take an anchor from.
  cases.push_back({"/a @| %(b = 2)", {}, R"({"b": 2})", 0, std::nullopt});
  cases.push_back({"/a @| $.a", {}, "null", 0, std::nullopt});
  // The written a = 5 stands over the register a = 1 that both capsae hold, and c, on which they
  // differ, is not in the record. The plain "%" in the next row gives just the field written.
  cases.push_back({"/a @| %%(a = 5; b = 2)", pair(), R"({"a": 5, "b": 2})", n1, std::nullopt});
  cases.push_back({"/a @| %(n = 2)", pair(), R"({"n": 2})", n1, std::nullopt});
  cases.push_back({"/a @| $.a", pair(), "i:1", n1, std::nullopt});
  // The capsae disagree on c: it is no register of the whole context.
  cases.push_back({"/a @| $.c", pair(), "null", n1, std::nullopt});
  // Two names against three values is an error, yet the stage still returns its one capsa, with a
  // null topic at n1.
  cases.push_back({"/a @| %(@(a; b) = @(1; 2; 3))", pair(), "null", n1,
                   "the pairwise field's names and values differ in number, 2 and 3"});
  for (Case& c : cases) {
    RunFrameScope frame;
    Stages stages = stages_of(c.text);
    Context out = dispatch_command(stages.at(0), std::move(c.context), env());
    EXPECT_EQ(take_frame_error(), c.error) << c.text;
    ASSERT_EQ(out.size(), 1u) << c.text;
    EXPECT_EQ(shown_topic_or_record(out[0]), c.topic) << c.text;
    EXPECT_EQ(out[0].anchor, c.anchor) << c.text;
  }
}

TEST_F(Branches, APrefixedCommandRecordsWhatItsPrefixLacks) {
  struct Case {
    const char* text;
    const char* error;
  };
  const char* unmounted =
      "environment 'lib' is not mounted; mount it from the command line ('lib=exec:DIR', 'lib=shell:')";
  // Both pipes must fail alike: the context is emptied, and the message repeats the prefix in its
  // mounting hint.
  const Case cases[] = {
      {"/a | lib:cmd", unmounted},
      {"/a @| lib:cmd", unmounted},
  };
  for (const Case& c : cases) {
    RunFrameScope frame;
    Stages stages = stages_of(c.text);
    EXPECT_TRUE(dispatch_command(stages.at(0), node_capsae({n1}), env()).empty()) << c.text;
    EXPECT_EQ(take_frame_error(), std::optional<std::string>(c.error)) << c.text;
  }
}

}  // namespace
}  // namespace nilvo
