/*
 * Turns each capsa's topic into a table, in place and in order. A capsa that has a topic goes
 * through the built-in, one without is read from the source at its anchor. Either way it leaves
 * with a topic set, so a second pass over the same context would take the built-in path for every
 * capsa.
 */
#include "nilvo-engine/src/exec/commands/table_reading_stage.hpp"

#include "nilvo-engine/src/exec/commands/capsa_model.hpp"
#include "nilvo-engine/src/exec/operand/node_operands.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/tabula/tabula.hpp"
#include "nilvo-engine/src/stdlib/call_builtin.hpp"

#include <algorithm>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

Value read_node_table(const Adapter& source, NodeId node) {
  std::expected<TableData, std::string> table = read_tabula(source, node);
  if (table) return table_value(std::move(*table));
  // The failure stays with this capsa: it gets Null and the loop goes on to the next.
  record_source_error("#: " + table.error());
  return Value();
}

// The built-in's first answer for the topic. Expression arguments are read in
// the capsa's own scope, before its topic is taken out.
Value read_topic_table(const Call& call, bool per_capsa_call, Capsa& capsa, const StageEnv& env) {
  std::optional<Call> own;
  if (per_capsa_call) {
    OperandScope scope = capsa_scope(capsa, 0, env);
    // An argument reads no position: "$ord" in it is Null.
    scope.ordinal.reset();
    own = Call{call.name, evaluate_operand_arguments(call.args, *env.source, capsa.anchor,
                                                     capsa_eval_env(capsa, scope, env))};
  }
  // Moving from an optional leaves it engaged, so the reset is what actually empties the topic.
  const Value topic = std::move(*capsa.topic);
  capsa.topic.reset();
  std::vector<Value> answers = call_builtin(own ? *own : call, topic, *env.source);
  return answers.empty() ? Value() : std::move(answers.front());
}

}  // namespace

Context table_reading_stage(const Call& call, Context context, const StageEnv& env) {
  const bool per_capsa_call = call.has_expression_argument();
  for (Capsa& capsa : context) {
    // The test is for presence, not content: a topic holding Null still goes to the built-in.
    Value answer = capsa.topic ? read_topic_table(call, per_capsa_call, capsa, env)
                               : read_node_table(*env.source, capsa.anchor);
    // Replaced only once the answer exists, because argument expressions are evaluated against the
    // capsa as it arrived.
    capsa.nodes = node_set_of_node(capsa.anchor, current_stage_ordinal());
    capsa.topic = std::move(answer);
  }
  return context;
}

}  // namespace nilvo
