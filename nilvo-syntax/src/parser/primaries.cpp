// Primary operands: a head (range word, group, unary minus, leading field,
// operand) and its postfix selectors, with the navigation-group attempt and
// the index reader of value brackets.

#include "nilvo-syntax/src/parser/grammar.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"

#include <array>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// The texts between "..", in order ("5..2" gives "5", "2"; "" gives "").
std::vector<std::string_view> split_at_dots(std::string_view text) {
  // The result is never empty: n separators give n + 1 pieces, and a separator at either end gives
  // an empty piece there. A third dot stays with the next piece: "2...4" gives "2" and ".4", which
  // then fails the integer test.
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t at = text.find("..");
    if (at == std::string_view::npos) {
      pieces.push_back(text);
      return pieces;
    }
    pieces.push_back(text.substr(0, at));
    text.remove_prefix(at + 2);
  }
}

// An empty piece passes because it stands for a bound written in parentheses in the tokens that
// follow; parse_range_bounds reads it from there.
bool all_empty_or_integer(const std::vector<std::string_view>& pieces) {
  for (std::string_view p : pieces) {
    if (!p.empty() && !read_signed_integer_text(p)) return false;
  }
  return true;
}

// The start is already converted, but the pieces stay text, since an empty one has to be told
// apart from a number. They are views into the token's text and hold only as long as the token
// does.
struct RangeWord {
  std::int64_t start = 0;
  std::vector<std::string_view> pieces;
};

// "1..5", "-3..3", "1..10..2", "1.." (its end in parentheses after it).
std::optional<RangeWord> range_word(const Token& t) {
  // Quotes turn the same characters into a plain string, so a quoted "1..5" is never a range.
  if (t.kind != TokenKind::Name || t.quoted) return std::nullopt;
  const std::string_view text = t.text;
  const std::size_t at = text.find("..");
  // With the dots in front there is no start in this word; that form is only read after a closed
  // group, by group_range_pieces.
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  const std::optional<std::int64_t> start = read_signed_integer_text(text.substr(0, at));
  if (!start) return std::nullopt;
  std::vector<std::string_view> pieces = split_at_dots(text.substr(at + 2));
  // "1..10..2" has start 1 and pieces "10" and "2", the end and the step. "1..2..3..4" leaves
  // three pieces, so it is no range word and parse_head goes on to its other readings.
  if (pieces.size() > 2 || !all_empty_or_integer(pieces)) return std::nullopt;
  return RangeWord{*start, std::move(pieces)};
}

// "..5", "..", "..(": a range continuing a parenthesized start.
std::optional<std::vector<std::string_view>> group_range_pieces(const Token* t) {
  // The number of pieces is not limited here, unlike in range_word: after a group, "..1..2..3" is
  // taken as a range and parse_range_bounds then refuses it for having too many parts.
  if (t == nullptr || t->kind != TokenKind::Name || t->quoted || t->text.size() < 2 || !t->text.starts_with("..")) {
    return std::nullopt;
  }
  std::vector<std::string_view> pieces = split_at_dots(std::string_view(t->text).substr(2));
  if (!all_empty_or_integer(pieces)) return std::nullopt;
  return pieces;
}

// Used for the wording of a refusal only: it writes the anchor the way it has to be spelled as a
// node. Kinds without a case of their own get the bare "$$." prefix.
std::string anchor_node_form(const Anchor& anchor) {
  switch (anchor.kind) {
    case AnchorKind::Mark: return "$$." + anchor.name;
    case AnchorKind::MarkIndex: return "$$." + std::to_string(anchor.index);
    case AnchorKind::MarksAll: return "((@))";
    case AnchorKind::MarksName: return "((@" + anchor.name + "))";
    case AnchorKind::NodeId: {
      std::string text = "((!";
      if (anchor.expr) append_expr(*anchor.expr, text);
      text += "))";
      return text;
    }
    default: return "$$.";
  }
}

// The group step at "(", the path elements after it and a projection.
std::expected<Expr, QueryError> read_navigation_group(QueryParser& parser) {
  // On failure the parser stays wherever reading stopped. That is acceptable only because
  // try_navigation_group, the caller, saved a checkpoint and rewinds to it.
  auto group = parse_path_group(parser, nullptr);
  if (!group) return std::unexpected(std::move(group.error()));
  ExprPath path;
  path.branch.steps.push_back(std::move(*group));
  while (is_step_starter(parser.peek()) || peek_property_operator(parser)) {
    auto step = parse_guarded_step(parser);
    if (!step) return std::unexpected(std::move(step.error()));
    path.branch.steps.push_back(std::move(*step));
  }
  auto projection = parse_projection(parser);
  if (!projection) return std::unexpected(std::move(projection.error()));
  path.branch.projection = std::move(*projection);
  return Expr(std::move(path));
}

