#include "nilvo-engine/src/exec/commands/stages.hpp"

#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/operand/services.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// What a library command is handed: one List, Table or library value alone
// as it is, else a List of every capsa's value (a node as its record).
Value library_input(const Context& context, const Adapter& source) {
  if (context.size() == 1 && context.front().topic) {
    const Value& topic = *context.front().topic;
    if (topic.is(ValueTag::List) || topic.is(ValueTag::Table) || topic.is(ValueTag::LibraryValue)) return topic;
  }
  return list_value(library_input_values(context, source));
}

// A program's standard input: one line per capsa (a node's name, a List or
// Record as JSON, any other value its display text), joined by "\n".
std::string program_input(const Context& context, const Adapter& source) {
  std::string out;
  for (std::size_t i = 0; i < context.size(); ++i) {
    if (i > 0) out += '\n';
    const Capsa& capsa = context[i];
    if (!capsa.topic) {
      if (std::optional<std::string> name = source.name(capsa.anchor)) out += *name;
    } else if (capsa.topic->is(ValueTag::List) || capsa.topic->is(ValueTag::Record)) {
      out += value_to_json(*capsa.topic);
    } else {
      display_value(*capsa.topic, out);
    }
  }
  return out;
}

Context library_command(Library& library, std::string_view command, const Call& call, Context context,
                        const StageEnv& env) {
  std::expected<CommandSynopsis, std::string> synopsis = library.command(command);
  if (!synopsis) {
    record_source_error(std::move(synopsis.error()));
    return {};
  }
  const Adapter& source = *env.source;
  Capsa gathered = gather_context(context, source);
  CallValues values;
  {
    OperandScope scope = capsa_scope(gathered, 0, env);
    scope.ordinal.reset();  // the whole context has no position
    values = collect_call_values(call, CallContext{source, gathered.anchor, capsa_eval_env(gathered, scope, env)});
  }
  const NodeSample sample = merge_context_sample(std::move(values.sample), context);
  CommandCall handed;
  handed.arguments = std::move(values.arguments);
  handed.options = map_fields_with_context(std::move(values.options), *synopsis);
  if (!find_quoted_option(call.args)) handed.input = library_input(context, source);
  handed.aggregate = true;
  context.clear();
  std::expected<Value, std::string> answer = library.call(command, std::move(handed));
  if (!answer) {
    record_source_error(std::string(library.name()) + ":" + std::string(command) + ": " + answer.error());
    return {};
  }
  std::vector<Value> results;
  if (answer->is(ValueTag::List)) {
    results = std::move(*value_into_list(std::move(*answer)));
  } else {
    results.push_back(std::move(*answer));
  }
  return capsae_of_command_results(std::move(results), gathered.registers, sample, gathered.anchor);
}

Context program_command(const EnvironmentEntry& environment, std::string_view command, const Call& call,
                        Context context, const StageEnv& env) {
  const Adapter& source = *env.source;
  Capsa gathered = gather_context(context, source);
  CallTexts texts;
  {
    OperandScope scope = capsa_scope(gathered, 0, env);
    scope.ordinal.reset();
    texts = environment_arguments(call, CallContext{source, gathered.anchor, capsa_eval_env(gathered, scope, env)});
  }
  const std::vector<std::string> arguments = build_command_arguments(texts.options, texts.arguments);
  const NodeSample sample = merge_context_sample(std::move(texts.sample), context);
  const std::string input = program_input(context, source);
  context.clear();
  CommandOutcome outcome = run_environment_command(environment, command, arguments, input);
  if (outcome.kind != CommandOutcome::Kind::Output) {
    record_source_error(std::move(outcome.text));
    return {};
  }
  return output_lines_to_capsae(outcome.text, node_set_of_sample(sample), gathered.registers, gathered.anchor);
}

}  // namespace

Context aggregate_environment_command(const Call& call, Context context, const StageEnv& env) {
  const std::optional<PrefixedName> split = split_prefixed_name(call.name);
  if (!split) return {};  // routing sends only prefixed names
  // A library of the prefix's name wins over an environment of it.
  if (RunLibraryHandle library = find_library(split->prefix))
    return library_command(*library, split->rest, call, std::move(context), env);
  // An unmounted prefix is recorded by the lookup.
  std::optional<std::pair<EnvironmentEntry, std::string>> environment = resolve_environment_reference(call.name);
  if (!environment) return {};
  return program_command(environment->first, environment->second, call, std::move(context), env);
}

}  // namespace nilvo
