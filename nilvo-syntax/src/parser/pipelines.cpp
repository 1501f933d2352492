/*
 * Turns the tokens after a pipe into Push stages. The main loop takes one stage at a time, or
 * splices in a fragment's stages, and after each one updates the scalar mode under which the next
 * "|" stage is parsed. A parallel loop reads pipes inside an expression and refuses stages that
 * push. Both loops lean on the same rules for aggregation heads, map stages and bracket
 * selections. The parser's position is the shared state: each rule starts where the previous one
 * stopped, so a rule that declines must leave the position alone for the next to try.
 */
#include "nilvo-syntax/src/parser/grammar.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <string>
#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- pipelines
// The pipeline: which stage each pipe spelling yields, quantified stages and
// the scalar mode carried between stages; and the pipes written inside an
// expression, which only transform values.

namespace {

// After "+|" a word that can only be a literal is read as an expression.
bool starts_append_literal(const Token* t) noexcept {
  if (t == nullptr || t->kind != TokenKind::Name) return false;
  if (t->quoted) return true;
  const std::string& text = t->text;
  if (text == "true" || text == "false" || text == "null") return true;
  if (text.empty()) return false;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Only the leading characters are tested, so "12", "-3" and even "3x" count as literals and
  // parse_expression judges the rest, while "-" and "-a" do not.
  if (digit(text[0])) return true;
  return text.size() > 1 && text[0] == '-' && digit(text[1]);
}

// Expects the position on the "+|" token. The overwrite flag sits on that token, so it is read
// before advancing. A literal becomes an expression stage inside the append, "%(" becomes a list
// of fields, and anything else is read as an ordinary stage and wrapped.
std::expected<Push, QueryError> parse_append_stage(QueryParser& parser) {
  const bool overwrite = parser.peek()->overwrite;
  parser.advance();
  if (starts_append_literal(parser.peek())) {
    auto expr = parse_expression(parser);
    if (!expr) return std::unexpected(std::move(expr.error()));
    return Push{AppendStage{std::make_unique<Push>(Push{ExprStage{std::move(*expr)}}), overwrite}};
  }
  // Both tokens are checked before either is consumed, so a "%" without a parenthesis reaches
  // parse_pipeline_stage intact.
  if (parser.next_is(TokenKind::Percent) && parser.next_is(TokenKind::LParen, 1)) {
    parser.advance();
    parser.advance();
    auto fields = parse_table_row_items(parser);
    if (!fields) return std::unexpected(std::move(fields.error()));
    return Push{AppendFieldsStage{std::move(*fields), overwrite}};
  }
  // The inner stage is read in scalar mode whatever the mode of the surrounding pipeline, which is
  // why this function takes no mode from its caller.
  auto inner = parse_pipeline_stage(parser, true);
  if (!inner) return inner;
  return Push{AppendStage{std::make_unique<Push>(std::move(*inner)), overwrite}};
}

// The token must have an upper bound, since it is dereferenced here without a test; the caller
// checks for one first.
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
  // The stage is already parsed when the quantifier is seen, so its kind can be tested directly. A
  // quantifier after a command or an expression is an error, not a token left for the next rule.
  if (!is_pushing_stage(stage->kind())) {
    return std::unexpected(
        parse_error("a quantifier repeats a push: write it after '.name(body)' (or '.', '.%', '.name%(…)')"));
  }
  // Equal bounds pass, so {2;2} is accepted and {5;2} is refused. Without an upper bound there is
  // nothing to compare, and repeat.max stays unset below.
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
  // Navigation is ruled out first so that a hop gets this specific message; otherwise its token
  // would fall through to the command parser.
  if (starts_navigation(parser)) {
    return std::unexpected(parse_error(
        "navigation is per-thread; write '| /path' ('@|' aggregates the whole context \u2014 hops don't take it)"));
  }
  if (parser.next_is(TokenKind::LBracket)) return parse_select_stage(parser);
  auto head = parse_aggregate_stage(parser);
  if (!head) return std::unexpected(std::move(head.error()));
  // An empty optional means no special head matched and no token was consumed, so the command
  // parser below starts on the same token.
  if (*head) return std::move(**head);
  auto call = parse_command(parser);
  if (!call) return std::unexpected(std::move(call.error()));
  return build_aggregate_stage(std::move(*call));
}

}  // namespace

