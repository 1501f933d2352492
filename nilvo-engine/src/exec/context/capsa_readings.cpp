/*
 * Reads capsae as values, numbers, lines or record fields, evaluates expressions against a single
 * capsa, and derives new capsae from old ones. The topic wins wherever one is present; without it
 * each reader has its own fallback, such as the anchor's label, true, a record of the node or an
 * empty line. Readers that take several capsae return one entry per capsa in the same order, so
 * results can be matched by index. Expression readers first build a scope for the capsa and then
 * evaluate at its anchor.
 */
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/commands/capsa_builders.hpp"
#include "nilvo-engine/src/exec/access/access.hpp"

#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <limits>
#include <utility>

namespace nilvo {

// A capsa as a value, a number or a line.

Value capsa_value(const Capsa& capsa, const Adapter& source) {
  // Presence decides, not content: a topic that holds Null is still returned, and the label is
  // read only when the topic is absent.
  if (capsa.topic) return *capsa.topic;
  return node_label_value(source, capsa.anchor);
}

// A node without a name gives a default Value, which keeps it distinct from a node whose name is
// the empty text.
Value node_label_value(const Adapter& source, NodeId node) {
  std::optional<std::string> label = source.name(node);
  return label ? Value::text(std::move(*label)) : Value();
}

// Takes the context by value so that topics can be moved out of it; a caller that is done with its
// context should move it in to avoid a copy. A capsa without a topic still fills its slot, as
// true.
std::vector<Value> capsa_values(Context context) {
  std::vector<Value> values;
  values.reserve(context.size());
  for (Capsa& capsa : context) values.push_back(capsa.topic ? std::move(*capsa.topic) : Value::boolean(true));
  return values;
}

// The capsae are only borrowed here, so topics are copied. A capsa without one is passed on as a
// whole record of its node, not as its label.
std::vector<Value> library_input_values(std::span<const Capsa> capsae, const Adapter& source) {
  std::vector<Value> values;
  values.reserve(capsae.size());
  for (const Capsa& capsa : capsae) values.push_back(capsa.topic ? *capsa.topic : node_as_record(source, capsa.anchor));
  return values;
}

// A value that does not read as a number leaves an empty slot instead of being dropped: topics 4,
// "x" and 7 give 4, none, 7.
std::vector<std::optional<double>> capsa_numbers(std::span<const Capsa> capsae, const Adapter& source) {
  std::vector<std::optional<double>> numbers;
  numbers.reserve(capsae.size());
  for (const Capsa& capsa : capsae) {
    // The topic is read where it lies; only a label is made into a value.
    numbers.push_back(capsa.topic ? value_as_f64(*capsa.topic) : value_as_f64(capsa_value(capsa, source)));
  }
  return numbers;
}

std::vector<std::string> capsa_lines(std::span<const Capsa> capsae, const Adapter& source) {
  std::vector<std::string> lines;
  lines.reserve(capsae.size());
  for (const Capsa& capsa : capsae) {
    if (capsa.topic) {
      lines.push_back(value_line_text(*capsa.topic));
    } else {
      // A nameless node yields an empty line, so the line count still equals the capsa count.
      lines.push_back(source.name(capsa.anchor).value_or(std::string()));
    }
  }
  return lines;
}

// The arguments of a paired measure.

namespace {

// The measure's scope of one capsa: the stage scope, with the capsa's members
// as the stage capsae, numbered from 1.
OperandScope measure_scope(const Capsa& capsa, std::size_t position, const StageEnv& env) {
  // Position 4 gets ordinal 5. The test keeps the addition from overflowing at the int64 maximum,
  // where the ordinal stays.
  const std::int64_t ordinal = position < static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())
                                   ? static_cast<std::int64_t>(position) + 1
                                   : std::numeric_limits<std::int64_t>::max();
  OperandScope scope = capsa_scope(capsa, ordinal, env);
  // Points at the capsa's own list, so the scope must not be used after the capsa is gone or
  // moved. No members is expressed as null, not as a pointer to an empty list.
  scope.stage_members = capsa.piped.empty() ? nullptr : &capsa.piped;
  return scope;
}

}  // namespace

