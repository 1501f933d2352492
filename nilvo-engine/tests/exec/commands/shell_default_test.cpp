// The child runner, the "sh" stage and the "default" stage, with the real
// `sh`: what a command prints becomes the topic, failures become Null without
// a process where none is needed, and both stages leave anchor, registers and
// marks alone while starting the node parts afresh.

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nilvo {
namespace {

using namespace nilvo::testing;

const std::string replacement = "\xEF\xBF\xBD";

Call literal_call(std::string name, Value argument) {
  Call call;
  call.name = std::move(name);
  call.args.push_back(CommandArg{LiteralArg{std::move(argument)}});
  return call;
}

bool sigpipe_blocked() {
  sigset_t current;
  sigemptyset(&current);
  pthread_sigmask(SIG_BLOCK, nullptr, &current);
  return sigismember(&current, SIGPIPE) == 1;
}

bool sigpipe_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

class ShellDefault : public ::testing::Test {
 protected:
  ShellDefault() {
    add_kinds_tree(source);
    source.set_property(n1, "cmd", Value::text("echo from-n1"));
  }

  StageEnv env() { return StageEnv{&source, &state, nullptr, nullptr}; }

  // A capsa with something in every field the stages must keep or renew.
  static Capsa furnished(NodeId anchor, std::optional<Value> topic) {
    Capsa capsa = new_capsa(anchor, std::move(topic));
    capsa.nodes.sample.note(NodeRef{99, 1});
    capsa.nodes.parts = std::make_shared<const std::vector<NodePart>>(
        std::vector<NodePart>{NodePart("p", node_set_of_node(98, 1))});
    capsa.registers.push_back(Register{{}, std::string("r"), Value::integer(9), anchor, 1});
    capsa.marks.push_back(Mark{std::string("m"), anchor});
    return capsa;
  }

  static void expect_kept_and_renewed(const Capsa& capsa, NodeId anchor) {
    EXPECT_EQ(capsa.anchor, anchor);
    EXPECT_TRUE(capsa.nodes.parts == nullptr || capsa.nodes.parts->empty());
    ASSERT_EQ(capsa.registers.size(), 1u);
    EXPECT_EQ(capsa.registers[0].name, "r");
    EXPECT_EQ(shown(capsa.registers[0].value), "i:9");
    EXPECT_EQ(capsa.marks, (std::vector<Mark>{Mark{std::string("m"), anchor}}));
  }

  RunFrameScope frame;
  ValueSource source;
  JoinState state;
};

TEST(ChildRunner, DecodingReplacesEachInvalidSequenceOnce) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain \xC3\xA9", "plain \xC3\xA9"},
      {"\xFF", replacement},
      {"a\xE2\x82", "a" + replacement},                      // a cut-off sequence is one
      {"\xC0\x80", replacement + replacement},               // a bad lead, then a lone continuation
      {"\xED\xA0\x80z", replacement + replacement + replacement + "z"},  // an encoded surrogate
      {"\xEF\xBB\xBF\xFF", "\xEF\xBB\xBF" + replacement},    // a leading mark is the child's own text
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_replacing(c.bytes), c.text) << c.bytes;
}

TEST(ChildRunner, ReportsHowTheChildEnded) {
  const std::uint64_t before = child_launch_count();
  auto exited = run_child({"sh", "-c", "printf out; exit 7"}, std::nullopt);
  ASSERT_TRUE(exited.has_value());
  EXPECT_TRUE(exited->exited);
  EXPECT_EQ(exited->code, 7);
  EXPECT_EQ(exited->output, "out");
  EXPECT_FALSE(exited->succeeded());

  auto killed = run_child({"sh", "-c", "kill -9 $$"}, std::nullopt);
  ASSERT_TRUE(killed.has_value());
  EXPECT_FALSE(killed->exited);
  EXPECT_EQ(killed->code, SIGKILL);
  EXPECT_EQ(child_launch_count(), before + 2);

  // Nothing starts: no program, an unknown one, an argument holding NUL.
  const auto not_started = [](const std::expected<ChildOutcome, ChildError>& ran) {
    return !ran && ran.error().kind == ChildFailure::NotStarted && ran.error().error != 0;
  };
  EXPECT_TRUE(not_started(run_child({}, std::nullopt)));
  EXPECT_TRUE(not_started(run_child({"/nonexistent/nilvo-no-such-program"}, std::nullopt)));
  EXPECT_TRUE(not_started(run_child({"sh", "-c", std::string("echo a\0b", 8)}, std::nullopt)));
  EXPECT_EQ(run_sh_builtin(std::string_view("echo a\0b", 8), nullptr), std::nullopt);
  EXPECT_EQ(child_launch_count(), before + 2);
}

