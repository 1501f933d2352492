#include "nilvo-engine/src/exec/commands/stages.hpp"

#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/commands/capsa_builders.hpp"
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/serialize/serialize.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// What the whole context hands the built-in, gathered from capsae or from a
// walk's ends: one value per input, the merged sample, and for "min" and
// "max" each input's value and own sample. A walk's end is sampled as its own
// node at one ordinal, so its sample is made only for the input a result takes.
struct AggregateInputs {
  std::vector<Value> values;
  std::vector<Value> kept_values;
  std::vector<NodeSample> kept_samples;
  std::span<const NodeId> kept_nodes;  // the ends, in place of kept_samples
  std::uint32_t kept_ordinal = 0;
  NodeSample sample;
  bool all_nodes = true;
};

// Only these return some of their inputs; their results keep where they came from.
bool selects_inputs(std::string_view name) noexcept { return name == "min" || name == "max"; }

AggregateInputs empty_inputs(std::string_view name, std::size_t count, bool samples = true) {
  AggregateInputs inputs;
  inputs.values.reserve(count);
  if (selects_inputs(name)) {
    inputs.kept_values.reserve(count);
    if (samples) inputs.kept_samples.reserve(count);
  }
  return inputs;
}

void add_input(AggregateInputs& inputs, bool selecting, Value value, const NodeSample& own) {
  inputs.sample.merge(own);
  inputs.values.push_back(std::move(value));
  if (selecting) {
    inputs.kept_values.push_back(inputs.values.back());
    inputs.kept_samples.push_back(own);
  }
}

bool refused_by_name(const Call& call) {
  if (call.name != "encoding") return false;
  record_source_error(
      "the encoding command stands last: '\u2026 @| csv @| encoding(windows-1251)'; the tool that prints the "
      "output applies it");
  return true;
}

Context aggregate_of_inputs(const Call& call, AggregateInputs inputs, std::size_t count, NodeId anchor,
                            const std::vector<Register>& registers, const Adapter& source) {
  if (combines_values(call.name) && count >= 2 && inputs.all_nodes && !names_tell_apart(inputs.values)) {
    record_source_error("'" + call.name +
                        "' combines values, and these nodes have none to tell them apart (a node stands by its "
                        "name): project a value first \u2014 '| ::title @| " +
                        call.name + "'");
    return {};
  }
  std::vector<Value> results = call_context_builtin(call, std::move(inputs.values), source);
  if (inputs.kept_nodes.empty())
    return capsae_of_aggregate_results(std::move(results), inputs.kept_values, inputs.kept_samples, inputs.sample,
                                       registers, anchor);
  return capsae_of_sampled_aggregate_results(
      std::move(results), inputs.kept_values,
      [&](std::size_t at) { return node_sample_of_node(inputs.kept_nodes[at], inputs.kept_ordinal); }, inputs.sample,
      registers, anchor);
}

}  // namespace

Context apply_aggregate_command(const Call& call, Context context, const StageEnv& env) {
  const Adapter& source = *env.source;
  if (refused_by_name(call)) return {};
  const std::vector<std::string> columns = closing_columns(call);
  const bool selecting = selects_inputs(call.name);
  const std::uint32_t command = current_stage_ordinal();

  AggregateInputs inputs = empty_inputs(call.name, context.size());
  for (Capsa& capsa : context) {
    inputs.all_nodes = inputs.all_nodes && !capsa.topic;
    const NodeSample own = capsa_node_sample(capsa, command);
    add_input(inputs, selecting, capsa_row_value(capsa, call, columns, source), own);
  }
  const std::size_t count = context.size();
  const NodeId anchor = context.empty() ? source.root() : context.front().anchor;
  const std::vector<Register> registers = shared_registers(context);
  context.clear();
  return aggregate_of_inputs(call, std::move(inputs), count, anchor, registers, source);
}

bool aggregate_reads_ends(const Call& call) { return closing_columns(call).empty(); }

