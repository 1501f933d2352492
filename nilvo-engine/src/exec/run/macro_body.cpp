#include "nilvo-engine/src/exec/run/driver.hpp"

#include "nilvo-engine/src/reflect/query_arbor.hpp"

#include <memory>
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

namespace {

// The name analyses of one parse reflect into one scratch arbor, cleared before
// each, so a query full of macro calls allocates its node list once.
class EngineMacroHost final : public MacroHost {
 public:
  std::expected<MacroBodyResult, QueryError> run_macro_body(const Query& body,
                                                           std::span<const MacroArgument> arguments,
                                                           const Adapter* data) const override {
    // Shell use and environments are checked before the body reads anything.
    if (auto checked = resolve_environments(body, current_run_settings()); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
    QueryArbor arbor = macro_arbor(arguments);
    if (data == nullptr) return nilvo::run_macro_body(body, QueryArborAdapter(std::move(arbor)));
    return nilvo::run_macro_body(body, QueryArborAdapter(std::move(arbor), *data));
  }

  RegisterSummary register_summary(const Query& tree) const override {
    clear_query_arbor(scratch_);
    reflect_query(scratch_, tree, 0);
    return arbor_name_counts(scratch_);
  }

  RegisterSummary register_summary(const Expr& tree) const override {
    clear_query_arbor(scratch_);
    reflect_expr(scratch_, tree, 0);
    return arbor_name_counts(scratch_);
  }

  NameSet expression_words(const Expr& expr) const override { return nilvo::expression_words(scratch_, expr); }

 private:
  // No analysis calls another, so one arbor is never in use twice.
  mutable QueryArbor scratch_ = new_query_arbor();
};

}  // namespace

std::unique_ptr<MacroHost> new_engine_macro_host() { return std::make_unique<EngineMacroHost>(); }

}  // namespace nilvo
