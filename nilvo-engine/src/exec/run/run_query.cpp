/*
 * Keeps a frame and its guard around one evaluation, and turns the result into rows before the
 * guard leaves scope, so that rows_from_results still runs under that frame.
 */
#include "nilvo-engine/src/exec/run/run_query.hpp"

#include "nilvo-engine/src/exec/run/context.hpp"

#include <utility>

namespace nilvo {

ResultRows run_query(const Query& query, const Adapter& source, const RunSettings& settings,
                     const Evaluation& evaluation) {
  push_run_frame(settings);
  RunFrameGuard guard;
  const NodeId start = source.root();
  // The state is dropped before the frame is popped.
  EvalResult result;
  {
    JoinState state;
    result = evaluation(query, source, start, state, nullptr);
  }
  return rows_from_results(std::move(result.capsae), result.value_result_flag);
}

}  // namespace nilvo
