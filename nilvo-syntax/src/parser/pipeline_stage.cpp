// One pipeline stage, chosen by its first token: a navigation from the
// topic, a value expression, an arithmetic step on the topic, a named push,
// a record or register stage, a filter or positional selection, a spread, a
// substitution, a shell literal or a command call.
//
// Two readings try one form and fall back to another from the same start: a
// stage path that turns out to be a value, and the body of ".name(" read as
// a query and then as a value. Both fallbacks are remembered (the body's by
// the sub-query reader), so enclosing attempts that read the same tokens
// again go straight to the fallback instead of doubling the work per level.

#include "nilvo-syntax/src/parser/grammar.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace nilvo {

namespace {

using StageResult = std::expected<Push, QueryError>;

// ---------------------------------------------------------------- the fallback memo

// Stage paths share the parser's navigation memo; a high bit of the position
// keeps their entries apart from the navigation groups'.
constexpr std::uint64_t stage_path_bit = std::uint64_t{1} << 63;

using AttemptKey = std::array<std::uint64_t, 4>;

AttemptKey stage_path_key(const QueryParser& parser) noexcept {
  return {parser.position | stage_path_bit, parser.open_parens, parser.predicate_depth, parser.subcontext_depth};
}

// The attempt is known to fall back from here: it did at a nesting depth no
// deeper than this one, or for a reason no depth changes.
bool known_fallback(const QueryParser& parser, const AttemptKey& key) {
  auto known = parser.failed_navigation_attempts.find(key);
  return known != parser.failed_navigation_attempts.end() && parser.nesting_depth >= known->second;
}

// An attempt that met the nesting limit falls back only from its depth on;
// any other falls back at every depth (recorded as 0).
void remember_fallback(QueryParser& parser, const AttemptKey& key, const ParserCheckpoint& start, bool at_limit) {
  const std::uint64_t from_depth = at_limit ? start.nesting_depth : 0;
  auto [entry, added] = parser.failed_navigation_attempts.try_emplace(key, from_depth);
  if (!added && from_depth < entry->second) entry->second = from_depth;
}

// ---------------------------------------------------------------- small stages

Push command(std::string name, std::vector<CommandArg> args = {}) {
  return Push{CmdStage{Call{std::move(name), std::move(args)}}};
}

Push recall(RecallKind kind) {
  RecallRef ref;
  ref.kind = kind;
  return Push{RecallStage{std::move(ref)}};
}

StageResult value_stage(QueryParser& parser) {
  auto expr = parse_expression(parser);
  if (!expr) return std::unexpected(std::move(expr.error()));
  return Push{ExprStage{std::move(*expr)}};
}

// ---------------------------------------------------------------- paths

// A path as the whole stage, or the stage read as a value expression from
// its start: when a value continues after the path, and when the path does
// not read but the value does ("/a + 1": the step loop takes "+" for a step).
// A "(" start falls back on any failure; otherwise, when the value does not
// read either, the path's error is the stage's.
StageResult path_or_value_stage(QueryParser& parser, bool parenthesized) {
  const AttemptKey key = stage_path_key(parser);
  std::optional<QueryError> path_error;
  if (!known_fallback(parser, key)) {
    const ParserCheckpoint start = save_checkpoint(parser);
    const std::uint64_t refusals = parser.nesting_refusals;
    auto path = parse_navigation_path(parser);
    if (path && !continues_arithmetic(parser)) return Push{NavStage{std::move(*path)}};
    const bool at_limit = parser.nesting_refusals != refusals || (!path && is_nesting_failure(path.error()));
    if (!path && !parenthesized) path_error = std::move(path.error());
    rewind_to(parser, start);
    remember_fallback(parser, key, start, at_limit);
  }
  auto value = value_stage(parser);
  if (!value && path_error) return std::unexpected(std::move(*path_error));
  return value;
}

bool starts_resolution(const QueryParser& parser) {
  return peek_property_operator(parser) || parser.next_is(TokenKind::Resolve) ||
         parser.next_is(TokenKind::ReverseResolve);
}

// ---------------------------------------------------------------- arithmetic on the topic

std::optional<ArithOp> arith_word(const Token& t) noexcept {
  if (t.kind != TokenKind::Name || t.quoted) return std::nullopt;
  if (t.text == "+") return ArithOp::Add;
  if (t.text == "-") return ArithOp::Sub;
  if (t.text == "*") return ArithOp::Mul;
  if (t.text == "div") return ArithOp::Div;
  if (t.text == "idiv") return ArithOp::Idiv;
  if (t.text == "mod") return ArithOp::Mod;
  if (t.text == "x") return ArithOp::Times;
  return std::nullopt;
}

// The word is an operator only with an operand after it: "| x |" names a command.
bool has_right_operand(const QueryParser& parser) noexcept {
  const Token* next = parser.peek(1);
  if (next == nullptr) return false;
  switch (next->kind) {
    case TokenKind::AppendPipe:
    case TokenKind::Pipe:
    case TokenKind::RParen:
      return false;
    case TokenKind::Dollar:
    case TokenKind::At:
      return !parser.next_is(TokenKind::Pipe, 2);
    default:
      return true;
  }
}

StageResult arithmetic_stage(QueryParser& parser, ArithOp op) {
  parser.advance();
  const bool additive = op == ArithOp::Add || op == ArithOp::Sub;
  auto right = additive ? parse_guarded_term(parser) : parse_guarded_unary(parser);
  if (!right) return std::unexpected(std::move(right.error()));
  std::expected<Expr, QueryError> expr = Expr(ExprArith{make_expr(Expr(ExprTopic{})), make_expr(std::move(*right)), op});
  if (!additive) expr = parse_multiplicative_chain(parser, std::move(*expr));
  if (expr) expr = parse_additive(parser, std::move(*expr));
  if (!expr) return std::unexpected(std::move(expr.error()));
  return Push{ExprStage{std::move(*expr)}};
}

// ---------------------------------------------------------------- sigils and brackets

StageResult hash_stage(QueryParser& parser) {
  if (parser.next_is(TokenKind::LParen, 1) || peek_dollar_integer(parser)) {
    auto sigil = parse_table_sigil(parser);
    if (!sigil) return std::unexpected(std::move(sigil.error()));
    if (auto* stage = std::get_if<Push>(&*sigil)) return std::move(*stage);
    return Push{ExprStage{std::get<Expr>(std::move(*sigil))}};
  }
  parser.advance();
  return command("#");
}

StageResult bracket_stage(QueryParser& parser) {
  auto first = parse_predicate_nested(parser);
  if (!first) return std::unexpected(std::move(first.error()));
  if (const auto* index = std::get_if<StepFilterIndex>(&first->node)) {
    std::vector<CommandArg> args;
    args.push_back(CommandArg{LiteralArg{Value::integer(index->value)}});
    return command("[]", std::move(args));
  }
  if (const auto* range = std::get_if<StepFilterRange>(&first->node)) {
    std::vector<CommandArg> args;
    args.push_back(CommandArg{SpanArg{range->from, range->to}});
    return command("[]", std::move(args));
  }
  Predicate joined = std::move(std::get<StepFilterExpr>(first->node).predicate);
  while (parser.next_is(TokenKind::LBracket)) {
    auto next = parse_predicate_nested(parser);
    if (!next) return std::unexpected(std::move(next.error()));
    auto* condition = std::get_if<StepFilterExpr>(&next->node);
    if (condition == nullptr) {
      return std::unexpected(parse_error(
          "positional selection is whole-context; write '@| [n]' / '@| [a..b]' (a plain '| [cond]' filters per "
          "capsa)"));
    }
    joined = Predicate(PredicateAnd{make_predicate(std::move(joined)), make_predicate(std::move(condition->predicate))});
  }
  return Push{FilterStage{std::move(joined)}};
}

StageResult at_stage(QueryParser& parser) {
  const Token* next = parser.peek(1);
  const bool value = next != nullptr &&
                     (next->kind == TokenKind::LParen || next->is_word("-") ||
                      (next->kind == TokenKind::Percent && parser.next_is(TokenKind::LParen, 2)) ||
                      // "@(3)" arrives as "@", "$", "3": a list of one item.
                      peek_dollar_integer(parser));
  if (value) return value_stage(parser);
  if (is_dot_word(next)) {
    parser.position += 2;
    return recall(RecallKind::At);
  }
  parser.advance();
  return command("@");
}

StageResult percent_stage(QueryParser& parser) {
  parser.advance();
  if (parser.next_is(TokenKind::LParen)) {
    auto record = parse_checked_record(parser);
    if (!record) return std::unexpected(std::move(record.error()));
    return Push{CmdStage{std::move(*record)}};
  }
  if (is_dot_word(parser.peek())) {
    parser.advance();
    return recall(RecallKind::Percent);
  }
  if (!parser.next_is(TokenKind::Percent)) return command("%");
  parser.advance();
  if (!parser.next_is(TokenKind::LParen)) {
    if (auto dot = expect_dot(parser, "%%"); !dot) return std::unexpected(std::move(dot.error()));
    return recall(RecallKind::PercentPercent);
  }
  auto record = parse_record_literal(parser);
  if (!record) return std::unexpected(std::move(record.error()));
  if (record->args.empty()) return std::unexpected(parse_error("an empty %%() adds nothing \u2014 the register view is %."));
  if (auto checked = check_call_arguments(*record); !checked) return std::unexpected(std::move(checked.error()));
  return Push{RecordWithStage{std::move(record->name), std::move(record->args)}};
}

// ---------------------------------------------------------------- named pushes

// ".name(": a query when the whole body reads as one, else a value with an
// optional pipe tail.
StageResult push_with_body(QueryParser& parser, std::optional<std::string> name) {
  parser.advance();  // "("
  if (std::optional<Query> query = try_subcontext_body(parser)) {
    return Push{SubcontextStage{std::make_unique<Query>(std::move(*query)), std::move(name)}};
  }
  // One level, as the query reading took: a body nested in the value reads
  // at the depth its failed query reading was remembered at.
  auto guard = NestingGuard::enter(parser);
  if (!guard) return std::unexpected(std::move(guard.error()));
  auto body = parse_value_expression(parser);
  if (!body) return std::unexpected(std::move(body.error()));
  auto pipes = parse_expression_pipes(parser);
  if (!pipes) return std::unexpected(std::move(pipes.error()));
  Expr expr = std::move(*body);
  if (!pipes->empty()) expr = Expr(ExprPiped{make_expr(std::move(expr)), std::move(*pipes)});
  if (auto closed = expect_token(parser, Token::simple(TokenKind::RParen), "')' to close a subcontext"); !closed) {
    return std::unexpected(std::move(closed.error()));
  }
  return Push{ExprPushStage{std::move(name), std::move(expr)}};
}

StageResult record_push(QueryParser& parser, std::optional<std::string> name) {
  parser.advance();  // "%"
  const bool enriched = parser.next_is(TokenKind::Percent);
  if (enriched) parser.advance();
  if (parser.next_is(TokenKind::LParen)) {
    auto record = parse_checked_record(parser);
    if (!record) return std::unexpected(std::move(record.error()));
    return Push{RecordPushStage{std::move(name), std::move(record->name), std::move(record->args), enriched}};
  }
  if (!name && !enriched) return Push{FieldsPushStage{}};
  return std::unexpected(
      parse_error("a record push takes its fields: `.%(\u2026)` or `.name%(\u2026)`; the bare `.%` (no name, no parens) "
                  "spreads the topic record"));
}

StageResult named_push(QueryParser& parser) {
  PushName read = read_push_name(parser);
  if (read.unletter) {
    return std::unexpected(parse_error("a push name starts with a letter ('| .name'); quote any other ('| .\"" +
                                       *read.unletter + "\"'), and recall a position with $.N or ((.N))"));
  }
  std::optional<std::string> name = std::move(read.name);
  if (parser.next_is(TokenKind::LParen)) return push_with_body(parser, std::move(name));
  if (parser.next_is(TokenKind::Percent)) return record_push(parser, std::move(name));
  if (name && is_reserved_mark_name(*name)) {
    return std::unexpected(parse_error("a mark named '_N' is reserved \u2014 ((_N)) is the join's N-th node ($$N)"));
  }
  return Push{PushStage{std::move(name)}};
}

// ---------------------------------------------------------------- literals and calls

StageResult substitution_stage(QueryParser& parser) {
  const Token& t = *parser.peek();
  const bool folded = t.mods.find('i') != std::string::npos;
  if (auto fault = regex_fault(folded ? "(?i)" + t.text : t.text)) {
    return std::unexpected(parse_error("bad substitution pattern: " + *fault));
  }
  std::vector<CommandArg> args;
  args.push_back(CommandArg{LiteralArg{Value::text(t.text)}});
  args.push_back(CommandArg{LiteralArg{Value::text(t.replacement)}});
  args.push_back(CommandArg{LiteralArg{Value::text(t.mods)}});
  parser.advance();
  return command("s", std::move(args));
}

StageResult shell_stage(QueryParser& parser) {
  const Token& t = *parser.peek();
  std::vector<CommandArg> args;
  if (t.parts.empty()) {
    args.push_back(CommandArg{LiteralArg{Value::text(std::string())}});
  } else if (t.parts.size() == 1 && t.parts.front().kind == InterpPart::Kind::Text) {
    args.push_back(CommandArg{LiteralArg{Value::text(t.parts.front().text)}});
  } else {
    auto interp = parse_interpolated_parts(parser, t.parts);
    if (!interp) return std::unexpected(std::move(interp.error()));
    args.push_back(CommandArg{ExpressionArg{Expr(std::move(*interp))}});
  }
  parser.advance();
  return command("sh", std::move(args));
}

StageResult command_stage(QueryParser& parser) {
  const Token* first = parser.peek();
  const bool names_now = first != nullptr && first->is_word("now") && !parser.next_is(TokenKind::Field, 1);
  auto call = parse_command(parser);
  if (names_now && (!call || call->name == "now")) {
    return std::unexpected(parse_error(
        "now() is a call operand (the invocation instant); it takes no topic \u2014 use it in expression position: "
        "[::date > now() - 12h]"));
  }
  if (!call) return std::unexpected(std::move(call.error()));
  return build_command_stage(std::move(*call));
}

// The value-expression starters of a stage.
bool starts_value(const Token& t) noexcept {
  switch (t.kind) {
    case TokenKind::Dollar:
    case TokenKind::Driver:
    case TokenKind::ColonColon:
    case TokenKind::ColonColonColon:
    case TokenKind::SemiSemiSemi:
    case TokenKind::LParen:
    case TokenKind::Field:
    case TokenKind::PercentPlus:
    case TokenKind::Interp:
      return true;
    case TokenKind::Name:
      return t.quoted;
    default:
      return false;
  }
}

StageResult stage_by_first_token(QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr) return command_stage(parser);
  if (starts_value(*t)) return value_stage(parser);
  switch (t->kind) {
    case TokenKind::Hash:
      return hash_stage(parser);
    case TokenKind::LBracket:
      return bracket_stage(parser);
    case TokenKind::At:
      return at_stage(parser);
    case TokenKind::Percent:
      return percent_stage(parser);
    case TokenKind::Subst:
      return substitution_stage(parser);
    case TokenKind::Shell:
      return shell_stage(parser);
    case TokenKind::Name:
      if (t->text == "...") {
        parser.advance();
        const bool outer = parser.next_is(TokenKind::Question);
        if (outer) parser.advance();
        return Push{SpreadStage{outer}};
      }
      if (!t->text.empty() && t->text.front() == '.') return named_push(parser);
      return command_stage(parser);
    default:
      return command_stage(parser);
  }
}

}  // namespace

