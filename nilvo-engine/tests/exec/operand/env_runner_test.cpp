// Environment commands run for real: scripts in a temporary directory, the
// system's sh, each case under a ten-second alarm so a hang fails the run.

#include "nilvo-engine/src/exec/operand/services.hpp"

#include "nilvo-engine/src/exec/commands/stages.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace nilvo {
namespace {

namespace fs = std::filesystem;
using Kind = CommandOutcome::Kind;
using Args = std::vector<std::string>;

// Gives each case its own directory and an environment without SHELL, and puts both back
// afterwards. The alarm is armed before anything else, because the default action of its signal
// ends the whole test process and so also covers a hang in the set-up.
class EnvRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    ::alarm(10);
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string;
    // afterwards it holds the real name that goes into dir.
    std::string pattern = (fs::temp_directory_path() / "nilvo-env-XXXXXX").string();
    // A failed assertion returns from here before SHELL is touched, so TearDown then has nothing
    // to restore.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    const char* shell = std::getenv("SHELL");
    // Copied before the unsetenv below, which may invalidate the pointer getenv returned.
    if (shell != nullptr) saved_shell = shell;
    ::unsetenv("SHELL");
  }
  void TearDown() override {
    ::alarm(0);
    if (saved_shell) ::setenv("SHELL", saved_shell->c_str(), 1);
    std::error_code ignored;
    // The error_code overloads keep a failed clean-up from throwing out of TearDown.
    fs::permissions(dir, fs::perms::owner_all, ignored);
    fs::remove_all(dir, ignored);
  }

  // A script of `body` under sh, executable unless asked otherwise.
  std::string script(const std::string& name, const std::string& body, bool executable = true) {
    const std::string path = (dir / name).string();
    // The stream is a temporary, closed at the end of this statement. A file still open for
    // writing could be refused by exec as busy.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  }

  EnvironmentEntry exec_env(const std::string& path) const { return EnvironmentEntry{"e", "exec:" + path, false}; }
  EnvironmentEntry exec_dir() const { return exec_env(dir.string()); }

  fs::path dir;
  std::optional<std::string> saved_shell;
};

const EnvironmentEntry shell_env{"e", "shell:", true};

TEST(CommandArguments, OptionsThenOperands) {
  const std::vector<CommandOption> options = {{"--depth", "2"}, {"-n", "5"}, {"--all", std::nullopt}, {"-", "x"}};
  const Args operands = {"a", "b"};
  // A name with two dashes is joined to its value by "=", while "-n" and the bare "-" put the
  // value in an argument of its own. An option without a value stands alone, and the operands come
  // last.
  EXPECT_EQ(build_command_arguments(options, operands),
            (Args{"--depth=2", "-n", "5", "--all", "-", "x", "a", "b"}));
}

TEST_F(EnvRunner, ShellArgumentsArriveWholeAndStatusesAreJudged) {
  // Each argument printed on a line of its own: blanks and quotes stay inside.
  const CommandOutcome echoed =
      run_environment_command(shell_env, "printf", Args{"[%s]\\n", "a b", "\"'"}, "");
  // printf repeats its format for each remaining argument, so two arguments make two bracketed
  // lines. An argument split at its blank would show up as a third.
  EXPECT_EQ(echoed, (CommandOutcome{Kind::Output, "[a b]\n[\"']\n"}));

  EXPECT_EQ(run_environment_command(shell_env, "nosuch", {}, ""),
            (CommandOutcome{Kind::Unavailable, "environment 'e' has no command 'nosuch' (shell: command not found)"}));
  // The command name is never read as shell text.
  EXPECT_EQ(run_environment_command(shell_env, "echo hi; true", {}, "").kind, Kind::Unavailable);

  // Signal 9 cannot be caught, so the script surely ends by a signal and has no exit status to
  // report.
  script("die", "kill -9 $$");
  EXPECT_EQ(run_environment_command(exec_dir(), "die", {}, ""),
            (CommandOutcome{Kind::Failed, "environment 'e': 'die' failed (signal: 9)"}));

  // A shell uses 127 for a command it did not find, which makes "nosuch" above Unavailable. From a
  // file that did start, the same number is an ordinary failure.
  script("x", "exit 127");
  EXPECT_EQ(run_environment_command(exec_dir(), "x", {}, ""),
            (CommandOutcome{Kind::Failed, "environment 'e': 'x' failed (exit status: 127)"}));
}

