#pragma once

// A library command call checked against the command's declaration before
// the run: the pipe it rides, how many operands it takes, which options it
// knows and whether they take values. Every refusal quotes the synopsis.

#include "nilvo-engine/src/exec/commands/library.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// The pipe a call was written after.
enum class CallPipe : std::uint8_t { plain = 0, aggregation = 1 };

// None when the call fits; else the refusal, or the library's own message
// when it does not know the command.
std::optional<std::string> check_command_call(const Library& library, std::string_view command,
                                              std::span<const CommandArg> arguments, CallPipe pipe);

// "@| L:c(x; [y]; --all ; -n/--limit=…) → text".
std::string command_synopsis(std::string_view library_name, const CommandSynopsis& synopsis);

// "--limit", "-n/--limit=…"; the any-option "*" as "--…".
std::string option_synopsis_word(const OptionDecl& option);

// The call's option words put in the form the command's body reads: a word
// that names a declared option (as `check_command_call` matches it) becomes
// that option's long name, any other word loses its leading dashes. The list
// comes back in the same storage.
std::vector<GivenOption> map_fields_with_context(std::vector<GivenOption> options, const CommandSynopsis& synopsis);

// Whether an argument writes the piped value "$_" itself (an operand, or an
// option's value).
bool find_quoted_option(std::span<const CommandArg> arguments);

}  // namespace nilvo
