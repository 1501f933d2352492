// The per-capsa built-in stream over double built-ins: which topic and which
// call reach the built-in, how its answers fan a capsa out or drop it, and
// that refusals stay the built-in's (the first one recorded wins). Also the
// entry point's refusal while no library is behind it, through the dispatcher.

#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-engine/tests/exec/commands/builtin_double.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// What a double saw of one call.
struct SeenCall {
  const Call* call;
  std::string name;
  Strings args;  // literal arguments shown; any other kind as "?"
  std::string topic;
};

std::vector<SeenCall>& seen_calls() {
  static std::vector<SeenCall> calls;
  return calls;
}

void note_call(const Call& call, const Value& topic) {
  Strings args;
  for (const CommandArg& arg : call.args) {
    const auto* literal = std::get_if<LiteralArg>(&arg.node);
    args.push_back(literal != nullptr ? shown(literal->value) : "?");
  }
  seen_calls().push_back(SeenCall{&call, call.name, std::move(args), shown(topic)});
}

// A Text topic gives its space-separated words ("" gives none); any other
// topic comes back as it went in.
std::vector<Value> split_words(const Call& call, const Value& topic, const Adapter&) {
  note_call(call, topic);
  if (topic.tag() != ValueTag::Text) return {topic};
  std::vector<Value> words;
  std::string_view rest = topic.as_text();
  while (!rest.empty()) {
    const std::size_t end = rest.find(' ');
    if (end != 0) words.push_back(Value::text(std::string(rest.substr(0, end))));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return words;
}

std::vector<Value> answer_nothing(const Call& call, const Value& topic, const Adapter&) {
  note_call(call, topic);
  return {};
}

// Refuses the even integers with a message naming them; the others come back
// times ten.
std::vector<Value> refuse_even(const Call& call, const Value& topic, const Adapter&) {
  note_call(call, topic);
  if (topic.as_int() % 2 == 0) {
    record_source_error("refused " + std::to_string(topic.as_int()));
    return {};
  }
  return {Value::integer(topic.as_int() * 10)};
}

// Puts a double behind `call_builtin` for the length of a scope.
// The double for the scope, its record of calls cleared.
class BuiltinDouble {
 public:
  explicit BuiltinDouble(BuiltinCaller caller) : scoped_(caller) { seen_calls().clear(); }

 private:
  ScopedBuiltinCaller scoped_;
};

Strings topics_of(const Context& context) {
  Strings out;
  for (const Capsa& capsa : context) out.push_back(capsa.topic ? shown(*capsa.topic) : "node");
  return out;
}

Strings seen_topics() {
  Strings out;
  for (const SeenCall& seen : seen_calls()) out.push_back(seen.topic);
  return out;
}

class BuiltinPerCapsa : public ::testing::Test {
 protected:
  BuiltinPerCapsa() { add_kinds_tree(source); }
  StageEnv env() const { return StageEnv{&source, nullptr, nullptr, nullptr}; }

  // A capsa with something in every list the stream must carry or drop.
  static Capsa furnished(NodeId anchor, std::string topic, NodeId sampled) {
    Capsa capsa = new_capsa(anchor, Value::text(std::move(topic)));
    Register reg;
    reg.name = "r";
    reg.value = Value::integer(7);
    reg.anchor = anchor;
    capsa.registers.push_back(std::move(reg));
    capsa.nodes.sample.note(NodeRef{sampled, 1});
    capsa.nodes.sample.note(NodeRef{sampled + 1, 2});
    capsa.nodes.sample.add_further(3);
    capsa.nodes.parts = std::make_shared<const std::vector<NodePart>>(
        std::vector<NodePart>{NodePart("0", node_set_of_sample_ref(sampled))});
    capsa.piped.push_back(new_capsa(n2, Value::integer(1)));
    capsa.captures = {"c1", "c2"};
    capsa.named_captures = {{"k", "v"}};
    capsa.marks = {Mark{std::string("m"), n3}};
    capsa.bound = {BoundNode{true, n1}};
    capsa.edges = {PathEdge{"ref", n1, n3}};
    return capsa;
  }

  static NodeSet node_set_of_sample_ref(NodeId node) {
    NodeSet set;
    set.sample.note(NodeRef{node, 1});
    return set;
  }

  ValueSource source;
};

TEST_F(BuiltinPerCapsa, AnEmptyContextMakesNoCall) {
  RunFrameScope frame;
  BuiltinDouble words(&split_words);
  const ParsedCall parsed = parsed_call("substr(::v)");
  EXPECT_TRUE(apply_builtin_per_capsa(parsed.call(), {}, env()).empty());
  EXPECT_TRUE(seen_calls().empty());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(BuiltinPerCapsa, ANodeCapsaHandsNullAndTakesTheAnswerAsTopic) {
  RunFrameScope frame;
  BuiltinDouble words(&split_words);
  const ParsedCall parsed = parsed_call("upper");
  Context context = node_capsae({n1});
  context.push_back(new_capsa(n2, Value::integer(4)));
  const Context out = apply_builtin_per_capsa(parsed.call(), std::move(context), env());
  EXPECT_EQ(seen_topics(), (Strings{"null", "i:4"}));
  ASSERT_EQ(out.size(), 2u);
  // The node capsa now holds a value: the built-in's Null.
  ASSERT_TRUE(out[0].topic.has_value());
  EXPECT_TRUE(out[0].topic->is_null());
  EXPECT_EQ(out[0].anchor, n1);
  EXPECT_EQ(shown(*out[1].topic), "i:4");
}

TEST_F(BuiltinPerCapsa, SeveralAnswersFanOutWithTheInputsListsAndOneSharedEmptyPartList) {
  RunFrameScope frame;
  BuiltinDouble words(&split_words);
  const ParsedCall parsed = parsed_call("words");
  Context context;
  context.push_back(furnished(n1, "a b", 40));
  context.push_back(furnished(n3, "c d", 50));
  const Capsa first = context[0];
  const Capsa second = context[1];

  const Context out = apply_builtin_per_capsa(parsed.call(), std::move(context), env());
  EXPECT_EQ(topics_of(out), (Strings{"t:a", "t:b", "t:c", "t:d"}));
  ASSERT_EQ(out.size(), 4u);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Capsa& input = i < 2 ? first : second;
    const Capsa& capsa = out[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(capsa.anchor, input.anchor);
    ASSERT_EQ(capsa.registers.size(), 1u);
    EXPECT_EQ(capsa.registers[0].name, input.registers[0].name);
    EXPECT_EQ(shown(capsa.registers[0].value), "i:7");
    EXPECT_EQ(capsa.registers[0].anchor, input.anchor);
    EXPECT_EQ(capsa.captures, input.captures);
    EXPECT_EQ(capsa.named_captures, input.named_captures);
    EXPECT_EQ(capsa.marks, input.marks);
    EXPECT_EQ(capsa.bound, input.bound);
    EXPECT_EQ(capsa.edges, input.edges);
    EXPECT_TRUE(capsa.piped.empty());
    EXPECT_EQ(capsa.nodes.sample, input.nodes.sample);
    ASSERT_NE(capsa.nodes.parts, nullptr);
    EXPECT_TRUE(capsa.nodes.parts->empty());
    EXPECT_NE(capsa.nodes.parts, input.nodes.parts);
  }
  // One new list per input capsa, shared by the capsae made from it.
  EXPECT_EQ(out[0].nodes.parts, out[1].nodes.parts);
  EXPECT_EQ(out[2].nodes.parts, out[3].nodes.parts);
  EXPECT_NE(out[1].nodes.parts, out[2].nodes.parts);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(BuiltinPerCapsa, NoAnswerDropsTheCapsaAndItsNeighboursKeepTheirOrder) {
  RunFrameScope frame;
  {
    BuiltinDouble words(&split_words);
    const ParsedCall parsed = parsed_call("words");
    Context context;
    for (const char* text : {"a", "", "b c", "", "d"}) context.push_back(new_capsa(n1, Value::text(text)));
    const Context out = apply_builtin_per_capsa(parsed.call(), std::move(context), env());
    EXPECT_EQ(topics_of(out), (Strings{"t:a", "t:b", "t:c", "t:d"}));
    EXPECT_EQ(seen_calls().size(), 5u);
  }
  {
    BuiltinDouble nothing(&answer_nothing);
    const ParsedCall parsed = parsed_call("substr(1)");
    Context context = value_capsae({1, 2});
    context.push_back(new_capsa(n1, std::nullopt));
    EXPECT_TRUE(apply_builtin_per_capsa(parsed.call(), std::move(context), env()).empty());
    EXPECT_EQ(seen_topics(), (Strings{"i:1", "i:2", "null"}));
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(BuiltinPerCapsa, AnAllLiteralCallIsTheSameCallObjectForEveryCapsa) {
  RunFrameScope frame;
  BuiltinDouble words(&split_words);
  const ParsedCall parsed = parsed_call("substr(1; \"x\")");
  apply_builtin_per_capsa(parsed.call(), value_capsae({1, 2, 3}), env());
  ASSERT_EQ(seen_calls().size(), 3u);
  for (const SeenCall& seen : seen_calls()) {
    EXPECT_EQ(seen.call, &parsed.call());
    EXPECT_EQ(seen.args, (Strings{"i:1", "t:x"}));
  }
}

TEST_F(BuiltinPerCapsa, ExpressionArgumentsAreEvaluatedPerCapsaWithoutAnOrdinal) {
  struct Case {
    const char* stage;
    std::vector<Strings> args;  // per capsa at n1, n2, n3
  };
  const Case cases[] = {
      // n2 has no v: Null; the literal between is copied in its place.
      {"substr(::v; 9; ::w)", {{"i:1", "i:9", "i:5"}, {"null", "i:9", "i:6"}, {"i:3", "i:9", "i:7"}}},
      // An argument reads no position, even though the capsae are numbered.
      {"substr($ord)", {{"null"}, {"null"}, {"null"}}},
      {"substr(/zzz::v)", {{"null"}, {"null"}, {"null"}}},
  };
  for (const Case& c : cases) {
    RunFrameScope frame;
    BuiltinDouble words(&split_words);
    const ParsedCall parsed = parsed_call(c.stage);
    const Context out = apply_builtin_per_capsa(parsed.call(), node_capsae({n1, n2, n3}), env());
    EXPECT_EQ(out.size(), 3u) << c.stage;
    ASSERT_EQ(seen_calls().size(), c.args.size()) << c.stage;
    for (std::size_t i = 0; i < c.args.size(); ++i) {
      const SeenCall& seen = seen_calls()[i];
      EXPECT_EQ(seen.name, "substr") << c.stage;
      EXPECT_EQ(seen.args, c.args[i]) << c.stage << " capsa " << i;
      EXPECT_NE(seen.call, &parsed.call()) << c.stage;
    }
    EXPECT_EQ(take_frame_error(), std::nullopt) << c.stage;
  }
}

TEST_F(BuiltinPerCapsa, AFailureKeepsTheOtherResultsAndTheFirstMessageStays) {
  RunFrameScope frame;
  BuiltinDouble refusing(&refuse_even);
  const ParsedCall parsed = parsed_call("upper");
  const Context out = apply_builtin_per_capsa(parsed.call(), value_capsae({1, 2, 3, 4, 5}), env());
  EXPECT_EQ(topics_of(out), (Strings{"i:10", "i:30", "i:50"}));
  EXPECT_EQ(seen_calls().size(), 5u);
  EXPECT_EQ(take_frame_error(), std::optional<std::string>("refused 2"));
}

TEST_F(BuiltinPerCapsa, TheEntryPointRunsTheLibraryOrTheDoubleBehindIt) {
  RunFrameScope frame;
  Stages stages = stages_of("/a | upper");
  // The library reads a number topic by its text.
  EXPECT_EQ(topics_of(dispatch_command(stages.at(0), value_capsae({1, 2}), env())), (Strings{"t:1", "t:2"}));
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // The dispatcher hands a plain-pipe built-in to this stream.
  BuiltinDouble words(&split_words);
  Context context;
  context.push_back(new_capsa(n1, Value::text("p q")));
  EXPECT_EQ(topics_of(dispatch_command(stages.at(0), std::move(context), env())), (Strings{"t:p", "t:q"}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo
