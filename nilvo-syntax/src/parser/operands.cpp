// The operand rule: one primary operand chosen by its first token.

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/parser/grammar.hpp"

#include <utility>
#include <vector>

namespace nilvo {

namespace {

// Takes a pointer so that running off the end, where the token is null, gets the same message as a
// wrong token.
QueryError no_operand_error(const Token* t) {
  return parse_error("expected a value or path in a predicate, found " + optional_token_debug(t));
}

QueryError dollar_error() {
  return parse_error("expected '*N', '.name', '_', '-', or 'ord' after '$' in an operand");
}

QueryError at_error() {
  return parse_error("expected '-' (arrived edges), '.' (register), or '*' (the context) after '@' in an operand");
}

// Null counts as no step, so callers may pass peek() directly. parse_operand asks this before its
// switch, so a token accepted here never reaches the cases there.
bool is_path_step_token(const Token* t) noexcept {
  return t != nullptr && (is_tree_hop_token(t->kind) || is_sibling_hop_token(t->kind) || is_edge_hop_token(t->kind));
}

// The steps a bound node ("$$N", "$*") may take: no arrows.
bool is_context_step_token(const Token* t) noexcept {
  // Edge hops are left out, and "(" is let in because a step group may follow a bound node.
  return t != nullptr &&
         (is_tree_hop_token(t->kind) || is_sibling_hop_token(t->kind) || t->kind == TokenKind::LParen);
}

// Wider than is_path_step_token: once an anchor has been read, "(" can only continue the path as a
// step group, and a property operator counts as a step too.
bool starts_anchored_step(const QueryParser& parser) {
  const Token* t = parser.peek();
  return is_path_step_token(t) || (t != nullptr && t->kind == TokenKind::LParen) || peek_property_operator(parser);
}

// Steps while `more` holds, each one nesting level deep.
std::expected<void, QueryError> read_steps(QueryParser& parser, std::vector<Step>& steps,
                                           bool (*more)(const QueryParser&)) {
  // The test runs again before each step, so zero steps is a success. A token that `more` rejects
  // is not an error here; it stays unread for the projection or the caller. Steps are appended, so
  // entries already in the vector keep their place in front.
  while (more(parser)) {
    auto step = parse_guarded_step(parser);
    if (!step) return std::unexpected(std::move(step.error()));
    steps.push_back(std::move(*step));
  }
  return {};
}

// Gives the token test the signature read_steps takes for `more`.
bool more_context_steps(const QueryParser& parser) { return is_context_step_token(parser.peek()); }

// The steps after an anchor and the projection that may end them.
std::expected<Expr, QueryError> anchored_path(QueryParser& parser, Anchor anchor, std::vector<Step> steps = {}) {
  // `steps` may arrive filled: the universal search passes its first step in, and the steps read
  // here follow it. The projection is read last because it ends the path.
  if (auto read = read_steps(parser, steps, starts_anchored_step); !read) return std::unexpected(read.error());
  auto projection = parse_projection(parser);
  if (!projection) return std::unexpected(std::move(projection.error()));
  // A path with neither steps nor projection is accepted here; a caller that needs one of them, as
  // "^" does, checks afterwards.
  ExprPath path;
  path.branch.anchor = std::move(anchor);
  path.branch.steps = std::move(steps);
  path.branch.projection = std::move(*projection);
  return Expr(std::move(path));
}

// No projection at all is a success with an empty optional; only a projection of a kind other than
// Property is refused. The caller supplies the message because "@-" and "$-" each show their own
// spelling.
std::expected<std::optional<Projection>, QueryError> edge_projection(QueryParser& parser, std::string_view message) {
  auto projection = parse_projection(parser);
  if (!projection) return projection;
  if (projection->has_value() && (*projection)->kind != ProjectionKind::Property) {
    return std::unexpected(parse_error(std::string(message)));
  }
  return projection;
}

// Consumes "@" first, so every test below looks at the token after it. parse_dollar_operand works
// the other way round and keeps its position on "$" while it decides.
std::expected<Expr, QueryError> parse_at_operand(QueryParser& parser) {
  parser.advance();  // "@"
  const Token* t = parser.peek();
  if (t == nullptr) return std::unexpected(at_error());
  // The lookahead of 1 is counted from "%", which is now the current token. Only "%" is consumed,
  // so parse_record_array starts at the "(".
  if (t->kind == TokenKind::Percent && parser.next_is(TokenKind::LParen, 1)) {
    parser.advance();
    return parse_record_array(parser);
  }
  if (t->kind == TokenKind::LParen) {
    parser.advance();
    auto list = parse_list_items(parser, true, true);
    if (!list) return std::unexpected(std::move(list.error()));
    return Expr(ExprList{std::move(list->items)});
  }
  // "@(3)" arrives as "@" "$" "3": the list of that one number.
  if (at_short_paren_count(parser, 0)) {
    ExprList list;
    list.items.push_back(take_short_paren_count(parser));
    return Expr(std::move(list));
  }
  // The lexer delivers "*", "." and "-" as name tokens, so the quoted flag is what tells the
  // symbol from a quoted string with the same text, which is refused below.
  if (t->kind == TokenKind::Name && !t->quoted) {
    if (t->text == "*") {
      parser.advance();
      auto projection = parse_projection(parser);
      if (!projection) return std::unexpected(std::move(projection.error()));
      return Expr(ExprCapsae{std::move(*projection)});
    }
    if (t->text == ".") {
      parser.advance();
      return Expr(ExprRecall{RecallRef{RecallKind::At, 0, {}}});
    }
    if (t->text == "-") {
      parser.advance();
      auto projection = edge_projection(parser, "an edge carries plain properties only (@-::prop)");
      if (!projection) return std::unexpected(std::move(projection.error()));
      return Expr(ExprEdges{std::move(*projection)});
    }
  }
  return std::unexpected(at_error());
}

// Decides by lookahead with the position still on "$". Each accepted form then advances past
// exactly the tokens it used, two for "$name" and three for "$$N", before anything that follows is
// read. Forward tests are ordered: fixed words and digits come before definition parameters.
std::expected<Expr, QueryError> parse_dollar_operand(QueryParser& parser) {
  const Token* next = parser.peek(1);
  if (next == nullptr || (next->kind != TokenKind::Name && next->kind != TokenKind::Dollar)) {
    return std::unexpected(dollar_error());
  }
  if (next->kind == TokenKind::Dollar) {
    const Token* digits = parser.peek(2);
    // Only an unquoted run of digits may follow "$$". Everything else, the end of the tokens
    // included, gets the message that lists the valid spellings.
    if (digits == nullptr || digits->kind != TokenKind::Name || digits->quoted || !is_ascii_digit_text(digits->text)) {
      return std::unexpected(parse_error(
          "the capsa is shared: '$.name', '$_' and '$ord' read the same register inside a body or a join "
          "condition; '_' is the served node, '$$N' a bound node, '$$.name' a mark"));
    }
    // The level is a signed field: a position past 2^63−1 fits no join.
    const std::optional<std::uint64_t> level = parse_unsigned(digits->text);
    // 9223372036854775807 is the last accepted position. 9223372036854775808 still fits the
    // unsigned reading but would turn negative in the cast to the signed level below.
    if (!level || *level > static_cast<std::uint64_t>(INT64_MAX)) {
      return std::unexpected(parse_error("bad join position '$$" + digits->text + "'"));
    }
    parser.advance();
    parser.advance();
    parser.advance();
    // Level 0 is the outer path, read by the same rule as the Driver token, so an ExprContext
    // built from "$$N" has a level of at least 1.
    if (*level == 0) return parse_outer_path(parser);
    ExprContext context;
    context.level = static_cast<std::int64_t>(*level);
    // An edge hop after "$$2" ends this loop instead of becoming a step, since more_context_steps
    // does not accept it.
    if (auto read = read_steps(parser, context.steps, more_context_steps); !read) {
      return std::unexpected(read.error());
    }
    auto projection = parse_projection(parser);
    if (!projection) return std::unexpected(std::move(projection.error()));
    context.projection = std::move(*projection);
    return Expr(std::move(context));
  }
  // The token is a Name from here on, and the forms below compare its bare text. Without this test
  // a quoted "ord" would read as the ordinal.
  if (next->quoted) return std::unexpected(dollar_error());
  const std::string_view text = next->text;

  // The dot and what follows it are one token. "$." is the Topic recall, "$.3" is Position 3 and
  // "$.total" is Name "total". The number is tried first, so a register whose name reads as a
  // number cannot be recalled by name this way.
  if (text.starts_with('.')) {
    const std::string_view rest = text.substr(1);
    RecallRef ref;
    if (rest.empty()) {
      ref.kind = RecallKind::Topic;
    } else if (auto position = parse_unsigned(rest)) {
      ref.kind = RecallKind::Position;
      ref.position = *position;
    } else {
      ref.kind = RecallKind::Name;
      ref.name = std::string(rest);
    }
    parser.advance();
    parser.advance();
    return Expr(ExprRecall{std::move(ref)});
  }
  if (text.starts_with('*')) {
    // "$*2" has the text "*2", so the message points to "$$2". Only the bare "*" goes on.
    if (text.size() > 1) {
      const std::string rest(text.substr(1));
      return std::unexpected(parse_error("'$*" + rest + "' is retired: the join's N-th node is '$$" + rest + "'"));
    }
    parser.advance();
    parser.advance();
    // The level keeps its default, as "$*" carries no number.
    ExprContext context;
    if (auto read = read_steps(parser, context.steps, more_context_steps); !read) {
      return std::unexpected(read.error());
    }
    auto projection = parse_projection(parser);
    if (!projection) return std::unexpected(std::move(projection.error()));
    context.projection = std::move(*projection);
    return Expr(std::move(context));
  }
  if (text == "_") {
    parser.advance();
    parser.advance();
    return Expr(ExprTopic{});
  }
  if (text == "ord") {
    parser.advance();
    parser.advance();
    return Expr(ExprOrdinal{});
  }
  // Tested ahead of the parameter loop, so a definition parameter called "ordinal" gets this
  // message and is never looked up.
  if (text == "ordinal") return std::unexpected(parse_error("'$ordinal' is retired: write '$ord'"));
  if (text == "-") {
    parser.advance();
    parser.advance();
    auto projection = edge_projection(parser, "an edge carries plain properties only ($-::prop)");
    if (!projection) return std::unexpected(std::move(projection.error()));
    return Expr(ExprEdge{std::move(*projection)});
  }
  // An all-digit word is settled here and never reaches the parameters. "$3" becomes capture 3,
  // while "$0" is refused because counting starts at 1.
  if (is_ascii_digit_text(text)) {
    const std::optional<std::uint64_t> group = parse_unsigned(text);
    if (!group) return std::unexpected(parse_error("bad capture reference '$" + std::string(text) + "'"));
    if (*group == 0) return std::unexpected(parse_error("capture references are 1-based ('$1')"));
    parser.advance();
    parser.advance();
    return Expr(ExprCapture{*group});
  }
  // The list is empty outside a definition body, so there an unknown word falls through to the
  // error. A match yields a node holding the parameter's name, which substitute_parameters
  // replaces with the argument when the definition is used.
  for (const std::string& parameter : parser.parameters) {
    if (parameter == text) {
      parser.advance();
      parser.advance();
      return Expr(ExprParam{parameter});
    }
  }
  return std::unexpected(dollar_error());
}

// Letters and digits (ASCII, or alphabetic or numeric above U+00A9) and "_",
// not starting with an ASCII digit.
bool is_call_name(std::string_view text) {
  // Works on code points, not bytes, so a letter of several UTF-8 bytes is judged once. "_x1"
  // passes; "1x", "a-b" and the empty text do not.
  const std::u32string chars = to_code_points(text);
  if (chars.empty() || is_ascii_digit(chars.front())) return false;
  for (char32_t c : chars) {
    const bool word = is_ascii_letter(c) || is_ascii_digit(c) || c == U'_' || (c > 0xA9 && is_query_alnum(c));
    if (!word) return false;
  }
  return true;
}

// The parts are parsed before the token is consumed, so this function does not step past it when a
// hole fails.
std::expected<Expr, QueryError> parse_interp_operand(QueryParser& parser, const Token& t) {
  auto interp = parse_interpolated_parts(parser, t.parts);
  if (!interp) return std::unexpected(std::move(interp.error()));
  parser.advance();
  return Expr(std::move(*interp));
}

// "%(…)" as an operand: the record stage run on the topic, as "| %(…)" runs it.
std::expected<Expr, QueryError> parse_record_operand(QueryParser& parser) {
  // Only "%" is passed; the parenthesis, or the short count that stands for it, is left to
  // parse_checked_record.
  parser.advance();  // "%"
  auto record = parse_checked_record(parser);
  if (!record) return std::unexpected(std::move(record.error()));
  std::vector<Push> stages;
  stages.push_back(Push{PushNode(std::in_place_index<0>, CmdStage{std::move(*record)})});
  // The result is a pipe with the topic as its input and the record as its single stage, the same
  // tree shape as "$_" piped into the record.
  return Expr(ExprPiped{make_expr(ExprTopic{}), std::move(stages)});
}

}  // namespace

// Chooses the rule from the current token, with one or two tokens of lookahead where that is not
// enough. The choice is final: an error from the chosen rule is returned and no other reading is
// tried. Path steps are tested first, then the token kind, and names come last because they need
// the most tests.
std::expected<Expr, QueryError> parse_operand(QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr) return std::unexpected(no_operand_error(nullptr));

