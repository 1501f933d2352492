// The heads after "@|" with a grammar of their own: register accessors, the
// record stages, the bare table reading and the aggregate push. Anything
// else is a command, which the caller reads.

#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-syntax/src/parser/literals.hpp"
#include "nilvo-syntax/src/parser/parser_guards.hpp"
#include "nilvo-syntax/src/parser/paths.hpp"
#include "nilvo-syntax/src/parser/pipeline_parts.hpp"
#include "nilvo-syntax/src/parser/pipelines.hpp"

#include <utility>

namespace nilvo {

namespace {

using Head = std::expected<std::optional<Push>, QueryError>;

// Wraps a finished stage in the three-way result: an error, an empty optional for "not one of
// these heads", or the stage itself.
Head head(Push stage) { return std::optional<Push>(std::move(stage)); }

// "@| $.name": one register read; any other expression over "$" belongs elsewhere.
Head register_accessor(QueryParser& parser) {
  // Saved before the expression is read, because whether the head is acceptable is known only from
  // the parsed result.
  const ParserCheckpoint start = save_checkpoint(parser);
  auto expr = parse_expression(parser);
  if (!expr) return std::unexpected(std::move(expr.error()));
  // The whole expression must be a single recall of one of three kinds. "$.name" passes, while
  // "$.name + 1" parses to an arithmetic node and is refused.
  if (const auto* recall = std::get_if<ExprRecall>(&expr->node)) {
    const RecallKind kind = recall->ref.kind;
    if (kind == RecallKind::Topic || kind == RecallKind::Position || kind == RecallKind::Name) {
      return head(Push{AggRecallStage{recall->ref}});
    }
  }
  // Puts the parser back at the "$" so that the refusal leaves it at the head and not behind the
  // expression.
  rewind_to(parser, start);
  return std::unexpected(parse_error(
      "after '@|' a register accessor reads once ('@| $.name', '@| %.'); an expression over it belongs to '|' or to "
      "a body"));
}

// Tells the forms apart by what follows the first "%": "%(" and "%%(" read a record, "%." and
// "%%." recall a register, and a "%" with neither is a call named "%".
Head percent_head(QueryParser& parser) {
  parser.advance();
  const bool twice = parser.next_is(TokenKind::Percent);
  if (twice) parser.advance();
  if (parser.next_is(TokenKind::LParen)) {
    auto record = parse_checked_record(parser);
    if (!record) return std::unexpected(std::move(record.error()));
    return head(Push{AggRecordStage{std::move(record->name), std::move(record->args), twice}});
  }
  // Only the single "%" may stand alone. After "%%" the dot is mandatory, so that case falls
  // through to expect_dot and its error.
  if (!twice && !is_dot_word(parser.peek())) return head(Push{AggStage{Call{"%", {}}}});
  if (auto dot = expect_dot(parser, twice ? "%%" : "%"); !dot) return std::unexpected(std::move(dot.error()));
  RecallRef ref;
  ref.kind = twice ? RecallKind::PercentPercent : RecallKind::Percent;
  return head(Push{AggRecallStage{std::move(ref)}});
}

// "@| .name(body)": one value over the whole context, filed on every capsa.
Head aggregate_push(QueryParser& parser) {
  PushName read = read_push_name(parser);
  if (read.unletter) {
    return std::unexpected(parse_error("a push name starts with a letter ('@| .name(body)'); quote any other ('@| .\"" +
                                       *read.unletter + "\"(body)')"));
  }
  // A missing name is not refused here; it travels on as an empty optional inside AggPushStage.
  std::optional<std::string> name = std::move(read.name);
  if (!parser.next_is(TokenKind::LParen)) {
    return std::unexpected(
        parse_error("the aggregate push takes a body: '@| .name(body)' files the body's value on every capsa (a "
                    "plain '| .name' files each topic)"));
  }
  parser.advance();
  // The body's pipes may hold another aggregate push.
  auto guard = NestingGuard::enter(parser);
  // The guard stays in scope until the function returns, so the body and its pipes are both read
  // at the deeper nesting level.
  if (!guard) return std::unexpected(std::move(guard.error()));
  auto body = parse_value_expression(parser);
  if (!body) return std::unexpected(std::move(body.error()));
  auto pipes = parse_expression_pipes(parser);
  if (!pipes) return std::unexpected(std::move(pipes.error()));
  Expr expr = std::move(*body);
  // Wrapped only when pipes were read, so a plain body stays the bare expression and not a piped
  // node with an empty list.
  if (!pipes->empty()) expr = Expr(ExprPiped{make_expr(std::move(expr)), std::move(*pipes)});
  if (auto closed = expect_token(parser, Token::simple(TokenKind::RParen), "')' to close the aggregate push's body");
      !closed) {
    return std::unexpected(std::move(closed.error()));
  }
  return head(Push{AggPushStage{std::move(name), std::move(expr)}});
}

}  // namespace

// An empty optional means the head is not handled here. No token has been consumed in that case,
// so the caller can read a command from the same position.
std::expected<std::optional<Push>, QueryError> parse_aggregate_stage(QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr) return std::optional<Push>();
  switch (t->kind) {
    case TokenKind::Dollar:
      return register_accessor(parser);
    case TokenKind::At:
      if (!is_dot_word(parser.peek(1))) return std::optional<Push>();
      // Steps over the "@" and the dot word together, since the look-ahead has already checked
      // both.
      parser.position += 2;
      return head(Push{AggRecallStage{RecallRef{RecallKind::At, 0, {}}}});
    case TokenKind::Percent:
      return percent_head(parser);
    case TokenKind::Name:
      // A quoted name that begins with a dot is ordinary text and goes back to the caller.
      if (!t->quoted && !t->text.empty() && t->text.front() == '.') return aggregate_push(parser);
      return std::optional<Push>();
    default:
      return std::optional<Push>();
  }
}

}  // namespace nilvo
