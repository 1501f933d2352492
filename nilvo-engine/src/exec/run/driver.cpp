/*
 * Takes a query from text to outcome. Parsing happens inside a run frame of its own, and execution
 * first checks libraries and environments, then prices the plan and may refuse it, and only then
 * evaluates in a second frame. Popping a frame leaves its record in the base, so source errors and
 * notices are collected right after the pop and before another frame can replace them. Notices
 * from parsing travel in the prepared query and are merged with those of the run.
 */
#include "nilvo-engine/src/exec/run/driver.hpp"

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-base/src/memory/memory.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- module call settings

SecondsNanos invocation_instant_of(std::chrono::system_clock::time_point reading) noexcept {
  using namespace std::chrono;
  // For 1.25 seconds after the epoch the result is 1 and 250,000,000. For 1.5 seconds before it
  // the result is -1 and 0, since the fraction is dropped on that side.
  const system_clock::duration since = reading.time_since_epoch();
  // The cast truncates toward zero, which before 1970 is exactly the negated
  // whole seconds of the distance; nothing is negated, so nothing overflows.
  const seconds whole = duration_cast<seconds>(since);
  if (since < system_clock::duration::zero()) return SecondsNanos{static_cast<std::int64_t>(whole.count()), 0};
  // Below one second, so it fits the 32 bits.
  const nanoseconds rest = duration_cast<nanoseconds>(since - whole);
  return SecondsNanos{static_cast<std::int64_t>(whole.count()), static_cast<std::uint32_t>(rest.count())};
}

RunSettings module_call_settings(const SystemClockReading& clock) {
  RunSettings settings;
  // An empty clock falls back to the system's. The reading is taken once and stored, so everything
  // that asks this run for the time gets the same instant.
  settings.now = invocation_instant_of(clock ? clock() : std::chrono::system_clock::now());
  return settings;
}

RunSettings module_call_settings() {
  return module_call_settings([] { return std::chrono::system_clock::now(); });
}

// ---------------------------------------------------------------- the check before a run

std::expected<void, QueryError> resolve_environments(const Query& query, const RunSettings& settings) {
  // The first obstacle found is the one reported, and shell permission is asked before any
  // library.
  if (uses_shell(query) && !shell_allowed(settings)) {
    return std::unexpected(unsupported_error("the sh(...) command runs external commands; pass --allow-shell"));
  }
  std::vector<std::string_view> checked;  // libraries already asked, by name
  for (const EnvironmentCommandRef& stage : environment_commands(query)) {
    const std::string_view text = stage.name;
    // Only the first colon splits: "lib:cmd:x" gives "lib" and "cmd:x". Without a colon the search
    // yields the largest index, adding 1 wraps it to 0, and both parts are the whole text.
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const std::string_view rest = text.substr(colon + 1);

    const RunLibraryHandle library = find_library(settings, name);
    if (library == nullptr) {
      // A library takes precedence over an environment of the same name. For an environment only
      // its presence is checked here, not the command.
      if (find_environment(settings, name) != nullptr) continue;
      return std::unexpected(unsupported_error(environment_not_mounted_message(name)));
    }
    // Usability belongs to the library and is asked once per name, while the call check below runs
    // for every stage because arguments differ. A failure returns at once, so the names kept here
    // have passed.
    if (std::find(checked.begin(), checked.end(), name) == checked.end()) {
      if (std::optional<std::string> reason = library->check_usable()) {
        return std::unexpected(unsupported_error("library '" + std::string(name) + "' is not usable here: " + *reason));
      }
      checked.push_back(name);
    }
    if (std::optional<std::string> refusal = check_command_call(
            *library, rest, stage.arguments, stage.aggregation ? CallPipe::aggregation : CallPipe::plain)) {
      return std::unexpected(unsupported_error(std::move(*refusal)));
    }
  }
  return {};
}

// ---------------------------------------------------------------- one run

ResultRows run_query(const Query& query, const Adapter& source, const RunSettings& settings) {
  // What the run gathers (its node sets, the ids a composed source gives the
  // nodes it reaches, the members it reads) is held to one reading's budget.
  const MemoryBudget reading;
  push_run_frame(settings);
  // Made after the push, so a push that throws is not followed by a pop that would take an outer
  // run's frame. The budget above is declared first and therefore outlives the frame.
  RunFrameGuard guard;
  const NodeId start = source.root();
  // When the walk evaluation yields rows they are the answer, and the general evaluator is not
  // entered.
  if (std::optional<ResultRows> rows = evaluate_walk_rows(query, source, start)) return std::move(*rows);
  EvalResult result;
  {
    // The inner scope ends the join state while this run's frame is still current; the rows are
    // built after that, also under the frame.
    JoinState state;
    result = evaluate_query(query, source, start, state, nullptr);
  }
  return rows_from_results(std::move(result.capsae), result.value_result_flag);
}

ResultRows run_query(const Query& query, const Adapter& source, const RunSettings& settings,
                     const Evaluation& evaluation) {
  const MemoryBudget reading;
  push_run_frame(settings);
  RunFrameGuard guard;
  const NodeId start = source.root();
  // The state is dropped before the frame is popped.
  EvalResult result;
  {
    JoinState state;
    // The supplied evaluation replaces both routes of the other overload, so it is called even for
    // queries that the walk could have answered.
    result = evaluation(query, source, start, state, nullptr);
  }
  return rows_from_results(std::move(result.capsae), result.value_result_flag);
}

