/*
 * Places the capsae of a context in time, in three passes that timeline_command runs in order. The
 * first evaluates a time and an optional anchor per capsa, the second turns them into periods, and
 * the third writes the result back into the capsae. Only the second pass carries state from one
 * capsa to the next: a reference period against which anchored texts are read. The passes share
 * positions, so entry k and time k belong to capsa k.
 */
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

// Run before the two fields are appended, so a record that already has them, such as the result of
// an earlier timeline, does not end up with duplicates.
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

// Only a literal text counts; an expression that evaluates to "forward" stays an ordinary
// argument.
bool is_forward_word(const CommandArg& argument) {
  const auto* literal = std::get_if<LiteralArg>(&argument.node);
  return literal != nullptr && literal->value.is(ValueTag::Text) && literal->value.as_text() == "forward";
}

struct TimelineReference {
  Period period;
  std::uint64_t setter = 0;  // 0: the anchor; k: the k-th capsa
};

}  // namespace

std::vector<TimelineEntry> timeline_entries(const Context& context, std::span<const CommandArg> arguments,
                                            const StageEnv& env) {
  std::vector<TimelineEntry> entries;
  entries.reserve(context.size());
  for (std::size_t k = 0; k < context.size(); ++k) {
    const Capsa& capsa = context[k];
    TimelineEntry entry;
    // Without arguments the capsa's own value is the time.
    entry.time = arguments.empty() ? capsa_value(capsa, *env.source) : timeline_argument(arguments[0], capsa, k, env);
    // The anchor stays unset without a second argument, which differs from an anchor that
    // evaluates to Null: the latter still reaches the reference logic.
    if (arguments.size() >= 2) entry.anchor = timeline_argument(arguments[1], capsa, k, env);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<ResolvedTime> resolve_timeline(std::span<const TimelineEntry> entries, bool forward) {
  std::vector<ResolvedTime> times;
  times.reserve(entries.size());
  std::optional<TimelineReference> reference;
  const Value* last_anchor = nullptr;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const TimelineEntry& entry = entries[k];
    // An anchor acts only when it differs from the last one seen. A constant anchor therefore sets
    // the reference once, and later capsae can move it on instead of being reset at each step.
    if (entry.anchor && (last_anchor == nullptr || !values_equal(*entry.anchor, *last_anchor))) {
      // An anchor that reads as no period clears the reference.
      const std::optional<Period> period = value_as_period(*entry.anchor);
      reference = period ? std::optional<TimelineReference>(TimelineReference{*period, 0}) : std::nullopt;
      // Remembered even when it gave no period, so repeating it does not clear a reference set
      // since. The pointer refers into the caller's entries, which stay unchanged during the loop.
      last_anchor = &*entry.anchor;
    }
    ResolvedTime placement;
    if (const std::optional<std::string> text = value_field_text(entry.time)) {
      const TimexClass reading = timex_value_grain(*text);
      if (const auto* period = std::get_if<Period>(&reading)) {
        placement.period = *period;
      } else if (std::holds_alternative<TimexAnchored>(reading)) {
        placement.period = timex_value_period(
            *text, reference ? std::optional<Period>(reference->period) : std::nullopt, forward);
        // Only a text resolved against a reference gets a source; a time that is a period by
        // itself leaves it empty.
        if (placement.period && reference) placement.from = reference->setter;
      }
    }
    if (placement.period) {
      // With forward the reference never moves back in time.
      const bool earlier = reference && compare_periods(*placement.period, reference->period) < 0;
      // The setter is counted from 1 because 0 means the anchor. If the first capsa holds a full
      // period and the second an anchored text that resolves, the second gets from = 1, and a
      // non-forward third that resolves gets from = 2.
      if (!(forward && earlier)) reference = TimelineReference{*placement.period, k + 1};
    }
    times.push_back(placement);
  }
  return times;
}

Context finish_timeline(Context context, std::vector<TimelineEntry> entries, std::vector<ResolvedTime> times) {
  check_result_count(context.size(), entries.size(), "timeline");
  check_result_count(context.size(), times.size(), "timeline");
  for (std::size_t k = 0; k < context.size(); ++k) {
    Value& time = entries[k].time;
    Fields fields;
    // A record keeps its other fields; any other value, Null included, is wrapped as "value".
    if (time.is(ValueTag::Record)) fields = std::move(time.as_record());
    else fields.push_back(Field{"value", std::move(time)});
    remove_timeline_fields(fields);
    const ResolvedTime& placement = times[k];
    // Both fields are written even when unresolved, as Null, so the results have the same two
    // fields throughout.
    fields.push_back(Field{"when", placement.period ? Value::period(*placement.period) : Value()});
    fields.push_back(Field{"from", placement.from ? Value::integer(static_cast<std::int64_t>(*placement.from)) : Value()});
    write_context_result(context[k], Value::record(std::move(fields)));
  }
  return context;
}

Context timeline_command(const Call& call, Context context, const StageEnv& env) {
  std::span<const CommandArg> arguments = call.args;
  // The word is looked for in last place only and cut off before evaluation, so it is not mistaken
  // for a time or an anchor.
  const bool forward = !arguments.empty() && is_forward_word(arguments.back());
  if (forward) arguments = arguments.first(arguments.size() - 1);
  std::vector<TimelineEntry> entries = timeline_entries(context, arguments, env);
  std::vector<ResolvedTime> times = resolve_timeline(entries, forward);
  return finish_timeline(std::move(context), std::move(entries), std::move(times));
}

}  // namespace nilvo