TEST_F(EnvRunner, ASingleFileAnswersToItsNameAndStem) {
  const std::string path = script("report.py", "echo ran \"$@\"");
  const EnvironmentEntry env = exec_env(path);
  // The "#!" line decides what runs the file, so sh runs it in spite of the ".py" in its name.
  EXPECT_EQ(run_environment_command(env, "report.py", Args{"-v"}, ""), (CommandOutcome{Kind::Output, "ran -v\n"}));
  EXPECT_EQ(run_environment_command(env, "report", {}, ""), (CommandOutcome{Kind::Output, "ran\n"}));
  EXPECT_EQ(run_environment_command(env, "x", {}, ""),
            (CommandOutcome{Kind::Unavailable, "not yet supported: environment 'e' has one command, 'report' (exec:" +
                                                   path + "), not 'x'"}));

  // The name fits the stem, so the lookup succeeds and the error is the one the system gives at
  // launch.
  const std::string gone = (dir / "gone.py").string();
  EXPECT_EQ(run_environment_command(exec_env(gone), "gone", {}, ""),
            (CommandOutcome{Kind::Unavailable,
                            "environment 'e': cannot run 'gone': No such file or directory (errno 2)"}));
}

TEST_F(EnvRunner, ADirectoryRunsOnlyRegularFilesDirectlyInsideIt) {
  script("ok", "echo ok");
  fs::create_directory(dir / "sub");
  script("sub/b", "echo nested");
  const std::string refusal_tail = "' (exec:" + dir.string() + ")";
  // "sub/b" is a runnable script and is refused only for its place. "sub", "..", "." and the empty
  // name lead to directories.
  for (const std::string name : {"missing", "sub", "..", "sub/b", ".", ""}) {
    EXPECT_EQ(run_environment_command(exec_dir(), name, {}, ""),
              (CommandOutcome{Kind::Unavailable, "not yet supported: environment 'e' has no command '" + name +
                                                     refusal_tail}))
        << name;
  }
  EXPECT_EQ(run_environment_command(exec_dir(), "ok", {}, ""), (CommandOutcome{Kind::Output, "ok\n"}));

  // A file without execute permission is still found by name. It fails at launch with the system's
  // message, not with the "has no command" refusal above.
  script("plain", "echo never", false);
  EXPECT_EQ(run_environment_command(exec_dir(), "plain", {}, ""),
            (CommandOutcome{Kind::Unavailable, "environment 'e': cannot run 'plain': Permission denied (errno 13)"}));

  // A NUL would cut the argument short: nothing starts.
  const std::uint64_t before = child_launch_count();
  // The length is needed: built from the literal alone, the string would end at the NUL and be
  // just "a".
  const std::string nul("a\0b", 3);
  const std::string refusal = "environment 'e': cannot run 'ok': the command or an argument holds a NUL byte";
  EXPECT_EQ(run_environment_command(exec_dir(), "ok", Args{nul}, ""), (CommandOutcome{Kind::Unavailable, refusal}));
  EXPECT_EQ(run_environment_command(shell_env, "ok", Args{nul}, "").text,
            "environment 'e': cannot run 'ok': the command or an argument holds a NUL byte");
  EXPECT_EQ(child_launch_count(), before);
}

TEST_F(EnvRunner, InputAndOutputBytes) {
  script("raw", "cat");
  // A missing final line end is added to the input ("a\nb" arrives as "a\nb\n"), one already there
  // is not doubled, and empty input stays empty.
  const struct {
    std::string input;
    std::string arrives;
  } inputs[] = {
      {"a\nb", "a\nb\n"},
      {"a\n", "a\n"},
      {"", ""},
  };
  for (const auto& c : inputs) {
    EXPECT_EQ(run_environment_command(exec_dir(), "raw", {}, c.input), (CommandOutcome{Kind::Output, c.arrives}))
        << c.input;
  }

  // A child that never reads a large input still gives its output and status.
  script("early", "echo done");
  // One mebibyte is more than a pipe usually buffers, so with a child that never reads, the write
  // cannot complete. The runner must neither wait for it nor die of the broken pipe.
  EXPECT_EQ(run_environment_command(exec_dir(), "early", {}, std::string(1 << 20, 'x')),
            (CommandOutcome{Kind::Output, "done\n"}));

  // Invalid bytes are replaced, a leading mark and the final line end stay.
  script("bytes", "printf '\\357\\273\\277a\\377\\n'");
  // The literal is split because "a" is a hex digit and would otherwise be taken into the escape
  // before it. The lone byte 377 (octal) becomes the three bytes of U+FFFD.
  EXPECT_EQ(run_environment_command(exec_dir(), "bytes", {}, ""),
            (CommandOutcome{Kind::Output, "\xEF\xBB\xBF" "a\xEF\xBF\xBD\n"}));
}

TEST_F(EnvRunner, TheShellComesFromShellWhenSet) {
  // A SHELL that only prints its arguments shows what it was handed.
  const std::string fake = script("fakesh", "printf '%s|' \"$@\"");
  ::setenv("SHELL", fake.c_str(), 1);
  // After "-c" and its text, a shell takes the next argument as $0 and the rest as $@. The command
  // name thus reaches the shell as data, and the fixed text is all it parses.
  EXPECT_EQ(run_environment_command(shell_env, "cmd", Args{"x"}, ""),
            (CommandOutcome{Kind::Output, "-c|\"$0\" \"$@\"|cmd|x|"}));
}

}  // namespace
}  // namespace nilvo