bool scalar_mode_after(const Push& stage, bool before) noexcept {
  // The walk uses a pointer, so nested repetitions are unwrapped down to the innermost stage
  // without copying any of them.
  const Push* current = &stage;
  // A repetition takes the mode of the stage it repeats.
  while (const auto* repeat = std::get_if<RepeatStage>(&current->node)) {
    if (!repeat->stage) return before;
    current = repeat->stage.get();
  }
  // There are three outcomes: stages that leave a value turn the mode on, per-capsa pushes turn it
  // off, and the rest keep the earlier mode. A new PushKind must be placed in one of these groups,
  // or it falls to the final return and keeps the earlier mode.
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
      // A navigation leaves a value only when its path ends in a projection; a plain path turns
      // scalar mode off even if it was on before.
      return std::get<NavStage>(current->node).branch.projection.has_value();
  }
  return before;
}

namespace {

// The stage a pipe starts at the position, with its pipe read; none when no
// pipe starts here (the pipeline ends).
std::expected<std::optional<Push>, QueryError> next_pipeline_stage(QueryParser& parser, bool scalar) {
  // Lifts a parsed stage into an optional, which keeps the empty optional free to mean that no
  // pipe starts here.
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
      return some(parse_plain_pipe_stage(parser, scalar));
    case TokenKind::At:
      // The "@" is consumed before its "|" is checked, so a lone "@" is an error, whereas a lone
      // "$" ends the pipeline with the position unmoved.
      parser.advance();
      if (auto piped = expect_token(parser, Token::simple(TokenKind::Pipe), "'|' after '@' for aggregation");
          !piped) {
        return std::unexpected(std::move(piped.error()));
      }
      return some(parse_aggregation_pipe_stage(parser));
    default:
      return std::optional<Push>();
  }
}

}  // namespace

std::expected<void, QueryError> parse_pipeline(QueryParser& parser, std::vector<Push>& pipeline, bool scalar) {
  for (;;) {
    // Fragments are tried before ordinary pipes, because next_pipeline_stage would otherwise
    // consume the "|" and read the fragment as a normal stage.
    if (const std::optional<std::string_view> pipe = fragment_after_pipe(parser)) {
      // The spelling's length in characters doubles as its token count: "|" is one token, "@|" is
      // two.
      parser.position += pipe->size();
      // A fragment may append several stages or none. If the pipeline held 2 stages and now holds
      // 4, the mode is carried through indexes 2 and 3; if nothing was added, it stays as it was.
      const std::size_t before = pipeline.size();
      if (auto invoked = invoke_fragment_in_pipeline(parser, *pipe, pipeline); !invoked) return invoked;
      for (std::size_t i = before; i < pipeline.size(); ++i) scalar = scalar_mode_after(pipeline[i], scalar);
      continue;
    }
    auto stage = next_pipeline_stage(parser, scalar);
    // Stages appended before the failure remain in the caller's vector.
    if (!stage) return std::unexpected(std::move(stage.error()));
    if (!*stage) return {};
    // The mode must be worked out before the stage is moved into the pipeline on the next line.
    scalar = scalar_mode_after(**stage, scalar);
    pipeline.push_back(std::move(**stage));
  }
}

