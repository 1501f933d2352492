// The pipeline: which stage each pipe spelling yields, quantified stages and
// the scalar mode carried between stages; and the pipes written inside an
// expression, which only transform values.

#include "nilvo-syntax/src/parser/pipelines.hpp"

#include "nilvo-syntax/src/parser/commands.hpp"
#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-syntax/src/parser/literals.hpp"
#include "nilvo-syntax/src/parser/paths.hpp"
#include "nilvo-syntax/src/parser/pipeline_parts.hpp"
#include "nilvo-syntax/src/parser/stage_checks.hpp"

#include <string>
#include <utility>

namespace nilvo {

namespace {

// After "+|" a word that can only be a literal is read as an expression.
bool starts_append_literal(const Token* t) noexcept {
  if (t == nullptr || t->kind != TokenKind::Name) return false;
  if (t->quoted) return true;
  const std::string& text = t->text;
  if (text == "true" || text == "false" || text == "null") return true;
  if (text.empty()) return false;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (digit(text[0])) return true;
  return text.size() > 1 && text[0] == '-' && digit(text[1]);
}

std::expected<Push, QueryError> parse_append_stage(QueryParser& parser) {
  const bool overwrite = parser.peek()->overwrite;
  parser.advance();
  if (starts_append_literal(parser.peek())) {
    auto expr = parse_expression(parser);
    if (!expr) return std::unexpected(std::move(expr.error()));
    return Push{AppendStage{std::make_unique<Push>(Push{ExprStage{std::move(*expr)}}), overwrite}};
  }
  if (parser.next_is(TokenKind::Percent) && parser.next_is(TokenKind::LParen, 1)) {
    parser.advance();
    parser.advance();
    auto fields = parse_table_row_items(parser);
    if (!fields) return std::unexpected(std::move(fields.error()));
    return Push{AppendFieldsStage{std::move(*fields), overwrite}};
  }
  auto inner = parse_pipeline_stage(parser, true);
  if (!inner) return inner;
  return Push{AppendStage{std::make_unique<Push>(std::move(*inner)), overwrite}};
}

QueryError quantifier_order_error(const Token& quantifier) {
  return parse_error("a quantifier's bounds are ordered: {" + std::to_string(quantifier.min) + ";" +
                     std::to_string(*quantifier.max) + "}");
}

// "| stage" and the quantifier that may repeat it.
std::expected<Push, QueryError> parse_plain_pipe_stage(QueryParser& parser, bool scalar) {
  auto stage = parse_pipeline_stage(parser, scalar);
  if (!stage) return stage;
  const Token* t = parser.peek();
  if (t == nullptr || t->kind != TokenKind::Quant) return stage;
  if (!is_pushing_stage(stage->kind())) {
    return std::unexpected(
        parse_error("a quantifier repeats a push: write it after '.name(body)' (or '.', '.%', '.name%(…)')"));
  }
  if (t->max && *t->max < t->min) return std::unexpected(quantifier_order_error(*t));
  RepeatStage repeat;
  repeat.min = group_bound(t->min);
  if (t->max) repeat.max = group_bound(*t->max);
  repeat.stage = std::make_unique<Push>(std::move(*stage));
  parser.advance();
  return Push{std::move(repeat)};
}

// "@| …" with the position on the token after "@|".
std::expected<Push, QueryError> parse_aggregation_pipe_stage(QueryParser& parser) {
  if (starts_navigation(parser)) {
    return std::unexpected(parse_error(
        "navigation is per-thread; write '| /path' ('@|' aggregates the whole context \u2014 hops don't take it)"));
  }
  if (parser.next_is(TokenKind::LBracket)) return parse_select_stage(parser);
  auto head = parse_aggregate_stage(parser);
  if (!head) return std::unexpected(std::move(head.error()));
  if (*head) return std::move(**head);
  auto call = parse_command(parser);
  if (!call) return std::unexpected(std::move(call.error()));
  return build_aggregate_stage(std::move(*call));
}

}  // namespace

bool scalar_mode_after(const Push& stage, bool before) noexcept {
  const Push* current = &stage;
  // A repetition takes the mode of the stage it repeats.
  while (const auto* repeat = std::get_if<RepeatStage>(&current->node)) {
    if (!repeat->stage) return before;
    current = repeat->stage.get();
  }
  switch (current->kind()) {
    case PushKind::Cmd:
    case PushKind::Expr:
    case PushKind::Agg:
    case PushKind::AggRecord:
    case PushKind::AggRecall:
    case PushKind::Recall:
    case PushKind::RecordWith:
    case PushKind::Spread:
    case PushKind::Append:
    case PushKind::AppendFields:
    case PushKind::Map:
      return true;
    case PushKind::Push:
    case PushKind::Subcontext:
    case PushKind::ExprPush:
    case PushKind::RecordPush:
    case PushKind::FieldsPush:
      return false;
    case PushKind::AggPush:
    case PushKind::Select:
    case PushKind::Filter:
    case PushKind::Repeat:
      return before;
    case PushKind::Nav:
      return std::get<NavStage>(current->node).branch.projection.has_value();
  }
  return before;
}

namespace {

// The stage a pipe starts at the position, with its pipe read; none when no
// pipe starts here (the pipeline ends).
std::expected<std::optional<Push>, QueryError> next_pipeline_stage(QueryParser& parser, bool scalar) {
  auto some = [](std::expected<Push, QueryError> stage) -> std::expected<std::optional<Push>, QueryError> {
    if (!stage) return std::unexpected(std::move(stage.error()));
    return std::optional<Push>(std::move(*stage));
  };
  const Token* t = parser.peek();
  if (t == nullptr) return std::optional<Push>();
  switch (t->kind) {
    case TokenKind::AppendPipe:
      return some(parse_append_stage(parser));
    case TokenKind::Dollar: {
      // A "$" without "|" is left to whoever reads on.
      if (!parser.next_is(TokenKind::Pipe, 1)) return std::optional<Push>();
      parser.position += 2;
      auto inner = parse_map_stage(parser);
      if (!inner) return std::unexpected(std::move(inner.error()));
      return std::optional<Push>(Push{MapStage{std::make_unique<Push>(std::move(*inner))}});
    }
    case TokenKind::Pipe:
      parser.advance();
      if (parser.next_is(TokenKind::Amp)) return std::unexpected(pipe_invocation_refusal(parser, "|"));
      return some(parse_plain_pipe_stage(parser, scalar));
    case TokenKind::At:
      parser.advance();
      if (auto piped = expect_token(parser, Token::simple(TokenKind::Pipe), "'|' after '@' for aggregation");
          !piped) {
        return std::unexpected(std::move(piped.error()));
      }
      if (parser.next_is(TokenKind::Amp)) return std::unexpected(pipe_invocation_refusal(parser, "@|"));
      return some(parse_aggregation_pipe_stage(parser));
    default:
      return std::optional<Push>();
  }
}

}  // namespace

std::expected<void, QueryError> parse_pipeline(QueryParser& parser, std::vector<Push>& pipeline, bool scalar) {
  for (;;) {
    auto stage = next_pipeline_stage(parser, scalar);
    if (!stage) return std::unexpected(std::move(stage.error()));
    if (!*stage) return {};
    scalar = scalar_mode_after(**stage, scalar);
    pipeline.push_back(std::move(**stage));
  }
}

std::expected<std::vector<Push>, QueryError> parse_expression_pipes(QueryParser& parser) {
  std::vector<Push> stages;
  while (const Token* t = parser.peek()) {
    const bool piped = parser.next_is(TokenKind::Pipe, 1);
    if (t->kind == TokenKind::Dollar && piped) {
      parser.position += 2;
      auto inner = parse_map_stage(parser);
      if (!inner) return std::unexpected(std::move(inner.error()));
      stages.push_back(Push{MapStage{std::make_unique<Push>(std::move(*inner))}});
    } else if (t->kind == TokenKind::Pipe) {
      parser.advance();
      if (parser.next_is(TokenKind::Amp)) return std::unexpected(pipe_invocation_refusal(parser, "|"));
      auto stage = parse_pipeline_stage(parser, true);
      if (!stage) return std::unexpected(std::move(stage.error()));
      if (is_pushing_stage(stage->kind())) return std::unexpected(expression_push_error());
      stages.push_back(std::move(*stage));
    } else if (t->kind == TokenKind::At && piped) {
      parser.position += 2;
      if (parser.next_is(TokenKind::Amp)) return std::unexpected(pipe_invocation_refusal(parser, "@|"));
      auto stage = parse_expression_aggregate_stage(parser);
      if (!stage) return std::unexpected(std::move(stage.error()));
      stages.push_back(std::move(*stage));
    } else {
      break;
    }
  }
  return stages;
}

std::expected<Push, QueryError> parse_expression_aggregate_stage(QueryParser& parser) {
  if (parser.next_is(TokenKind::LBracket)) return parse_select_stage(parser);
  auto head = parse_aggregate_stage(parser);
  if (!head) return std::unexpected(std::move(head.error()));
  if (*head) {
    if ((*head)->kind() == PushKind::AggPush) return std::unexpected(expression_push_error());
    return std::move(**head);
  }
  auto call = parse_command(parser);
  if (!call) return std::unexpected(std::move(call.error()));
  return build_aggregate_stage(std::move(*call));
}

}  // namespace nilvo
