#include "nilvo-engine/src/exec/commands/stages.hpp"

#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/commands/capsa_builders.hpp"
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/serialize/serialize.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// The streams that carry a context across the aggregate boundary, in the
// order the command runs them: the column names, one input value per capsa,
// the guard of the combining commands, the merged and the per-capsa samples,
// and the result capsae (`capsae_of_aggregate_results`).

namespace {

// The column names of "csv", "table" and "pretty": their text literals, in
// order (csv's delimiter is an option, no literal).
std::vector<std::string> closing_columns(const Call& call) {
  if (call.name != "csv" && call.name != "table" && call.name != "pretty") return {};
  return literal_text_arguments(call.args);
}

// What one capsa gives the aggregate: its topic (moved out); for a node, its
// subtree under "#", the named properties under a closing command's columns,
// else its name.
Value capsa_row_value(Capsa& capsa, const Call& call, const std::vector<std::string>& columns,
                      const Adapter& source) {
  if (capsa.topic) return std::move(*capsa.topic);
  if (call.name == "#") return serialize_node_value(source, capsa.anchor);
  if (!columns.empty()) return Value::record(node_property_record(source, capsa, columns));
  return capsa_value(capsa, source);
}

// The nodes one capsa stands for: a node its own one reference, a value its sample.
NodeSample capsa_node_sample(const Capsa& capsa, std::uint32_t command) {
  if (capsa.topic) return capsa.nodes.sample;
  return node_sample_of_node(capsa.anchor, command);
}

bool combines_values(std::string_view name) noexcept {
  return name == "pairs" || name == "triples" || name == "combinations";
}

// Nodes tell combinations apart only by their names: fewer than two distinct
// non-Null names leave nothing to combine.
bool names_tell_apart(const std::vector<Value>& values) {
  std::optional<std::string> first;
  for (const Value& value : values) {
    if (value.is_null()) continue;
    std::string text = display_text(value);
    if (!first) {
      first = std::move(text);
    } else if (text != *first) {
      return true;
    }
  }
  return false;
}

}  // namespace

Context apply_aggregate_command(const Call& call, Context context, const StageEnv& env) {
  const Adapter& source = *env.source;
  if (call.name == "encoding") {
    record_source_error(
        "the encoding command stands last: '\u2026 @| csv @| encoding(windows-1251)'; the tool that prints the "
        "output applies it");
    return {};
  }
  const std::vector<std::string> columns = closing_columns(call);
  // Only these return some of their inputs; their results keep where they came from.
  const bool selecting = call.name == "min" || call.name == "max";
  const std::uint32_t command = current_stage_ordinal();

  std::vector<Value> values;
  values.reserve(context.size());
  std::vector<Value> kept_values;
  std::vector<NodeSample> kept_samples;
  if (selecting) {
    kept_values.reserve(context.size());
    kept_samples.reserve(context.size());
  }
  NodeSample sample;
  bool all_nodes = true;
  for (Capsa& capsa : context) {
    all_nodes = all_nodes && !capsa.topic;
    const NodeSample own = capsa_node_sample(capsa, command);
    sample.merge(own);
    values.push_back(capsa_row_value(capsa, call, columns, source));
    if (selecting) {
      kept_values.push_back(values.back());
      kept_samples.push_back(own);
    }
  }
  if (combines_values(call.name) && context.size() >= 2 && all_nodes && !names_tell_apart(values)) {
    record_source_error("'" + call.name +
                        "' combines values, and these nodes have none to tell them apart (a node stands by its "
                        "name): project a value first \u2014 '| ::title @| " +
                        call.name + "'");
    return {};
  }
  const NodeId anchor = context.empty() ? source.root() : context.front().anchor;
  const std::vector<Register> registers = shared_registers(context);
  context.clear();

  std::vector<Value> results = call_context_builtin(call, std::move(values), source);
  return capsae_of_aggregate_results(std::move(results), kept_values, kept_samples, sample, registers, anchor);
}

}  // namespace nilvo
