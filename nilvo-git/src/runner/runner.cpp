/*
 * Builds a git command line, runs it through run_tool and turns the outcome into output or a
 * GitError. The three entry points share git_argv and git_environment, and sort failures in one
 * order: a run that could not start, then output cut off, then git's own exit. run_git adds a
 * UTF-8 check on top of run_git_bytes, while stream_git hands the output to a sink and returns
 * only success or failure.
 */
#include "nilvo-git/src/runner/runner.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

namespace {

// git flushes its output after each record when it goes to a pipe; read
// whole, it is better written in full buffers.
const std::vector<std::string>& git_environment() {
  static const std::vector<std::string> entries = {"GIT_FLUSH=0"};
  return entries;
}

std::vector<std::string> git_argv(std::string_view dir, const std::vector<std::string>& arguments) {
  // The options must precede the subcommand, so {"rev-parse", "HEAD"} in "repo" becomes git -C
  // repo -c core.quotepath=off rev-parse HEAD. Without the quotepath setting git prints "café" in
  // a path as "caf\303\251" in quotes.
  std::vector<std::string> argv = {"git", "-C", std::string(dir), "-c", "core.quotepath=off"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

std::string first_of(const std::vector<std::string>& arguments) {
  // front() on an empty vector is undefined, so an empty list gives an empty name in the message.
  return arguments.empty() ? std::string() : arguments.front();
}

// A run that started and ended: git's own failure, or nothing. git quotes the
// directory it was given, which may be a URL with a password in it.
std::expected<void, GitError> judged(const ToolOutcome& ran, std::string_view dir) {
  // A run that did not exit normally fails whatever its code holds.
  if (ran.exited && ran.code == 0) return {};
  if (utf8_valid_up_to(ran.errors) != ran.errors.size()) return std::unexpected(GitError::git("(git's message is not UTF-8)"));
  return std::unexpected(GitError::git(CredentialMask(dir).apply(trim_white_space(ran.errors))));
}

GitError not_run(const ChildError& error) { return GitError::spawn(IoError::from_errno(error.error)); }

}  // namespace

std::string git_output_bound_message(std::string_view first_argument) {
  return "git " + std::string(first_argument) + ": output exceeds " + std::to_string(tool_output_bound) + " bytes";
}

std::expected<std::string, GitError> run_git_bytes(std::string_view dir, const std::vector<std::string>& arguments) {
  auto ran = run_tool(git_argv(dir, arguments), std::nullopt, {}, tool_output_bound, git_environment());
  if (!ran) return std::unexpected(not_run(ran.error()));
  // Tested before the exit status, so that a run cut short is reported as too much output and not
  // as a failure of git.
  if (ran->output_exceeded) return std::unexpected(GitError::git(git_output_bound_message(first_of(arguments))));
  if (auto failed = judged(*ran, dir); !failed) return std::unexpected(std::move(failed.error()));
  return std::move(ran->output);
}

std::expected<std::string, GitError> run_git(std::string_view dir, const std::vector<std::string>& arguments) {
  auto bytes = run_git_bytes(dir, arguments);
  if (!bytes) return bytes;
  // The length of the valid prefix is also the zero-based offset of the first bad byte: "ab"
  // followed by 0xFF gives 2.
  const std::size_t valid = utf8_valid_up_to(*bytes);
  if (valid != bytes->size())
    return std::unexpected(GitError::git("git " + first_of(arguments) + ": output is not UTF-8 at byte " +
                                         std::to_string(valid)));
  return bytes;
}

std::expected<void, GitError> stream_git(std::string_view dir, const std::vector<std::string>& arguments,
                                         const std::function<bool(std::string_view)>& sink,
                                         const std::function<std::string()>& refusal) {
  auto ran = run_tool(git_argv(dir, arguments), std::nullopt, sink, tool_output_bound, git_environment());
  if (!ran) return std::unexpected(not_run(ran.error()));
  // refusal is called only here, once the run is over, so its text can draw on what the sink
  // gathered.
  if (ran->output_exceeded) return std::unexpected(GitError::git(refusal()));
  return judged(*ran, dir);
}

}  // namespace nilvo