// ---------------------------------------------------------------- the driver

RunSettings build_run_settings(const RunSettings& settings) { return settings; }

std::expected<PreparedQuery, QueryError> parse_query_for_source(std::string_view text,
                                                                const DefinitionTable& definitions,
                                                                const Adapter& source, const RunSettings& settings) {
  // The parser reads the run's settings from the current frame.
  std::expected<Query, QueryError> query = std::unexpected(QueryError(QueryErrorKind::Parse, "empty query"));
  // The frame gives macro bodies and the parser these settings without disturbing a run that may
  // already be on the stack.
  push_run_frame(build_run_settings(settings));
  {
    RunFrameGuard guard;
    auto lexed = lex_query(text);
    if (!lexed) return std::unexpected(std::move(lexed.error()));
    // The parser gets a bare pointer, so the host has to live through the call. Declared after the
    // guard, it is also destroyed before the frame is popped.
    const std::unique_ptr<MacroHost> macros = new_engine_macro_host();
    query = parse_query(lexed->tokens, lexed->spans, copy_definitions(definitions), &source, macros.get());
  }
  // The parse's frame is now the base: what macro bodies noted travels with the query.
  std::vector<std::string> notices = take_notices();
  // The notices were taken before this check, so a failed parse does not leave them in the base.
  if (!query) return std::unexpected(std::move(query.error()));
  return PreparedQuery{std::move(*query), std::nullopt, std::move(notices)};
}

// Parses without definitions or a source, and a text that does not lex or parse answers false
// rather than reporting an error.
bool query_closes_with_table(std::string_view text) {
  std::expected<Query, QueryError> query = std::unexpected(QueryError(QueryErrorKind::Parse, "empty query"));
  push_run_frame(RunSettings{});
  {
    RunFrameGuard guard;
    auto lexed = lex_query(text);
    if (!lexed) return false;
    const std::unique_ptr<MacroHost> macros = new_engine_macro_host();
    query = parse_query(lexed->tokens, lexed->spans, {}, nullptr, macros.get());
  }
  // What macro bodies noted belongs to no run.
  take_notices();
  // The emptiness test has to come first, since taking the last element of an empty pipeline is
  // undefined.
  if (!query || query->pipeline.empty()) return false;
  const Push& last = query->pipeline.back();
  // The kind is tested before the call is dereferenced. Only the closing stage counts, so a table
  // aggregation followed by another stage answers false.
  if (last.kind() != PushKind::Agg) return false;
  const std::string& name = last.call()->name;
  return name == "table" || name == "pretty";
}

namespace {

// A null evaluation selects the engine's own; both public overloads end here and so share the same
// checks and the same collection of results.
std::expected<RunOutcome, QueryError> execute_query(const PreparedQuery& prepared, const Adapter& source,
                                                   const RunSettings& settings, const Evaluation* evaluation) {
  if (auto checked = resolve_environments(prepared.query, settings); !checked)
    return std::unexpected(std::move(checked.error()));

  std::optional<PricedPlan> plan;
  if (settings.budget) {
    // The budget's limits go into the pricing as caps, and the verdict falls before the query is
    // evaluated. Without a budget the plan is priced on request and merely reported in the
    // outcome.
    plan = price_plan(prepared.query, source, PlanCaps{settings.budget->nodes, settings.budget->bytes});
    if (auto refusal = check_budget(*settings.budget, *plan))
      return std::unexpected(QueryError(QueryErrorKind::Refused, std::move(*refusal)));
  } else if (settings.price_without_budget) {
    plan = price_plan(prepared.query, source);
  }

  ResultRows rows = evaluation != nullptr ? run_query(prepared.query, source, build_run_settings(settings), *evaluation)
                                          : run_query(prepared.query, source, build_run_settings(settings));
  // Sources record failures in the frame instead of returning them, so the rows alone do not show
  // one. A recorded failure discards the rows, even if some were produced.
  if (auto failure = take_source_error())
    return std::unexpected(QueryError(QueryErrorKind::Refused, std::move(*failure)));

  RunOutcome outcome{std::move(rows), {}, prepared.render_request, std::move(plan), last_run_output()};
  outcome.notices = take_notices();
  if (!prepared.notices.empty()) {
    std::vector<std::string> merged;
    // The union needs both sides in ascending order, which take_notices provides, and keeps a text
    // found on both sides once: a, c with b, c gives a, b, c.
    std::set_union(outcome.notices.begin(), outcome.notices.end(), prepared.notices.begin(), prepared.notices.end(),
                   std::back_inserter(merged));
    outcome.notices = std::move(merged);
  }
  return outcome;
}

}  // namespace

std::expected<RunOutcome, QueryError> execute_query_on_source(const PreparedQuery& prepared, const Adapter& source,
                                                              const RunSettings& settings) {
  return execute_query(prepared, source, settings, nullptr);
}

std::expected<RunOutcome, QueryError> execute_query_on_source(const PreparedQuery& prepared, const Adapter& source,
                                                              const RunSettings& settings,
                                                              const Evaluation& evaluation) {
  // The address is used only during this call, so a temporary evaluation is fine.
  return execute_query(prepared, source, settings, &evaluation);
}

}  // namespace nilvo