// At "(": a navigation group as a "path", or none with the parser as it was.
// Failures are remembered by where they started, so nested groups that fail
// as navigation are read once rather than once per enclosing attempt. A
// failure short of the nesting limit recurs wherever the same tokens are read
// in the same group, predicate and subcontext depths. One that met the limit
// recurs from the nesting depth it started at on: deeper, the limit comes
// sooner, and the value-group reading it falls back to nests deeper still.
[[gnu::noinline]] std::optional<Expr> try_navigation_group(QueryParser& parser) {
  // Taken before anything is read, so the key describes the "(" itself. The nesting depth is left
  // out of the key and kept as the mapped value, because it decides by comparison and not by
  // equality.
  const std::array<std::uint64_t, 4> key = {parser.position, parser.open_parens, parser.predicate_depth,
                                            parser.subcontext_depth};
  // An entry of 0 matches at any depth. An entry of 60 skips the attempt at depth 60 and deeper,
  // but from depth 58 the group is tried again, as it has two more levels to use.
  if (auto known = parser.failed_navigation_attempts.find(key);
      known != parser.failed_navigation_attempts.end() && parser.nesting_depth >= known->second) {
    return std::nullopt;
  }
  const ParserCheckpoint start = save_checkpoint(parser);
  // The final error alone does not tell whether the limit played a part: an inner rule may have
  // been refused, fallen back to another reading and then failed for a different reason. Comparing
  // this count before and after catches that.
  const std::uint64_t refusals = parser.nesting_refusals;
  auto path = read_navigation_group(parser);
  if (path) return std::move(*path);
  const bool at_limit = parser.nesting_refusals != refusals || is_nesting_failure(path.error());
  rewind_to(parser, start);
  const std::uint64_t from_depth = at_limit ? start.nesting_depth : 0;
  auto [entry, added] = parser.failed_navigation_attempts.try_emplace(key, from_depth);
  // Reached when a shallower attempt than the recorded one fails too. The smaller depth is kept:
  // 60 followed by a failure from 57 leaves 57, and a failure that never met the limit leaves 0.
  if (!added && from_depth < entry->second) entry->second = from_depth;
  return std::nullopt;
}

// "( expr )", "( expr | stages )", and a range continuing the group.
std::expected<Expr, QueryError> parse_value_group(QueryParser& parser) {
  // Steps over the "(", which the caller has already seen; there is no check for it here.
  parser.advance();
  auto inner = parse_value_expression(parser);
  if (!inner) return inner;
  auto pipes = parse_expression_pipes(parser);
  if (!pipes) return std::unexpected(std::move(pipes.error()));
  if (auto closed = expect_token(parser, Token::simple(TokenKind::RParen), "')' to close a group"); !closed) {
    return std::unexpected(std::move(closed.error()));
  }
  // A group with stages returns before the range test, so only a group without them can become the
  // start of a range.
  if (!pipes->empty()) return Expr(ExprPiped{make_expr(std::move(*inner)), std::move(*pipes)});
  // For "(n)..5" the next token is "..5", the piece is "5" and the group's value becomes the
  // start. For "(n)..(m)" the token is just "..", which gives one empty piece, and
  // parse_range_bounds reads "(m)" for it.
  if (auto pieces = group_range_pieces(parser.peek())) {
    parser.advance();
    return parse_range_bounds(parser, std::move(*inner), *pieces);
  }
  return inner;
}

// Tells whether the word before this token stands alone as an operand, because the token closes or
// separates something. The end of the input counts as no.
bool ends_operand_position(const Token* t) noexcept {
  if (t == nullptr) return false;
  switch (t->kind) {
    case TokenKind::AppendPipe:
    case TokenKind::Pipe:
    case TokenKind::RBracket:
    case TokenKind::RParen:
    case TokenKind::Comma:
    case TokenKind::Semi:
      return true;
    default:
      return false;
  }
}