TEST(ChildRunner, TheInputReachesTheCommandWithOneFinalLineFeed) {
  // Byte counts show exactly what arrived on standard input.
  const struct {
    std::optional<Value> input;
    std::string count;
  } cases[] = {
      {Value::text("x"), "2"},
      {Value::text("x\n"), "2"},
      {Value::text(""), "1"},
      {Value(), "1"},  // Null displays as the empty text
      {Value::integer(42), "3"},
      {std::nullopt, "0"},
  };
  for (const auto& c : cases) {
    std::optional<Value> got = run_sh_builtin("wc -c | tr -d ' '", c.input ? &*c.input : nullptr);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->as_text(), c.count) << (c.input ? display_text(*c.input) : "none");
  }
}

TEST(ChildRunner, ALargeInputComesBackWholeAndAnUnreadOneDoesNoHarm) {
  ASSERT_FALSE(sigpipe_blocked());
  std::string big(1 << 20, 'x');
  for (std::size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('a' + i % 26);
  const Value topic = Value::text(big);
  // `timeout` only guards against a hang; the result is checked for content.
  std::optional<Value> echoed = run_sh_builtin("timeout 10 cat", &topic);
  ASSERT_TRUE(echoed.has_value());
  EXPECT_EQ(echoed->as_text().size(), big.size());
  EXPECT_TRUE(echoed->as_text() == big);

  // Commands that stop reading at once or after one byte: the broken pipe is
  // neither fatal nor left pending, and the mask is the caller's again.
  const Value huge = Value::text(std::string(4 << 20, 'y'));
  std::optional<Value> ignored = run_sh_builtin("exit 0", &huge);
  ASSERT_TRUE(ignored.has_value());
  EXPECT_EQ(ignored->as_text(), "");
  std::optional<Value> first = run_sh_builtin("head -c 1", &huge);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->as_text(), "y");
  EXPECT_FALSE(sigpipe_blocked());
  EXPECT_FALSE(sigpipe_pending());
}

// A child that must read its whole input and stops early is killed, reaped
// and reported; one that reads it all is not.
TEST(ChildRunner, AWholeFeedFailsWhenTheChildStopsReading) {
  const std::string huge(4 << 20, 'y');
  auto stopped = run_child({"sh", "-c", "exec 0<&-; sleep 10"}, std::string_view(huge), ChildProgram::search_path,
                           ChildErrors::inherit, ChildFeed::whole);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().kind, ChildFailure::NotFed);
  EXPECT_EQ(stopped.error().error, EPIPE);
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_FALSE(sigpipe_blocked());
  EXPECT_FALSE(sigpipe_pending());

  // A child that ends by itself on a failure before reading everything is
  // reported by its own status, not by the pipe it closed.
  auto exited = run_child({"sh", "-c", "exit 3"}, std::string_view(huge), ChildProgram::search_path,
                          ChildErrors::inherit, ChildFeed::whole);
  ASSERT_TRUE(exited.has_value());
  EXPECT_TRUE(exited->exited);
  EXPECT_EQ(exited->code, 3);
  auto killed = run_child({"sh", "-c", "kill -9 $$"}, std::string_view(huge), ChildProgram::search_path,
                          ChildErrors::inherit, ChildFeed::whole);
  ASSERT_TRUE(killed.has_value());
  EXPECT_FALSE(killed->exited);
  EXPECT_EQ(killed->code, 9);
  // One that ends well without reading everything has not been fed.
  auto ended = run_child({"sh", "-c", "exec 0<&-; exit 0"}, std::string_view(huge), ChildProgram::search_path,
                         ChildErrors::inherit, ChildFeed::whole);
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error().kind, ChildFailure::NotFed);
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  auto counted = run_child({"wc", "-c"}, std::string_view(huge), ChildProgram::search_path, ChildErrors::inherit,
                           ChildFeed::whole);
  ASSERT_TRUE(counted.has_value());
  EXPECT_EQ(counted->output, std::to_string(huge.size()) + "\n");
}

