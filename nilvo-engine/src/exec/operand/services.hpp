#pragma once

// Small services beside the operand evaluator: name clause sets, the
// per-thread clock and host slots, and the runner of environment commands
// (an external program fed the stage's values on its standard input).

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- name clauses

// Holds for an item when some name of it matches `pattern` and `expected` is
// set, or no name matches and it is clear.
struct PatternClause {
  NameTest pattern;
  bool expected = true;
};

// True when some clause does not hold, tried in order up to the first that
// does not. No clauses never fail; with no names, a clause expecting a match fails.
bool clause_set_fails(std::span<const PatternClause> clauses, std::span<const std::string> names);

// ---------------------------------------------------------------- per-thread slots

// Empty on every new thread; nothing in a run fills them, so readers take
// the wall clock and the path for an absent host.

// What a host hands the source opener; the opener checks its concrete type.
class HostObject {
 public:
  virtual ~HostObject();
};
using HostHandle = std::shared_ptr<HostObject>;

std::optional<SecondsNanos> pinned_time();
// The pinned seconds, else the real-time clock's whole seconds since the
// epoch (0 for a clock set before it).
std::int64_t now_unix_seconds();
// A new reference to this thread's host object; none when the slot is empty.
HostHandle host_object();

// Fill or empty this thread's slots (hosts and tests).
void set_pinned_time(std::optional<SecondsNanos> instant);
void set_host_object(HostHandle host);

// ---------------------------------------------------------------- environment commands

struct CommandOption {
  std::string name;  // with its leading dashes
  std::optional<std::string> value;
};

// Each option in order ("--name=value" for a long one with a value, the name
// then the value for any other with one, the name alone without), then every
// operand, passed unchanged.
std::vector<std::string> build_command_arguments(std::span<const CommandOption> options,
                                                 std::span<const std::string> operands);

struct CommandOutcome {
  enum class Kind : std::uint8_t { Unavailable, Failed, Output };
  Kind kind = Kind::Unavailable;
  std::string text;  // the message, or the program's decoded output

  friend bool operator==(const CommandOutcome&, const CommandOutcome&) = default;
};

// Runs one command of the environment with `input` on its standard input (a
// final "\n" added to a non-empty input without one) and its output read
// while the input is written. A shell environment runs `SHELL` (else "sh", by
// the search path) with -c '"$0" "$@"', the command and the arguments, so
// nothing is parsed as shell text; an exec environment runs a regular file
// directly inside its directory, or its single program when the command is
// that path's file name or stem, by its full path. Unavailable: the
// environment has no such command, a name or argument holds NUL, or the
// program could not start; Failed: it did not exit with status 0, or could
// not be waited for; Output: its standard output, invalid UTF-8 replaced.
// No time limit.
CommandOutcome run_environment_command(const EnvironmentEntry& environment, std::string_view command,
                                       std::span<const std::string> arguments, std::string_view input);

}  // namespace nilvo
