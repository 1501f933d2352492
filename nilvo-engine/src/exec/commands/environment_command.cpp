#include "nilvo-engine/src/exec/commands/stages.hpp"

#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/operand/services.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// "library:command: message".
std::string library_error_text(const Library& library, std::string_view command, const LibraryError& error) {
  return std::string(library.name()) + ":" + std::string(command) + ": " + error.message;
}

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

Context library_command(Library& library, std::string_view command, const CommandSynopsis& synopsis,
                        const Call& call, Context context, const StageEnv& env) {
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
  handed.options = map_fields_with_context(std::move(values.options), synopsis);
  if (!find_quoted_option(call.args)) handed.input = library_input(context, source);
  handed.aggregate = true;
  context.clear();
  std::expected<Value, LibraryError> answer = library.call(command, std::move(handed));
  if (!answer) {
    // Behind "@|" there is no capsa to give Null: fatal or not, the stage ends.
    record_source_error(library_error_text(library, command, answer.error()));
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

// ---------------------------------------------------------------- once per capsa

// The capsa rewritten in place: the result as its topic, its old sample
// merged with what the arguments read, no parts; anchor and registers stay.
void finish_capsa(Capsa& capsa, Value result, const NodeSample& read) {
  NodeSet nodes = copy_node_list(capsa.nodes);
  nodes.sample.merge(read);
  capsa.nodes = std::move(nodes);
  capsa.topic = std::move(result);
}

Context library_per_capsa(Library& library, std::string_view command, const CommandSynopsis& synopsis,
                          const Call& call, Context context, const StageEnv& env) {
  const Adapter& source = *env.source;
  // "$_" among the arguments: the command sees the topic there, not as input.
  const bool topic_argument = find_quoted_option(call.args);
  bool fatal = false;
  bool warned = false;
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    if (fatal) return false;
    CallValues values = collect_call_values(call, CallContext{source, capsa.anchor, eval});
    CommandCall handed;
    handed.arguments = std::move(values.arguments);
    handed.options = map_fields_with_context(std::move(values.options), synopsis);
    if (!topic_argument) handed.input = capsa.topic ? *capsa.topic : node_as_record(source, capsa.anchor);
    std::expected<Value, LibraryError> answer = library.call(command, std::move(handed));
    if (!answer && answer.error().fatal) {
      record_source_error(std::move(answer.error().message));
      fatal = true;
      return false;
    }
    if (!answer && !warned) {
      // One line per stage call, however many capsae fail.
      warned = true;
      const std::string line = library_error_text(library, command, answer.error()) + "\n";
      std::fputs(line.c_str(), stderr);
    }
    finish_capsa(capsa, answer ? std::move(*answer) : Value(), values.sample);
    return true;
  });
  if (fatal) return {};
  return context;
}

// A program's output as one value: one final "\n" goes, with one "\r"
// before it; anything else stays.
Value trimmed_output(std::string output) {
  if (!output.empty() && output.back() == '\n') {
    output.pop_back();
    if (!output.empty() && output.back() == '\r') output.pop_back();
  }
  return Value::text(std::move(output));
}

Context program_per_capsa(const EnvironmentEntry& environment, std::string_view command, const Call& call,
                          Context context, const StageEnv& env) {
  const Adapter& source = *env.source;
  bool fatal = false;
  // One child at a time: each is reaped by the runner before the next capsa.
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    if (fatal) return false;
    CallTexts texts = environment_arguments(call, CallContext{source, capsa.anchor, eval});
    const std::vector<std::string> words = build_command_arguments(texts.options, texts.arguments);
    std::string input;
    if (!capsa.topic) {
      if (std::optional<std::string> name = source.name(capsa.anchor)) input = std::move(*name);
    } else {
      display_value(*capsa.topic, input);
    }
    CommandOutcome outcome = run_environment_command(environment, command, words, input);
    if (outcome.kind == CommandOutcome::Kind::Unavailable) {
      record_source_error(std::move(outcome.text));
      fatal = true;
      return false;
    }
    // A failed run is Null for its capsa and reported nowhere.
    Value result = outcome.kind == CommandOutcome::Kind::Output ? trimmed_output(std::move(outcome.text)) : Value();
    finish_capsa(capsa, std::move(result), texts.sample);
    return true;
  });
  if (fatal) return {};
  return context;
}

using LibraryPath = Context (*)(Library&, std::string_view, const CommandSynopsis&, const Call&, Context,
                                const StageEnv&);
using ProgramPath = Context (*)(const EnvironmentEntry&, std::string_view, const Call&, Context, const StageEnv&);

// A library of the prefix's name wins over an environment of it; a command
// the library refuses and an unmounted prefix are recorded (the latter by the
// lookup). All of it comes before any capsa is looked at.
Context prefixed_command(const Call& call, Context context, const StageEnv& env, LibraryPath library_path,
                         ProgramPath program_path) {
  const std::optional<PrefixedName> split = split_prefixed_name(call.name);
  if (!split) return {};  // routing sends only prefixed names
  if (RunLibraryHandle library = find_library(split->prefix)) {
    std::expected<CommandSynopsis, std::string> synopsis = library->command(split->rest);
    if (!synopsis) {
      record_source_error(std::move(synopsis.error()));
      return {};
    }
    return library_path(*library, split->rest, *synopsis, call, std::move(context), env);
  }
  std::optional<std::pair<EnvironmentEntry, std::string>> environment = resolve_environment_reference(call.name);
  if (!environment) return {};
  return program_path(environment->first, environment->second, call, std::move(context), env);
}

}  // namespace

Context environment_command(const Call& call, Context context, const StageEnv& env) {
  return prefixed_command(call, std::move(context), env, &library_per_capsa, &program_per_capsa);
}

Context aggregate_environment_command(const Call& call, Context context, const StageEnv& env) {
  return prefixed_command(call, std::move(context), env, &library_command, &program_command);
}

}  // namespace nilvo