TEST_F(ShellDefault, TheShellStageMakesTheOutputTheTopic) {
  const struct {
    std::string command;
    std::optional<Value> topic;
    std::optional<std::string> text;  // none: Null
  } cases[] = {
      {"echo hi", Value::text("ignored"), "hi"},
      {"cat", Value::text("a"), "a"},
      {"cat", std::nullopt, ""},  // a node capsa sends nothing
      {"cat", Value::integer(5), "5"},
      {"exit 3", Value::text("a"), std::nullopt},
      {"echo printed; exit 1", std::nullopt, std::nullopt},
      {"printf 'a\\r\\n'", std::nullopt, "a\r"},
      {"printf 'a\\n\\n'", std::nullopt, "a\n"},
      {"printf 'a\\nb\\n'", std::nullopt, "a\nb"},  // one topic, not split
      {"printf '\\377'", std::nullopt, replacement},
  };
  for (const auto& c : cases) {
    const std::uint64_t before = child_launch_count();
    Context context;
    context.push_back(furnished(n2, c.topic));
    context = shell_stage(literal_call("sh", Value::text(c.command)), std::move(context), env());
    ASSERT_EQ(context.size(), 1u);
    ASSERT_TRUE(context[0].topic.has_value()) << c.command;
    if (c.text) {
      ASSERT_EQ(context[0].topic->tag(), ValueTag::Text) << c.command;
      EXPECT_EQ(context[0].topic->as_text(), *c.text) << c.command;
    } else {
      EXPECT_TRUE(context[0].topic->is_null()) << c.command;
    }
    EXPECT_EQ(child_launch_count(), before + 1) << c.command;
    EXPECT_EQ(sampled_nodes(context[0].nodes.sample), (Nodes{99})) << c.command;
    expect_kept_and_renewed(context[0], n2);
  }

  // The same through the parser's call.
  const ParsedCall hi = parsed_call("sh(\"echo hi\")");
  Context context = shell_stage(hi.call(), Context{new_capsa(node_a, std::nullopt)}, env());
  EXPECT_EQ(shown(*context.at(0).topic), "t:hi");
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(ShellDefault, NoCommandTextStartsNothing) {
  const ParsedCall empty = parsed_call("sh(\"\")");
  const ParsedCall bare = parsed_call("sh");
  const ParsedCall nothing = parsed_call("sh(/zzz::v)");  // an expression without a value
  Call span;
  span.name = "sh";
  span.args.push_back(CommandArg{SpanArg{1, 2}});
  const std::uint64_t before = child_launch_count();
  for (const Call* call : {&empty.call(), &bare.call(), &nothing.call(), static_cast<const Call*>(&span)}) {
    Context context;
    context.push_back(furnished(n1, Value::text("a")));
    context.push_back(furnished(n2, std::nullopt));
    context = shell_stage(*call, std::move(context), env());
    ASSERT_EQ(context.size(), 2u);
    for (const Capsa& capsa : context) {
      ASSERT_TRUE(capsa.topic.has_value());
      EXPECT_TRUE(capsa.topic->is_null());
    }
    expect_kept_and_renewed(context[0], n1);
    expect_kept_and_renewed(context[1], n2);
  }
  EXPECT_EQ(child_launch_count(), before);
}

TEST_F(ShellDefault, AnExpressionCommandRunsInEachCapsaAndItsNodesAreAdded) {
  const ParsedCall from_node = parsed_call("sh(::cmd)");
  Context context;
  context.push_back(furnished(n1, std::nullopt));
  context.push_back(furnished(n2, std::nullopt));  // n2 has no cmd: nothing runs
  const std::uint64_t before = child_launch_count();
  context = shell_stage(from_node.call(), std::move(context), env());
  ASSERT_EQ(context.size(), 2u);
  EXPECT_EQ(child_launch_count(), before + 1);
  EXPECT_EQ(shown(*context[0].topic), "t:from-n1");
  EXPECT_TRUE(context[1].topic->is_null());
  EXPECT_EQ(sampled_nodes(context[0].nodes.sample), (Nodes{99, n1}));
  expect_kept_and_renewed(context[0], n1);
  expect_kept_and_renewed(context[1], n2);
}

TEST_F(ShellDefault, AnExpressionCommandSeesEachCapsasPosition) {
  // Programs named 1, 2 and 3 on the path: the command text "$ord" runs the
  // one of each capsa's place, so its output shows what "$ord" gave.
  std::string dir = ::testing::TempDir() + "nilvo-sh-ord-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  for (const char* name : {"1", "2", "3"}) {
    const std::string path = dir + "/" + name;
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "#!/bin/sh\necho ran-%s\n", name);
    std::fclose(file);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "/usr/bin:/bin";
  setenv("PATH", (dir + ":" + saved).c_str(), 1);

  const ParsedCall by_place = parsed_call("sh($ord)");
  Context context;
  context.push_back(furnished(n1, std::nullopt));
  context.push_back(furnished(n2, Value::text("t")));
  context.push_back(furnished(n3, std::nullopt));
  context = shell_stage(by_place.call(), std::move(context), env());

  setenv("PATH", saved.c_str(), 1);
  for (const char* name : {"1", "2", "3"}) std::remove((dir + "/" + name).c_str());
  rmdir(dir.c_str());

  ASSERT_EQ(context.size(), 3u);
  std::vector<std::string> topics;
  for (const Capsa& capsa : context) topics.push_back(capsa.topic ? shown(*capsa.topic) : "none");
  EXPECT_EQ(topics, (Strings{"t:ran-1", "t:ran-2", "t:ran-3"}));
  for (std::size_t i = 0; i < context.size(); ++i) expect_kept_and_renewed(context[i], NodeId(n1 + i));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(ShellDefault, DefaultFillsAbsentAndNullTopicsWithALiteral) {
  const ParsedCall zero = parsed_call("default(0)");
  Context context;
  context.push_back(furnished(n1, Value()));
  context.push_back(furnished(n2, Value::integer(5)));
  context.push_back(furnished(n3, std::nullopt));
  context.push_back(furnished(n3, Value::text("")));  // empty is not null
  context = default_stage(zero.call(), std::move(context), env());
  ASSERT_EQ(context.size(), 4u);
  std::vector<std::string> topics;
  for (const Capsa& capsa : context) topics.push_back(shown(*capsa.topic));
  EXPECT_EQ(topics, (Strings{"i:0", "i:5", "i:0", "t:"}));
  // Filled: only the nodes the argument read (none); kept: the capsa's own.
  EXPECT_TRUE(context[0].nodes.sample.empty());
  EXPECT_EQ(sampled_nodes(context[1].nodes.sample), (Nodes{99}));
  EXPECT_TRUE(context[2].nodes.sample.empty());
  EXPECT_EQ(sampled_nodes(context[3].nodes.sample), (Nodes{99}));
  expect_kept_and_renewed(context[0], n1);
  expect_kept_and_renewed(context[1], n2);
  expect_kept_and_renewed(context[2], n3);
  expect_kept_and_renewed(context[3], n3);

  // Without an argument a null topic becomes Null; others stay.
  const ParsedCall bare = parsed_call("default");
  Context plain;
  plain.push_back(new_capsa(n1, std::nullopt));
  plain.push_back(new_capsa(n2, Value::integer(5)));
  plain = default_stage(bare.call(), std::move(plain), env());
  ASSERT_TRUE(plain.at(0).topic.has_value());
  EXPECT_TRUE(plain[0].topic->is_null());
  EXPECT_EQ(shown(*plain[1].topic), "i:5");
}

TEST_F(ShellDefault, DefaultEvaluatesItsOperandOnlyWhereTheTopicIsNull) {
  const ParsedCall w = parsed_call("default(::w)");
  Context context;
  context.push_back(furnished(n1, Value()));
  context.push_back(furnished(n2, Value::integer(5)));
  context.push_back(furnished(n3, std::nullopt));
  context = default_stage(w.call(), std::move(context), env());
  ASSERT_EQ(context.size(), 3u);
  EXPECT_EQ(source.property_asks("w"), 2);
  EXPECT_EQ(shown(*context[0].topic), "i:5");  // n1's w
  EXPECT_EQ(shown(*context[1].topic), "i:5");  // its own
  EXPECT_EQ(shown(*context[2].topic), "i:7");  // n3's w
  EXPECT_EQ(sampled_nodes(context[0].nodes.sample), (Nodes{n1}));
  EXPECT_EQ(sampled_nodes(context[1].nodes.sample), (Nodes{99}));
  EXPECT_EQ(sampled_nodes(context[2].nodes.sample), (Nodes{n3}));
  for (std::size_t i = 0; i < context.size(); ++i) expect_kept_and_renewed(context[i], NodeId(n1 + i));

  // An operand that yields nothing gives Null.
  const ParsedCall none = parsed_call("default(::zzz)");
  Context missing = default_stage(none.call(), Context{new_capsa(n1, std::nullopt)}, env());
  ASSERT_TRUE(missing.at(0).topic.has_value());
  EXPECT_TRUE(missing[0].topic->is_null());
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // The operand stands in for the topic: it sees neither a position nor the
  // Null topic it replaces.
  for (const char* operand : {"default($ord)", "default($_)"}) {
    const ParsedCall read = parsed_call(operand);
    Context context_read;
    context_read.push_back(furnished(n1, Value()));
    context_read.push_back(furnished(n2, std::nullopt));
    context_read = default_stage(read.call(), std::move(context_read), env());
    ASSERT_EQ(context_read.size(), 2u);
    EXPECT_TRUE(context_read[0].topic->is_null()) << operand << " " << shown(*context_read[0].topic);
    EXPECT_TRUE(context_read[1].topic->is_null()) << operand << " " << shown(*context_read[1].topic);
  }
}

}  // namespace
}  // namespace nilvo
