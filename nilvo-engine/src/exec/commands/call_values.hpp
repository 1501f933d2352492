#pragma once

// The values a command call hands an environment's command for one input:
// the values of its arguments and the entries of its option segment, both
// evaluated in that input's context.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/library.hpp"
#include "nilvo-engine/src/exec/operand/eval_env.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <optional>
#include <vector>

namespace nilvo {

// The input a call is evaluated for: its node and its evaluation environment,
// handed to every operand unchanged.
struct CallContext {
  const Adapter& source;
  NodeId current = 0;
  EvalEnv env;
};

struct CallValues {
  std::vector<Value> arguments;     // in call order, without gaps
  std::vector<GivenOption> options;  // in call order
  NodeSample sample;                 // the nodes the evaluations noted
};

// A literal's copy; an expression's value (Null for none, the value for one,
// a List for several); a range as the List [start, end], Null for a bound left
// out. None for the other forms, which are no argument values.
std::optional<Value> command_argument_value(const CommandArg& argument, const CallContext& context);

// Only an option of the option segment: its word as written and its value,
// none when it has none, a literal's copy unevaluated, else the operand's value
// as above. Named options and inline operands give none.
std::optional<GivenOption> command_option_entry(const CommandArg& argument, const CallContext& context);

// All argument values first, then all option entries, each pass in call order,
// with a scratch collector around both. No failure of its own: evaluations
// record theirs in the run frame.
CallValues collect_call_values(const Call& call, const CallContext& context);

}  // namespace nilvo
