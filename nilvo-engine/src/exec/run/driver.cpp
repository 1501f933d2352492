#include "nilvo-engine/src/exec/run/driver.hpp"

#include "nilvo-engine/src/exec/run/context.hpp"
#include "nilvo-engine/src/exec/run/environments.hpp"
#include "nilvo-engine/src/exec/run/run_query.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <utility>

namespace nilvo {

RunSettings build_run_settings(const RunSettings& settings) { return settings; }

std::expected<PreparedQuery, QueryError> parse_query_for_source(std::string_view text,
                                                                const DefinitionTable& definitions,
                                                                const Adapter& source, const RunSettings& settings) {
  // The parser reads the run's settings from the current frame.
  push_run_frame(build_run_settings(settings));
  RunFrameGuard guard;
  auto lexed = lex_query(text);
  if (!lexed) return std::unexpected(std::move(lexed.error()));
  auto query = parse_query(lexed->tokens, lexed->spans, copy_definitions(definitions), &source);
  if (!query) return std::unexpected(std::move(query.error()));
  return PreparedQuery{std::move(*query), std::nullopt};
}

std::expected<RunOutcome, QueryError> execute_query_on_source(const PreparedQuery& prepared, const Adapter& source,
                                                              const RunSettings& settings,
                                                              const Evaluation& evaluation) {
  if (auto checked = resolve_environments(prepared.query, settings); !checked)
    return std::unexpected(std::move(checked.error()));

  std::optional<PricedPlan> plan;
  if (settings.budget) {
    plan = price_plan(prepared.query, source, PlanCaps{settings.budget->nodes, settings.budget->bytes});
    if (auto refusal = check_budget(*settings.budget, *plan))
      return std::unexpected(QueryError(QueryErrorKind::Refused, std::move(*refusal)));
  } else if (settings.price_without_budget) {
    plan = price_plan(prepared.query, source);
  }

  ResultRows rows = run_query(prepared.query, source, build_run_settings(settings), evaluation);
  if (auto failure = take_source_error())
    return std::unexpected(QueryError(QueryErrorKind::Refused, std::move(*failure)));

  RunOutcome outcome{std::move(rows), {}, prepared.render_request, std::move(plan)};
  outcome.notices = take_notices();
  return outcome;
}

}  // namespace nilvo