// Returns an empty vector when no pipe follows. Unlike parse_pipeline it carries no scalar mode:
// each "|" stage is read with the mode on, since the pipes work on a value.
std::expected<std::vector<Push>, QueryError> parse_expression_pipes(QueryParser& parser) {
  std::vector<Push> stages;
  while (const Token* t = parser.peek()) {
    const bool piped = parser.next_is(TokenKind::Pipe, 1);
    // "$|" is tested before fragments here, so whatever follows it goes to parse_map_stage.
    if (t->kind == TokenKind::Dollar && piped) {
      parser.position += 2;
      auto inner = parse_map_stage(parser);
      if (!inner) return std::unexpected(std::move(inner.error()));
      stages.push_back(Push{MapStage{std::make_unique<Push>(std::move(*inner))}});
    } else if (const std::optional<std::string_view> pipe = fragment_after_pipe(parser)) {
      parser.position += pipe->size();
      if (auto invoked = invoke_fragment_in_expression_pipe(parser, *pipe, stages); !invoked) {
        return std::unexpected(std::move(invoked.error()));
      }
    } else if (t->kind == TokenKind::Pipe) {
      parser.advance();
      auto stage = parse_pipeline_stage(parser, true);
      if (!stage) return std::unexpected(std::move(stage.error()));
      // A push can only be recognised once the stage is parsed, so the check comes after reading
      // it.
      if (is_pushing_stage(stage->kind())) return std::unexpected(expression_push_error());
      stages.push_back(std::move(*stage));
    } else if (t->kind == TokenKind::At && piped) {
      parser.position += 2;
      auto stage = parse_expression_aggregate_stage(parser);
      if (!stage) return std::unexpected(std::move(stage.error()));
      stages.push_back(std::move(*stage));
    } else {
      // The token stays unread for the caller, such as the ")" that aggregate_push_head expects
      // after its body.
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
    // is_pushing_stage does not list AggPush, so the aggregate push needs its own test here.
    if ((*head)->kind() == PushKind::AggPush) return std::unexpected(expression_push_error());
    return std::move(**head);
  }
  auto call = parse_command(parser);
  if (!call) return std::unexpected(std::move(call.error()));
  return build_aggregate_stage(std::move(*call));
}

// ---------------------------------------------------------------- pipeline parts

bool is_hop_token(TokenKind kind) noexcept {
  return is_tree_hop_token(kind) || is_sibling_hop_token(kind) || kind == TokenKind::Gt || kind == TokenKind::Lt;
}

// Decides by peeking alone and never moves the position, so callers can use it purely to pick an
// error message or a rule.
bool starts_navigation(const QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr) return false;
  if (is_hop_token(t->kind) || is_edge_hop_token(t->kind)) return true;
  switch (t->kind) {
    case TokenKind::Caret:
    case TokenKind::IdAnchorOpen:
      return true;
    // A parenthesis opens a path only when a hop follows directly, so a group such as "(1" is left
    // to be read as an expression.
    case TokenKind::LParen: {
      const Token* next = parser.peek(1);
      return next != nullptr && (is_hop_token(next->kind) || is_edge_hop_token(next->kind));
    }
    case TokenKind::MarkOpen:
      return peek_mark_anchor(parser).has_value();
    default:
      return false;
  }
}

bool starts_with_push_letter(std::string_view name) {
  // The name is decoded first because a non-ASCII letter spans several bytes, and its first byte
  // alone would not identify it.
  const std::u32string chars = to_code_points(name);
  if (chars.empty()) return false;
  const char32_t c = chars.front();
  // Below 0xAA only ASCII letters pass, so a digit or "_" cannot start a push name even if
  // is_query_letter would accept it.
  return is_ascii_letter(c) || (c >= 0xAA && is_query_letter(c));
}

// The current token must exist and its text must begin with a dot. ".abc" gives the name "abc",
// ".1x" gives unletter "1x" for the caller to handle, and a lone "." gives neither unless a quoted
// word is glued to it.
PushName read_push_name(QueryParser& parser) {
  const Token& dot = *parser.peek();
  parser.advance();
  PushName out;
  if (dot.text == ".") {
    if (const Token* t = parser.peek(); t != nullptr && t->kind == TokenKind::Name && t->quoted && t->glued) {
      out.name = t->text;
      parser.advance();
    }
    return out;
  }
  std::string after = dot.text.substr(1);
  if (!starts_with_push_letter(after)) {
    out.unletter = std::move(after);
  } else {
    out.name = std::move(after);
  }
  return out;
}