StageResult parse_pipeline_stage(QueryParser& parser, bool scalar_mode) {
  if (!scalar_mode && starts_resolution(parser)) return path_or_value_stage(parser, false);

  if (const Token* t = parser.peek()) {
    if (std::optional<ArithOp> op = arith_word(*t); op && has_right_operand(parser)) {
      return arithmetic_stage(parser, *op);
    }
  }

  if (starts_navigation(parser)) {
    const bool parenthesized = parser.next_is(TokenKind::LParen);
    if (scalar_mode) {
      if (!parenthesized) {
        return std::unexpected(parse_error(
            "cannot navigate in scalar mode \u2014 the topic is live and a hop would drop it; file it first with '| .' "
            "(or '| .name') and navigation resumes. (Parenthesize the path for a value expression.)"));
      }
    } else {
      return path_or_value_stage(parser, parenthesized);
    }
  }
  return stage_by_first_token(parser);
}

std::expected<Branch, QueryError> parse_navigation_path(QueryParser& parser) {
  if (parser.next_is(TokenKind::Caret)) {
    parser.advance();
    return parse_branch_path(parser, Anchor(AnchorKind::Anchored));
  }
  if (const Token* t = parser.peek(); t != nullptr && t->is_word("*") && parser.next_is(TokenKind::SlashSlash, 1)) {
    parser.advance();
    auto search = parse_guarded_step(parser);
    if (!search) return std::unexpected(std::move(search.error()));
    if (auto checked = check_universal_search(*search); !checked) return std::unexpected(std::move(checked.error()));
    std::vector<Step> steps;
    steps.push_back(std::move(*search));
    return parse_branch_path(parser, Anchor(AnchorKind::Anchored), std::move(steps));
  }
  auto anchor = parse_anchor(parser);
  if (!anchor) return std::unexpected(std::move(anchor.error()));
  return parse_branch_path(parser, *anchor ? std::move(**anchor) : Anchor());
}

}  // namespace nilvo