EndMeasure::EndMeasure(const Call& call, const Projection& projection, std::uint32_t ordinal)
    : fold_(call), projection_(projection), ordinal_(ordinal), extreme_(call.name == "min" || call.name == "max") {}

bool EndMeasure::add(std::span<const NodeId> ends, const Adapter& source) {
  for (NodeId node : ends) {
    const ScalarView view = projection_scalar(source, node, projection_);
    if (view.kind == ScalarView::Kind::integer) {
      fold_.add_integer(view.integer);
    } else if (view.kind != ScalarView::Kind::real || !fold_.add_real(view.real)) {
      return false;
    }
    const std::size_t at = fold_.count() - 1;
    if (at == 0) anchor_ = node;
    if (extreme_ && fold_.first_extreme() == at) extreme_node_ = node;
    if (!extreme_ && at < NodeSample::capacity) sample_.note(NodeRef{node, ordinal_});
  }
  return true;
}

std::optional<Context> EndMeasure::result() const {
  if (fold_.count() == 0) return std::nullopt;
  // The sample `aggregate_over_ends` gives: a min or max the first end equal
  // to it, the others the first few ends, the rest counted.
  NodeSample sample;
  if (extreme_) {
    sample = node_sample_of_node(extreme_node_, ordinal_);
  } else {
    sample = sample_;
    const std::size_t rest = fold_.count() - std::min(fold_.count(), NodeSample::capacity);
    sample.add_further(static_cast<std::uint32_t>(std::min<std::size_t>(rest, 0xFFFFFFFFu)));
  }
  Context context;
  Capsa capsa = new_capsa(anchor_, fold_.result());
  capsa.nodes = node_set_of_sample(std::move(sample));
  context.push_back(std::move(capsa));
  return context;
}

std::optional<Context> measure_over_end_values(const Call& call, const WalkEnds& ends, const Adapter& source) {
  if (ends.unread == nullptr) return std::nullopt;
  EndMeasure measure(call, *ends.unread, ends.ordinal);
  if (!measure.takes() || !measure.add(ends.nodes, source)) return std::nullopt;
  return measure.result();
}

Context aggregate_over_ends(const Call& call, WalkEnds ends, const Adapter& source) {
  if (refused_by_name(call)) return {};
  const bool selecting = selects_inputs(call.name);
  const std::uint32_t command = current_stage_ordinal();
  const std::size_t count = ends.nodes.size();

  AggregateInputs inputs = empty_inputs(call.name, count, false);
  inputs.all_nodes = !ends.projected;
  // As the walk's capsa would give it: a projected value sampled at the
  // walk's ordinal, else the node at this stage's, standing by its name.
  const std::uint32_t ordinal = ends.projected ? ends.ordinal : command;
  for (std::size_t i = 0; i < count; ++i) {
    const NodeId node = ends.nodes[i];
    Value value;
    if (ends.projected) value = std::move(ends.topics[i]);
    else if (call.name == "#") value = serialize_node_value(source, node);
    else if (std::optional<std::string> label = source.name(node)) value = Value::text(std::move(*label));
    inputs.values.push_back(std::move(value));
    if (selecting) inputs.kept_values.push_back(inputs.values.back());
  }
  if (selecting) {
    inputs.kept_nodes = ends.nodes;
    inputs.kept_ordinal = ordinal;
  }
  // The merged sample: the ends are distinct and share one ordinal, so past
  // the first few each would only count.
  const std::size_t noted = std::min(count, NodeSample::capacity);
  for (std::size_t i = 0; i < noted; ++i) inputs.sample.note(NodeRef{ends.nodes[i], ordinal});
  inputs.sample.add_further(static_cast<std::uint32_t>(std::min<std::size_t>(count - noted, 0xFFFFFFFFu)));
  const NodeId anchor = count == 0 ? source.root() : ends.nodes.front();
  return aggregate_of_inputs(call, std::move(inputs), count, anchor, {}, source);
}

}  // namespace nilvo
