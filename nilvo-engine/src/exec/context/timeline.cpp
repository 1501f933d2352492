#include "nilvo-engine/src/exec/context/capsa_readings.hpp"

#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-time/src/timex/timex.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

void remove_timeline_fields(Fields& fields) {
  std::erase_if(fields, [](const Field& field) { return field.name == "when" || field.name == "from"; });
}

namespace {

// A literal's value, an expression's first value; Null for any other kind.
Value timeline_argument(const CommandArg& argument, const Capsa& capsa, std::size_t position, const StageEnv& env) {
  if (const auto* literal = std::get_if<LiteralArg>(&argument.node)) return literal->value;
  if (const auto* expression = std::get_if<ExpressionArg>(&argument.node))
    return capsa_expression_value(capsa, position, expression->expr, env);
  return Value();
}

bool is_forward_word(const CommandArg& argument) {
  const auto* literal = std::get_if<LiteralArg>(&argument.node);
  return literal != nullptr && literal->value.is(ValueTag::Text) && literal->value.as_text() == "forward";
}

struct TimelineReference {
  Period period;
  std::uint64_t setter = 0;  // 0: the anchor; k: the k-th capsa
};

struct Placement {
  std::optional<Period> period;
  std::optional<std::uint64_t> from;  // set when resolved against a reference
};

}  // namespace

Context timeline_command(const Call& call, Context context, const StageEnv& env) {
  std::span<const CommandArg> arguments = call.args;
  const bool forward = !arguments.empty() && is_forward_word(arguments.back());
  if (forward) arguments = arguments.first(arguments.size() - 1);

  std::vector<Value> times;
  std::vector<Placement> placements;
  times.reserve(context.size());
  placements.reserve(context.size());
  std::optional<TimelineReference> reference;
  std::optional<Value> last_anchor;
  for (std::size_t k = 0; k < context.size(); ++k) {
    const Capsa& capsa = context[k];
    Value time = arguments.empty() ? capsa_value(capsa, *env.source) : timeline_argument(arguments[0], capsa, k, env);
    if (arguments.size() >= 2) {
      Value anchor = timeline_argument(arguments[1], capsa, k, env);
      if (!last_anchor || !values_equal(anchor, *last_anchor)) {
        // An anchor that reads as no period clears the reference.
        const std::optional<Period> period = value_as_period(anchor);
        reference = period ? std::optional<TimelineReference>(TimelineReference{*period, 0}) : std::nullopt;
        last_anchor = std::move(anchor);
      }
    }

    Placement placement;
    if (const std::optional<std::string> text = value_field_text(time)) {
      const TimexClass reading = timex_value_grain(*text);
      if (const auto* period = std::get_if<Period>(&reading)) {
        placement.period = *period;
      } else if (std::holds_alternative<TimexAnchored>(reading)) {
        placement.period = timex_value_period(
            *text, reference ? std::optional<Period>(reference->period) : std::nullopt, forward);
        if (placement.period && reference) placement.from = reference->setter;
      }
    }
    if (placement.period) {
      // With forward the reference never moves back in time.
      const bool earlier = reference && compare_periods(*placement.period, reference->period) < 0;
      if (!(forward && earlier)) reference = TimelineReference{*placement.period, k + 1};
    }
    times.push_back(std::move(time));
    placements.push_back(placement);
  }

  const std::uint32_t ordinal = current_stage_ordinal();
  for (std::size_t k = 0; k < context.size(); ++k) {
    Capsa& capsa = context[k];
    if (!capsa.topic) capsa.nodes = node_set_of_node(capsa.anchor, ordinal);
    Fields fields;
    if (times[k].is(ValueTag::Record)) fields = std::move(times[k].as_record());
    else fields.push_back(Field{"value", std::move(times[k])});
    remove_timeline_fields(fields);
    const Placement& placement = placements[k];
    fields.push_back(Field{"when", placement.period ? Value::period(*placement.period) : Value()});
    fields.push_back(Field{"from", placement.from ? Value::integer(static_cast<std::int64_t>(*placement.from)) : Value()});
    capsa.topic = Value::record(std::move(fields));
    capsa.piped.clear();
  }
  return context;
}

}  // namespace nilvo