  if (is_path_step_token(t)) return parse_predicate_path(parser);

  switch (t->kind) {
    case TokenKind::Gt:
    case TokenKind::Lt:
    case TokenKind::Resolve:
    case TokenKind::ReverseResolve: {
      // A glued hop or an arrow opens a relative path; a spaced "<" or ">" is
      // the comparison and starts nothing.
      if ((t->kind == TokenKind::Gt || t->kind == TokenKind::Lt) && t->spaced) {
        return std::unexpected(no_operand_error(t));
      }
      // The opening step is consumed here, so it is handed to parse_predicate_path as the first
      // entry of the list.
      auto first = parse_guarded_step(parser);
      if (!first) return std::unexpected(std::move(first.error()));
      std::vector<Step> steps;
      steps.push_back(std::move(*first));
      return parse_predicate_path(parser, std::move(steps));
    }
    case TokenKind::MarkOpen:
    case TokenKind::IdAnchorOpen: {
      // Peeking first means a token that opens no anchor is refused before anything is consumed.
      // Later errors still use `t`, so they name the opening token even if the position has moved.
      if (!peek_anchor_start(parser)) return std::unexpected(no_operand_error(t));
      auto anchor = parse_anchor(parser);
      if (!anchor) return std::unexpected(std::move(anchor.error()));
      if (!anchor->has_value()) return std::unexpected(no_operand_error(t));
      return anchored_path(parser, std::move(**anchor));
    }
    case TokenKind::Caret: {
      parser.advance();
      auto path = anchored_path(parser, Anchor(AnchorKind::Anchored));
      if (!path) return path;
      // anchored_path accepts an empty path, so a lone "^" is caught only after the read. "^" with
      // just a projection passes.
      const auto& branch = std::get<ExprPath>(path->node).branch;
      if (branch.steps.empty() && !branch.projection) {
        return std::unexpected(parse_error(
            "'^' in operand position starts a root-anchored path;                          follow it with steps or "
            "a projection"));
      }
      return path;
    }
    case TokenKind::ColonColon:
    case TokenKind::ColonColonColon:
    case TokenKind::SemiSemiSemi: {
      // A property operator is a step, so anchored_path reads it under a default anchor and may go
      // on to further steps. Otherwise the token has to open a projection, which makes a path
      // without steps.
      if (peek_property_operator(parser)) return anchored_path(parser, Anchor());
      auto projection = parse_projection(parser);
      if (!projection) return std::unexpected(std::move(projection.error()));
      if (!projection->has_value()) return std::unexpected(no_operand_error(t));
      ExprPath path;
      path.branch.projection = std::move(*projection);
      return Expr(std::move(path));
    }
    case TokenKind::Driver:
      // From here on "$$0" and this token are the same path.
      parser.advance();
      return parse_outer_path(parser);
    case TokenKind::PercentPlus:
      parser.advance();
      return Expr(ExprCaptures{});
    case TokenKind::Percent:
      // "%(3)" arrives as "%" "$" "3".
      if (parser.next_is(TokenKind::LParen, 1) || at_short_paren_count(parser, 1)) return parse_record_operand(parser);
      // A "%" followed by neither "(" nor a short count opens no record.
      return std::unexpected(no_operand_error(t));
    case TokenKind::Hash:
      parser.advance();
      return parse_table_literal(parser);
    case TokenKind::Amp:
      // The position stays on "&", where the reference rule expects it; the Hash and Driver cases
      // consume their token first.
      return parse_operand_reference(parser);
    case TokenKind::Regex: {
      // The pattern is kept as a plain Text value. It is not compiled here, and the node does not
      // record that it came from a regex token.
      Expr literal(ExprLiteral{Value::text(t->text)});
      parser.advance();
      return literal;
    }
    case TokenKind::Interp:
      return parse_interp_operand(parser, *t);
    case TokenKind::At:
      return parse_at_operand(parser);
    case TokenKind::Dollar:
      return parse_dollar_operand(parser);
    case TokenKind::Name:
      // Only a name leaves the switch this way; every other kind has returned.
      break;
    default:
      return std::unexpected(no_operand_error(t));
  }