// The heads that nest each take a function of their own, so that the
// descent into one carries none of the others' locals in its frame.

[[gnu::noinline]] std::expected<Expr, QueryError> range_head(QueryParser& parser, const RangeWord& range) {
  // The pieces remain usable after the advance, since they point into the token and not into the
  // parser's position.
  parser.advance();
  return parse_range_bounds(parser, Expr(ExprLiteral{Value::integer(range.start)}), range.pieces);
}

// Only peeks, so no token is consumed. The outer optional says whether there is a mark anchor at
// all; when it is present, the inner value is always an error.
[[gnu::noinline]] std::optional<std::expected<Expr, QueryError>> mark_anchor_refusal(const QueryParser& parser) {
  auto anchor = peek_mark_anchor(parser);
  if (!anchor) return std::nullopt;
  return std::expected<Expr, QueryError>(
      std::unexpect, parse_error("a mark anchor is a node: write '" + anchor_node_form(anchor->anchor) +
                                 "' (single parentheses are the value side)"));
}

// Gives back a bare bool, so that the anchor with its strings is gone again before group_head
// descends.
[[gnu::noinline]] bool mark_anchor_ahead(const QueryParser& parser) { return peek_mark_anchor(parser).has_value(); }

// Requires that mark_anchor_ahead was true at this same position: the anchor is peeked a second
// time and the result dereferenced without a test.
[[gnu::noinline]] std::expected<Expr, QueryError> mark_anchor_head(const QueryParser& parser) {
  return std::move(*mark_anchor_refusal(parser));
}

// The navigation reading comes first and the value reading is the fallback, so when both fail the
// user sees the error of the value reading. A ":" right after "(" starts with the topic's field,
// so navigation is not tried for it.
[[gnu::noinline]] std::expected<Expr, QueryError> group_head(QueryParser& parser) {
  if (!parser.next_is(TokenKind::Field, 1)) {
    if (auto path = try_navigation_group(parser)) return std::move(*path);
  }
  return parse_value_group(parser);
}

std::expected<Expr, QueryError> parenthesised_head(QueryParser& parser) {
  if (mark_anchor_ahead(parser)) return mark_anchor_head(parser);
  return group_head(parser);
}

// The operand is moved into its own heap node before the assignment runs, which is why the same
// object can be both source and target.
[[gnu::noinline]] void negate(Expr& operand) { operand = Expr(ExprNeg{make_expr(std::move(operand))}); }

// Takes a whole unary operand after the sign, so a second "-" is read by the recursive call and
// the result nests one negation in another. An error passes through unchanged.
[[gnu::noinline]] std::expected<Expr, QueryError> negation_head(QueryParser& parser) {
  parser.advance();
  std::expected<Expr, QueryError> result = parse_guarded_unary(parser);
  if (result) negate(*result);
  return result;
}

// The ":" token is left unread on purpose. postfix_selectors finds it next and wraps this topic in
// a field, so ":age" becomes the field "age" of the topic. Advancing here would lose the field.
[[gnu::noinline]] std::expected<Expr, QueryError> topic_head() { return Expr(ExprTopic{}); }

[[gnu::noinline]] std::expected<Expr, QueryError> product_sign_refusal() {
  return std::unexpected(
      parse_error("'x' is the matrix product and stands between two operands; the string is written quoted (\"x\")"));
}

// The order of the tests matters. A range word such as "-3..3" is a single name token and has to
// be caught as a range first, while the minus test matches only a token that is exactly "-"; "-3"
// alone goes to parse_operand.
std::expected<Expr, QueryError> parse_head(QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr) return parse_operand(parser);
  if (t->kind == TokenKind::Field) return topic_head();
  if (auto range = range_word(*t)) return range_head(parser, *range);
  if (t->kind == TokenKind::LParen) return parenthesised_head(parser);
  if (t->kind == TokenKind::Name && !t->quoted && t->text == "-") return negation_head(parser);
  // "(x)" or "x, 2" reads the word as an ordinary operand, because the token after it ends the
  // position. With anything else behind it, the word is taken for a misplaced operator.
  if (t->kind == TokenKind::Name && !t->quoted && t->text == "x" && !ends_operand_position(parser.peek(1))) {
    return product_sign_refusal();
  }
  return parse_operand(parser);
}

