/*
 * Evaluates a whole query: the counting shortcut first, then the joined expressions, the branches,
 * and the pipeline in two parts with the join between them. The joined results have to be in the
 * join state before the branches run, since the branches and stages read that same state. Nested
 * evaluations number their joined expressions after the inherited ones, so existing positions stay
 * valid.
 */
#include "nilvo-engine/src/exec/correlate/evaluate.hpp"

#include "nilvo-engine/src/exec/commands/pipeline.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-engine/src/exec/correlate/branches.hpp"
#include "nilvo-engine/src/exec/correlate/correlate.hpp"
#include "nilvo-engine/src/exec/correlate/count_fast_path.hpp"
#include "nilvo-engine/src/exec/correlate/evaluate_in_scope.hpp"
#include "nilvo-engine/src/exec/correlate/result_flags.hpp"
#include "nilvo-engine/src/exec/correlate/rows.hpp"
#include "nilvo-engine/src/exec/correlate/split_join.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

// A joined expression's own result: its nodes, evaluated from the same start
// but with nothing of the enclosing evaluation. Values bind nothing.
JoinedNodes joined_nodes(const Query& joined, const Adapter& source, NodeId start) {
  EvalResult result;
  {
    // An empty state and a null scope keep the joined expression independent of the items it is
    // later matched with, so one evaluation serves them all.
    const JoinState fresh;
    result = evaluate_query_in_scope(joined, source, start, fresh, nullptr);
  }
  ResultRows rows = rows_from_results(std::move(result.capsae), result.value_result_flag);
  if (auto* nodes = std::get_if<NodeRows>(&rows)) return JoinedNodes(std::move(nodes->nodes));
  // A result made of values leaves no nodes to bind, so the list is empty.
  return JoinedNodes();
}

}  // namespace

EvalResult evaluate_query_in_scope(const Query& query, const Adapter& source, NodeId start,
                                   const JoinState& incoming, const OperandScope* outer) {
  if (read_fast_paths()) {
    if (std::optional<EvalResult> counted = count_fast_path(query, source, start, incoming, outer)) {
      return std::move(*counted);
    }
  }

  // The enclosing positions first, then this query's own, numbered on.
  JoinState state = inherited_join_state(incoming);
  // Taken before this query adds its own: with 2 inherited and 3 new expressions, the new ones get
  // positions 2 to 4 and the search starts at 2.
  const std::size_t inherited = state.joined_results.size();
  std::vector<std::vector<Predicate>> conditions;
  conditions.reserve(query.correlations.size());
  for (const Query& joined : query.correlations) {
    SplitJoin split = split_joined_expression(joined);
    // Results, outer flags and conditions grow together, one entry per joined expression. The
    // conditions alone start at 0, as they leave out the inherited positions.
    state.joined_results.push_back(joined_nodes(split.query, source, start));
    state.outer_flags.push_back(joined.outer ? 1 : 0);
    conditions.push_back(std::move(split.conditions));
  }

  Context context = evaluate_branches(query.branches, source, start, state, outer);

  // Only a top-level evaluation numbers its stages; a nested one keeps the
  // number of the stage it runs in.
  const bool top_level = outer == nullptr;
  const StageEnv stage_env{&source, &state, nullptr, outer};
  const std::span<const Push> stages(query.pipeline);
  // The clamp keeps both cuts of the span in range: a mark of 5 over 3 stages gives 3, and the
  // second part is then empty.
  const std::size_t splice =
      static_cast<std::size_t>(std::min<std::uint64_t>(query.splice_mark, static_cast<std::uint64_t>(stages.size())));
  // Stages before the splice mark see the items before any is bound or dropped by the join.
  context = run_pipeline(stages.first(splice), 0, top_level, std::move(context), stage_env);
  if (!query.correlations.empty()) {
    context = correlate_step(std::move(context), inherited, source, conditions, state, outer);
  }
  // Passing the splice as the first number continues the count, so with a splice of 2 this part
  // starts at 2 and not again at 0.
  context = run_pipeline(stages.subspan(splice), splice, top_level, std::move(context), stage_env);

  EvalResult result;
  result.capsae = std::move(context);
  result.value_result_flag = result_is_values(query);
  return result;
}

// The null scope makes this the top-level entry. The unnamed last parameter has no effect on the
// result.
EvalResult evaluate_query(const Query& query, const Adapter& source, NodeId start, JoinState& state,
                          const std::vector<Capsa>*) {
  return evaluate_query_in_scope(query, source, start, state, nullptr);
}

}  // namespace nilvo
