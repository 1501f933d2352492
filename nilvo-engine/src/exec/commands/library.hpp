#pragma once

// A library: an in-process command provider that a run carries under a name.
// Stages written "name:command" reach its commands; the run driver asks it
// before the run whether it can be used and checks each call against the
// command's declaration. Libraries are shared between runs and threads, so
// their handles count atomically and their operations must be thread-safe.
// A header of its own, over values alone: the run settings carry libraries, so
// it sits below the run frame and the capsa, which the stages' headers need.

#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// One option a command declares. `name` is the long spelling without dashes
// ("*" accepts any option); `alias` a second spelling matched exactly as
// written, dashes included ("-n").
struct OptionDecl {
  std::string name;
  std::optional<std::string> alias;
  bool takes_value = false;

  friend bool operator==(const OptionDecl&, const OptionDecl&) = default;
};

struct OperandDecl {
  std::string name;  // a last operand named "..." takes any number more
  bool required = false;
  std::vector<std::string> choices;

  friend bool operator==(const OperandDecl&, const OperandDecl&) = default;
};

// How the piped value fills an operand: always, only when the call gives
// fewer operands than the command names, or never.
enum class PipedFill : std::uint8_t { always = 0, when_short = 1, never = 2 };

// The pipe a command rides: "|", "@|" or either.
enum class CommandStage : std::uint8_t { plain = 0, aggregation = 1, either = 2 };

// What a library declares for one command.
struct CommandSynopsis {
  PipedFill piped = PipedFill::never;
  std::size_t piped_index = 0;  // the operand the piped value fills
  std::string name;
  std::vector<OperandDecl> operands;
  std::vector<OptionDecl> options;
  CommandStage stage = CommandStage::either;
  std::string result;

  friend bool operator==(const CommandSynopsis&, const CommandSynopsis&) = default;
};

// One option of a call, the word as written ("--limit", "-n") until the
// stage normalises it; no value for a bare switch.
struct GivenOption {
  std::string word;
  std::optional<Value> value;
};

struct CommandCall {
  std::vector<Value> arguments;  // the positional arguments in order
  std::vector<GivenOption> options;
  std::optional<Value> input;
  bool aggregate = false;  // written after "@|"
};

// A call that gave no value. Per capsa a fatal error ends the stage and a
// non-fatal one gives Null for that capsa; behind "@|" either ends it.
struct LibraryError {
  bool fatal = false;
  std::string message;
};

class Library {
 public:
  virtual ~Library();
  // The registered name; must not use the run context (it is asked while
  // the current frame is held).
  virtual std::string_view name() const = 0;
  // The command's declaration, or the library's message for a command it
  // does not know.
  virtual std::expected<CommandSynopsis, std::string> command(std::string_view command) const = 0;
  virtual std::expected<Value, LibraryError> call(std::string_view command, CommandCall call) = 0;
  // None when the library can be used in this run, else the reason.
  virtual std::optional<std::string> check_usable() const = 0;
};

// Not `LibraryHandle`: that name is the library value's handle.
using RunLibraryHandle = std::shared_ptr<Library>;

}  // namespace nilvo
