#pragma once

// Running an external program as a child process: its standard input fed from
// a byte string, its standard output collected whole, its standard error left
// to the host. Shared by the shell stage and the environment commands.

#include "nilvo-base/src/value/value.hpp"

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
  NotWaited,   // the child ran but its end could not be collected
};

// Starts `argv[0]`, found on the search path, with the host's environment and
// working directory. With `input`, those bytes are written to its standard
// input while its output is read, then the pipe is closed; a child that stops
// reading early is not an error. Without input its standard input is closed at
// once. Returns once the child has ended.
std::expected<ChildOutcome, ChildFailure> run_child(const std::vector<std::string>& argv,
                                                    std::optional<std::string_view> input);

// Children started successfully by this process so far.
std::uint64_t child_launch_count() noexcept;

// `sh -c command` with the input's display text (given a final line feed when
// it lacks one) on standard input, or none. On success the decoded output less
// one final line feed; none when the command could not run or did not exit
// with success status. A command holding NUL does not start.
std::optional<Value> run_sh_builtin(std::string_view command, const Value* input);

}  // namespace nilvo