std::optional<std::pair<Value, Value>> argument_pair_of_capsa(const Expr& first, const Expr& second,
                                                              const StageEnv& env, std::size_t position,
                                                              const Capsa& capsa) {
  // The source is dereferenced for both evaluations, so a stage without one is answered as having
  // no pair.
  if (env.source == nullptr) return std::nullopt;
  const OperandScope scope = measure_scope(capsa, position, env);
  Value left = eval_operand_first(*env.source, capsa.anchor, first, capsa_eval_env(capsa, scope, env));
  if (left.is_null()) return std::nullopt;
  // A fresh copy: nothing the first evaluation did to its scope reaches the second.
  const OperandScope again = scope;
  Value right = eval_operand_first(*env.source, capsa.anchor, second, capsa_eval_env(capsa, again, env));
  if (right.is_null()) return std::nullopt;
  return std::pair{std::move(left), std::move(right)};
}

std::optional<std::pair<double, double>> number_pair_of_capsa(const Expr& first, const Expr& second,
                                                              const StageEnv& env, std::size_t position,
                                                              const Capsa& capsa) {
  if (env.source == nullptr) return std::nullopt;
  // A first value without a number ends the capsa before the second is evaluated.
  const OperandScope scope = measure_scope(capsa, position, env);
  const std::optional<double> left =
      value_as_f64(eval_operand_first(*env.source, capsa.anchor, first, capsa_eval_env(capsa, scope, env)));
  if (!left) return std::nullopt;
  const OperandScope again = scope;
  const std::optional<double> right =
      value_as_f64(eval_operand_first(*env.source, capsa.anchor, second, capsa_eval_env(capsa, again, env)));
  if (!right) return std::nullopt;
  return std::pair{*left, *right};
}

}  // namespace nilvo

namespace nilvo {

// Needs a non-null env.source, which is dereferenced without a test. Unlike measure_scope, it
// leaves the stage members as capsa_scope set them, so the capsa's piped list is not put in their
// place here.
Value capsa_expression_value(const Capsa& capsa, std::size_t position, const Expr& expr, const StageEnv& env) {
  const std::int64_t ordinal = position < static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())
                                   ? static_cast<std::int64_t>(position) + 1
                                   : std::numeric_limits<std::int64_t>::max();
  const OperandScope scope = capsa_scope(capsa, ordinal, env);
  return eval_operand_first(*env.source, capsa.anchor, expr, capsa_eval_env(capsa, scope, env));
}

std::pair<Value, NodeSet> capsa_value_and_nodes(const Capsa& capsa, const Adapter& source) {
  return {capsa_value(capsa, source), context_entry_of_capsa(capsa)};
}

Value capsa_record_field(const Capsa& capsa, const Adapter& source, std::string_view name) {
  // A record topic is read where it lies; anything else is no record.
  const Value read = capsa.topic ? Value() : capsa_value(capsa, source);
  // Binds to the topic or to the named local above, so the reference stays valid to the end and a
  // large record is not copied just to fetch one field.
  const Value& value = capsa.topic ? *capsa.topic : read;
  if (!value.is(ValueTag::Record)) return Value();
  // The first field of that name wins if the name repeats. An absent field and a value that is no
  // record both give a default Value, so the caller cannot tell them apart.
  for (const Field& field : value.as_record())
    if (field.name == name) return field.value;
  return Value();
}

// Carries over only the model's binding lists. Its topic and piped members are not handed on, so
// passing no topic does not inherit the model's, and the anchor and nodes come from the arguments
// alone.
Capsa derive_capsa(const Capsa& model, NodeId anchor, std::optional<Value> topic, NodeSet nodes) {
  // The model's lists are the bindings a builder copies.
  const CapsaBindings bindings{model.registers, model.captures, model.named_captures,
                               model.marks,     model.bound,    model.edges};
  return capsa_of_bindings(bindings, anchor, std::move(topic), std::move(nodes));
}

}  // namespace nilvo
