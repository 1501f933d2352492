#pragma once

// The entry for running one query against one source: parse under a frame of
// its own, then check, price when asked, run, and gather what the run left.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/run/settings.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// A closing stage the caller lifted off the query; the driver only copies it.
struct RenderRequest {
  std::vector<std::string> arguments;
  std::array<std::uint8_t, 3> flags{};  // the caller's own

  friend bool operator==(const RenderRequest&, const RenderRequest&) = default;
};

struct PreparedQuery {
  Query query;
  std::optional<RenderRequest> render_request;  // the parse leaves it absent
};

struct RunOutcome {
  ResultRows rows;
  std::vector<std::string> notices;  // ascending byte order, each once
  std::optional<RenderRequest> render_request;
  std::optional<PricedPlan> plan;  // present exactly with a budget or price_without_budget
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
// ("refused", rows dropped); the notices. `evaluation` is for tests.
std::expected<RunOutcome, QueryError> execute_query_on_source(const PreparedQuery& prepared, const Adapter& source,
                                                              const RunSettings& settings,
                                                              const Evaluation& evaluation = evaluate_query);

}  // namespace nilvo
