#pragma once

// Running an external program as a child process: its standard input fed from
// a byte string, its standard output collected whole (or handed on as it
// arrives), its standard error left to the host, dropped or captured. Shared
// by the shell stage, the environment commands and the sources that ask a
// named tool (the object store's token tool, git, curl and the other
// command-line clients); kept apart from the stage headers so a source can
// include it alone.

#include "nilvo-base/src/target/target.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct ChildOutcome {
  bool exited = false;  // ended through exit; false: ended by a signal
  int code = 0;         // the exit status, or the number of the ending signal
  std::string output;   // everything the child wrote to its standard output

  bool succeeded() const noexcept { return exited && code == 0; }
};

enum class ChildFailure : std::uint8_t {
  NotStarted,  // no pipes, an argument holding NUL, or the program could not be run
  NotWaited,   // the child ran but its output or its end could not be collected
  NotFed,      // its input could not be written whole; the child was killed and reaped
};

// The failure with the system's error number behind it (0 when none applies).
struct ChildError {
  ChildFailure kind = ChildFailure::NotStarted;
  int error = 0;
};

// How `argv[0]` names the program.
enum class ChildProgram : std::uint8_t { search_path, exact_path };

// Where the child's standard error goes: the host's, nowhere, or a pipe the
// host reads (with standard output, so neither can block the child).
enum class ChildErrors : std::uint8_t { inherit, discard, capture };

// What a failed write of the input means: the child stopped reading and the
// rest is dropped, or the run fails (NotFed) because the child must read it all.
enum class ChildFeed : std::uint8_t { drop_rest, whole };

// Starts `argv[0]`, found on the search path (or taken as it stands), with the
// host's environment and working directory. With `input`, those bytes are
// written to its standard input while its output is read, then the pipe is
// closed; a child that stops reading early is not an error. Without input its
// standard input is closed at once. Returns once the child has ended; the
// child is reaped whichever way this returns after it started.
std::expected<ChildOutcome, ChildError> run_child(const std::vector<std::string>& argv,
                                                  std::optional<std::string_view> input,
                                                  ChildProgram program = ChildProgram::search_path,
                                                  ChildErrors errors = ChildErrors::inherit,
                                                  ChildFeed feed = ChildFeed::drop_rest);

// A child started with pipes on its standard input and output. The host's
// ends are close-on-exec and blocking; the caller owns them and the process:
// it closes its ends and reaps the child.
struct SpawnedChild {
  int pid = -1;
  int to_child = -1;           // the write end of the child's standard input
  int from_child = -1;         // the read end of its standard output
  int errors_from_child = -1;  // the read end of its standard error, when captured
};

// The process group a child starts in: the host's, or one of its own whose
// id is the child's, so the child and all it starts can be signalled as one.
enum class ChildGroup : std::uint8_t { host, own };

// The one spawn setup every child starts with: `argv[0]` named as `program`
// says, the host's environment and working directory, the calling thread's
// signal mask, SIGPIPE and SIGXFSZ at their default dispositions, standard
// error as `errors` says, the process group as `group` says, and no other
// descriptor of the host's pipes. `environment` holds "NAME=value" entries
// that the child gets in place of the host's entries of those names.
std::expected<SpawnedChild, ChildError> spawn_child(const std::vector<std::string>& argv, ChildProgram program,
                                                    ChildErrors errors,
                                                    std::span<const std::string> environment = {},
                                                    ChildGroup group = ChildGroup::host);

// Writes all of `bytes` to a blocking descriptor with SIGPIPE blocked for the
// calling thread (one raised meanwhile is taken, not delivered later), so a
// write to a child that has exited fails with EPIPE instead of ending the
// host. Answers 0, or the error number of the failed write.
int write_to_child(int fd, std::string_view bytes);

// ---------------------------------------------------------------- command-line tools

// What a tool run keeps: its standard output up to this many bytes, its
// standard error up to this many (the rest is read and dropped).
inline constexpr std::uint64_t tool_output_bound = 268'435'456;
inline constexpr std::uint64_t tool_errors_bound = 65'536;

struct ToolOutcome {
  bool exited = false;   // ended through exit; false: ended by a signal
  int code = 0;          // the exit status, or the number of the ending signal
  std::string output;    // its standard output (empty when a sink took it)
  std::string errors;    // the first `tool_errors_bound` bytes of its standard error
  // More output than the bound arrived, or the sink refused a chunk: the
  // child was stopped there.
  bool output_exceeded = false;
  // It sent nothing for `tool_quiet_deadline` (or outlived it once its streams
  // closed): killed, and `errors` says so in place of what it wrote there.
  bool stopped_quiet = false;

  bool succeeded() const noexcept { return exited && code == 0 && !output_exceeded && !stopped_quiet; }
};

// How long a tool may send nothing on either stream before it is killed: a
// tool that hangs (a server that stopped answering it) must not hold the run.
// Tests shorten it.
inline std::chrono::milliseconds tool_quiet_deadline{120000};

// "{program's file name} sent nothing for 120 seconds and was stopped".
std::string tool_quiet_text(std::string_view program, std::chrono::milliseconds deadline);

// Takes the output chunk by chunk as it arrives; false stops the run.
using ToolSink = std::function<bool(std::string_view chunk)>;

// One run of a command-line tool: `argv[0]` found on the search path, no
// shell, the host's environment, standard input fed with `input` (closed at
// once without it), standard output and standard error read together. With
// a sink the output goes to it and is not bounded here. A tool quiet past
// `tool_quiet_deadline` is killed (`stopped_quiet`). The outcome is data;
// each caller words its own messages. `environment` as for spawn_child.
std::expected<ToolOutcome, ChildError> run_tool(const std::vector<std::string>& argv,
                                                std::optional<std::string_view> input, const ToolSink& sink = {},
                                                std::uint64_t output_bound = tool_output_bound,
                                                std::span<const std::string> environment = {});

// What a tool that failed said, as a message may show it: its standard error
// trimmed, invalid UTF-8 as U+FFFD, each credential of `mask` hidden (a tool
// may quote the URL, the password or the token it was given).
std::string tool_errors_text(const ToolOutcome& ran, const CredentialMask& mask);

// Children started successfully by this process so far.
std::uint64_t child_launch_count() noexcept;

}  // namespace nilvo