// A projection turns nodes into values, so a path or context that carries one no longer counts as
// standing at a node.
bool is_plain_node_path(const Expr& e) noexcept {
  if (const auto* p = std::get_if<ExprPath>(&e.node)) return !p->branch.projection.has_value();
  if (const auto* c = std::get_if<ExprContext>(&e.node)) return !c->projection.has_value();
  return false;
}

// Looks through one outer wrapper only; a wrapper inside a wrapper, or one without an operand, is
// not a node path.
bool is_node_path(const Expr& e) noexcept {
  if (const auto* o = std::get_if<ExprOuter>(&e.node)) return o->operand && is_plain_node_path(*o->operand);
  return is_plain_node_path(e);
}

// The fixed spellings are compared whole before the general cases: "." is the topic, ".3" is
// position 3 and ".total" is the name "total". For a name the first character is dropped whatever
// it is, and empty text gives an empty name, since substr(1) on it would throw.
RecallRef capsa_register(std::string_view text) {
  RecallRef ref;
  if (text == "%%.") {
    ref.kind = RecallKind::PercentPercent;
  } else if (text == "@.") {
    ref.kind = RecallKind::At;
  } else if (text == "%.") {
    ref.kind = RecallKind::Percent;
  } else if (text == ".") {
    ref.kind = RecallKind::Topic;
  } else if (text.size() > 1 && text.front() == '.' && parse_unsigned(text.substr(1))) {
    ref.kind = RecallKind::Position;
    ref.position = *parse_unsigned(text.substr(1));
  } else {
    ref.kind = RecallKind::Name;
    ref.name = std::string(text.empty() ? text : text.substr(1));
  }
  return ref;
}

