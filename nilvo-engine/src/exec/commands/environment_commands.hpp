#pragma once

// The two questions the run driver asks of a query before it runs it: does
// any stage call the shell, and which stages name an environment or library
// command. Both go over the whole tree on the common walk (nested queries,
// piped expressions, holes, the inner stages of append, map and repeat), with
// no depth beyond which a stage would go unseen.

#include "nilvo-syntax/src/parser/ast.hpp"

#include <string>
#include <vector>

namespace nilvo {

// A stage whose command is written "prefix:command", both sides non-empty.
struct EnvironmentCommandRef {
  std::string name;                  // the whole command text
  std::vector<CommandArg> arguments;  // a copy of the stage's arguments
  bool aggregation = false;          // written after "@|"
};

// In walk order: an outer stage before the stages nested in its arguments.
std::vector<EnvironmentCommandRef> environment_commands(const Query& query);

// Whether any "cmd" or "agg" stage is named "sh" (shell literals parse to one).
bool uses_shell(const Query& query);

}  // namespace nilvo
