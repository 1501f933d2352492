#pragma once

// The entry for running one query against one source, and the settings a
// module call builds for it. The driver parses under a frame of its own, then
// checks what the run may not do (shell use, environments, libraries), prices
// the plan when asked, runs the query under a fresh frame and gathers what the
// run left in the base frame: the first source error, which fails the run,
// and the notices, which travel with the rows. Nothing is read before the
// check and the pricing have passed, and the frame stack is left as it was
// found on every way out. This header sits above the evaluator (which itself
// reads the run frame), so it is the folder's second public header, apart
// from run_frame.hpp.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- module call settings

using SystemClockReading = std::function<std::chrono::system_clock::time_point()>;

// Whole seconds and nanoseconds since 1970-01-01T00:00:00Z. Before 1970 the
// whole seconds of the distance, negated, and 0 nanoseconds: 1.5 s before
// gives (-1, 0).
SecondsNanos invocation_instant_of(std::chrono::system_clock::time_point reading) noexcept;

// `now` from one reading of the clock; everything else default (the name
// table with fresh keys).
RunSettings module_call_settings(const SystemClockReading& clock);
// The same with the system clock.
RunSettings module_call_settings();

// ---------------------------------------------------------------- the check before a run

// Every shell use is permitted and every environment or library that a stage
// names is there and fits, so the run is refused at once with a clear message
// instead of failing midway. In this order, the first failure deciding: the
// shell permission; then for each "prefix:command" stage in walk order, the
// prefix as a library (asked once whether it is usable, then the call checked
// against the command's declaration) or else as a mounted environment. Every
// error is "not yet supported" without position. Nothing is evaluated or
// changed.
std::expected<void, QueryError> resolve_environments(const Query& query, const RunSettings& settings);

// ---------------------------------------------------------------- one run

// Pushes a frame from the settings, evaluates from the source's root with a
// fresh JoinState, turns the result into rows and pops the frame (also when a
// fault unwinds), leaving it as the base frame for the caller to read the
// source error and notices from. Never fails by itself. Without an evaluation
// of the caller's (tests bring their own), a query that asks for nodes or their
// projections alone is answered by `evaluate_walk_rows`, the same rows without capsae, and any
// other by `evaluate_query`.
ResultRows run_query(const Query& query, const Adapter& source, const RunSettings& settings);
ResultRows run_query(const Query& query, const Adapter& source, const RunSettings& settings,
                     const Evaluation& evaluation);

// ---------------------------------------------------------------- macro bodies

// Runs a macro's body from the arbor's root under a frame that inherits the
// current settings, popped on every way out: the values it ends on, or that
// it ended on nodes. A source error it leaves is a "refused" error; its
// notices move to the enclosing frame.
std::expected<MacroBodyResult, QueryError> run_macro_body(const Query& body, const Adapter& arbor);

// The parser's way to the engine for macros: bodies checked by
// `resolve_environments` under the current settings and run by
// `run_macro_body` over the arguments' arbor; the name analyses over the
// tree's reflection. One per parse: its scratch arbor serves every name
// analysis of that parse, so a host must not serve two parses at once.
std::unique_ptr<MacroHost> new_engine_macro_host();

// True exactly when the text lexes and parses as a whole query and the last
// stage of its own pipeline (not a branch's) is "@| table" or "@| pretty".
// Macros expand as in a run, without a source. Text that does not lex or
// parse answers false; never fails.
bool query_closes_with_table(std::string_view text);

// ---------------------------------------------------------------- the driver

// A closing stage the caller lifted off the query; the driver only copies it.
struct RenderRequest {
  std::vector<std::string> arguments;
  std::array<std::uint8_t, 3> flags{};  // the caller's own

  friend bool operator==(const RenderRequest&, const RenderRequest&) = default;
};

struct PreparedQuery {
  Query query;
  std::optional<RenderRequest> render_request;  // the parse leaves it absent
  std::vector<std::string> notices;             // left by macro bodies while parsing
};

struct RunOutcome {
  ResultRows rows;
  std::vector<std::string> notices;  // ascending byte order, each once
  std::optional<RenderRequest> render_request;
  std::optional<PricedPlan> plan;  // present exactly with a budget or price_without_budget
  OutputTallyHandle output;        // the run's, for the writers of its rows; never null
};

// A complete copy of the caller's settings for a frame.
RunSettings build_run_settings(const RunSettings& settings);

// The lexer's or the parser's error as they word it. The frame stack is left
// as it was found, also when a fault unwinds.
std::expected<PreparedQuery, QueryError> parse_query_for_source(std::string_view text,
                                                                const DefinitionTable& definitions,
                                                                const Adapter& source, const RunSettings& settings);

// In this order: environments, libraries and shell use ("not yet supported");
// pricing only with a budget or price_without_budget, a budget refusal
// ("refused") before anything is read; the run; the first source error
// ("refused", rows dropped); the notices. `evaluation` is for tests; without
// it the run is `run_query`'s own.
std::expected<RunOutcome, QueryError> execute_query_on_source(const PreparedQuery& prepared, const Adapter& source,
                                                              const RunSettings& settings);
std::expected<RunOutcome, QueryError> execute_query_on_source(const PreparedQuery& prepared, const Adapter& source,
                                                              const RunSettings& settings,
                                                              const Evaluation& evaluation);

}  // namespace nilvo