bool is_dot_word(const Token* token) noexcept { return token != nullptr && token->is_word("."); }

// Decides two things at once: which stages a quantifier may repeat, and which ones expression
// pipes and the map pipe refuse. Adding a kind here changes both.
bool is_pushing_stage(PushKind kind) noexcept {
  switch (kind) {
    case PushKind::Push:
    case PushKind::Subcontext:
    case PushKind::ExprPush:
    case PushKind::RecordPush:
    case PushKind::FieldsPush:
      return true;
    default:
      return false;
  }
}

QueryError expression_push_error() {
  return parse_error("a pipe inside an expression transforms a value; pushes belong to real capsae (use a command)");
}

QueryError whole_context_condition_error() {
  return parse_error("a condition filters per capsa; write '| [cond]' ('@| [n]' selects positionally)");
}

std::expected<Push, QueryError> parse_select_stage(QueryParser& parser) {
  auto predicate = parse_predicate_nested(parser);
  if (!predicate) return std::unexpected(std::move(predicate.error()));
  // Indexes and ranges such as [2] or [1..3] pass; a bracket that parsed as a condition is refused
  // because it would have to be judged capsa by capsa.
  if (predicate->kind() == StepFilterKind::Expr) return std::unexpected(whole_context_condition_error());
  return Push{SelectStage{std::move(*predicate)}};
}

// ---------------------------------------------------------------- aggregation heads
// The heads after "@|" with a grammar of their own: register accessors, the
// record stages, the bare table reading and the aggregate push. Anything
// else is a command, which the caller reads.

namespace {

using Head = std::expected<std::optional<Push>, QueryError>;

Head head(Push stage) { return std::optional<Push>(std::move(stage)); }

// "@| $.name": one register read; any other expression over "$" belongs elsewhere.
Head register_accessor(QueryParser& parser) {
  // parse_expression takes as much as it can, so "$.a + 1" comes back as something larger than a
  // single recall. It then fails the test below, and the position returns to the "$" before the
  // error is reported.
  const ParserCheckpoint start = save_checkpoint(parser);
  auto expr = parse_expression(parser);
  if (!expr) return std::unexpected(std::move(expr.error()));
  if (const auto* recall = std::get_if<ExprRecall>(&expr->node)) {
    const RecallKind kind = recall->ref.kind;
    if (kind == RecallKind::Topic || kind == RecallKind::Position || kind == RecallKind::Name) {
      return head(Push{AggRecallStage{recall->ref}});
    }
  }
  rewind_to(parser, start);
  return std::unexpected(parse_error(
      "after '@|' a register accessor reads once ('@| $.name', '@| %.'); an expression over it belongs to '|' or to "
      "a body"));
}

// Tells the "%" spellings apart by what follows. A parenthesis makes a record, with "%%" setting
// its flag; a lone "%" becomes a call named "%" without arguments; a dot makes a recall.
Head percent_head(QueryParser& parser) {
  parser.advance();
  const bool twice = parser.next_is(TokenKind::Percent);
  if (twice) parser.advance();
  if (parser.next_is(TokenKind::LParen)) {
    auto record = parse_checked_record(parser);
    if (!record) return std::unexpected(std::move(record.error()));
    return head(Push{AggRecordStage{std::move(record->name), std::move(record->args), twice}});
  }
  if (!twice && !is_dot_word(parser.peek())) return head(Push{AggStage{Call{"%", {}}}});
  // Only "%%" can arrive here without a dot, because a single "%" without one has already
  // returned.
  if (auto dot = expect_dot(parser, twice ? "%%" : "%"); !dot) return std::unexpected(std::move(dot.error()));
  RecallRef ref;
  ref.kind = twice ? RecallKind::PercentPercent : RecallKind::Percent;
  return head(Push{AggRecallStage{std::move(ref)}});
}

// "@| .name(body)": one value over the whole context, filed on every capsa.
Head aggregate_push_head(QueryParser& parser) {
  PushName read = read_push_name(parser);
  if (read.unletter) {
    return std::unexpected(parse_error("a push name starts with a letter ('@| .name(body)'); quote any other ('@| .\"" +
                                       *read.unletter + "\"(body)')"));
  }
  // The name is still empty for a bare ".", and the stage is built without one.
  std::optional<std::string> name = std::move(read.name);
  if (!parser.next_is(TokenKind::LParen)) {
    return std::unexpected(
        parse_error("the aggregate push takes a body: '@| .name(body)' files the body's value on every capsa (a "
                    "plain '| .name' files each topic)"));
  }
  parser.advance();
  // The body's pipes may hold another aggregate push.
  auto guard = NestingGuard::enter(parser);
  // The guard is a local that lasts until the function returns, so it spans the body and its pipes
  // alike.
  if (!guard) return std::unexpected(std::move(guard.error()));
  auto body = parse_value_expression(parser);
  if (!body) return std::unexpected(std::move(body.error()));
  auto pipes = parse_expression_pipes(parser);
  if (!pipes) return std::unexpected(std::move(pipes.error()));
  Expr expr = std::move(*body);
  // A body without pipes stays a plain expression; otherwise the value and its stages are wrapped
  // together. The old expression is moved into the new node before the result is assigned back.
  if (!pipes->empty()) expr = Expr(ExprPiped{make_expr(std::move(expr)), std::move(*pipes)});
  if (auto closed = expect_token(parser, Token::simple(TokenKind::RParen), "')' to close the aggregate push's body");
      !closed) {
    return std::unexpected(std::move(closed.error()));
  }
  return head(Push{AggPushStage{std::move(name), std::move(expr)}});
}

}  // namespace