  // A name: the universal search, a call, a command word or a literal.
  const Token& name = *t;
  if (!name.quoted && name.text == "*" && parser.next_is(TokenKind::SlashSlash, 1)) {
    // Drops the "*" so that the guarded step begins at "//".
    parser.advance();
    auto search = parse_guarded_step(parser);
    if (!search) return std::unexpected(std::move(search.error()));
    if (auto checked = check_universal_search(*search); !checked) return std::unexpected(checked.error());
    std::vector<Step> steps;
    steps.push_back(std::move(*search));
    // The anchor is the same one "^" uses, so the search starts from the root. The checked step
    // goes in first and any later steps follow it.
    return anchored_path(parser, Anchor(AnchorKind::Anchored), std::move(steps));
  }
  // A quoted name is never a call, even directly before "(". The position stays on the name for
  // parse_call_operand.
  if (!name.quoted && parser.next_is(TokenKind::LParen, 1) && is_call_name(name.text)) {
    return parse_call_operand(parser);
  }
  // The value is read before the choice because its type decides: a word that reads as something
  // other than Text stays a literal and is never taken for a command.
  Value value = literal_word_value(name.text, name.quoted);
  // Inside a command's operand list a bare word is a value.
  if (!name.quoted && !parser.bare_text && parser.operand_depth == 0 && is_identifier(name.text) &&
      value.tag() == ValueTag::Text) {
    // Reached only by an unquoted identifier outside bare-text mode and outside operand lists.
    // With operand_depth at 1, the same word becomes a Text literal below.
    return parse_command_word_operand(parser);
  }
  parser.advance();
  return Expr(ExprLiteral{std::move(value)});
}

}  // namespace nilvo
