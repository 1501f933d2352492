// The stage after "$|", applied to each element of a list topic: neither a
// hop (it would leave the list) nor a push (nothing files on an element).

#include "nilvo-syntax/src/parser/doors.hpp"
#include "nilvo-syntax/src/parser/pipeline_parts.hpp"
#include "nilvo-syntax/src/parser/pipelines.hpp"

#include <utility>

namespace nilvo {

std::expected<Push, QueryError> parse_map_stage(QueryParser& parser) {
  if (starts_navigation(parser)) {
    return std::unexpected(
        parse_error("navigation doesn't ride the map pipe; '$|' transforms the elements of a list topic \u2014 write "
                    "'| /path' as its own command"));
  }
  if (parser.next_is(TokenKind::LBracket)) {
    auto predicate = parse_predicate_nested(parser);
    if (!predicate) return std::unexpected(std::move(predicate.error()));
    if (auto* condition = std::get_if<StepFilterExpr>(&predicate->node)) {
      return Push{FilterStage{std::move(condition->predicate)}};
    }
    return Push{SelectStage{std::move(*predicate)}};
  }
  auto stage = parse_pipeline_stage(parser, true);
  if (!stage) return stage;
  if (is_pushing_stage(stage->kind())) return std::unexpected(expression_push_error());
  return stage;
}

}  // namespace nilvo