std::expected<std::optional<Push>, QueryError> parse_aggregate_stage(QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr) return std::optional<Push>();
  switch (t->kind) {
    case TokenKind::Dollar:
      return register_accessor(parser);
    case TokenKind::At:
      // "@" is a head only when a dot follows; both tokens are checked before the position moves,
      // so any other "@" is left for the command parser.
      if (!is_dot_word(parser.peek(1))) return std::optional<Push>();
      parser.position += 2;
      return head(Push{AggRecallStage{RecallRef{RecallKind::At, 0, {}}}});
    case TokenKind::Percent:
      return percent_head(parser);
    case TokenKind::Name:
      // The leading dot is what read_push_name relies on. A quoted word is excluded, so one whose
      // text happens to start with a dot is left to the command parser.
      if (!t->quoted && !t->text.empty() && t->text.front() == '.') return aggregate_push_head(parser);
      return std::optional<Push>();
    default:
      return std::optional<Push>();
  }
}

// ---------------------------------------------------------------- the map stage
// The stage after "$|", applied to each element of a list topic: neither a
// hop (it would leave the list) nor a push (nothing files on an element).

std::expected<Push, QueryError> parse_map_stage(QueryParser& parser) {
  if (starts_navigation(parser)) {
    return std::unexpected(
        parse_error("navigation doesn't ride the map pipe; '$|' transforms the elements of a list topic \u2014 write "
                    "'| /path' as its own command"));
  }
  if (parser.next_is(TokenKind::LBracket)) {
    auto predicate = parse_predicate_nested(parser);
    if (!predicate) return std::unexpected(std::move(predicate.error()));
    // A condition becomes a filter that tests each element, while an index or range becomes a
    // selection by position. "@|" refuses the condition form, but here the elements give it
    // something to test.
    if (auto* condition = std::get_if<StepFilterExpr>(&predicate->node)) {
      return Push{FilterStage{std::move(condition->predicate)}};
    }
    return Push{SelectStage{std::move(*predicate)}};
  }
  // Each element is a value, so the stage is read in scalar mode.
  auto stage = parse_pipeline_stage(parser, true);
  if (!stage) return stage;
  if (is_pushing_stage(stage->kind())) return std::unexpected(expression_push_error());
  return stage;
}

}  // namespace nilvo