// Includes the provenance kind itself, so that a chain of ":::" keys passes the check again on its
// second round.
bool reads_provenance(ExprKind kind) noexcept {
  switch (kind) {
    case ExprKind::Recall:
    case ExprKind::Topic:
    case ExprKind::Field:
    case ExprKind::ValueMeta:
    case ExprKind::PeerReg:
    case ExprKind::Piped:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace {

// Declared ahead because parse_primary, which has to be outside the unnamed namespace, calls it
// before its definition. The namespace reopened below is the same one.
std::expected<Expr, QueryError> postfix_selectors(QueryParser& parser, Expr& head);

}  // namespace

// The head read, its postfix selectors outlined: the descent into the head
// keeps only its slot in this frame.
std::expected<Expr, QueryError> parse_primary(QueryParser& parser) {
  auto head = parse_head(parser);
  if (!head) return head;
  return postfix_selectors(parser, *head);
}

namespace {

// The register, index, field and provenance selectors after a head.
[[gnu::noinline]] std::expected<Expr, QueryError> postfix_selectors(QueryParser& parser, Expr& head) {
  // Empties the caller's head; parse_primary returns straight afterwards and does not look at it
  // again.
  Expr result = std::move(head);

  // An "if" and not part of the loop: one register selector at most is read, and only directly
  // after the head, before any index or field.
  if (const Token* t = parser.peek(); t != nullptr && t->kind == TokenKind::Capsa) {
    if (!is_node_path(result)) {
      return std::unexpected(parse_error("':" + t->text +
                                         "' reads the register of the capsa standing at a node: write it after a "
                                         "node path (<-link:" +
                                         t->text + ", \\/*:" + t->text + ")"));
    }
    RecallRef ref = capsa_register(t->text);
    parser.advance();
    result = Expr(ExprPeerReg{std::move(ref), make_expr(std::move(result))});
  }

  for (;;) {
    if (parser.next_is(TokenKind::LBracket)) {
      const ExprKind kind = result.kind();
      // On a node path the "[" is not an index, so it is left unread for the caller. The kind is
      // tested anew on each round because wrapping changes it: once a register has been read from
      // the path, brackets index that value.
      if (kind == ExprKind::Path || kind == ExprKind::Pattern || kind == ExprKind::Context) break;
      parser.advance();
      auto first = parse_value_index(parser);
      if (!first) return std::unexpected(std::move(first.error()));
      std::optional<ValueIndex> second;
      // Comma and semicolon mean the same here, and two parts are the most: in "[1,2,3]" the
      // second comma fails the test for "]".
      if (parser.next_is(TokenKind::Comma) || parser.next_is(TokenKind::Semi)) {
        parser.advance();
        auto next = parse_value_index(parser);
        if (!next) return std::unexpected(std::move(next.error()));
        second = std::move(*next);
      }
      if (auto closed = expect_token(parser, Token::simple(TokenKind::RBracket), "']' to close the index");
          !closed) {
        return std::unexpected(std::move(closed.error()));
      }
      ExprIndex index;
      // Each selector wraps everything read so far, so "v[2]:name" becomes the field "name" of
      // element 2 of v, with the last selector outermost.
      index.selector = std::move(*first);
      index.second = std::move(second);
      index.target = make_expr(std::move(result));
      result = Expr(std::move(index));
      continue;
    }
    if (parser.next_is(TokenKind::Field)) {
      parser.advance();
      const Token* name = parser.peek();
      if (name == nullptr || name->kind != TokenKind::Name) {
        return std::unexpected(parse_error("expected a field name after ':'"));
      }
      // Only a path without a projection is refused. One with a projection already yields values,
      // so its fields can be read.
      if (const auto* path = std::get_if<ExprPath>(&result.node); path != nullptr && !path->branch.projection) {
        return std::unexpected(parse_error("':" + name->text + "' reads a record's field; a node's property is '::" +
                                           name->text + "'"));
      }
      std::string field = name->text;
      parser.advance();
      result = Expr(ExprField{std::move(field), make_expr(std::move(result))});
      continue;
    }
    break;
  }

  // Runs once the index and field loop has ended, so a "[" or ":" written after a provenance key
  // is not read by this function.
  while (parser.next_is(TokenKind::ColonColonColon)) {
    if (!reads_provenance(result.kind())) {
      return std::unexpected(parse_error(
          "':::key' after a value reads its provenance: write it after a register value ($.name), the topic ($_), "
          "or a record field"));
    }
    parser.advance();
    std::optional<std::string> key = read_glued_key(parser);
    if (!key) return std::unexpected(parse_error("value provenance `:::` needs a key"));
    result = Expr(ExprValueMeta{std::move(*key), make_expr(std::move(result))});
  }
  return result;
}

}  // namespace

// Reads one part of an index and leaves the token after it for the caller, which handles the
// separator and the closing bracket. The alternatives are picked by number: 0 is a position, 1 a
// range, 2 a column name.
std::expected<ValueIndex, QueryError> parse_value_index(QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr || t->kind != TokenKind::Name) {
    return std::unexpected(parse_error(
        "brackets on a value hold an index: a position ([2]), a range ([2..4], [..3]), or a column name "
        "([\"age\"]); a condition on a value is not read"));
  }
  const Token& name = *t;
  parser.advance();
  // Decided before any number is tried, so ["2"] is the column named "2" and [2] is a position.
  if (name.quoted) return ValueIndex(std::in_place_index<2>, name.text);
  const Token* after = parser.peek();
  // A bare word is an index only if it fills its whole part. In "[age > 3]" another token follows
  // "age", so it falls through to the message about conditions.
  const bool closes = after != nullptr && (after->kind == TokenKind::RBracket || after->kind == TokenKind::Comma ||
                                           after->kind == TokenKind::Semi);
  if (closes) {
    if (auto position = read_signed_integer_text(name.text)) return ValueIndex(std::in_place_index<0>, *position);
    const std::string_view text = name.text;
    // "2..4" gives both ends, "..3" only the end, and ".." neither. The split is at the first dots
    // only, so in "1..5..2" the end would be "5..2" and is refused: an index range has no step.
    if (const std::size_t at = text.find(".."); at != std::string_view::npos) {
      const std::string_view from = text.substr(0, at);
      const std::string_view to = text.substr(at + 2);
      const std::optional<std::int64_t> start = from.empty() ? std::nullopt : read_signed_integer_text(from);
      const std::optional<std::int64_t> end = to.empty() ? std::nullopt : read_signed_integer_text(to);
      // An open end and unreadable text both come out as no value, so the text itself has to be
      // checked to tell them apart.
      if ((!from.empty() && !start) || (!to.empty() && !end)) {
        return std::unexpected(parse_error("'" + name.text + "' is not a range of positions"));
      }
      return ValueIndex(std::in_place_index<1>, IndexSlice{start, end});
    }
  }
  return std::unexpected(parse_error("'[" + name.text +
                                     "…]' on a value is not an index: a position, a range or a quoted column name "
                                     "indexes a value; a condition on a value is not read (write the filter on the "
                                     "pipe, '| [cond]')"));
}

}  // namespace nilvo
