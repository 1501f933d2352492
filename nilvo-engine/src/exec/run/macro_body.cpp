#include "nilvo-engine/src/exec/run/driver.hpp"

#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- macro bodies
// A macro's body runs while the query is parsed, under a frame of its own that
// inherits the parse's settings. What it leaves must not vanish with the
// frame: its notices move to the enclosing frame, and a source error fails
// the parse instead of being left for a run that has not begun.

std::expected<MacroBodyResult, QueryError> run_macro_body(const Query& body, const Adapter& arbor) {
  ResultRows rows;
  push_run_frame();
  {
    RunFrameGuard guard;
    EvalResult result;
    {
      JoinState state;
      result = evaluate_query(body, arbor, arbor.root(), state, nullptr);
    }
    rows = rows_from_results(std::move(result.capsae), result.value_result_flag);
  }
  // The body's frame is now the base.
  std::optional<std::string> failure = take_source_error();
  for (std::string& notice : take_notices()) note_notice(std::move(notice));
  if (failure) return std::unexpected(QueryError(QueryErrorKind::Refused, std::move(*failure)));
  MacroBodyResult out;
  if (auto* values = std::get_if<ValueRows>(&rows)) {
    out.values = std::move(values->values);
  } else {
    out.nodes = true;
  }
  return out;
}

}  // namespace nilvo
