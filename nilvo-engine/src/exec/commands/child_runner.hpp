#pragma once

// Running an external program as a child process: its standard input fed from
// a byte string, its standard output collected whole, its standard error left
// to the host or dropped. Shared by the shell stage, the environment commands
// and the sources that ask a named tool (the object store's token tool); kept
// apart from the stage headers so a source can include it alone.

#include <cstdint>
#include <expected>
#include <optional>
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
};

// The failure with the system's error number behind it (0 when none applies).
struct ChildError {
  ChildFailure kind = ChildFailure::NotStarted;
  int error = 0;
};

// How `argv[0]` names the program.
enum class ChildProgram : std::uint8_t { search_path, exact_path };

// Where the child's standard error goes: the host's, or nowhere.
enum class ChildErrors : std::uint8_t { inherit, discard };

// Starts `argv[0]`, found on the search path (or taken as it stands), with the
// host's environment and working directory. With `input`, those bytes are
// written to its standard input while its output is read, then the pipe is
// closed; a child that stops reading early is not an error. Without input its
// standard input is closed at once. Returns once the child has ended; the
// child is reaped whichever way this returns after it started.
std::expected<ChildOutcome, ChildError> run_child(const std::vector<std::string>& argv,
                                                  std::optional<std::string_view> input,
                                                  ChildProgram program = ChildProgram::search_path,
                                                  ChildErrors errors = ChildErrors::inherit);

// A child started with pipes on its standard input and output. The host's
// ends are close-on-exec and blocking; the caller owns them and the process:
// it closes its ends and reaps the child.
struct SpawnedChild {
  int pid = -1;
  int to_child = -1;    // the write end of the child's standard input
  int from_child = -1;  // the read end of its standard output
};

// The one spawn setup every child starts with: `argv[0]` named as `program`
// says, the host's environment and working directory, the calling thread's
// signal mask, SIGPIPE and SIGXFSZ at their default dispositions, standard
// error as `errors` says, and no other descriptor of the host's pipes.
std::expected<SpawnedChild, ChildError> spawn_child(const std::vector<std::string>& argv, ChildProgram program,
                                                    ChildErrors errors);

// Writes all of `bytes` to a blocking descriptor with SIGPIPE blocked for the
// calling thread (one raised meanwhile is taken, not delivered later), so a
// write to a child that has exited fails with EPIPE instead of ending the
// host. Answers 0, or the error number of the failed write.
int write_to_child(int fd, std::string_view bytes);

// Children started successfully by this process so far.
std::uint64_t child_launch_count() noexcept;

}  // namespace nilvo
