// The command-line tool runner with the real `sh`: exit and signal as data,
// both streams read together (a child filling its standard error first does
// not block), the output bound and the sink, and what cannot start.

#include "nilvo-engine/src/exec/commands/child_runner.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace nilvo {
namespace {

TEST(ToolRunner, ExitSignalAndBothStreamsAsData) {
  auto ok = run_tool({"sh", "-c", "printf out; printf err >&2"}, std::nullopt);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->succeeded());
  EXPECT_EQ(ok->output, "out");
  EXPECT_EQ(ok->errors, "err");

  auto failed = run_tool({"sh", "-c", "printf '  boom \\n' >&2; exit 3"}, std::nullopt);
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->succeeded());
  EXPECT_TRUE(failed->exited);
  EXPECT_EQ(failed->code, 3);
  EXPECT_EQ(failed->errors, "  boom \n");

  auto killed = run_tool({"sh", "-c", "kill -9 $$"}, std::nullopt);
  ASSERT_TRUE(killed);
  EXPECT_FALSE(killed->exited);
  EXPECT_EQ(killed->code, SIGKILL);

  // Standard input is fed while both outputs are read.
  auto fed = run_tool({"sh", "-c", "cat; printf done >&2"}, std::string_view("given"));
  ASSERT_TRUE(fed);
  EXPECT_EQ(fed->output, "given");
  EXPECT_EQ(fed->errors, "done");
}

TEST(ToolRunner, EntriesGivenReplaceTheHostsOfTheirNames) {
  ::setenv("NILVO_RUNNER_KEPT", "host", 1);
  ::setenv("NILVO_RUNNER_SET", "host", 1);
  const std::string script = "printf '%s %s %s' \"$NILVO_RUNNER_KEPT\" \"$NILVO_RUNNER_SET\" \"$NILVO_RUNNER_NEW\"";
  const std::vector<std::string> given = {"NILVO_RUNNER_SET=child", "NILVO_RUNNER_NEW=a=b"};
  auto ran = run_tool({"sh", "-c", script}, std::nullopt, {}, tool_output_bound, given);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->output, "host child a=b");
  // The host's own environment is left as it was; without entries the child has it whole.
  auto plain = run_tool({"sh", "-c", script}, std::nullopt);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->output, "host host ");
  const std::vector<std::string> bad = {"NO_EQUALS_SIGN"};
  auto refused = run_tool({"sh", "-c", "true"}, std::nullopt, {}, tool_output_bound, bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ChildFailure::NotStarted);
  ::unsetenv("NILVO_RUNNER_KEPT");
  ::unsetenv("NILVO_RUNNER_SET");
}

TEST(ToolRunner, StandardErrorNeverBlocksAndIsBounded) {
  // 1 MiB on standard error before any output: a runner reading only the
  // output would wait for ever on a child blocked writing its errors.
  auto noisy = run_tool({"sh", "-c", "head -c 1048576 /dev/zero | tr '\\0' e >&2; printf out"}, std::nullopt);
  ASSERT_TRUE(noisy);
  EXPECT_TRUE(noisy->succeeded());
  EXPECT_EQ(noisy->output, "out");
  EXPECT_EQ(noisy->errors.size(), tool_errors_bound);
  EXPECT_EQ(noisy->errors.find_first_not_of('e'), std::string::npos);
}

// A tool that hangs is killed once it has been quiet for the deadline, whether
// it holds its streams open or closed them; one that keeps talking is not.
TEST(ToolRunner, AQuietToolIsStoppedAtTheDeadline) {
  const auto saved = tool_quiet_deadline;
  tool_quiet_deadline = std::chrono::milliseconds(1000);
  const struct Case {
    const char* script;
    bool stopped;
    const char* output;
  } cases[] = {
      {"printf early; exec sleep 600", true, "early"},
      {"exec sleep 600 >&- 2>&-", true, ""},
      {"for i in 1 2 3 4 5 6; do printf .; sleep 0.1; done", false, "......"},
  };
  for (const Case& c : cases) {
    auto ran = run_tool({"sh", "-c", c.script}, std::nullopt);
    ASSERT_TRUE(ran) << c.script;
    EXPECT_EQ(ran->stopped_quiet, c.stopped) << c.script;
    EXPECT_EQ(ran->succeeded(), !c.stopped) << c.script;
    EXPECT_EQ(ran->output, c.output) << c.script;
    if (c.stopped) {
      EXPECT_FALSE(ran->exited);
      EXPECT_EQ(ran->code, SIGKILL);
      EXPECT_EQ(ran->errors, "sh sent nothing for 1 second and was stopped");
    }
  }
  tool_quiet_deadline = saved;
}

TEST(ToolRunner, OutputPastTheBoundStopsTheChild) {
  auto endless = run_tool({"sh", "-c", "exec yes"}, std::nullopt, {}, 1'000'000);
  ASSERT_TRUE(endless);
  EXPECT_TRUE(endless->output_exceeded);
  EXPECT_FALSE(endless->succeeded());
  EXPECT_EQ(endless->output.size(), 1'000'000u);
  auto exact = run_tool({"sh", "-c", "printf 12345"}, std::nullopt, {}, 5);
  ASSERT_TRUE(exact);
  EXPECT_TRUE(exact->succeeded());
  EXPECT_EQ(exact->output, "12345");

  // A sink sees every chunk; refusing one stops the run the same way.
  std::string seen;
  auto sunk = run_tool({"sh", "-c", "printf abc; sleep 0.05; printf def"}, std::nullopt, [&](std::string_view chunk) {
    seen += chunk;
    return true;
  });
  ASSERT_TRUE(sunk);
  EXPECT_TRUE(sunk->succeeded());
  EXPECT_EQ(seen, "abcdef");
  EXPECT_TRUE(sunk->output.empty());
  auto refused = run_tool({"sh", "-c", "exec yes"}, std::nullopt, [](std::string_view) { return false; });
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->output_exceeded);
}

TEST(ToolRunner, WhatCannotStart) {
  auto missing = run_tool({"nilvo-no-such-program-anywhere"}, std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ChildFailure::NotStarted);
  EXPECT_EQ(missing.error().error, ENOENT);
  auto nul = run_tool({"sh", "-c", std::string("echo a\0b", 8)}, std::nullopt);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().kind, ChildFailure::NotStarted);
  const std::uint64_t before = child_launch_count();
  EXPECT_FALSE(run_tool({}, std::nullopt));
  EXPECT_EQ(child_launch_count(), before);
}

}  // namespace
}  // namespace nilvo
